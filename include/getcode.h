/*
 * getcode: one XML document in, its code stream out.
 *
 * The code stream is a flat run of UTF-16 code units encoding the element tree
 * from the document element down:
 *
 *   "N" name            element start
 *   "A" name value      attribute of the innermost open element
 *   "T" text            text of an element whose only child is text
 *   "D"                 element end
 *
 * Every name, value and text is a field: its length in code units as at least
 * six decimal digits ("000004"), then its units. The stream has no terminator;
 * it ends with the "D" that closes the first "N". Example: <a x="1">hi</a>
 * gives N000001aA000001x0000011T000002hiD.
 *
 * When a document cannot be converted the output is instead an error report:
 * "Error:", a message and one U+0000. For a document that does not parse the
 * message is the reason, CR LF, "Line: " and the line number, CR LF, and the
 * first 40 code units of that line.
 *
 * Every function is safe to call from any number of threads at once: each
 * call owns everything it uses, and the library keeps no state between calls
 * but its choice of vector width (AVX2 or SSE2), made once, thread-safely,
 * by the first conversion; loading it does nothing.
 * What a host keeps between calls, a GetCodeReader or a GetCodeStream
 * (below), serves one thread at a time.
 *
 * XmlText and Buffer may sit at any address; a text at an odd address is
 * first copied, which costs memory of its size.
 *
 * Attribute defaults declared in a document type are copied into every
 * element they apply to, so a short document could ask for an enormous
 * stream. A stream may therefore grow past GETCODE_OUTPUT_THRESHOLD units only
 * while it stays within GETCODE_OUTPUT_FACTOR units for each unit of the
 * document read so far. A document that needs more fails with the report
 * "code stream amplification limit exceeded" and the line where the limit
 * was passed; no real document comes near it. The engine bounds entity
 * expansion in the same way on its own. A stream or report longer than
 * size_t can count fails with "code stream too long".
 */
#ifndef GETCODE_H
#define GETCODE_H

#include <stddef.h>
#include <stdint.h>

#include "getcode_version.h"

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#include <uchar.h>
#endif

#define GETCODE_OUTPUT_THRESHOLD 8388608u
#define GETCODE_OUTPUT_FACTOR 100u

/* getcode.dll exports the functions with the stdcall convention, as 32-bit
 * Windows hosts expect of a DLL. 64-bit Windows has one convention, which
 * compilers keep whatever the keyword says. */
#if defined(_WIN32)
#define GETCODE_CALL __stdcall
#else
#define GETCODE_CALL
#endif

/*
 * Converts the zero-terminated UTF-16 document XmlText into Buffer. Returns
 * true when the whole code stream was written, false after writing an error
 * report. Nothing after the first U+0000 is read; a null XmlText is an empty
 * text in every respect. Buffer carries no size: the caller must supply room
 * for the whole stream, and for a failing document also for the part of its
 * stream written before the failure, which is then cleared to U+0000 behind
 * the report (from position 0); the output limit above bounds both.
 * A null Buffer writes nothing and returns false. Prefer GetCodeEx, which
 * never writes past a given capacity.
 */
bool GETCODE_CALL GetCode(const char16_t* XmlText, char16_t* Buffer);

/*
 * GetCode with a bounded output area of Capacity code units; it never writes
 * past Buffer[Capacity - 1]. When Needed is not null, *Needed receives the
 * length of the whole code stream, or of the whole error report including its
 * U+0000, whether or not it fitted. Returns true only when the whole stream was
 * written; a stream that does not fit gives the report "Error:output area too
 * small". Buffer may be null when Capacity is 0, which only measures.
 *
 * Whenever it returns false the area holds a report and no part of a stream:
 * the whole report with its U+0000 when that fits; else "Error:output area
 * too small" with its U+0000 when that fits; else, when Capacity is at least
 * 1, U+0000 at Buffer[0]. Every unit the call wrote past that is cleared to
 * U+0000, so a reader that stops at the first U+0000 reads the report alone;
 * units the call never wrote are left as they were.
 */
