{ getcode for Free Pascal and Delphi hosts: the library's exported functions
  as getcode.h declares them; GetCodeStream, which returns a document's code
  stream or raises EGetCodeError; and TGetCodeReader, which reads a stream
  back record by record through the library's reader (ListRecords.pas, beside
  it, shows both).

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
  folder for them with -FU (fpc does not make it), and find the unit with
  -Fu; for a library installed in a prefix P other than /usr, -Fl and
  -k-rpath tell the linker and the loader where it is:

    mkdir -p /tmp/getcode-units
    fpc -Fu$P/share/getcode/pascal -Fl$P/lib -k-rpath=$P/lib \
      -FU/tmp/getcode-units MyProgram.pas

  On Windows, with the unit in C:\getcode\pascal and getcode.dll beside the
  program: mkdir %TEMP%\getcode-units, then
  fpc -FuC:\getcode\pascal -FU%TEMP%\getcode-units MyProgram.pas }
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
  GETCODE_CANCELLED = 9;        { a stream's progress function stopped it }
  GETCODE_FEED_AGAIN = 10;      { a Rereadable stream needs its input again }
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

{ Reading a stream back: the library's reader (getcode.h's GetCodeReader),
  since version 1.3. TGetCodeReader below wraps it. }
const
  { What a record is: its tag in the stream (getcode.h's GetCodeRecordKind). }
  GETCODE_ELEMENT_START = Ord('N');
  GETCODE_ATTRIBUTE = Ord('A');
  GETCODE_TEXT = Ord('T');
  GETCODE_ELEMENT_END = Ord('D');
  { What GetCodeReaderNext came to (getcode.h's GetCodeReadStatus). }
  GETCODE_READ_RECORD = 0;
  GETCODE_READ_END = 1;
  GETCODE_READ_MALFORMED = 2;
  GETCODE_READ_AMBIGUOUS = 3;    { readings of different widths are valid }
  GETCODE_READ_OUT_OF_MEMORY = 4;
  GETCODE_READ_NULL_ARGUMENT = 5;

type
  { One record (getcode.h's GetCodeRecord). Name and Value point into the
    stream; a field of no units is nil with length 0. }
  TGetCodeRecord = record
    Kind: LongInt;          { a GETCODE_ kind; 0 when no record was read }
    Depth: NativeUInt;      { 1 for the document element and its records }
    Offset: NativeUInt;     { units from the stream's start to the tag, or
                              where the reader stopped }
    Name: PWideChar;
    NameLength: NativeUInt; { in UTF-16 units }
    Value: PWideChar;
    ValueLength: NativeUInt;
  end;
  PGetCodeRecord = ^TGetCodeRecord;

{ A reader over Length units at Stream, which must outlive it; nil when
  memory runs out. }
function GetCodeReaderCreate(Stream: PWideChar; Length: NativeUInt): Pointer;
  {$IFDEF GETCODE_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};
  external GetCodeLibName name 'GetCodeReaderCreate';

{ The next record into Rec; returns a GETCODE_READ_ status. }
function GetCodeReaderNext(Reader: Pointer; Rec: PGetCodeRecord): LongInt;
  {$IFDEF GETCODE_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};
  external GetCodeLibName name 'GetCodeReaderNext';

{ Why the reader stopped, in English; '' before a fault; never nil. }
function GetCodeReaderMessage(Reader: Pointer): PAnsiChar;
  {$IFDEF GETCODE_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};
  external GetCodeLibName name 'GetCodeReaderMessage';

procedure GetCodeReaderFree(Reader: Pointer);
  {$IFDEF GETCODE_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};
  external GetCodeLibName name 'GetCodeReaderFree';

{ Converting as the input comes, in bounded memory (getcode.h's
  GetCodeStream). Since version 1.4. }
const
  GETCODE_INPUT_BYTES = 1;  { an XML file's bytes }
  GETCODE_INPUT_UTF16 = 2;  { UTF-16 text, as GetCodeWithResult reads it }

type
  { Receives the stream, Count units at Units, valid during the call. }
  TGetCodePieceFunction = procedure(Context: Pointer; Units: PWideChar;
    Count: NativeUInt);
    {$IFDEF GETCODE_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};
  TGetCodeProgress = record
    Size: NativeUInt;
    Read: UInt64;     { bytes (units for UTF-16) taken }
    Written: UInt64;  { units of the stream delivered }
    Total: UInt64;    { the options' Total }
  end;
  PGetCodeProgress = ^TGetCodeProgress;
  { Told at least every MiB read and Mi units written; non-zero stops. }
  TGetCodeProgressFunction = function(Context: Pointer;
    Progress: PGetCodeProgress): LongInt;
    {$IFDEF GETCODE_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};
  { Set Size to SizeOf(TGetCodeStreamOptions) and zero what is not set. }
  TGetCodeStreamOptions = record
    Size: NativeUInt;
    Input: LongInt;  { GETCODE_INPUT_BYTES or GETCODE_INPUT_UTF16 }
    Piece: TGetCodePieceFunction;
    Progress: TGetCodeProgressFunction;  { may be nil }
    Context: Pointer;
    Total: UInt64;   { the input's length when known, else 0 }
    Rereadable: LongInt;  { version 1.5: non-zero when the input can be
                            written again from its first byte }
  end;
  PGetCodeStreamOptions = ^TGetCodeStreamOptions;
  { A stream's outcome, 64-bit. Set Size to SizeOf(TGetCodeStreamResult). }
  TGetCodeStreamResult = record
    Size: NativeUInt;
    Status: LongInt;
    EngineError: LongInt;
    Needed: UInt64;
    Line: UInt64;
    Column: UInt64;
    Offset: UInt64;
    ByteOffset: UInt64;
    Read: UInt64;
  end;
  PGetCodeStreamResult = ^TGetCodeStreamResult;

function GetCodeStreamCreate(Options: PGetCodeStreamOptions): Pointer;
  {$IFDEF GETCODE_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};
  external GetCodeLibName name 'GetCodeStreamCreate';
function GetCodeStreamWrite(Stream: Pointer; Data: Pointer;
  Length: NativeUInt): LongInt;
  {$IFDEF GETCODE_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};
  external GetCodeLibName name 'GetCodeStreamWrite';
function GetCodeStreamFinish(Stream: Pointer; Report: PWideChar;
  Capacity: NativeUInt; Outcome: PGetCodeStreamResult): Boolean;
  {$IFDEF GETCODE_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};
  external GetCodeLibName name 'GetCodeStreamFinish';
procedure GetCodeStreamFree(Stream: Pointer);
  {$IFDEF GETCODE_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};
  external GetCodeLibName name 'GetCodeStreamFree';

type
  { A stream the reader stops on: one that breaks the format, or one with
    more than one reading (Ambiguous). Offset is where, in units from the
    stream's start; Reason is the reader's own words. }
  EGetCodeStreamError = class(Exception)
  private
    FStatus: LongInt;
    FOffset: NativeUInt;
    FReason: UnicodeString;
    function GetAmbiguous: Boolean;
  public
    constructor CreateAt(AStatus: LongInt; AOffset: NativeUInt;
      const AReason: UnicodeString);
    { GETCODE_READ_MALFORMED, GETCODE_READ_AMBIGUOUS, or a status this unit
      does not know. }
    property Status: LongInt read FStatus;
    property Offset: NativeUInt read FOffset;
    property Reason: UnicodeString read FReason;
    property Ambiguous: Boolean read GetAmbiguous;
  end;

  { Reads a code stream record by record through the library's reader, the
    one the C and C++ hosts use:

      Reader := TGetCodeReader.Create(Stream);
      try
        while Reader.Next do
          WriteLn(Chr(Reader.Kind), ' ', Reader.Name);
      finally
        Reader.Free;
      end;

    Next returns False after the last record; it raises EGetCodeStreamError
    where the stream breaks the format or has more than one reading, and
    EOutOfMemory when the library runs out of memory. The reader holds a
    reference to Stream, so the record's views (Current.Name, Current.Value)
    stay valid while it lives. One thread at a time uses a reader; readers
    share nothing. }
  TGetCodeReader = class
  private
    FStream: UnicodeString;
    FHandle: Pointer;
    FCurrent: TGetCodeRecord;
    function GetName: UnicodeString;
    function GetValue: UnicodeString;
  public
    constructor Create(const Stream: UnicodeString);
    destructor Destroy; override;
    function Next: Boolean;
    { The record Next read, as the library gives it. }
    property Current: TGetCodeRecord read FCurrent;
    property Kind: LongInt read FCurrent.Kind;
    property Depth: NativeUInt read FCurrent.Depth;
    property Offset: NativeUInt read FCurrent.Offset;
    { Copies of the record's fields. }
    property Name: UnicodeString read GetName;
    property Value: UnicodeString read GetValue;
  end;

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
  begin
    { A report of bytes that do not decode: the reason, then the encoding. }
    FReason := Rest;
    At := Pos(UnicodeString(#13#10), FReason);
    if At > 0 then
      FReason := Copy(FReason, 1, At - 1) + ': ' +
        Copy(FReason, At + 2, Length(FReason));
  end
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

constructor EGetCodeStreamError.CreateAt(AStatus: LongInt;
  AOffset: NativeUInt; const AReason: UnicodeString);
begin
  inherited Create(string(AReason) + ' (stream unit ' + UIntToStr(AOffset) +
    ')');
  FStatus := AStatus;
  FOffset := AOffset;
  FReason := AReason;
end;

function EGetCodeStreamError.GetAmbiguous: Boolean;
begin
  Result := FStatus = GETCODE_READ_AMBIGUOUS;
end;

constructor TGetCodeReader.Create(const Stream: UnicodeString);
begin
  inherited Create;
  FStream := Stream;
  FHandle := GetCodeReaderCreate(PWideChar(FStream), Length(FStream));
  if FHandle = nil then
    raise EOutOfMemory.Create('out of memory for a code stream reader');
end;

destructor TGetCodeReader.Destroy;
begin
  GetCodeReaderFree(FHandle);
  inherited Destroy;
end;

function TGetCodeReader.Next: Boolean;
var
  Status: LongInt;
begin
  Status := GetCodeReaderNext(FHandle, @FCurrent);
  case Status of
    GETCODE_READ_RECORD:
      Result := True;
    GETCODE_READ_END:
      Result := False;
    GETCODE_READ_OUT_OF_MEMORY:
      raise EOutOfMemory.Create('out of memory reading a code stream');
  else
    raise EGetCodeStreamError.CreateAt(Status, FCurrent.Offset,
      UnicodeString(AnsiString(GetCodeReaderMessage(FHandle))));
  end;
end;

{ A field is part of the stream, a UnicodeString: its length fits an
  Integer. }
function TGetCodeReader.GetName: UnicodeString;
begin
  SetString(Result, FCurrent.Name, Integer(FCurrent.NameLength));
end;

function TGetCodeReader.GetValue: UnicodeString;
begin
  SetString(Result, FCurrent.Value, Integer(FCurrent.ValueLength));
end;

end.
