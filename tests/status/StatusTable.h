/* One document for each status a conversion of a text ends in, and the check
 * that every entry point makes the same of it: GetCodeWithResult's status,
 * code, reason and place, and GetCode, GetCodeEx and GetCodeLocated exactly as
 * before. In C, so that the tests of the library and the hosts of
 * getcode.dll share one table. */
#ifndef GETCODE_STATUS_TABLE_H
#define GETCODE_STATUS_TABLE_H

#include <getcode.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The entry points as a host reaches them. */
typedef bool(GETCODE_CALL* GetCodeFunction)(const char16_t*, char16_t*);
typedef bool(GETCODE_CALL* GetCodeExFunction)(const char16_t*, char16_t*,
                                              size_t, size_t*);
typedef bool(GETCODE_CALL* GetCodeLocatedFunction)(const char16_t*, char16_t*,
                                                   size_t, size_t*,
                                                   GetCodeLocation*);
typedef bool(GETCODE_CALL* GetCodeWithResultFunction)(const char16_t*,
                                                      char16_t*, size_t,
                                                      GetCodeResult*);
typedef const char*(GETCODE_CALL* GetCodeReasonFunction)(const GetCodeResult*);

typedef struct StatusEntries {
  GetCodeFunction GetCode;
  GetCodeExFunction GetCodeEx;
  GetCodeLocatedFunction GetCodeLocated;
  GetCodeWithResultFunction GetCodeWithResult;
  GetCodeReasonFunction GetCodeReason;
} StatusEntries;

/* An area exactly as long as the whole stream or report. */
#define STATUS_ROOM_FOR_ALL ((size_t)-1)
/* A fault somewhere on the first line, where the output limit was passed. */
#define STATUS_SOMEWHERE ((size_t)-1)

typedef struct StatusCase {
  const char* What;
  /* The document, ASCII: Head, Body Times times, then Tail. */
  const char* Head;
  const char* Body;
  size_t Times;
  const char* Tail;
  size_t Capacity;    /* of the area, or STATUS_ROOM_FOR_ALL */
  bool NeedsNoMemory; /* only where allocations can be made to fail */
  int Status;
  int EngineError;
  const char* Reason;
  size_t Offset; /* of the fault on the first line; 0: no place */
} StatusCase;

extern const StatusCase StatusCases[];
extern const size_t StatusCaseCount;

/* Runs one case through the entries and tells each mismatch to Fail; returns
 * how many there were. */
int CheckStatusCase(const StatusEntries* entries, const StatusCase* c,
                    void (*Fail)(const char* what, const char* detail));

/* GetCodeWithResult's handling of Result->Size, on a document that fails:
 * too small a Size is refused untouched, a larger one filled only up to the
 * struct's end. Returns the count of mismatches told to Fail. */
int CheckResultSizes(const StatusEntries* entries,
                     void (*Fail)(const char* what, const char* detail));

/* GetCodeReason on results no text conversion gives: the other output limit,
 * the statuses of the bytes entry, and results it must not trust. */
int CheckReasons(const StatusEntries* entries,
                 void (*Fail)(const char* what, const char* detail));

#ifdef __cplusplus
}
#endif

#endif /* GETCODE_STATUS_TABLE_H */