bool GETCODE_CALL GetCodeEx(const char16_t* XmlText, char16_t* Buffer,
                            size_t Capacity, size_t* Needed);

/* Where a document fails. */
typedef struct GetCodeLocation {
  size_t Line;   /* 1 for the first line; CR, LF and CR LF end a line */
  size_t Column; /* 1 for the line's first code unit; counts UTF-16 code
                    units, so a character beyond the BMP counts 2 and a tab 1 */
  size_t Offset; /* code units from the start of XmlText, a leading U+FEFF
                    included: XmlText[Offset] is where the fault was found */
} GetCodeLocation;

/*
 * GetCodeEx, telling also where the document fails. When the document itself
 * cannot be converted (it is not well formed, uses an unbound prefix, or
 * passes the output limit), *Location receives the place of that first
 * fault, the one the report names, whether or not the report fitted. In
 * every other case, a complete stream or a failure that has no place in the
 * text (out of memory, output area too small), *Location is all zeros.
 * Location may be null. Added in version 1.1 (symbol version GETCODE_2,
 * ordinal 3 of getcode.dll).
 */
bool GETCODE_CALL GetCodeLocated(const char16_t* XmlText, char16_t* Buffer,
                                 size_t Capacity, size_t* Needed,
                                 GetCodeLocation* Location);

/* What a conversion came to, for a host to switch on. Values never change
 * meaning; later versions may add new ones, which a host should treat as a
 * failure it does not know. */
typedef enum GetCodeStatus {
  GETCODE_CONVERTED = 0,        /* the whole code stream was written */
  GETCODE_NOT_WELL_FORMED = 1,  /* the parser refused the document;
                                   EngineError holds its code */
  GETCODE_UNBOUND_PREFIX = 2,   /* a name uses a prefix no xmlns declares */
  GETCODE_OUTPUT_LIMIT = 3,     /* the stream passed the output limit or
                                   outgrew size_t; EngineError tells which */
  GETCODE_AREA_TOO_SMALL = 4,   /* the document converts, but its stream is
                                   longer than Capacity */
  GETCODE_OUT_OF_MEMORY = 5,    /* the call could not get the memory it needs */
  GETCODE_INVALID_BYTES = 6,    /* bytes not valid in their encoding */
  GETCODE_UNKNOWN_ENCODING = 7, /* an encoding this build cannot read */
  GETCODE_NUL_CHARACTER = 8,    /* U+0000 in the bytes: no XML holds one */
  GETCODE_CANCELLED = 9,        /* a stream's progress function stopped it
                                   (version 1.4) */
  GETCODE_FEED_AGAIN = 10       /* a Rereadable stream needs its input again
                                   from the first byte (version 1.5) */
} GetCodeStatus;

/* Which output limit a GETCODE_OUTPUT_LIMIT passed, in EngineError. */
typedef enum GetCodeLimit {
  GETCODE_LIMIT_AMPLIFICATION = 1, /* more than GETCODE_OUTPUT_FACTOR units
                                      for each unit read, past the threshold:
                                      "code stream amplification limit
                                      exceeded" */
  GETCODE_LIMIT_LENGTH = 2         /* longer than size_t can count:
                                      "code stream too long" */
} GetCodeLimit;

/* The whole outcome of a call. The caller sets Size to sizeof(GetCodeResult)
 * before the call; the library fills only the fields that lie wholly within
 * Size, never writes Size itself nor anything past the fields it knows, so a
 * host built against this header keeps working with later versions, which
 * only add fields at the end, and a host built against a later header works
 * with this version. */
