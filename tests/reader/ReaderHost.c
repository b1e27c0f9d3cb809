/* The C reader held to the C++ reader: reads every stream that
 * getcode_reader_stream_files wrote through GetCodeReaderCreate and
 * GetCodeReaderNext and compares each record, and how the walk ends, with
 * the C++ reader's reading beside it (WriteStreams.cpp gives the format).
 * Then what only the C interface has: null arguments, statuses that repeat,
 * cleared records, and two readers over one stream taking turns.
 *
 *   getcode_c_reader_host DIR
 *
 * C99 on purpose: the header must serve the oldest C hosts. */
#include <getcode.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int Failures = 0;

static void Fail(const char* what, const char* detail) {
  printf("FAIL %s: %s\n", what, detail);
  ++Failures;
}

/* Writes value in decimal at `at` and returns the end: printf's size_t
 * length modifier is not in every C runtime this runs on. */
static char* PutSize(char* at, size_t value) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) *at++ = digits[--count];
  *at = '\0';
  return at;
}

/* A field as the reading shows it: its offset in the stream and its
 * length, or "-" for none. A field of no units must have a null pointer,
 * any other must lie within the stream. */
static char* PutField(char* at, const char16_t* stream, size_t length,
                      const char16_t* field, size_t fieldLength) {
  if (fieldLength == 0) {
    strcpy(at, field ? "pointer-without-units" : "-");
    return at + strlen(at);
  }
  if (!field || field < stream || (size_t)(field - stream) > length ||
      fieldLength > length - (size_t)(field - stream)) {
    strcpy(at, "outside-the-stream");
    return at + strlen(at);
  }
  at = PutSize(at, (size_t)(field - stream));
  *at++ = '+';
  return PutSize(at, fieldLength);
}

static const char* StatusWord(int status) {
  switch (status) {
    case GETCODE_READ_END:
      return "end";
    case GETCODE_READ_MALFORMED:
      return "malformed";
    case GETCODE_READ_AMBIGUOUS:
      return "ambiguous";
    case GETCODE_READ_OUT_OF_MEMORY:
      return "out-of-memory";
    case GETCODE_READ_NULL_ARGUMENT:
      return "null-argument";
  }
  return "unknown-status";
}

static int IsCleared(const GetCodeRecord* record) {
  return record->Kind == 0 && record->Depth == 0 && !record->Name &&
         record->NameLength == 0 && !record->Value && record->ValueLength == 0;
}

/* One line of the reading for what GetCodeReaderNext gave. */
static void Describe(char* line, const GetCodeReader* reader, int status,
                     const GetCodeRecord* record, const char16_t* stream,
                     size_t length) {
  char* at = line;
  if (status == GETCODE_READ_RECORD) {
    *at++ = (char)record->Kind;
    *at++ = ' ';
    at = PutSize(at, record->Depth);
    *at++ = ' ';
    at = PutSize(at, record->Offset);
    *at++ = ' ';
    at = PutField(at, stream, length, record->Name, record->NameLength);
    *at++ = ' ';
    at = PutField(at, stream, length, record->Value, record->ValueLength);
  } else {
    strcpy(at, StatusWord(status));
    at += strlen(at);
    *at++ = ' ';
    at = PutSize(at, record->Offset);
    if (status != GETCODE_READ_END) {
      /* Messages are short; a longer one shows cut, and so differs. */
      *at++ = ' ';
      *at = '\0';
      strncat(at, GetCodeReaderMessage(reader), 300);
      at += strlen(at);
    }
    if (!IsCleared(record)) {
      strcpy(at, " (record not cleared)");
      at += strlen(at);
    }
  }
  strcpy(at, "\n");
}

