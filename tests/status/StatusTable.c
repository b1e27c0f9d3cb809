/*
 * Checks the library's entry points, reached through a StatusEntries table, against a list of
 * cases and against the rules for the result struct and its reasons. CheckStatusCase builds each
 * case's document as Head, then Body repeated Times, then Tail. It calls GetCodeWithResult,
 * GetCodeEx, GetCodeLocated and GetCode on areas fenced by guard units, and each must give the
 * same answer, counts, place and written units. CheckResultSizes and CheckReasons test the Size
 * field and the reason strings, and every check reports through the caller's Fail callback and
 * returns its count of failures.
 */
#include "StatusTable.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* expat's XML_ERROR_TAG_MISMATCH: the hosts of the DLL see no expat.h. */
enum { TagMismatch = 7 };

/* Three levels of entities make a default of 10,000 units from a short
 * subset; copied into 2,000 elements it asks for a stream of 2 * 10^7. */
#define TEN(x) x x x x x x x x x x
/* The subset leaves the root r open, so the case's Tail of </r> closes it after the 2,000 copies
   of <e/>. */
#define AMPLIFYING_SUBSET \
  "<!DOCTYPE r [<!ENTITY a \"" TEN("V") "\"><!ENTITY b \"" TEN( \
      "&a;") "\"><!ENTITY c \"" TEN("&b;") "\">"                \
             "<!ATTLIST e d CDATA \"" TEN("&c;") "\">]><r>"

/* Each row gives the name, Head, Body, Times, Tail, the area's capacity, a flag set only in the
   last row, then the status, engine error, reason and the fault's offset, 0 for no place; in
   "<a></b>" offset 5 is the b of the end tag, and in "<r><p:a/></r>" offset 3 is the start of
   <p:a/>. */
const StatusCase StatusCases[] = {
    {"a complete stream", "<a x=\"1\">hi</a>", "", 0, "", STATUS_ROOM_FOR_ALL,
     false, GETCODE_CONVERTED, 0, "converted", 0},
    /* The engine places a mismatched end tag at its name. */
    {"a mismatched tag", "<a></b>", "", 0, "", STATUS_ROOM_FOR_ALL, false,
     GETCODE_NOT_WELL_FORMED, TagMismatch, "mismatched tag", 5},
    {"an unbound prefix", "<r><p:a/></r>", "", 0, "", STATUS_ROOM_FOR_ALL,
     false, GETCODE_UNBOUND_PREFIX, 0, "unbound prefix", 3},
    {"an attribute default copied into many elements", AMPLIFYING_SUBSET,
     "<e/>", 2000, "</r>", STATUS_ROOM_FOR_ALL, false, GETCODE_OUTPUT_LIMIT,
     GETCODE_LIMIT_AMPLIFICATION, "code stream amplification limit exceeded",
     STATUS_SOMEWHERE},
    {"a stream longer than the area", "<abcdefghijklmnopqrstuvwxyz/>", "", 0,
     "", 30, false, GETCODE_AREA_TOO_SMALL, 0, "output area too small", 0},
    /* Declined by the fast path (a parameter entity reference): the
       engine's parser cannot be made. */
    {"no memory to be had", "<!DOCTYPE a [<!ENTITY % p 'x'>%p;]><a/>", "", 0,
     "", STATUS_ROOM_FOR_ALL, true, GETCODE_OUT_OF_MEMORY, 0, "out of memory",
     0},
};
const size_t StatusCaseCount = sizeof StatusCases / sizeof *StatusCases;

/* Guard units past each area's capacity are filled with Unwritten and must still hold it after
   every call, so a write past the capacity shows. */
enum { Guard = 8 };
static const char16_t Unwritten = 0xFFFF; /* never part of any output */

typedef struct {
  const StatusCase* Case;
  void (*Fail)(const char*, const char*);
  int Failures;
} Checker;

static void Expect(Checker* checker, bool condition, const char* detail) {
  if (condition) return;
  checker->Fail(checker->Case ? checker->Case->What : "result", detail);
  ++checker->Failures;
}

static size_t DocumentLength(const StatusCase* c) {
  return strlen(c->Head) + strlen(c->Body) * c->Times + strlen(c->Tail);
}

/* Widens each byte to one unit through unsigned char, so only ASCII sources come out as the same
   characters; the units end with a 0 and the caller frees them. */