typedef struct GetCodeResult {
  size_t Size;              /* set by the caller: sizeof(GetCodeResult) */
  int Status;               /* a GetCodeStatus */
  int EngineError;          /* GETCODE_NOT_WELL_FORMED: the XML parser's
                               error code (expat's enum XML_Error, whose
                               XML_ErrorString is the reason);
                               GETCODE_OUTPUT_LIMIT: a GetCodeLimit; else 0 */
  size_t Needed;            /* as GetCodeEx's *Needed: the length of the
                               whole stream, or of the whole report with its
                               U+0000, whether or not it fitted */
  GetCodeLocation Location; /* as GetCodeLocated's; in the decoded text
                               for the bytes entry */
  size_t ByteOffset;        /* the bytes entry: the fault's offset in the
                               bytes (the first invalid byte, or the start
                               of the character where the document fails);
                               else 0 */
} GetCodeResult;

/*
 * GetCodeLocated with the outcome as a status. Writes into Buffer exactly
 * what GetCodeEx writes (the stream, or the same error report), and fills
 * *Result. Returns true only for GETCODE_CONVERTED.
 *
 * A document that fails keeps its own status even when its report did not
 * fit in Capacity; Needed > Capacity then tells that Buffer holds
 * "Error:output area too small" instead (or U+0000 alone, when even that
 * does not fit). GETCODE_AREA_TOO_SMALL means only that the document
 * converts and that Needed units would hold its stream. So a call with
 * Capacity 0 measures a stream, and tells why a failing document fails
 * without a second call.
 *
 * A null Result, or one whose Size is smaller than the fields up to and
 * including Location, gives false and writes nothing, neither to *Result
 * nor to Buffer. Added in version 1.2 (symbol version GETCODE_3, ordinal 4
 * of getcode.dll).
 */
bool GETCODE_CALL GetCodeWithResult(const char16_t* XmlText, char16_t* Buffer,
                                    size_t Capacity, GetCodeResult* Result);

