{ The Pascal unit's TGetCodeReader on the streams getcode_reader_doubling
  wrote: one line a stream, its name, units and the median ns per unit of
  five rounds, each reading the stream as many times as 200 ms take, as the
  clock counts milliseconds. bench/reader_doubling.sh runs it.

    ReaderDoubling DIR }
program ReaderDoubling;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

uses
  SysUtils, Classes, GetCodeLib;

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

{ Records read, whatever ends the walk: a stream may be ambiguous. }
function ReadAll(const Stream: UnicodeString): Integer;
var
  Reader: TGetCodeReader;
begin
  Result := 0;
  Reader := TGetCodeReader.Create(Stream);
  try
    try
      while Reader.Next do
        Inc(Result);
    except
      on EGetCodeStreamError do ;
    end;
  finally
    Reader.Free;
  end;
end;

{ Nanoseconds a read takes, over reads that fill 200 ms. }
function TimeRound(const Stream: UnicodeString): Double;
var
  Start, Elapsed: QWord;
  Reads: Integer;
begin
  Reads := 0;
  Start := GetTickCount64;
  repeat
    ReadAll(Stream);
    Inc(Reads);
    Elapsed := GetTickCount64 - Start;
  until Elapsed >= 200;
  Result := Elapsed * 1.0e6 / Reads;
end;

var
  Index: TextFile;
  Name: string;
  Stream: UnicodeString;
  Rounds: array[0..4] of Double;
  Round, I, J: Integer;
  Swap: Double;
begin
  AssignFile(Index, ParamStr(1) + '/streams.txt');
  Reset(Index);
  WriteLn(Format('%-16s %10s %15s', ['stream', 'units', 'Pascal ns/unit']));
  while not Eof(Index) do
  begin
    ReadLn(Index, Name);
    if Name = '' then
      Continue;
    Stream := ReadUnits(ParamStr(1) + '/' + Name + '.units');
    for Round := 0 to 4 do
      Rounds[Round] := TimeRound(Stream);
    for I := 0 to 4 do
      for J := I + 1 to 4 do
        if Rounds[J] < Rounds[I] then
        begin
          Swap := Rounds[I];
          Rounds[I] := Rounds[J];
          Rounds[J] := Swap;
        end;
    WriteLn(Format('%-16s %10d %15.2f', [Name, Length(Stream),
      Rounds[2] / Length(Stream)]));
  end;
  CloseFile(Index);
end.
