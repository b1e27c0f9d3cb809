{ Converts one XML file, whatever its encoding, and prints its code stream as
  UTF-8, or why it failed: the Pascal twin of examples/example_host.c, bound
  to the library through GetCodeLib when the program loads.

    fpc -FU<writable folder> ConvertFile.pas
    ConvertFile order.xml

  Exit status: 0 converted, 1 the document failed, 2 no file to read, or
  no memory to hold it or its stream. }
program ConvertFile;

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

var
  Name: string;
  Bytes: TBytes;
  Outcome: TGetCodeResult;
  Code: UnicodeString;
begin
  if ParamCount <> 1 then
  begin
    WriteLn(ErrOutput, 'usage: ', ParamStr(0), ' FILE.xml');
    Halt(2);
  end;
  Name := ParamStr(1);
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

  { The library reads the encoding from the file itself. Capacity 0
    measures: Needed is the stream's length, and a document that fails
    already has its status. }
  FillChar(Outcome, SizeOf(Outcome), 0);
  Outcome.Size := SizeOf(Outcome);
  GetCodeFromBytes(Pointer(Bytes), Length(Bytes), nil, 0, @Outcome);
  if Outcome.Status = GETCODE_AREA_TOO_SMALL then
  begin
    try
      { A UnicodeString's length is an Integer in Delphi. }
      if Outcome.Needed > NativeUInt(High(Integer)) then
        raise EOutOfMemory.Create('code stream too long for a string');
      SetLength(Code, Outcome.Needed);
    except
      on EOutOfMemory do
      begin
        WriteLn(ErrOutput, Name, ': not enough memory for its code stream');
        Halt(2);
      end;
    end;
    GetCodeFromBytes(Pointer(Bytes), Length(Bytes), PWideChar(Code),
      Outcome.Needed, @Outcome);
  end;

  case Outcome.Status of
    GETCODE_CONVERTED:
      begin
        {$IFDEF FPC}
        SetTextCodePage(Output, CP_UTF8);
        {$ENDIF}
        WriteLn(UTF8Encode(Code));
      end;
    GETCODE_INVALID_BYTES, GETCODE_UNKNOWN_ENCODING, GETCODE_NUL_CHARACTER:
      WriteLn(ErrOutput, Name, ': byte offset ', Outcome.ByteOffset, ': ',
        GetCodeReason(@Outcome));
  else
    WriteLn(ErrOutput, Name, ':', Outcome.Location.Line, ':',
      Outcome.Location.Column, ': ', GetCodeReason(@Outcome));
  end;
  if Outcome.Status <> GETCODE_CONVERTED then
    Halt(1);
end.