static char16_t* Document(const StatusCase* c) {
  size_t head = strlen(c->Head), body = strlen(c->Body), tail = strlen(c->Tail);
  size_t length = DocumentLength(c);
  char16_t* units = malloc((length + 1) * sizeof *units);
  if (!units) return NULL;
  size_t at = 0;
  for (size_t i = 0; i < head; ++i) units[at++] = (unsigned char)c->Head[i];
  for (size_t n = 0; n < c->Times; ++n)
    for (size_t i = 0; i < body; ++i) units[at++] = (unsigned char)c->Body[i];
  for (size_t i = 0; i < tail; ++i) units[at++] = (unsigned char)c->Tail[i];
  units[at] = 0;
  return units;
}

static char16_t* Area(size_t capacity) {
  char16_t* area = malloc((capacity + Guard) * sizeof *area);
  if (area)
    for (size_t i = 0; i < capacity + Guard; ++i) area[i] = Unwritten;
  return area;
}

static bool SameUnits(const char16_t* a, const char16_t* b, size_t count) {
  return memcmp(a, b, count * sizeof *a) == 0;
}

static bool SameLocation(GetCodeLocation a, GetCodeLocation b) {
  return a.Line == b.Line && a.Column == b.Column && a.Offset == b.Offset;
}

/* The area holds "Error:", the reason, then CR LF and the line, or U+0000. */
static bool HoldsReport(const char16_t* area, size_t capacity,
                        const char* reason) {
  static const char Prefix[] = "Error:";
  size_t prefix = strlen(Prefix), length = strlen(reason);
  /* There must be room for the unit after the reason: "Error:" and "mismatched tag" take 6 + 14 =
     20 units, so a capacity of 20 is refused and 21 is the least accepted. */
  if (prefix + length >= capacity) return false;
  for (size_t i = 0; i < prefix; ++i)
    if (area[i] != (unsigned char)Prefix[i]) return false;
  for (size_t i = 0; i < length; ++i)
    if (area[prefix + i] != (unsigned char)reason[i]) return false;
  char16_t after = area[prefix + length];
  return after == u'\r' || after == 0;
}

static void CheckPlace(Checker* k, const StatusCase* c, GetCodeLocation at) {
  /* A case offset of 0 means the failure has no place, and all three fields must be zero;
     STATUS_SOMEWHERE accepts any positive offset. */
  if (c->Offset == 0) {
    Expect(k, at.Line == 0 && at.Column == 0 && at.Offset == 0,
           "a failure with no place is all zeros");
    return;
  }
  Expect(k, at.Line == 1, "the fault is on line 1");
  Expect(k,
         c->Offset == STATUS_SOMEWHERE ? at.Offset > 0 : at.Offset == c->Offset,
         "the fault's offset");
  /* Each document is one line, so the column is the offset plus one: the mismatched tag at offset
     5 is in column 6. */
  Expect(k, at.Column == at.Offset + 1, "the column on the first line");
}