/*
 * Converts the bytes of an XML file, Length bytes at Bytes (no terminator
 * needed; a null Bytes is an empty document). The encoding is chosen as XML
 * prescribes:
 *   - a byte-order mark: EF BB BF is UTF-8, FF FE UTF-16LE, FE FF UTF-16BE;
 *     the mark is not part of the text;
 *   - else "<?" in UTF-16 without a mark ("<" 00 "?" 00, or 00 "<" 00 "?"),
 *     read in that order;
 *   - else the encoding the XML declaration names, the declaration being
 *     read as ASCII (every second byte in UTF-16) up to its first "?>",
 *     however long it is;
 *   - else UTF-8.
 * The encodings of 16 and 32 bits, by these names in any case: UTF-16,
 * UTF-16LE, UTF-16BE, UTF16, UTF16LE, UTF16BE, UCS-2, UCS-2LE, UCS-2BE, UCS2,
 * UNICODE, UNICODELITTLE, UNICODEBIG, CSUNICODE and ISO-10646-UCS-2 (16
 * bits); UTF-32, UTF-32LE, UTF-32BE, UTF32, UTF32LE, UTF32BE, UCS-4, UCS-4LE,
 * UCS-4BE, UCS4, CSUCS4 and ISO-10646-UCS-4 (32 bits). A declared name that
 * is not the mark's encoding ("UTF-8" in any case for the UTF-8 mark, a name
 * of 16 bits for UTF-16), UTF-16 without a mark that declares another
 * encoding, and any of these names declared in single bytes without a mark,
 * are GETCODE_INVALID_BYTES at ByteOffset 0 with no Location (all zeros):
 * the file contradicts itself.
 *
 * A declaration XML's grammar refuses, such as one whose encoding name is
 * not an EncName (a letter, then letters, digits, '.', '_' or '-'), names no
 * encoding: the file is read as if it declared none, and the call answers
 * as GetCodeWithResult answers for the text, GETCODE_NOT_WELL_FORMED at the
 * fault. Bytes after such a declaration that do not decode end the text
 * instead of failing the call, as the fault came first. A declaration
 * without its "?>" declares nothing.
 *
 * Decoding is strict and stops at the first fault, in the order of the bytes:
 *   - GETCODE_INVALID_BYTES: bytes that are no character of the encoding
 *     (overlong UTF-8, surrogates or values past U+10FFFF in UTF-8, a lone
 *     surrogate in UTF-16), or a character cut short by the end; ByteOffset
 *     is the first byte of the sequence that holds the fault;
 *   - GETCODE_NUL_CHARACTER: U+0000, which no XML document holds;
 *     ByteOffset is its first byte (in encodings other than UTF-16, the first
 *     zero byte);
 *   - GETCODE_UNKNOWN_ENCODING: a declared encoding this build cannot read;
 *     ByteOffset 0, no Location.
 * For these the report in Buffer is "Error:" and the reason (GetCodeReason's
 * text), then, but for U+0000, CR LF and a line naming the encoding as the
 * file spells it, then U+0000:
 *   "Error:invalid bytes for the encoding\r\nUTF-8"
 *   "Error:invalid bytes for the encoding\r\nincomplete UTF-16LE sequence
 *    at the end"
 *   "Error:invalid bytes for the encoding\r\ndeclares ISO-8859-1 but its
 *    byte-order mark is UTF-8" (or "... but is UTF-16LE", "... but has no
 *    byte-order mark")
 *   "Error:unknown encoding\r\n'x-name'"
 *   "Error:U+0000 in the document"
 * The tools print the two lines joined by ": ". Location is the place in the
 * text decoded before the fault (Offset: its units, the mark not counted).
 * EngineError is 0.
 *
 * Which encodings each build reads: UTF-8 and UTF-16 (both orders) inside
 * the library on every platform. Others: on Linux (and other systems with
 * iconv in the C library) every encoding iconv knows, by any name it knows
 * (ISO-8859-1, windows-1252, Shift_JIS, KOI8-R, ...); on Windows the
 * system's code pages ISO-8859-1 to -9, -13 and -15, windows-874 and
 * windows-1250 to -1258, US-ASCII, KOI8-R, KOI8-U, Shift_JIS, EUC-JP, GBK,
 * GB2312, Big5, EUC-KR, IBM437, IBM850 and IBM866 (names in any case);
 * elsewhere none.
 *
 * Bytes that decode are converted as GetCodeWithResult converts the text,
 * with the same Buffer contents, Needed, Location (in the decoded text) and
 * status; for a fault of the document itself ByteOffset is the first byte of
 * the character at Location. Otherwise ByteOffset is 0.
 *
 * On failure the area is left as GetCodeEx leaves it. Bytes may lie inside
 * the output area (a host that reads a file straight into it spares a copy
 * of its size): they are read whole before Buffer is written. A null Result,
 * or one whose Size is smaller than the fields up to Location, gives false
 * and writes nothing. Added in version 1.2 (GETCODE_3, ordinal 5).
 */
bool GETCODE_CALL GetCodeFromBytes(const void* Bytes, size_t Length,
                                   char16_t* Buffer, size_t Capacity,
                                   GetCodeResult* Result);

/*
 * The reason for a result, in English, as a zero-terminated ASCII string
 * that lives as long as the library; the same text the error report gives
 * after "Error:". By Status: "converted"; for GETCODE_NOT_WELL_FORMED the
 * parser's message for EngineError (XML_ErrorString); "unbound prefix";
 * "code stream amplification limit exceeded" or "code stream too long", as
 * EngineError says; "output area too small"; "out of memory"; "invalid
 * bytes for the encoding"; "unknown encoding"; "U+0000 in the document";
 * "cancelled". Never null: a null Result, one whose Size does not reach Location, or a
 * status or code it does not know gives "unknown status". Added in version
 * 1.2 (symbol version GETCODE_3, ordinal 6 of getcode.dll).
 */
const char* GETCODE_CALL GetCodeReason(const GetCodeResult* Result);