/* The whole file; NULL when it cannot be read or held. */
static unsigned char* ReadFile(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  unsigned char* bytes = NULL;
  size_t room = 0;
  *size = 0;
  if (!file) return NULL;
  for (;;) {
    size_t got;
    if (*size == room) {
      unsigned char* grown;
      room = room ? room * 2 : 65536;
      grown = (unsigned char*)realloc(bytes, room);
      if (!grown) break;
      bytes = grown;
    }
    got = fread(bytes + *size, 1, room - *size, file);
    *size += got;
    if (got == 0) {
      fclose(file);
      return bytes;
    }
  }
  free(bytes);
  fclose(file);
  return NULL;
}

/* Up to 60 of the stream's units from 20 before `offset`, ASCII as is and
 * the rest as \uXXXX: the input of a failing case. */
static void ShowStream(const char16_t* stream, size_t length, size_t offset) {
  char number[24];
  size_t from = offset > 20 ? offset - 20 : 0, i;
  PutSize(number, from);
  printf("  stream from unit %s: ", number);
  for (i = from; i < length && i - from < 60; ++i) {
    if (stream[i] >= 0x20 && stream[i] < 0x7F)
      putchar((char)stream[i]);
    else
      printf("\\u%04X", (unsigned)stream[i]);
  }
  putchar('\n');
}

/* Reads one stream through the C reader, line by line against the C++
 * reader's reading; stops at the first difference, which it shows. */
static void CompareStream(const char* dir, const char* name) {
  char path[1024], expected[1024], got[1024];
  size_t bytes = 0, length, i, line = 0;
  unsigned char* raw;
  char16_t* stream;
  FILE* reading;
  GetCodeReader* reader;
  int status;

  sprintf(path, "%.500s/%.400s.units", dir, name);
  raw = ReadFile(path, &bytes);
  sprintf(path, "%.500s/%.400s.records", dir, name);
  reading = fopen(path, "rb");
  if (!raw || !reading) {
    Fail(name, "cannot read the stream or its reading");
    free(raw);
    if (reading) fclose(reading);
    return;
  }
  length = bytes / 2;
  stream = (char16_t*)malloc(length ? length * sizeof *stream : 1);
  if (!stream) {
    Fail(name, "no memory for the stream");
    free(raw);
    fclose(reading);
    return;
  }
  for (i = 0; i < length; ++i)
    stream[i] = (char16_t)(raw[2 * i] | raw[2 * i + 1] << 8);
  free(raw);

  reader = GetCodeReaderCreate(stream, length);
  if (!reader) {
    Fail(name, "GetCodeReaderCreate gave no reader");
  } else {
    do {
      GetCodeRecord record;
      memset(&record, 0xA5, sizeof record); /* nothing left from before */
      status = GetCodeReaderNext(reader, &record);
      ++line;
      Describe(got, reader, status, &record, stream, length);
      if (!fgets(expected, sizeof expected, reading)) strcpy(expected, "(nothing)\n");
      if (strcmp(expected, got) != 0) {
        char number[24];
        PutSize(number, line);
        printf("FAIL %s, line %s of the reading:\n  C++ reader: %s  C reader:   %s",
               name, number, expected, got);
        ShowStream(stream, length, record.Offset);
        ++Failures;
        break;
      }
    } while (status == GETCODE_READ_RECORD);
    if (status != GETCODE_READ_RECORD && fgets(expected, sizeof expected, reading))
      Fail(name, "the C++ reader's reading goes on after the C reader stopped");
    GetCodeReaderFree(reader);
  }
  free(stream);
  fclose(reading);
}