int CheckStatusCase(const StatusEntries* e, const StatusCase* c,
                    void (*Fail)(const char*, const char*)) {
  Checker checker = {c, Fail, 0}, *k = &checker;
  char16_t* xml = Document(c);
  size_t capacity = c->Capacity;
  /* For room for all, the capacity is asked of GetCodeEx with no area, which stores what it needs;
     otherwise the case's own capacity, such as 30, is used. */
  if (xml && capacity == STATUS_ROOM_FOR_ALL)
    e->GetCodeEx(xml, NULL, 0, &capacity);
  char16_t *withResult = NULL, *ex = NULL, *located = NULL, *plain = NULL;
  /* Keeping capacity under a quarter of SIZE_MAX keeps (capacity + Guard) * sizeof(char16_t) in
     Area from wrapping. */
  if (xml && capacity < SIZE_MAX / 4) {
    withResult = Area(capacity);
    ex = Area(capacity);
    located = Area(capacity);
    /* GetCode writes what it converted before a failure, then the report
     * over its start: the output limit bounds how much. */
    size_t bound = GETCODE_OUTPUT_FACTOR * DocumentLength(c);
    if (bound < GETCODE_OUTPUT_THRESHOLD) bound = GETCODE_OUTPUT_THRESHOLD;
    plain = Area(bound + capacity);
  }
  if (!withResult || !ex || !located || !plain) {
    Expect(k, false, "no memory for the test's own areas");
    goto done;
  }

  GetCodeResult result;
  /* The 0xA5 fill makes any field the call leaves unset show as a wrong value; only Size is set
     before the call. */
  memset(&result, 0xA5, sizeof result);
  result.Size = sizeof result;
  bool converted = e->GetCodeWithResult(xml, withResult, capacity, &result);
  Expect(k, result.Size == sizeof result, "Size is left as it was");
  Expect(k, converted == (c->Status == GETCODE_CONVERTED),
         "true only for a complete stream");
  Expect(k, result.Status == c->Status, "the status");
  Expect(k, result.EngineError == c->EngineError, "the engine's error code");
  Expect(k, result.ByteOffset == 0, "no byte offset for a text");
  const char* reason = e->GetCodeReason(&result);
  Expect(k, reason && strcmp(reason, c->Reason) == 0, "the reason");
  CheckPlace(k, c, result.Location);
  for (size_t i = capacity; i < capacity + Guard; ++i)
    Expect(k, withResult[i] == Unwritten, "nothing past the capacity");
  /* A converted stream starts with an N record; a failure leaves the report at the start of the
     area instead. */
  if (c->Status == GETCODE_CONVERTED)
    Expect(k, result.Needed <= capacity && withResult[0] == u'N',
           "the stream is written");
  else
    Expect(k, HoldsReport(withResult, capacity, c->Reason),
           "the report names the same reason");

  /* The old entry points are unchanged: the same answer, area and counts. */
  size_t needed = 0;
  /* The areas are compared with their guard units included, so GetCodeEx and GetCodeLocated must
     write exactly what GetCodeWithResult wrote, and nothing more. */
  Expect(k, e->GetCodeEx(xml, ex, capacity, &needed) == converted,
         "GetCodeEx's result");
  Expect(k, needed == result.Needed, "GetCodeEx's *Needed is Needed");
  Expect(k, SameUnits(ex, withResult, capacity + Guard),
         "GetCodeEx writes the same area");
  GetCodeLocation where;
  memset(&where, 0xA5, sizeof where);
  needed = 0;
  Expect(
      k,
      e->GetCodeLocated(xml, located, capacity, &needed, &where) == converted,
      "GetCodeLocated's result");
  Expect(k, needed == result.Needed, "GetCodeLocated's *Needed is Needed");
  Expect(k, SameLocation(where, result.Location),
         "GetCodeLocated's place is Location");
  Expect(k, SameUnits(located, withResult, capacity + Guard),
         "GetCodeLocated writes the same area");
  /* GetCode has no bound: it is compared where the area holds everything. */
  if (c->Capacity == STATUS_ROOM_FOR_ALL) {
    Expect(k, e->GetCode(xml, plain) == converted, "GetCode's result");
    Expect(k, SameUnits(plain, withResult, result.Needed),
           "GetCode writes the same");
  }

/* Reached also when an allocation failed; free takes NULL, so each buffer that was not made is
   passed along with the rest. */
done:
  free(plain);
  free(located);
  free(ex);
  free(withResult);
  free(xml);
  return checker.Failures;
}

/* A result preceded and followed by bytes that must stay as they were. */
typedef struct {
  GetCodeResult Result;
  unsigned char After[64];
} Padded;

static bool Untouched(const void* memory, size_t from, size_t to) {
  const unsigned char* bytes = memory;
  for (size_t i = from; i < to; ++i)
    if (bytes[i] != 0xA5) return false;
  return true;
}