/*
 * Reading a stream back, record by record: the C++ reader of
 * getcode_reader.hpp, the library's one reader, for hosts in C and other
 * languages. Added in version 1.3 (symbol version GETCODE_4, ordinals 7 to 10
 * of getcode.dll).
 *
 *   GetCodeReader* reader = GetCodeReaderCreate(stream, length);
 *   GetCodeRecord record;
 *   int status;
 *   while ((status = GetCodeReaderNext(reader, &record)) == GETCODE_READ_RECORD)
 *     ... record.Kind, record.Name, record.NameLength, record.Depth ...
 *   if (status != GETCODE_READ_END)
 *     ... record.Offset, GetCodeReaderMessage(reader) ...
 *   GetCodeReaderFree(reader);
 *
 * The reader walks Length units at Stream: exactly one stream, as GetCodeEx
 * measures it, with no terminator. The caller keeps those units alive and
 * unchanged until it frees the reader: records point into them and nothing
 * is copied. The reader checks the structure as it goes and stops at the
 * first fault.
 *
 * A length prefix of more than six digits has nothing to mark its width, so
 * a few streams have more than one reading (docs/api.md). The reader takes
 * the one reading that makes the whole stream valid; where more than one
 * does, it gives the records they share and stops with
 * GETCODE_READ_AMBIGUOUS instead of picking one. Time is in proportion to
 * Length whatever the stream holds; memory in proportion to the depth, plus
 * what readings of wide prefixes keep while they are apart.
 *
 * Threads: one reader serves one thread at a time. Readers share nothing
 * and the library keeps no state, so any number of them may run at once,
 * over the same stream too.
 */
typedef struct GetCodeReader GetCodeReader;

/* What a record is: the tag it has in the stream. */
typedef enum GetCodeRecordKind {
  GETCODE_ELEMENT_START = 'N', /* Name: the element's name */
  GETCODE_ATTRIBUTE = 'A',     /* Name and Value */
  GETCODE_TEXT = 'T',          /* Value: the text */
  GETCODE_ELEMENT_END = 'D'    /* Name: the name of the element it closes */
} GetCodeRecordKind;

/* One record. Name and Value point into the caller's stream; a field the
 * record does not have, or one of no units, has length 0 and a null
 * pointer. */
typedef struct GetCodeRecord {
  int Kind;      /* a GetCodeRecordKind; 0 when no record was read */
  size_t Depth;  /* 1 for the document element and its own records */
  size_t Offset; /* units from the start of the stream to the record's tag;
                    when no record was read, see GetCodeReaderNext */
  const char16_t* Name;
  size_t NameLength; /* in UTF-16 units */
  const char16_t* Value;
  size_t ValueLength;
} GetCodeRecord;

/* What GetCodeReaderNext came to. Values never change meaning; later
 * versions may add new ones, which a host should treat as a failure it does
 * not know. */
typedef enum GetCodeReadStatus {
  GETCODE_READ_RECORD = 0,        /* *Record holds the next record */
  GETCODE_READ_END = 1,           /* every record has been read: the stream
                                     is whole */
  GETCODE_READ_MALFORMED = 2,     /* the stream breaks the format */
  GETCODE_READ_AMBIGUOUS = 3,     /* readings of different widths make valid
                                     streams */
  GETCODE_READ_OUT_OF_MEMORY = 4, /* the reader could not get the memory it
                                     needs */
  GETCODE_READ_NULL_ARGUMENT = 5  /* Reader or Record is null */
} GetCodeReadStatus;

/*
 * A reader over Length units at Stream. Returns null when memory runs out,
 * or when Stream is null and Length is not 0 (a null Stream of length 0 is
 * an empty stream, which reads as malformed). Free it with
 * GetCodeReaderFree.
 */
GetCodeReader* GETCODE_CALL GetCodeReaderCreate(const char16_t* Stream,
                                                size_t Length);

