{ A Free Pascal host that uses pascal/GetCodeLib.pas as any program would and
  converts a table of cases through the library, comparing whole outputs:
  what each call wrote from the start of the buffer, that nothing past the
  room it was given changed, its result, *Needed, the place of a fault, and
  what GetCodeStream returns or raises. }
program GetCodeHost;

{$IFDEF FPC}
  {$MODE DELPHI}
  { The tables give only the fields a case needs; the others are zero. }
  {$WARN 3175 OFF}
  {$WARN 3177 OFF}
{$ENDIF}

uses
  SysUtils, GetCodeLib;

type
  TEntry = (eGetCode, eGetCodeEx, eGetCodeLocated);
  { Ample (GetCode has no bound), exactly the whole result, one unit less,
    or none with a nil buffer. }
  TRoom = (rAmple, rExact, rOneShort, rNone);

  TCase = record
    What: string;
    Xml: UnicodeString;
    NilText: Boolean; { a nil XmlText instead of Xml }
    Entry: TEntry;
    Room: TRoom;
    Result: Boolean;
    Written: UnicodeString; { what the buffer must hold from its start }
    Whole: UnicodeString;   { the whole stream or report: *Needed units }
    Line, Column, Offset: NativeUInt; { GetCodeLocated's place }
  end;

const
  CRLF = #13#10;
  Smile = #$D83D#$DE00; { U+1F600, beyond the BMP: two units }
  Deseret = #$D801#$DC37; { U+10437 }
  TooSmall = 'Error:output area too small'#0;
  Nested = '<a x="1"><b>hi</b><c/></a>';
  NestedStream = 'N000001aA000001x0000011N000001bT000002hiDN000001cDD';
  Unclosed = 'Error:no element found' + CRLF + 'Line: 1' + CRLF + '<a>'#0;
  Empty = 'Error:no element found' + CRLF + 'Line: 1' + CRLF + #0;

  Cases: array[0..25] of TCase = (
    { Streams. }
    (What: 'empty element'; Xml: '<a/>'; Entry: eGetCode; Room: rAmple;
     Result: True; Written: 'N000001aD'; Whole: 'N000001aD'),
    (What: 'attributes, text child, empty child'; Xml: Nested;
     Entry: eGetCode; Room: rAmple; Result: True; Written: NestedStream;
     Whole: NestedStream),
    (What: 'prefixed name and its declaration'; Xml: '<p:a xmlns:p="u"/>';
     Entry: eGetCode; Room: rAmple; Result: True;
     Written: 'N000003p:aA000007xmlns:p000001uD';
     Whole: 'N000003p:aA000007xmlns:p000001uD'),
    (What: 'characters beyond the BMP stay surrogate pairs';
     Xml: '<a>' + Smile + #$00E9'</a>'; Entry: eGetCode; Room: rAmple;
     Result: True; Written: 'N000001aT000003' + Smile + #$00E9'D';
     Whole: 'N000001aT000003' + Smile + #$00E9'D'),
    (What: 'pairs in an attribute value';
     Xml: '<a v="' + Deseret + Smile + '"/>';
     Entry: eGetCode; Room: rAmple; Result: True;
     Written: 'N000001aA000001v000004' + Deseret + Smile + 'D';
     Whole: 'N000001aA000001v000004' + Deseret + Smile + 'D'),
    (What: 'a pair in a name is not a name character';
     Xml: '<' + Deseret + '/>'; Entry: eGetCode; Room: rAmple;
     Result: False;
     Written: 'Error:not well-formed (invalid token)' + CRLF + 'Line: 1' +
       CRLF + '<' + Deseret + '/>'#0;
     Whole: 'Error:not well-formed (invalid token)' + CRLF + 'Line: 1' +
       CRLF + '<' + Deseret + '/>'#0),

    { Reports: CR LF inside, U+0000 at the end. }
    (What: 'empty text'; Xml: ''; Entry: eGetCode; Room: rAmple;
     Result: False; Written: Empty; Whole: Empty),
    (What: 'nil text is empty text'; NilText: True; Entry: eGetCode;
     Room: rAmple; Result: False; Written: Empty; Whole: Empty),
    (What: 'unclosed element'; Xml: '<a>'; Entry: eGetCode; Room: rAmple;
     Result: False; Written: Unclosed; Whole: Unclosed),
    (What: 'mismatched tag on line 3'; Xml: '<a>' + CRLF + CRLF + '  </b>';
     Entry: eGetCode; Room: rAmple; Result: False;
     Written: 'Error:mismatched tag' + CRLF + 'Line: 3' + CRLF + '  </b>'#0;
     Whole: 'Error:mismatched tag' + CRLF + 'Line: 3' + CRLF + '  </b>'#0),
    (What: 'unbound prefix'; Xml: '<r>'#10'  <p:a/>'#10'</r>';
     Entry: eGetCode; Room: rAmple; Result: False;
     Written: 'Error:unbound prefix' + CRLF + 'Line: 2' + CRLF + '  <p:a/>'#0;
     Whole: 'Error:unbound prefix' + CRLF + 'Line: 2' + CRLF + '  <p:a/>'#0),
    (What: 'lone high surrogate in text'; Xml: '<a>x'#$D800'y</a>';
     Entry: eGetCode; Room: rAmple; Result: False;
     Written: 'Error:not well-formed (invalid token)' + CRLF + 'Line: 1' +
       CRLF + '<a>x'#$D800'y</a>'#0;
     Whole: 'Error:not well-formed (invalid token)' + CRLF + 'Line: 1' +
       CRLF + '<a>x'#$D800'y</a>'#0),
    (What: 'a pair in the excerpt'; Xml: '<a>' + Smile + '</b>';
     Entry: eGetCode; Room: rAmple; Result: False;
     Written: 'Error:mismatched tag' + CRLF + 'Line: 1' + CRLF + '<a>' +
       Smile + '</b>'#0;
     Whole: 'Error:mismatched tag' + CRLF + 'Line: 1' + CRLF + '<a>' +
       Smile + '</b>'#0),

    { The bounds of GetCodeEx. }
    (What: 'stream in exactly its room'; Xml: Nested; Entry: eGetCodeEx;
     Room: rExact; Result: True; Written: NestedStream; Whole: NestedStream),
    (What: 'stream one unit short'; Xml: Nested; Entry: eGetCodeEx;
     Room: rOneShort; Result: False; Written: TooSmall; Whole: NestedStream),
    (What: 'stream measured without a buffer'; Xml: Nested;
     Entry: eGetCodeEx; Room: rNone; Result: False; Written: '';
     Whole: NestedStream),
    (What: 'pairs in exactly their room'; Xml: '<a>' + Smile + '</a>';
     Entry: eGetCodeEx; Room: rExact; Result: True;
     Written: 'N000001aT000002' + Smile + 'D';
     Whole: 'N000001aT000002' + Smile + 'D'),
    (What: 'report in exactly its room'; Xml: '<a>'; Entry: eGetCodeEx;
     Room: rExact; Result: False; Written: Unclosed; Whole: Unclosed),
    (What: 'report one unit short'; Xml: '<a>'; Entry: eGetCodeEx;
     Room: rOneShort; Result: False; Written: TooSmall; Whole: Unclosed),
    (What: 'report measured without a buffer'; Xml: ''; Entry: eGetCodeEx;
     Room: rNone; Result: False; Written: ''; Whole: Empty),

    { GetCodeLocated: the place of the fault, which the report names. }
    (What: 'located on the third line'; Xml: '<a>' + CRLF + '  <b>'#10'  </c>';
     Entry: eGetCodeLocated; Room: rAmple; Result: False;
     Written: 'Error:mismatched tag' + CRLF + 'Line: 3' + CRLF + '  </c>'#0;
     Whole: 'Error:mismatched tag' + CRLF + 'Line: 3' + CRLF + '  </c>'#0;
     Line: 3; Column: 5; Offset: 15),
    (What: 'located after a pair, which counts two units';
     Xml: '<a>' + Smile + '</b>'; Entry: eGetCodeLocated; Room: rAmple;
     Result: False;
     Written: 'Error:mismatched tag' + CRLF + 'Line: 1' + CRLF + '<a>' +
       Smile + '</b>'#0;
     Whole: 'Error:mismatched tag' + CRLF + 'Line: 1' + CRLF + '<a>' +
       Smile + '</b>'#0;
     Line: 1; Column: 8; Offset: 7),
    (What: 'located unbound prefix'; Xml: '<r>'#10'  <p:a/>'#10'</r>';
     Entry: eGetCodeLocated; Room: rAmple; Result: False;
     Written: 'Error:unbound prefix' + CRLF + 'Line: 2' + CRLF + '  <p:a/>'#0;
     Whole: 'Error:unbound prefix' + CRLF + 'Line: 2' + CRLF + '  <p:a/>'#0;
     Line: 2; Column: 3; Offset: 6),
    (What: 'located report one unit short still has its place';
     Xml: '<a>'; Entry: eGetCodeLocated; Room: rOneShort; Result: False;
     Written: TooSmall; Whole: Unclosed; Line: 1; Column: 4; Offset: 3),
    (What: 'a complete stream has no place'; Xml: Nested;
     Entry: eGetCodeLocated; Room: rExact; Result: True;
     Written: NestedStream; Whole: NestedStream),
    (What: 'a stream that does not fit has no place'; Xml: Nested;
     Entry: eGetCodeLocated; Room: rOneShort; Result: False;
     Written: TooSmall; Whole: NestedStream)
  );

  Area = 4096;
  Guard = 16;
  Unwritten = WideChar($FFFF); { never part of any output }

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

{ ASCII as is, everything else as \uXXXX, so reports and pairs show. }
function Shown(const Units: UnicodeString): string;
var
  I: Integer;
begin
  Result := '';
  for I := 1 to Length(Units) do
    if (Ord(Units[I]) >= $20) and (Ord(Units[I]) < $7F) then
      Result := Result + Chr(Ord(Units[I]))
    else
      Result := Result + '\u' + IntToHex(Ord(Units[I]), 4);
end;

procedure ExpectUnits(const Actual, Expected: UnicodeString;
  const What, Detail: string);
begin
  if Actual <> Expected then
  begin
    Fail(What, Detail);
    WriteLn('  expected (', Length(Expected), ' units): ', Shown(Expected));
    WriteLn('  actual   (', Length(Actual), ' units): ', Shown(Actual));
  end;
end;

procedure RunCase(const C: TCase);
var
  Buffer: array[0..Area + Guard - 1] of WideChar;
  Text, Target: PWideChar;
  Capacity, Needed, UntouchedFrom, I: NativeUInt;
  At: TGetCodeLocation;
  Result: Boolean;
  Written: UnicodeString;
begin
  for I := 0 to Area + Guard - 1 do
    Buffer[I] := Unwritten;
  if C.NilText then
    Text := nil
  else
    Text := PWideChar(C.Xml);
  case C.Room of
    rExact: Capacity := Length(C.Whole);
    rOneShort: Capacity := Length(C.Whole) - 1;
    rNone: Capacity := 0;
  else
    Capacity := Area;
  end;
  if C.Room = rNone then
    Target := nil
  else
    Target := @Buffer[0];
  Needed := High(NativeUInt);
  At.Line := 7;
  At.Column := 7;
  At.Offset := 7;
  case C.Entry of
    eGetCode: Result := GetCode(Text, Target);
    eGetCodeEx: Result := GetCodeEx(Text, Target, Capacity, @Needed);
  else
    Result := GetCodeLocated(Text, Target, Capacity, @Needed, @At);
  end;

  Expect(Result = C.Result, C.What, 'result ' + BoolToStr(Result, True) +
    ', expected ' + BoolToStr(C.Result, True));
  if C.Entry <> eGetCode then
    Expect(Needed = NativeUInt(Length(C.Whole)), C.What, 'needed ' +
      UIntToStr(Needed) + ', expected ' + IntToStr(Length(C.Whole)));
  if C.Entry = eGetCodeLocated then
    Expect((At.Line = C.Line) and (At.Column = C.Column) and
      (At.Offset = C.Offset), C.What, Format('place %u:%u (offset %u), ' +
      'expected %u:%u (offset %u)', [At.Line, At.Column, At.Offset, C.Line,
      C.Column, C.Offset]));

  { The expected units from the start. After a stream nothing more; after
    a report only U+0000 where the call wrote more, no part of a stream,
    nothing past the capacity, and nothing at all without a buffer. }
  SetString(Written, PWideChar(@Buffer[0]), Length(C.Written));
  ExpectUnits(Written, C.Written, C.What, 'output differs');
  if not Result and (C.Room <> rNone) then
    for I := Length(C.Written) to Capacity - 1 do
      if (Buffer[I] <> #0) and (Buffer[I] <> Unwritten) then
      begin
        Fail(C.What, 'unit ' + UIntToStr(I) + ' is left of a stream');
        Break;
      end;
  UntouchedFrom := Capacity;
  if (C.Room = rAmple) and C.Result then
    UntouchedFrom := Length(C.Written);
  if C.Room = rNone then
    UntouchedFrom := 0;
  for I := UntouchedFrom to Area + Guard - 1 do
    if Buffer[I] <> Unwritten then
    begin
      Fail(C.What, 'unit ' + UIntToStr(I) + ' written, past the output');
      Break;
    end;
end;

{ GetCodeStream returns the stream, or raises EGetCodeError with the report
  taken apart and the place of the fault. }
type
  THelperCase = record
    What: string;
    Xml: UnicodeString;
    Stream: UnicodeString; { empty: must raise }
    Message: string;
    Report, Reason, Excerpt: UnicodeString;
    Line, Column, Offset: NativeUInt;
    Status, EngineError: LongInt;
  end;

const
  HelperCases: array[0..5] of THelperCase = (
    (What: 'helper: stream'; Xml: Nested; Stream: NestedStream),
    (What: 'helper: pairs'; Xml: '<a>' + Smile + #$00E9'</a>';
     Stream: 'N000001aT000003' + Smile + #$00E9'D'),
    (What: 'helper: mismatched tag'; Xml: '<a>' + CRLF + CRLF + '  </b>';
     Message: 'mismatched tag (line 3)';
     Report: 'Error:mismatched tag' + CRLF + 'Line: 3' + CRLF + '  </b>';
     Reason: 'mismatched tag'; Excerpt: '  </b>'; Line: 3; Column: 5;
     Offset: 11; Status: GETCODE_NOT_WELL_FORMED; EngineError: 7),
    (What: 'helper: empty text'; Xml: '';
     Message: 'no element found (line 1)';
     Report: 'Error:no element found' + CRLF + 'Line: 1' + CRLF;
     Reason: 'no element found'; Excerpt: ''; Line: 1; Column: 1;
     Offset: 0; Status: GETCODE_NOT_WELL_FORMED; EngineError: 3),
    (What: 'helper: a pair in the excerpt'; Xml: '<a>' + Smile + '</b>';
     Message: 'mismatched tag (line 1)';
     Report: 'Error:mismatched tag' + CRLF + 'Line: 1' + CRLF + '<a>' +
       Smile + '</b>';
     Reason: 'mismatched tag'; Excerpt: '<a>' + Smile + '</b>'; Line: 1;
     Column: 8; Offset: 7; Status: GETCODE_NOT_WELL_FORMED; EngineError: 7),
    (What: 'helper: unbound prefix on line 12';
     Xml: '<r>'#10#10#10#10#10#10#10#10#10#10#10'<p:a/></r>';
     Message: 'unbound prefix (line 12)';
     Report: 'Error:unbound prefix' + CRLF + 'Line: 12' + CRLF + '<p:a/></r>';
     Reason: 'unbound prefix'; Excerpt: '<p:a/></r>'; Line: 12; Column: 1;
     Offset: 14; Status: GETCODE_UNBOUND_PREFIX)
  );

procedure RunHelperCase(const C: THelperCase);
var
  Stream: UnicodeString;
begin
  try
    Stream := GetCodeStream(C.Xml);
    if C.Stream = '' then
      Fail(C.What, 'no exception; returned ' + Shown(Stream))
    else
      ExpectUnits(Stream, C.Stream, C.What, 'stream differs');
  except
    on E: EGetCodeError do
      if C.Stream <> '' then
        Fail(C.What, 'raised ' + E.Message)
      else
      begin
        Expect(E.Message = C.Message, C.What, 'message "' + E.Message +
          '", expected "' + C.Message + '"');
        ExpectUnits(E.Report, C.Report, C.What, 'report differs');
        ExpectUnits(E.Reason, C.Reason, C.What, 'reason differs');
        ExpectUnits(E.Excerpt, C.Excerpt, C.What, 'excerpt differs');
        Expect((E.Line = C.Line) and (E.Column = C.Column) and
          (E.Offset = C.Offset), C.What, Format('place %u:%u (offset %u), ' +
          'expected %u:%u (offset %u)', [E.Line, E.Column, E.Offset, C.Line,
          C.Column, C.Offset]));
        Expect((E.Status = C.Status) and (E.EngineError = C.EngineError),
          C.What, Format('status %d, code %d; expected %d, %d',
          [E.Status, E.EngineError, C.Status, C.EngineError]));
      end;
  end;
end;

{ GetCodeWithResult and GetCodeReason through the unit's declarations: the
  status, code and reason of each kind of failure, and a Size too small for
  the fields up to Location refused. }
type
  TStatusCase = record
    What: string;
    Xml: UnicodeString;
    Capacity: NativeUInt;
    Status, EngineError: LongInt;
    Reason: AnsiString;
  end;

const
  StatusCases: array[0..4] of TStatusCase = (
    (What: 'status: converted'; Xml: '<a/>'; Capacity: 64;
     Status: GETCODE_CONVERTED; Reason: 'converted'),
    (What: 'status: mismatched tag'; Xml: '<a></b>'; Capacity: 64;
     Status: GETCODE_NOT_WELL_FORMED; EngineError: 7;
     Reason: 'mismatched tag'),
    (What: 'status: unbound prefix'; Xml: '<p:a/>'; Capacity: 64;
     Status: GETCODE_UNBOUND_PREFIX; Reason: 'unbound prefix'),
    (What: 'status: area too small'; Xml: '<abcdefghijklmnopqrstuvwxyz/>';
     Capacity: 30; Status: GETCODE_AREA_TOO_SMALL;
     Reason: 'output area too small'),
    (What: 'status: measured only'; Xml: '<a/>'; Capacity: 0;
     Status: GETCODE_AREA_TOO_SMALL; Reason: 'output area too small')
  );

procedure CheckStatuses;
var
  Area: array[0..63] of WideChar;
  Outcome: TGetCodeResult;
  Converted: Boolean;
  I: Integer;
  C: TStatusCase;
begin
  for I := Low(StatusCases) to High(StatusCases) do
  begin
    C := StatusCases[I];
    FillChar(Outcome, SizeOf(Outcome), $A5);
    Outcome.Size := SizeOf(Outcome);
    Converted := GetCodeWithResult(PWideChar(C.Xml), @Area[0], C.Capacity,
      @Outcome);
    Expect(Converted = (C.Status = GETCODE_CONVERTED), C.What, 'result');
    Expect((Outcome.Status = C.Status) and
      (Outcome.EngineError = C.EngineError) and (Outcome.ByteOffset = 0),
      C.What, Format('status %d, code %d', [Outcome.Status,
      Outcome.EngineError]));
    Expect(AnsiString(GetCodeReason(@Outcome)) = C.Reason, C.What,
      'reason "' + string(AnsiString(GetCodeReason(@Outcome))) + '"');
  end;
  FillChar(Outcome, SizeOf(Outcome), $A5);
  Outcome.Size := SizeOf(NativeUInt) + 2 * SizeOf(LongInt);
  Expect(not GetCodeWithResult('<a/>', @Area[0], 64, @Outcome) and
    (Outcome.Status = LongInt($A5A5A5A5)), 'status: short Size',
    'refused, the result untouched');
end;

{ A stream longer than GetCodeStream's first guess at its room (twice the
  document): it measures and converts again, and returns it whole. }
procedure CheckLongStream;
const
  Count = 100;
var
  Xml, Expected, Stream: UnicodeString;
  I: Integer;
begin
  Xml := '<a>';
  Expected := 'N000001a';
  for I := 1 to Count do
  begin
    Xml := Xml + '<b/>';
    Expected := Expected + 'N000001bD';
  end;
  Xml := Xml + '</a>';
  Expected := Expected + 'D';
  if Length(Expected) <= 2 * Length(Xml) + 64 then
    Fail('helper: long stream', 'the stream fits the first guess');
  Stream := GetCodeStream(Xml);
  ExpectUnits(Stream, Expected, 'helper: long stream', 'stream differs');
end;

var
  I: Integer;
begin
  { The declarations match the C types: one-byte result, three size_t. }
  Expect(SizeOf(Boolean) = 1, 'Boolean', 'one byte');
  Expect(SizeOf(NativeUInt) = SizeOf(Pointer), 'NativeUInt', 'size_t');
  Expect(SizeOf(TGetCodeLocation) = 3 * SizeOf(NativeUInt),
    'TGetCodeLocation', 'three size_t');
  Expect(SizeOf(TGetCodeResult) = 6 * SizeOf(NativeUInt) + 8,
    'TGetCodeResult', 'five size_t, two int and a location');
  for I := Low(Cases) to High(Cases) do
    RunCase(Cases[I]);
  for I := Low(HelperCases) to High(HelperCases) do
    RunHelperCase(HelperCases[I]);
  CheckLongStream;
  CheckStatuses;
  if Failures > 0 then
  begin
    WriteLn(Failures, ' failures');
    Halt(1);
  end;
  WriteLn('all ', Length(Cases), ' cases, ', Length(HelperCases) + 1,
    ' helper cases and ', Length(StatusCases) + 1, ' status cases pass');
end.