int CheckResultSizes(const StatusEntries* e,
                     void (*Fail)(const char*, const char*)) {
  Checker checker = {NULL, Fail, 0}, *k = &checker;
  static const char16_t xml[] = u"<a></b>";
  enum { Room = 64 };
  char16_t area[Room];
  /* The bytes up to the end of Location: the least Size the library accepts, as the refused least
     - 1 shows. */
  const size_t least =
      offsetof(GetCodeResult, Location) + sizeof(GetCodeLocation);

  /* Refused: nothing written to the result or the area. */
  const size_t refused[] = {0, sizeof(size_t), least - 1};
  /* Sizes of 0, one size_t and least - 1 must each return false, with the area and the result's
     bytes after its first size_t still all 0xA5. */
  for (size_t i = 0; i < sizeof refused / sizeof *refused; ++i) {
    Padded padded;
    memset(&padded, 0xA5, sizeof padded);
    padded.Result.Size = refused[i];
    memset(area, 0xA5, sizeof area);
    Expect(k, !e->GetCodeWithResult(xml, area, Room, &padded.Result),
           "a Size short of Location is refused");
    Expect(k, Untouched(&padded, sizeof(size_t), sizeof padded),
           "a refused result is left alone");
    Expect(k, Untouched(area, 0, sizeof area), "a refused call writes nothing");
  }
  memset(area, 0xA5, sizeof area);
  Expect(k, !e->GetCodeWithResult(xml, area, Room, NULL),
         "a null result is refused");
  Expect(k, Untouched(area, 0, sizeof area), "a null result writes nothing");

  /* Enough for the fields up to Location, as a host built before ByteOffset
   * would pass: those are filled, the rest of its memory is not. */
  Padded padded;
  memset(&padded, 0xA5, sizeof padded);
  /* A Size of exactly least is accepted: the fields through Location are filled and every byte
     from least on is left alone, so GetCodeReason must find the reason from those fields alone. */
  padded.Result.Size = least;
  Expect(k, !e->GetCodeWithResult(xml, area, Room, &padded.Result),
         "the shortest result: the document fails");
  Expect(k,
         padded.Result.Status == GETCODE_NOT_WELL_FORMED &&
             padded.Result.EngineError == TagMismatch &&
             padded.Result.Needed > 0 && padded.Result.Location.Line == 1,
         "the shortest result: its fields are filled");
  Expect(k, Untouched(&padded, least, sizeof padded),
         "the shortest result: nothing past its Size");
  const char* reason = e->GetCodeReason(&padded.Result);
  Expect(k, reason && strcmp(reason, "mismatched tag") == 0,
         "the shortest result: its reason");

  /* A later, longer struct: every field known is filled, nothing beyond. */
  memset(&padded, 0xA5, sizeof padded);
  /* A Size as large as Padded stands for a bigger struct: Size is kept, the fields up to
     ByteOffset are filled, and bytes past sizeof(GetCodeResult) stay 0xA5. */
  padded.Result.Size = sizeof padded;
  Expect(k, !e->GetCodeWithResult(xml, area, Room, &padded.Result),
         "a longer result: the document fails");
  Expect(k, padded.Result.Size == sizeof padded,
         "a longer result: Size left as it was");
  Expect(k,
         padded.Result.Status == GETCODE_NOT_WELL_FORMED &&
             padded.Result.ByteOffset == 0,
         "a longer result: its fields are filled");
  Expect(k, Untouched(&padded, sizeof(GetCodeResult), sizeof padded),
         "a longer result: nothing past the fields the library knows");
  return checker.Failures;
}

int CheckReasons(const StatusEntries* e,
                 void (*Fail)(const char*, const char*)) {
  Checker checker = {NULL, Fail, 0}, *k = &checker;
  /* A Size of 0 in a row means the whole struct; the "unknown status" rows cover an output limit
     with no limit code, a well-formedness failure with code 0 or 100000, statuses out of range,
     and a Size of one size_t. */
  static const struct {
    int Status, EngineError;
    size_t Size; /* 0: the whole struct */
    const char* Reason;
  } rows[] = {
      {GETCODE_OUTPUT_LIMIT, GETCODE_LIMIT_LENGTH, 0, "code stream too long"},
      {GETCODE_OUTPUT_LIMIT, GETCODE_LIMIT_AMPLIFICATION, 0,
       "code stream amplification limit exceeded"},
      {GETCODE_INVALID_BYTES, 0, 0, "invalid bytes for the encoding"},
      {GETCODE_UNKNOWN_ENCODING, 0, 0, "unknown encoding"},
      {GETCODE_NUL_CHARACTER, 0, 0, "U+0000 in the document"},
      {GETCODE_CANCELLED, 0, 0, "cancelled"},
      {GETCODE_FEED_AGAIN, 0, 0, "feed the input again from its start"},
      {GETCODE_NOT_WELL_FORMED, TagMismatch, 0, "mismatched tag"},
      /* Results the library did not fill, or that it does not know. */
      {GETCODE_OUTPUT_LIMIT, 0, 0, "unknown status"},
      {GETCODE_NOT_WELL_FORMED, 0, 0, "unknown status"},
      {GETCODE_NOT_WELL_FORMED, 100000, 0, "unknown status"},
      {-1, 0, 0, "unknown status"},
      {GETCODE_FEED_AGAIN + 1, 0, 0, "unknown status"},
      {GETCODE_CONVERTED, 0, sizeof(size_t), "unknown status"},
  };
  for (size_t i = 0; i < sizeof rows / sizeof *rows; ++i) {
    GetCodeResult result;
    memset(&result, 0, sizeof result);
    result.Size = rows[i].Size ? rows[i].Size : sizeof result;
    result.Status = rows[i].Status;
    result.EngineError = rows[i].EngineError;
    const char* reason = e->GetCodeReason(&result);
    char detail[160];
    snprintf(detail, sizeof detail, "status %d, code %d: \"%s\", not \"%s\"",
             rows[i].Status, rows[i].EngineError, reason ? reason : "(null)",
             rows[i].Reason);
    Expect(k, reason && strcmp(reason, rows[i].Reason) == 0, detail);
  }
  const char* none = e->GetCodeReason(NULL);
  Expect(k, none && strcmp(none, "unknown status") == 0,
         "a null result has an unknown status");
  return checker.Failures;
}