/*
 * Reads the next record into *Record and returns a GetCodeReadStatus.
 * GETCODE_READ_RECORD: *Record is the record. Any other status clears
 * *Record (Kind 0, null pointers, zero lengths) but for Offset:
 *   - GETCODE_READ_END: Length, where the stream ends;
 *   - GETCODE_READ_MALFORMED: where the fault was found;
 *   - GETCODE_READ_AMBIGUOUS: the length prefix where the valid readings
 *     part;
 *   - GETCODE_READ_OUT_OF_MEMORY: where the reader stood.
 * Once a call has returned one of these, every later call returns the same
 * status and Offset; a reader that ran out of memory cannot go on, as its
 * walk may be cut in the middle of a step. GETCODE_READ_NULL_ARGUMENT
 * clears *Record when Record is not null.
 */
int GETCODE_CALL GetCodeReaderNext(GetCodeReader* Reader,
                                   GetCodeRecord* Record);

/*
 * Why the reader stopped, in English, as a zero-terminated ASCII string: for
 * GETCODE_READ_MALFORMED and GETCODE_READ_AMBIGUOUS the fault as the C++
 * reader words it ("unknown record tag 'X'", "element not closed at the end
 * of the stream (2 open)"); "out of memory" after
 * GETCODE_READ_OUT_OF_MEMORY; else "". Never null; valid until the reader is
 * freed (a null Reader gives "").
 */
const char* GETCODE_CALL GetCodeReaderMessage(const GetCodeReader* Reader);

/* Frees the reader; a null Reader is nothing to free. The stream is the
 * caller's and is left alone. */
void GETCODE_CALL GetCodeReaderFree(GetCodeReader* Reader);

/*
 * Converting as the input comes: a document of any size in bounded memory.
 * Added in version 1.4 (symbol version GETCODE_5, ordinals 11 to 14 of
 * getcode.dll).
 *
 *   GetCodeStreamOptions options = {sizeof options};
 *   options.Input = GETCODE_INPUT_BYTES;
 *   options.Piece = OnPiece;            (receives the stream, piece by piece)
 *   options.Context = &mine;
 *   GetCodeStream* stream = GetCodeStreamCreate(&options);
 *   while ((n = fread(bytes, 1, sizeof bytes, file)) > 0)
 *     if (GetCodeStreamWrite(stream, bytes, n) != GETCODE_CONVERTED) break;
 *   GetCodeStreamResult result = {sizeof result};
 *   char16_t report[512];
 *   if (!GetCodeStreamFinish(stream, report, 512, &result))
 *     ... result.Status, report ...
 *   GetCodeStreamFree(stream);
 *
 * The answer is GetCodeFromBytes's for the whole bytes (GetCodeWithResult's
 * for the whole text, with GETCODE_INPUT_UTF16), however the input is cut:
 * the pieces joined are its stream; a failure has its status, report,
 * place and byte offset. Bytes that do not decode anywhere in the input
 * outrank a fault of the document before them, as they do when the bytes
 * are read whole, so a caller feeds the whole input even after a fault.
 *
 * Pieces are handed over as they are made, so a conversion that fails may
 * already have delivered some: a caller discards them on failure (write to
 * a temporary file and rename it on success; on a pipe, report the failure
 * and exit non-zero). The last unit of the stream, the "D" that closes the
 * document element, is delivered only once the whole input has been
 * accepted, so the pieces of a failed conversion never form a whole stream.
 * The report never comes as a piece: GetCodeStreamFinish writes it.
 *
 * Memory stays bounded whatever the input's length: the stream holds the
 * depth's open elements, the longest start tag, the longest text that may
 * become a "T" record, the document type's internal subset and the longest
 * comment or processing instruction (which the parser holds whole), the
 * XML declaration, and pieces of about 64 K units.
 *
 * Rereadable streams (version 1.5) are several times faster. A caller that
 * can read its input again from the start (a file it can seek in; a pipe it
 * spools to a temporary file as it reads) sets Options.Rereadable. The
 * stream then converts with the library's fast converter, which resumes
 * across writes and holds only the token it has not finished. Where that
 * converter leaves a document to the XML parser (a fault, or a construct it
 * does not take), GetCodeStreamWrite or GetCodeStreamFinish answers
 * GETCODE_FEED_AGAIN, at most once a stream. The caller then feeds the whole
 * input again from its first byte, through the same calls (the rest of the
 * write that got the answer was not taken), and finishes as before; the
 * pieces already delivered are not delivered again, and Progress counts the
 * second reading from 0. A document that the fast converter takes, nearly
 * every one, is read once. Without Rereadable a stream never asks, and
 * converts with the parser alone. A short input may be held whole instead
 * of asked for again.
 *
 * The object's rules: the caller owns it; one thread uses it at a time (it
 * may move between threads between calls); its functions are never called
 * again from its own callbacks; the callbacks must return, neither throwing
 * nor jumping out through the library. The library keeps no other state
 * between calls, so any number of streams may run at once.
 */
