{ TGetCodeReader (pascal/GetCodeLib.pas) held to the C++ reader: reads every
  stream that getcode_reader_stream_files wrote and compares each record, and
  how the walk ends, with the C++ reader's reading beside it, in the format
  tests/reader/WriteStreams.cpp gives. Stops a stream at its first
  difference and shows both lines and the stream there.

    ReaderHost DIR }
program ReaderHost;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

uses
  SysUtils, Classes, GetCodeLib;

var
  Failures: Integer = 0;

procedure Fail(const What, Detail: string);
begin
  WriteLn('FAIL ', What, ': ', Detail);
  Inc(Failures);
end;

procedure Expect(Condition: Boolean; const What, Detail: string);
begin
  if not Condition then
    Fail(What, Detail);
end;

{ The stream file's UTF-16LE units. }
function ReadUnits(const Path: string): UnicodeString;
var
  Bytes: TBytes;
  F: TFileStream;
  I: Integer;
begin
  F := TFileStream.Create(Path, fmOpenRead or fmShareDenyWrite);
  try
    SetLength(Bytes, F.Size);
    if Length(Bytes) > 0 then
      F.ReadBuffer(Bytes[0], Length(Bytes));
  finally
    F.Free;
  end;
  SetLength(Result, Length(Bytes) div 2);
  for I := 1 to Length(Result) do
    Result[I] := WideChar(Bytes[2 * I - 2] or (Bytes[2 * I - 1] shl 8));
end;

{ A field as the reading shows it: AT+LENGTH in the stream, or '-' for none.
  A field of no units must be nil, any other within the stream. }
function Field(const Stream: UnicodeString; At: PWideChar;
  Units: NativeUInt): string;
var
  Base, Offset: NativeUInt;
begin
  if Units = 0 then
  begin
    if At = nil then
      Result := '-'
    else
      Result := 'pointer-without-units';
    Exit;
  end;
  Base := NativeUInt(PWideChar(Stream));
  Offset := (NativeUInt(At) - Base) div SizeOf(WideChar);
  if (NativeUInt(At) < Base) or (Offset > NativeUInt(Length(Stream))) or
    (Units > NativeUInt(Length(Stream)) - Offset) then
    Result := 'outside-the-stream'
  else
    Result := UIntToStr(Offset) + '+' + UIntToStr(Units);
end;

function RecordLine(const Stream: UnicodeString;
  const Rec: TGetCodeRecord): string;
begin
  Result := Chr(Rec.Kind) + ' ' + UIntToStr(Rec.Depth) + ' ' +
    UIntToStr(Rec.Offset) + ' ' + Field(Stream, Rec.Name, Rec.NameLength) +
    ' ' + Field(Stream, Rec.Value, Rec.ValueLength);
end;

function FaultLine(const Error: EGetCodeStreamError): string;
begin
  if Error.Ambiguous then
    Result := 'ambiguous '
  else if Error.Status = GETCODE_READ_MALFORMED then
    Result := 'malformed '
  else
    Result := 'status-' + IntToStr(Error.Status) + ' ';
  Result := Result + UIntToStr(Error.Offset) + ' ' + string(Error.Reason);
end;

{ Up to 60 of the stream's units from 20 before Offset, ASCII as is and the
  rest as \uXXXX: the input of a failing case. }
procedure ShowStream(const Stream: UnicodeString; Offset: NativeUInt);
var
  From, I: NativeUInt;
  Shown: string;
begin
  From := 0;
  if Offset > 20 then
    From := Offset - 20;
  Shown := '';
  I := From;
  while (I < NativeUInt(Length(Stream))) and (I - From < 60) do
  begin
    if (Ord(Stream[I + 1]) >= $20) and (Ord(Stream[I + 1]) < $7F) then
      Shown := Shown + Chr(Ord(Stream[I + 1]))
    else
      Shown := Shown + '\u' + IntToHex(Ord(Stream[I + 1]), 4);
    Inc(I);
  end;
  WriteLn('  stream from unit ', From, ': ', Shown);
end;

procedure CompareStream(const Dir, Name: string);
var
  Stream: UnicodeString;
  Reading: TextFile;
  Reader: TGetCodeReader;
  Expected, Got: string;
  Line: Integer;
  Going: Boolean;
begin
  Stream := ReadUnits(Dir + '/' + Name + '.units');
  AssignFile(Reading, Dir + '/' + Name + '.records');
  Reset(Reading);
  Reader := TGetCodeReader.Create(Stream);
  try
    Line := 0;
    repeat
      Going := False;
      try
        if Reader.Next then
        begin
          Got := RecordLine(Stream, Reader.Current);
          Going := True;
        end
        else
          Got := 'end ' + UIntToStr(Reader.Offset);
      except
        on Error: EGetCodeStreamError do
          Got := FaultLine(Error);
      end;
      Inc(Line);
      if Eof(Reading) then
        Expected := '(nothing)'
      else
        ReadLn(Reading, Expected);
      if Expected <> Got then
      begin
        WriteLn('FAIL ', Name, ', line ', Line, ' of the reading:');
        WriteLn('  C++ reader:    ', Expected);
        WriteLn('  Pascal reader: ', Got);
        ShowStream(Stream, Reader.Offset);
        Inc(Failures);
        Exit;
      end;
    until not Going;
    if not Eof(Reading) then
      Fail(Name, 'the C++ reader''s reading goes on after the Pascal ' +
        'reader stopped');
  finally
    Reader.Free;
    CloseFile(Reading);
  end;
end;

var
  Index: TextFile;
  Name: string;
  Streams: Integer;
begin
  if ParamCount <> 1 then
  begin
    WriteLn(ErrOutput, 'usage: ReaderHost DIR');
    Halt(2);
  end;
  { The record matches getcode.h's GetCodeRecord: an int, then six words. }
  Expect(SizeOf(TGetCodeRecord) = 7 * SizeOf(NativeUInt), 'TGetCodeRecord',
    'an int and six size_t or pointers');
  AssignFile(Index, ParamStr(1) + '/streams.txt');
  Reset(Index);
  Streams := 0;
  while not Eof(Index) do
  begin
    ReadLn(Index, Name);
    if Name = '' then
      Continue;
    CompareStream(ParamStr(1), Name);
    Inc(Streams);
  end;
  CloseFile(Index);
  if Streams = 0 then
    Fail('streams.txt', 'names no stream');
  if Failures > 0 then
  begin
    WriteLn(Failures, ' failures');
    Halt(1);
  end;
  WriteLn('the Pascal reader reads all ', Streams,
    ' streams as the C++ reader does');
end.
