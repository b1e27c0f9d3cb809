{ getcode for Free Pascal and Delphi hosts: the library's exported functions
  as getcode.h declares them, and GetCodeStream, which returns a document's
  code stream or raises EGetCodeError.

  The unit is not called getcode: Pascal names ignore case, so a unit of that
  name would hide the function GetCode in every program that uses it.

  Texts and buffers are UTF-16 (PWideChar), counts are code units (NativeUInt,
  the C size_t), and the result is a one-byte Boolean, as in C. See getcode.h
  for what each function writes. }
unit GetCodeLib;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

{ getcode.dll is stdcall on 32-bit Windows; everywhere else the library uses
  the platform's C convention (x64 Windows has only one). }
{$IF Defined(MSWINDOWS) and Defined(CPUX86)}
  {$DEFINE GETCODE_STDCALL}
{$IFEND}

interface

uses
  SysUtils;

const
{$IF Defined(MSWINDOWS)}
  GetCodeLibName = 'getcode.dll';
{$ELSEIF Defined(FPC)}
  { Free Pascal links the library by its linker name (-lgetcode); the program
    then loads it by its runtime name, libgetcode.so.1. }
  GetCodeLibName = 'getcode';
{$ELSEIF Defined(MACOS)}
  GetCodeLibName = 'libgetcode.1.dylib';
{$ELSE}
  { Delphi names the file the program loads. }
  GetCodeLibName = 'libgetcode.so.1';
{$IFEND}

type
  { Where a document fails (getcode.h's GetCodeLocation). All zeros when the
    failure has no place in the text, or there is no failure. }
  TGetCodeLocation = record
    Line: NativeUInt;   { 1 for the first line; CR, LF and CR LF end a line }
    Column: NativeUInt; { 1 for the line's first code unit; counts UTF-16
                          units, so a character beyond the BMP counts 2 }
    Offset: NativeUInt; { code units from the start of the text }
  end;
  PGetCodeLocation = ^TGetCodeLocation;

{ Converts the zero-terminated document XmlText into Buffer, which must have
  room for the whole stream or report (prefer GetCodeEx). }
function GetCode(XmlText: PWideChar; Buffer: PWideChar): Boolean;
  {$IFDEF GETCODE_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};
  external GetCodeLibName name 'GetCode';

{ Writes at most Capacity units; Needed (may be nil) receives the length of
  the whole stream, or of the whole report with its U+0000. Buffer may be nil
  when Capacity is 0, which only measures. }
function GetCodeEx(XmlText: PWideChar; Buffer: PWideChar;
  Capacity: NativeUInt; Needed: PNativeUInt): Boolean;
  {$IFDEF GETCODE_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};
  external GetCodeLibName name 'GetCodeEx';

{ GetCodeEx that also tells where the document fails (Location may be nil).
  Since version 1.1. }
function GetCodeLocated(XmlText: PWideChar; Buffer: PWideChar;
  Capacity: NativeUInt; Needed: PNativeUInt;
  Location: PGetCodeLocation): Boolean;
  {$IFDEF GETCODE_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};
  external GetCodeLibName name 'GetCodeLocated';

type
  { A document that could not be converted. A report
    "Error:" reason CR LF "Line: " N CR LF excerpt is taken apart; other
    reports ("Error:out of memory") leave Line 0 and Excerpt empty. }
  EGetCodeError = class(Exception)
  private
    FReport: UnicodeString;
    FReason: UnicodeString;
    FLine: NativeUInt;
    FExcerpt: UnicodeString;
    FColumn: NativeUInt;
    FOffset: NativeUInt;
  public
    { Report is the library's report without its closing U+0000. }
    constructor CreateFromReport(const Report: UnicodeString;
      const Location: TGetCodeLocation);
    property Report: UnicodeString read FReport;
    property Reason: UnicodeString read FReason;
    property Line: NativeUInt read FLine;
    property Excerpt: UnicodeString read FExcerpt;
    { From GetCodeLocated: 0 where the failure has no place in the text. }
    property Column: NativeUInt read FColumn;
    property Offset: NativeUInt read FOffset;
  end;

{ The code stream of XmlText, which ends at its first U+0000 if it has one;
  raises EGetCodeError when the document cannot be converted. }
function GetCodeStream(const XmlText: UnicodeString): UnicodeString;

implementation

const
  { A UnicodeString's length is an Integer in Delphi. }
  MaxUnits = NativeUInt(High(Integer));

constructor EGetCodeError.CreateFromReport(const Report: UnicodeString;
  const Location: TGetCodeLocation);
const
  LineMark: UnicodeString = #13#10'Line: ';
var
  Rest: UnicodeString;
  At, Digit: Integer;
  Text: string;
begin
  FReport := Report;
  FColumn := Location.Column;
  FOffset := Location.Offset;
  Rest := Report;
  if Copy(Rest, 1, 6) = 'Error:' then
    Delete(Rest, 1, 6);
  { No reason holds a line end, so the first CR LF "Line: " is the mark. }
  At := Pos(LineMark, Rest);
  if At = 0 then
    FReason := Rest
  else
  begin
    FReason := Copy(Rest, 1, At - 1);
    Delete(Rest, 1, At - 1 + Length(LineMark));
    Digit := 1;
    while (Digit <= Length(Rest)) and (Rest[Digit] >= '0') and
      (Rest[Digit] <= '9') do
    begin
      FLine := FLine * 10 + NativeUInt(Ord(Rest[Digit]) - Ord('0'));
      Inc(Digit);
    end;
    { The excerpt follows the CR LF after the number. }
    FExcerpt := Copy(Rest, Digit + 2, Length(Rest));
  end;
  Text := string(FReason);
  if FLine > 0 then
    Text := Text + ' (line ' + UIntToStr(FLine) + ')';
  inherited Create(Text);
end;

function GetCodeStream(const XmlText: UnicodeString): UnicodeString;
var
  Room, Needed: NativeUInt;
  Location: TGetCodeLocation;
  Done: Boolean;
begin
  { Most streams are shorter than twice their document: one call usually
    does, and a longer stream is measured by it and converted once more. }
  Room := NativeUInt(Length(XmlText)) * 2 + 64;
  if Room > MaxUnits then
    Room := MaxUnits;
  SetLength(Result, Room);
  Needed := 0;
  Done := GetCodeLocated(PWideChar(XmlText), PWideChar(Result), Room,
    @Needed, @Location);
  if not Done and (Needed > Room) then
  begin
    if Needed > MaxUnits then
    begin
      FillChar(Location, SizeOf(Location), 0);
      raise EGetCodeError.CreateFromReport(
        'Error:code stream too long for a string', Location);
    end;
    Room := Needed;
    SetLength(Result, Room);
    Done := GetCodeLocated(PWideChar(XmlText), PWideChar(Result), Room,
      @Needed, @Location);
  end;
  if not Done then
    { Needed counts the report's closing U+0000. }
    raise EGetCodeError.CreateFromReport(Copy(Result, 1, Needed - 1),
      Location);
  SetLength(Result, Needed);
end;

end.