typedef struct GetCodeStream GetCodeStream;

/* What a stream reads. */
typedef enum GetCodeInput {
  GETCODE_INPUT_BYTES = 1, /* an XML file's bytes, the encoding chosen as
                              GetCodeFromBytes chooses it */
  GETCODE_INPUT_UTF16 = 2  /* UTF-16 text in the host's order, read as
                              GetCodeWithResult reads XmlText: a U+FEFF
                              first is no content, a U+0000 ends the text,
                              and a pair may be split between writes */
} GetCodeInput;

/* Where a stream goes: Count units at Units, valid only during the call;
 * never called with Count 0. */
typedef void(GETCODE_CALL* GetCodePieceFunction)(void* Context,
                                                 const char16_t* Units,
                                                 size_t Count);

/* How far a stream has come. */
typedef struct GetCodeProgress {
  size_t Size;      /* sizeof(GetCodeProgress) as the library knows it */
  uint64_t Read;    /* bytes, or units for GETCODE_INPUT_UTF16, taken */
  uint64_t Written; /* units of the stream delivered */
  uint64_t Total;   /* GetCodeStreamOptions.Total */
} GetCodeProgress;

/* Called at least once for every 1 MiB (or Mi units) read and every Mi
 * units delivered, so an amplified document can be stopped too; a non-zero
 * return stops the conversion with GETCODE_CANCELLED ("cancelled"). */
typedef int(GETCODE_CALL* GetCodeProgressFunction)(
    void* Context, const GetCodeProgress* Progress);

/* How to make a stream. The caller sets Size to sizeof(GetCodeStreamOptions)
 * and zeroes what it does not set; later versions add fields at the end. */
typedef struct GetCodeStreamOptions {
  size_t Size;
  int Input;                        /* a GetCodeInput */
  GetCodePieceFunction Piece;       /* required */
  GetCodeProgressFunction Progress; /* may be null */
  void* Context;                    /* handed to both functions */
  uint64_t Total;                   /* the input's length when the caller
                                       knows it, for Progress; else 0 */
  int Rereadable;                   /* version 1.5: non-zero when the caller
                                       can feed the input again from its
                                       first byte (see below) */
} GetCodeStreamOptions;

/* A stream's outcome: GetCodeResult's fields, 64-bit, so that a 32-bit host
 * can stream past 4 GB. The caller sets Size to sizeof(GetCodeStreamResult);
 * the library fills the fields that lie wholly within Size. */
typedef struct GetCodeStreamResult {
  size_t Size;
  int Status;           /* a GetCodeStatus; never GETCODE_AREA_TOO_SMALL */
  int EngineError;      /* as GetCodeResult's */
  uint64_t Needed;      /* the stream's length, when converted; else the
                           report's with its U+0000, fitted or not */
  uint64_t Line;        /* GetCodeLocation's fields */
  uint64_t Column;
  uint64_t Offset;
  uint64_t ByteOffset;  /* as GetCodeResult's, for GETCODE_INPUT_BYTES */
  uint64_t Read;        /* bytes or units taken, up to a U+0000 that ended
                           a text */
} GetCodeStreamResult;

