{ getcode for Free Pascal and Delphi hosts: the library's exported functions
  as getcode.h declares them, and GetCodeStream, which returns a document's
  code stream or raises EGetCodeError.

  The unit is not called getcode: Pascal names ignore case, so a unit of that
  name would hide the function GetCode in every program that uses it.

  Texts and buffers are UTF-16 (PWideChar), counts are code units (NativeUInt,
  the C size_t), and the result is a one-byte Boolean, as in C. See getcode.h
  for what each function writes.

  The unit binds the library when the program loads (getcode.dll on
  Windows, libgetcode.so.1 on Linux). ConvertFileDynamic.pas, beside it,
  shows loading it at run time instead.

  Free Pascal writes a unit's compiled files (GetCodeLib.ppu, .o) beside its
  source unless told otherwise, which fails in a folder the user cannot
  write ("Can't create object file ... error code 5"). Name a writable
  folder for them with -FU, and find the unit with -Fu:

    fpc -Fu/usr/share/getcode/pascal -FU/tmp/getcode-units MyProgram.pas

  On Windows, with the unit in C:\getcode\pascal and getcode.dll beside the
  program: fpc -FuC:\getcode\pascal -FU%TEMP%\getcode-units MyProgram.pas }
unit GetCodeLib;

{$IFDEF FPC}
  {$MODE DELPHI}
  {$PACKRECORDS C}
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

