{ A Free Pascal host that streams documents through pascal/GetCodeLib.pas
  as a program reading a file would: 64 KiB a write, rereadable, the input
  written again when the stream asks, progress told and a cancel honoured.
  Every answer is held to GetCodeFromBytes's for the same bytes, so a record
  laid out unlike getcode.h's shows as a wrong answer or a crash. }
program StreamHost;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

uses
  SysUtils, GetCodeLib;

type
  THost = record
    Pieces: UnicodeString; { its first Used units }
    Used: NativeUInt;
    Told: Integer;
    StopAt: UInt64; { cancels once this many bytes are read; 0: never }
  end;
  PHost = ^THost;

var
  Failures: Integer = 0;

procedure Check(Condition: Boolean; const What: string);
begin
  if not Condition then
  begin
    WriteLn('FAIL ', What);
    Inc(Failures);
  end;
end;

procedure TakePiece(Context: Pointer; Units: PWideChar; Count: NativeUInt);
  {$IFDEF GETCODE_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};
var
  Host: PHost;
begin
  Host := PHost(Context);
  { Grown by doubling: one piece at a time would copy the whole each time. }
  if Host^.Used + Count > NativeUInt(Length(Host^.Pieces)) then
    SetLength(Host^.Pieces, 2 * (Host^.Used + Count));
  Move(Units^, Host^.Pieces[Host^.Used + 1], Count * SizeOf(WideChar));
  Inc(Host^.Used, Count);
end;

function OnProgress(Context: Pointer; Progress: PGetCodeProgress): LongInt;
  {$IFDEF GETCODE_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};
var
  Host: PHost;
begin
  Host := PHost(Context);
  Inc(Host^.Told);
  if (Host^.StopAt <> 0) and (Progress^.Read >= Host^.StopAt) then
    Result := 1
  else
    Result := 0;
end;

{ Streams Bytes, writing them again when the stream asks; Readings counts
  the times they were written. }
function Stream(const Bytes: RawByteString; var Host: THost;
  out Outcome: TGetCodeStreamResult; out Readings: Integer): Boolean;
const
  Piece = 65536;
var
  Options: TGetCodeStreamOptions;
  S: Pointer;
  At, Count: NativeUInt;
  Status: LongInt;
begin
  Result := False;
  FillChar(Outcome, SizeOf(Outcome), 0);
  FillChar(Options, SizeOf(Options), 0);
  Options.Size := SizeOf(Options);
  Options.Input := GETCODE_INPUT_BYTES;
  Options.Piece := TakePiece;
  Options.Progress := OnProgress;
  Options.Context := @Host;
  Options.Total := Length(Bytes);
  Options.Rereadable := 1;
  S := GetCodeStreamCreate(@Options);
  Readings := 0;
  if S = nil then
  begin
    Check(False, 'GetCodeStreamCreate gives a stream');
    Exit;
  end;
  while Readings < 3 do
  begin
    Inc(Readings);
    Status := GETCODE_CONVERTED;
    At := 0;
    while (At < NativeUInt(Length(Bytes))) and (Status = GETCODE_CONVERTED) do
    begin
      Count := NativeUInt(Length(Bytes)) - At;
      if Count > Piece then
        Count := Piece;
      Status := GetCodeStreamWrite(S, @Bytes[At + 1], Count);
      Inc(At, Count);
    end;
    if Status = GETCODE_FEED_AGAIN then
      Continue;
    Outcome.Size := SizeOf(Outcome);
    Result := GetCodeStreamFinish(S, nil, 0, @Outcome);
    if Result or (Outcome.Status <> GETCODE_FEED_AGAIN) then
      Break;
  end;
  GetCodeStreamFree(S);
end;

{ The stream and outcome of Bytes against the bytes call's. }
procedure Compare(const What: string; const Bytes: RawByteString;
  WantedReadings: Integer);
var
  Host: THost;
  Outcome: TGetCodeStreamResult;
  Readings: Integer;
  Converted: Boolean;
  Whole: TGetCodeResult;
  Written: UnicodeString;
begin
  Host.Pieces := '';
  Host.Used := 0;
  Host.Told := 0;
  Host.StopAt := 0;
  Converted := Stream(Bytes, Host, Outcome, Readings);
  SetLength(Host.Pieces, Host.Used);
  FillChar(Whole, SizeOf(Whole), 0);
  Whole.Size := SizeOf(Whole);
  GetCodeFromBytes(@Bytes[1], Length(Bytes), nil, 0, @Whole);
  SetLength(Written, Whole.Needed);
  GetCodeFromBytes(@Bytes[1], Length(Bytes), PWideChar(Written), Whole.Needed,
    @Whole);
  Check(Readings = WantedReadings, What + ': written ' + IntToStr(Readings) +
    ' times, not ' + IntToStr(WantedReadings));
  Check(Converted = (Whole.Status = GETCODE_CONVERTED), What + ': converted');
  Check(Outcome.Status = Whole.Status, What + ': status ' +
    IntToStr(Outcome.Status) + ', not ' + IntToStr(Whole.Status));
  Check(Outcome.Line = Whole.Location.Line, What + ': line');
  Check(Outcome.Column = Whole.Location.Column, What + ': column');
  Check(Outcome.ByteOffset = Whole.ByteOffset, What + ': byte offset');
  Check(Outcome.Read = UInt64(Length(Bytes)), What + ': bytes read');
  if Length(Bytes) > 1 shl 20 then
    Check(Host.Told > 0, What + ': progress told');
  if Converted then
  begin
    Check(Outcome.Needed = UInt64(Length(Written)), What + ': Needed');
    Check(Host.Pieces = Written, What + ': the pieces make the stream');
  end;
end;

function Items(Count: Integer): RawByteString;
var
  I, Used: Integer;
  Item: RawByteString;
begin
  { Grown by doubling: joining item by item would copy it all each time. }
  Result := '<r>';
  Used := Length(Result);
  for I := 1 to Count do
  begin
    Item := '<i n="' + IntToStr(I) + '">caf'#$C3#$A9'</i>'#10;
    if Used + Length(Item) > Length(Result) then
      SetLength(Result, 2 * (Used + Length(Item)));
    Move(Item[1], Result[Used + 1], Length(Item));
    Inc(Used, Length(Item));
  end;
  SetLength(Result, Used);
end;

var
  Body: RawByteString;
  Host: THost;
  Outcome: TGetCodeStreamResult;
  Readings: Integer;
begin
  Body := Items(150000); { longer than a stream holds whole }
  Compare('a small document', '<a x="1">h'#$C3#$A9'</a>', 1);
  Compare('a small fault', '<a>'#10'  <b></a>', 1);
  Compare('a long document', Body + '</r>', 1);
  Compare('a name only the parser takes, near the end',
    Body + '<'#$C3#$A9'/></r>', 2);
  Compare('a fault near the end', Body + '<a></b></r>', 2);

  Host.Pieces := '';
  Host.Used := 0;
  Host.Told := 0;
  Host.StopAt := 2 shl 20;
  Check(not Stream(Body + '</r>', Host, Outcome, Readings), 'cancelled: fails');
  Check(Outcome.Status = GETCODE_CANCELLED, 'cancelled: its status');

  if Failures > 0 then
  begin
    WriteLn(Failures, ' checks failed');
    Halt(1);
  end;
  WriteLn('stream host: all checks passed');
end.