/* A new stream; null when memory runs out, or when Options is null, its
 * Size does not reach Total, its Input is unknown or its Piece is null. */
GetCodeStream* GETCODE_CALL
GetCodeStreamCreate(const GetCodeStreamOptions* Options);

/* Takes Length more bytes (units, for GETCODE_INPUT_UTF16) at Data, which
 * the stream reads during the call only, and hands over the pieces they
 * complete. Returns GETCODE_CONVERTED while the conversion may go on, or the
 * status it stopped with (GETCODE_CANCELLED, GETCODE_OUT_OF_MEMORY), after
 * which input is ignored; a fault of the document is told by
 * GetCodeStreamFinish. GETCODE_FEED_AGAIN (Rereadable streams only) asks
 * for the input again from its first byte, with the next write. A null Stream gives GETCODE_OUT_OF_MEMORY. */
int GETCODE_CALL GetCodeStreamWrite(GetCodeStream* Stream, const void* Data,
                                    size_t Length);

/* Ends the input, hands over the last pieces and fills *Result; returns
 * true only when the whole stream was delivered. A Result->Status of
 * GETCODE_FEED_AGAIN asks for the input again, as GetCodeStreamWrite does:
 * the stream takes writes again, and is finished once more after them. On failure Report
 * receives the report as GetCodeEx leaves one in an area of Capacity
 * units (Report may be null when Capacity is 0). 512 units hold every
 * report but one that names a declared encoding of a longer name;
 * Result->Needed is the report's length, so a call again with that much
 * room gets it whole. Later calls give the same outcome again. A null Stream, or a Result
 * that is null or whose Size does not reach Read, gives false and fills
 * nothing. */
bool GETCODE_CALL GetCodeStreamFinish(GetCodeStream* Stream, char16_t* Report,
                                      size_t Capacity,
                                      GetCodeStreamResult* Result);

/* Frees the stream, finished or not; a null Stream is nothing to free. */
void GETCODE_CALL GetCodeStreamFree(GetCodeStream* Stream);

#ifdef __cplusplus
}
#endif

/* On Windows wchar_t holds UTF-16 code units too. In C it is the same type as
 * char16_t there; C++ keeps the two apart, so these overloads take the
 * Windows strings as they are. */
#if defined(__cplusplus) && defined(_WIN32)
static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t is UTF-16 here");

inline bool GetCode(const wchar_t* XmlText, wchar_t* Buffer) {
  return GetCode(reinterpret_cast<const char16_t*>(XmlText),
                 reinterpret_cast<char16_t*>(Buffer));
}

inline bool GetCodeEx(const wchar_t* XmlText, wchar_t* Buffer, size_t Capacity,
                      size_t* Needed) {
  return GetCodeEx(reinterpret_cast<const char16_t*>(XmlText),
                   reinterpret_cast<char16_t*>(Buffer), Capacity, Needed);
}

inline bool GetCodeLocated(const wchar_t* XmlText, wchar_t* Buffer,
                           size_t Capacity, size_t* Needed,
                           GetCodeLocation* Location) {
  return GetCodeLocated(reinterpret_cast<const char16_t*>(XmlText),
                        reinterpret_cast<char16_t*>(Buffer), Capacity, Needed,
                        Location);
}

inline bool GetCodeWithResult(const wchar_t* XmlText, wchar_t* Buffer,
                              size_t Capacity, GetCodeResult* Result) {
  return GetCodeWithResult(reinterpret_cast<const char16_t*>(XmlText),
                           reinterpret_cast<char16_t*>(Buffer), Capacity,
                           Result);
}

inline GetCodeReader* GetCodeReaderCreate(const wchar_t* Stream,
                                          size_t Length) {
  return GetCodeReaderCreate(reinterpret_cast<const char16_t*>(Stream),
                             Length);
}
#endif

#endif /* GETCODE_H */