const
  { What a conversion came to (getcode.h's GetCodeStatus). }
  GETCODE_CONVERTED = 0;
  GETCODE_NOT_WELL_FORMED = 1;  { EngineError holds the parser's code }
  GETCODE_UNBOUND_PREFIX = 2;
  GETCODE_OUTPUT_LIMIT = 3;     { EngineError tells which limit }
  GETCODE_AREA_TOO_SMALL = 4;
  GETCODE_OUT_OF_MEMORY = 5;
  GETCODE_INVALID_BYTES = 6;
  GETCODE_UNKNOWN_ENCODING = 7;
  GETCODE_NUL_CHARACTER = 8;
  { Which output limit (getcode.h's GetCodeLimit). }
  GETCODE_LIMIT_AMPLIFICATION = 1;
  GETCODE_LIMIT_LENGTH = 2;

type
  { The whole outcome of a call (getcode.h's GetCodeResult). Set Size to
    SizeOf(TGetCodeResult) before the call. }
  TGetCodeResult = record
    Size: NativeUInt;
    Status: LongInt;      { a GETCODE_ status }
    EngineError: LongInt; { the parser's code, or which output limit; else 0 }
    Needed: NativeUInt;   { as GetCodeEx's Needed }
    Location: TGetCodeLocation;
    ByteOffset: NativeUInt;
  end;
  PGetCodeResult = ^TGetCodeResult;

{ GetCodeLocated with the outcome in Outcome: writes what GetCodeEx writes and
  returns True only for GETCODE_CONVERTED. Since version 1.2. }
function GetCodeWithResult(XmlText: PWideChar; Buffer: PWideChar;
  Capacity: NativeUInt; Outcome: PGetCodeResult): Boolean;
  {$IFDEF GETCODE_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};
  external GetCodeLibName name 'GetCodeWithResult';

{ Converts the bytes of an XML file, ByteCount bytes at Bytes, reading their
  encoding from the file itself (a byte-order mark, the XML declaration, else
  UTF-8); fills Outcome as GetCodeWithResult does, with ByteOffset for a
  fault in the bytes. Capacity 0 with a nil Buffer measures. Since
  version 1.2. }
function GetCodeFromBytes(Bytes: Pointer; ByteCount: NativeUInt;
  Buffer: PWideChar; Capacity: NativeUInt; Outcome: PGetCodeResult): Boolean;
  {$IFDEF GETCODE_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};
  external GetCodeLibName name 'GetCodeFromBytes';

{ The reason for a result, in English; never nil. Since version 1.2. }
function GetCodeReason(Outcome: PGetCodeResult): PAnsiChar;
  {$IFDEF GETCODE_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};
  external GetCodeLibName name 'GetCodeReason';

type
  { A document that could not be converted: the library's report, its
    reason, and where the document fails: the line, the start of that line
    (Excerpt, as the report shows it), the column and the offset. A failure
    with no place in the text ("out of memory") has Line 0 and no Excerpt. }
  EGetCodeError = class(Exception)
  private
    FReport: UnicodeString;
    FReason: UnicodeString;
    FLine: NativeUInt;
    FExcerpt: UnicodeString;
    FColumn: NativeUInt;
    FOffset: NativeUInt;
    FStatus: LongInt;
    FEngineError: LongInt;
    procedure SetMessage;
  public
    { Takes a report "Error:" reason CR LF "Line: " N CR LF excerpt apart;
      Report is without its closing U+0000. Status and EngineError are as
      given (-1 and 0 when not). }
    constructor CreateFromReport(const Report: UnicodeString;
      const Location: TGetCodeLocation; AStatus: LongInt = -1;
      AEngineError: LongInt = 0);
    { From GetCodeWithResult's outcome on XmlText, and the report it wrote. }
    constructor CreateFromResult(const Report, XmlText: UnicodeString;
      const Outcome: TGetCodeResult);
    property Report: UnicodeString read FReport;
    property Reason: UnicodeString read FReason;
    property Line: NativeUInt read FLine;
    property Excerpt: UnicodeString read FExcerpt;
    { 0 where the failure has no place in the text. }
    property Column: NativeUInt read FColumn;
    property Offset: NativeUInt read FOffset;
    { A GETCODE_ status, and the parser's code or which output limit. }
    property Status: LongInt read FStatus;
    property EngineError: LongInt read FEngineError;
  end;

{ The code stream of XmlText, which ends at its first U+0000 if it has one;
  raises EGetCodeError when the document cannot be converted. }
function GetCodeStream(const XmlText: UnicodeString): UnicodeString;

implementation

const
  { A UnicodeString's length is an Integer in Delphi. }
  MaxUnits = NativeUInt(High(Integer));

procedure EGetCodeError.SetMessage;
var
  Text: string;
begin
  Text := string(FReason);
  if FLine > 0 then
    Text := Text + ' (line ' + UIntToStr(FLine) + ')';
  Message := Text;
end;

constructor EGetCodeError.CreateFromReport(const Report: UnicodeString;
  const Location: TGetCodeLocation; AStatus: LongInt; AEngineError: LongInt);
const
  LineMark: UnicodeString = #13#10'Line: ';
var
  Rest: UnicodeString;
  At, Digit: Integer;
begin
  inherited Create('');
  FReport := Report;
  FColumn := Location.Column;
  FOffset := Location.Offset;
  FStatus := AStatus;
  FEngineError := AEngineError;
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
  SetMessage;
end;

const
  { The report shows this many units of the line where a document fails. }
  ExcerptUnits = 40;

{ The start of the line that holds the fault, cut as the report cuts it:
  ExcerptUnits units at most, never ending inside a surrogate pair. }
function LineStart(const XmlText: UnicodeString;
  const Location: TGetCodeLocation): UnicodeString;
var
  First, Last: NativeUInt;

  function IsLineEnd(At: NativeUInt): Boolean;
  begin
    Result := (At > NativeUInt(Length(XmlText))) or (XmlText[At] = #0) or
      (XmlText[At] = #10) or (XmlText[At] = #13);
  end;

begin
  Result := '';
  if (Location.Column = 0) or (Location.Column - 1 > Location.Offset) then
    Exit;
  First := Location.Offset - (Location.Column - 1) + 1;
  Last := First;
  while not IsLineEnd(Last) and (Last - First < ExcerptUnits) do
    Inc(Last);
  if (Last - First = ExcerptUnits) and not IsLineEnd(Last) and
    (XmlText[Last - 1] >= #$D800) and (XmlText[Last - 1] <= #$DBFF) and
    (XmlText[Last] >= #$DC00) and (XmlText[Last] <= #$DFFF) then
    Dec(Last);
  Result := Copy(XmlText, First, Last - First);
end;

constructor EGetCodeError.CreateFromResult(const Report,
  XmlText: UnicodeString; const Outcome: TGetCodeResult);
var
  Copied: TGetCodeResult;
begin
  inherited Create('');
  Copied := Outcome;
  FReport := Report;
  FReason := UnicodeString(AnsiString(GetCodeReason(@Copied)));
  FStatus := Outcome.Status;
  FEngineError := Outcome.EngineError;
  FLine := Outcome.Location.Line;
  FColumn := Outcome.Location.Column;
  FOffset := Outcome.Location.Offset;
  if FLine > 0 then
    FExcerpt := LineStart(XmlText, Outcome.Location);
  SetMessage;
end;

function GetCodeStream(const XmlText: UnicodeString): UnicodeString;
var
  Room: NativeUInt;
  Outcome: TGetCodeResult;
  Location: TGetCodeLocation;
begin
  { Most streams are shorter than twice their document: one call usually
    does, and a longer stream or report is measured by it and converted
    once more. }
  Room := NativeUInt(Length(XmlText)) * 2 + 64;
  if Room > MaxUnits then
    Room := MaxUnits;
  SetLength(Result, Room);
  FillChar(Outcome, SizeOf(Outcome), 0);
  Outcome.Size := SizeOf(Outcome);
  GetCodeWithResult(PWideChar(XmlText), PWideChar(Result), Room, @Outcome);
  if Outcome.Needed > Room then
  begin
    if Outcome.Needed > MaxUnits then
    begin
      FillChar(Location, SizeOf(Location), 0);
      raise EGetCodeError.CreateFromReport(
        'Error:code stream too long for a string', Location,
        GETCODE_OUTPUT_LIMIT, GETCODE_LIMIT_LENGTH);
    end;
    Room := Outcome.Needed;
    SetLength(Result, Room);
    GetCodeWithResult(PWideChar(XmlText), PWideChar(Result), Room, @Outcome);
  end;
  if Outcome.Status <> GETCODE_CONVERTED then
    { Needed counts the report's closing U+0000. }
    raise EGetCodeError.CreateFromResult(Copy(Result, 1, Outcome.Needed - 1),
      XmlText, Outcome);
  SetLength(Result, Outcome.Needed);
end;

end.