/* What only the C interface has, on short streams. */
static void CheckInterface(void) {
  static const char ascii[] =
      "N000001aA000001x0000011N000001bT000002hiDN000001cDD";
  const size_t length = sizeof ascii - 1;
  char16_t stream[sizeof ascii];
  GetCodeRecord record, first, second;
  GetCodeReader* one;
  GetCodeReader* two;
  int a, b, turns = 0;
  size_t i;
  /* C99 has no u"" literals. */
  for (i = 0; i < sizeof ascii; ++i) stream[i] = (unsigned char)ascii[i];

  memset(&record, 0xA5, sizeof record);
  if (GetCodeReaderNext(NULL, &record) != GETCODE_READ_NULL_ARGUMENT ||
      !IsCleared(&record) || record.Offset != 0)
    Fail("null reader", "GETCODE_READ_NULL_ARGUMENT and a cleared record");
  if (strcmp(GetCodeReaderMessage(NULL), "") != 0)
    Fail("null reader", "the message is empty");
  GetCodeReaderFree(NULL);
  if (GetCodeReaderCreate(NULL, 3) != NULL)
    Fail("null stream with a length", "no reader");

  one = GetCodeReaderCreate(NULL, 0);
  if (!one) {
    Fail("null stream of length 0", "a reader");
  } else {
    if (GetCodeReaderNext(one, NULL) != GETCODE_READ_NULL_ARGUMENT)
      Fail("null record", "GETCODE_READ_NULL_ARGUMENT");
    a = GetCodeReaderNext(one, &record);
    if (a != GETCODE_READ_MALFORMED || record.Offset != 0 ||
        strcmp(GetCodeReaderMessage(one),
               "empty stream: expected an element start 'N'") != 0)
      Fail("null stream of length 0", "an empty stream, malformed at 0");
    GetCodeReaderFree(one);
  }

  /* Statuses repeat, and so does their offset. */
  one = GetCodeReaderCreate(stream, length);
  two = GetCodeReaderCreate(stream, 9); /* "N000001aA": cut in a record */
  if (!one || !two) {
    Fail("readers", "none made");
  } else {
    while (GetCodeReaderNext(one, &record) == GETCODE_READ_RECORD) {
    }
    memset(&record, 0xA5, sizeof record);
    if (GetCodeReaderNext(one, &record) != GETCODE_READ_END ||
        record.Offset != length || !IsCleared(&record) ||
        strcmp(GetCodeReaderMessage(one), "") != 0)
      Fail("after the end", "GETCODE_READ_END again, at the stream's length");
    while (GetCodeReaderNext(two, &record) == GETCODE_READ_RECORD) {
    }
    memset(&record, 0xA5, sizeof record);
    if (GetCodeReaderNext(two, &record) != GETCODE_READ_MALFORMED ||
        record.Offset != 9 || !IsCleared(&record))
      Fail("after a fault", "GETCODE_READ_MALFORMED again, at the same offset");
  }
  GetCodeReaderFree(one);
  GetCodeReaderFree(two);

  /* Two readers over one stream, taking turns, read it alike: a reader
   * keeps its state to itself. */
  one = GetCodeReaderCreate(stream, length);
  two = GetCodeReaderCreate(stream, length);
  if (!one || !two) {
    Fail("readers", "none made");
  } else {
    do {
      a = GetCodeReaderNext(one, &first);
      b = GetCodeReaderNext(two, &second);
      if (a != b || first.Kind != second.Kind || first.Offset != second.Offset ||
          first.Depth != second.Depth || first.Name != second.Name ||
          first.Value != second.Value) {
        Fail("two readers taking turns", "read the stream differently");
        break;
      }
      ++turns;
    } while (a == GETCODE_READ_RECORD);
    if (turns != 9) Fail("two readers taking turns", "eight records and the end");
  }
  GetCodeReaderFree(one);
  GetCodeReaderFree(two);
}

int main(int argc, char** argv) {
  char path[1024], name[512];
  FILE* index;
  int streams = 0;
  if (argc != 2) {
    fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  sprintf(path, "%.1000s/streams.txt", argv[1]);
  index = fopen(path, "rb");
  if (!index) {
    fprintf(stderr, "%s: cannot read it\n", path);
    return 2;
  }
  while (fgets(name, sizeof name, index)) {
    name[strcspn(name, "\r\n")] = '\0';
    if (name[0] == '\0') continue;
    CompareStream(argv[1], name);
    ++streams;
  }
  fclose(index);
  CheckInterface();
  if (streams == 0) Fail(path, "names no stream");
  if (Failures) {
    printf("%d failures\n", Failures);
    return 1;
  }
  printf("the C reader reads all %d streams as the C++ reader does\n", streams);
  return 0;
}
