{ Converts one XML file, whatever its encoding, and lists the records of its
  code stream, indented by depth, or says why it fails: the Pascal twin of
  examples/list_records.c, reading the stream through GetCodeLib's
  TGetCodeReader, the library's own reader.

    fpc -FU<writable folder> ListRecords.pas
    ListRecords order.xml

  Exit status: 0 listed, 1 the document or its stream failed, 2 no file to
  read, or no memory to hold it or its stream. }
program ListRecords;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

uses
  SysUtils, GetCodeLib;

{ The whole file, or False when it cannot be read. }
function ReadBytes(const Name: string; out Bytes: TBytes): Boolean;
var
  F: File;
begin
  FileMode := 0; { read only: the file may be read-only }
  AssignFile(F, Name);
  {$I-}
  Reset(F, 1);
  {$I+}
  Result := IOResult = 0;
  if not Result then
    Exit;
  try
    SetLength(Bytes, FileSize(F));
    if Length(Bytes) > 0 then
      BlockRead(F, Bytes[0], Length(Bytes));
  finally
    CloseFile(F);
  end;
end;

{ Why the file fails: decoding faults have a byte offset, faults of the
  document a line and column, the rest no place. }
procedure ReportFailure(const Name: string; var Outcome: TGetCodeResult);
begin
  case Outcome.Status of
    GETCODE_INVALID_BYTES, GETCODE_UNKNOWN_ENCODING, GETCODE_NUL_CHARACTER:
      WriteLn(ErrOutput, Name, ': byte offset ', Outcome.ByteOffset, ': ',
        GetCodeReason(@Outcome));
    GETCODE_NOT_WELL_FORMED, GETCODE_UNBOUND_PREFIX, GETCODE_OUTPUT_LIMIT:
      WriteLn(ErrOutput, Name, ':', Outcome.Location.Line, ':',
        Outcome.Location.Column, ': ', GetCodeReason(@Outcome));
  else
    WriteLn(ErrOutput, Name, ': ', GetCodeReason(@Outcome));
  end;
end;

{ Prints the records, indented two spaces a level. }
procedure List(const Stream: UnicodeString);
var
  Reader: TGetCodeReader;
  Indent: Integer;
begin
  Reader := TGetCodeReader.Create(Stream);
  try
    while Reader.Next do
    begin
      Indent := 2 * (Integer(Reader.Depth) - 1);
      if (Reader.Kind = GETCODE_ATTRIBUTE) or (Reader.Kind = GETCODE_TEXT) then
        Inc(Indent, 2);
      Write(StringOfChar(' ', Indent), Chr(Reader.Kind), ' ');
      case Reader.Kind of
        GETCODE_TEXT:
          WriteLn('"', UTF8Encode(Reader.Value), '"');
        GETCODE_ATTRIBUTE:
          WriteLn(UTF8Encode(Reader.Name), '="', UTF8Encode(Reader.Value), '"');
      else
        WriteLn(UTF8Encode(Reader.Name));
      end;
    end;
  finally
    Reader.Free;
  end;
end;

var
  Name: string;
  Bytes: TBytes;
  Outcome: TGetCodeResult;
  Stream: UnicodeString;
begin
  if ParamCount <> 1 then
  begin
    WriteLn(ErrOutput, 'usage: ', ParamStr(0), ' FILE.xml');
    Halt(2);
  end;
  Name := ParamStr(1);
  {$IFDEF FPC}
  SetTextCodePage(Output, CP_UTF8);
  {$ENDIF}
  try
    if not ReadBytes(Name, Bytes) then
    begin
      WriteLn(ErrOutput, Name, ': cannot read the file');
      Halt(2);
    end;
  except
    on EOutOfMemory do
    begin
      WriteLn(ErrOutput, Name, ': not enough memory to read the file');
      Halt(2);
    end;
  end;

  { Capacity 0 only measures: a document that converts reports
    GETCODE_AREA_TOO_SMALL and the units its stream needs; any other status
    already says why it fails. }
  FillChar(Outcome, SizeOf(Outcome), 0);
  Outcome.Size := SizeOf(Outcome);
  GetCodeFromBytes(Pointer(Bytes), Length(Bytes), nil, 0, @Outcome);
  if Outcome.Status <> GETCODE_AREA_TOO_SMALL then
  begin
    ReportFailure(Name, Outcome);
    Halt(1);
  end;
  try
    { A UnicodeString's length is an Integer in Delphi. }
    if Outcome.Needed > NativeUInt(High(Integer)) then
      raise EOutOfMemory.Create('code stream too long for a string');
    SetLength(Stream, Outcome.Needed);
  except
    on EOutOfMemory do
    begin
      WriteLn(ErrOutput, Name, ': not enough memory for its code stream');
      Halt(2);
    end;
  end;
  if not GetCodeFromBytes(Pointer(Bytes), Length(Bytes), PWideChar(Stream),
    Outcome.Needed, @Outcome) then
  begin
    ReportFailure(Name, Outcome);
    Halt(1);
  end;
  Bytes := nil;

  try
    List(Stream);
  except
    { A stream with more than one reading is the only one of the library's
      the reader stops on. }
    on Error: EGetCodeStreamError do
    begin
      WriteLn(ErrOutput, Name, ': stream unit ', Error.Offset, ': ',
        string(Error.Reason));
      Halt(1);
    end;
    on EOutOfMemory do
    begin
      WriteLn(ErrOutput, Name, ': not enough memory to read its code stream');
      Halt(2);
    end;
  end;
end.
