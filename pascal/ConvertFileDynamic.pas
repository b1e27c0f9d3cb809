{ ConvertFile.pas, but loading the library at run time: the program starts
  without it, can say what is missing, and could fall back. It needs no
  GetCodeLib and declares the two functions and the result record itself,
  as getcode.h does.

    fpc -FU<writable folder> ConvertFileDynamic.pas
    ConvertFileDynamic order.xml

  Exit status: 0 converted, 1 the document failed, 2 no file to read, no
  memory to hold it or its stream, or no library to load. }
program ConvertFileDynamic;

{$IFDEF FPC}
  {$MODE DELPHI}
  {$PACKRECORDS C}
{$ENDIF}

{ getcode.dll is stdcall on 32-bit Windows; elsewhere the C convention. }
{$IF Defined(MSWINDOWS) and Defined(CPUX86)}
  {$DEFINE GETCODE_STDCALL}
{$IFEND}

uses
  SysUtils, {$IFDEF FPC}dynlibs{$ELSE}Windows{$ENDIF};

const
{$IFDEF MSWINDOWS}
  LibraryName = 'getcode.dll';
{$ELSE}
  LibraryName = 'libgetcode.so.1';
{$ENDIF}
  GETCODE_CONVERTED = 0;
  GETCODE_AREA_TOO_SMALL = 4;
  GETCODE_INVALID_BYTES = 6;
  GETCODE_UNKNOWN_ENCODING = 7;
  GETCODE_NUL_CHARACTER = 8;

type
  { getcode.h's GetCodeResult: size_t is NativeUInt, int is LongInt. }
  TGetCodeResult = record
    Size: NativeUInt;
    Status: LongInt;
    EngineError: LongInt;
    Needed: NativeUInt;
    Line, Column, Offset: NativeUInt;
    ByteOffset: NativeUInt;
  end;
  PGetCodeResult = ^TGetCodeResult;

  TGetCodeFromBytes = function(Bytes: Pointer; ByteCount: NativeUInt;
    Buffer: PWideChar; Capacity: NativeUInt;
    Outcome: PGetCodeResult): Boolean;
    {$IFDEF GETCODE_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};
  TGetCodeReason = function(Outcome: PGetCodeResult): PAnsiChar;
    {$IFDEF GETCODE_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};

function ReadBytes(const Name: string; out Bytes: TBytes): Boolean;
var
  F: File;
begin
  FileMode := 0;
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
{$IFDEF FPC}
  Lib: TLibHandle;
{$ELSE}
  Lib: HMODULE;
{$ENDIF}
  GetCodeFromBytes: TGetCodeFromBytes;
  GetCodeReason: TGetCodeReason;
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

  { By name; on Windows GetProcAddress(Lib, PAnsiChar(5)) finds the same
    function by its ordinal. Both functions came with version 1.2: an
    older library lacks them. }
  Lib := LoadLibrary(LibraryName);
  if Lib = 0 then
  begin
    WriteLn(ErrOutput, 'cannot load ', LibraryName);
    Halt(2);
  end;
  GetCodeFromBytes := TGetCodeFromBytes(GetProcAddress(Lib,
    'GetCodeFromBytes'));
  GetCodeReason := TGetCodeReason(GetProcAddress(Lib, 'GetCodeReason'));
  if not Assigned(GetCodeFromBytes) or not Assigned(GetCodeReason) then
  begin
    WriteLn(ErrOutput, LibraryName, ' is older than version 1.2');
    Halt(2);
  end;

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
    WriteLn(ErrOutput, Name, ':', Outcome.Line, ':', Outcome.Column, ': ',
      GetCodeReason(@Outcome));
  end;
  FreeLibrary(Lib);
  if Outcome.Status <> GETCODE_CONVERTED then
    Halt(1);
end.
