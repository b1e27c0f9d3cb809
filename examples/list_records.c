/* Converts one XML file, in whatever encoding it declares, and lists the
 * records of its code stream, indented by depth, or says why it fails: the C
 * twin of list_records.cpp, reading the stream through the library's reader
 * (GetCodeReaderCreate, GetCodeReaderNext).
 *
 * Exit status: 0 listed, 1 the document or its stream failed, 2 no file to
 * read, or no memory to hold it or its stream. */
#include <getcode.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

/* Writes UTF-16 units as UTF-8; the library writes surrogates only in
 * pairs. */
static void PutUtf8(const char16_t* units, size_t count) {
  size_t i;
  for (i = 0; i < count; ++i) {
    unsigned long c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    if (c < 0x80) {
      putchar((int)c);
    } else if (c < 0x800) {
      putchar((int)(0xC0 | c >> 6));
      putchar((int)(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      putchar((int)(0xE0 | c >> 12));
      putchar((int)(0x80 | (c >> 6 & 0x3F)));
      putchar((int)(0x80 | (c & 0x3F)));
    } else {
      putchar((int)(0xF0 | c >> 18));
      putchar((int)(0x80 | (c >> 12 & 0x3F)));
      putchar((int)(0x80 | (c >> 6 & 0x3F)));
      putchar((int)(0x80 | (c & 0x3F)));
    }
  }
}

/* The whole file, or NULL after saying why not. */
static char* ReadFile(const char* path, size_t* length) {
  FILE* file = fopen(path, "rb");
  char* bytes = NULL;
  size_t room = 0, got;
  *length = 0;
  if (!file) {
    perror(path);
    return NULL;
  }
  do {
    if (*length == room) {
      char* grown = NULL;
      if (room <= SIZE_MAX / 2) {
        room = room ? room * 2 : 1 << 16;
        grown = realloc(bytes, room);
      }
      if (!grown) {
        fprintf(stderr, "%s: not enough memory to read the file\n", path);
        free(bytes);
        fclose(file);
        return NULL;
      }
      bytes = grown;
    }
    got = fread(bytes + *length, 1, room - *length, file);
    *length += got;
  } while (got > 0);
  fclose(file);
  return bytes;
}

/* Why the file fails: decoding faults have a byte offset, faults of the
 * document a line and column, the rest no place. */
static int Fail(const char* path, const GetCodeResult* result) {
  switch (result->Status) {
    case GETCODE_INVALID_BYTES:
    case GETCODE_UNKNOWN_ENCODING:
    case GETCODE_NUL_CHARACTER:
      fprintf(stderr, "%s: byte offset %zu: %s\n", path, result->ByteOffset,
              GetCodeReason(result));
      break;
    case GETCODE_NOT_WELL_FORMED:
    case GETCODE_UNBOUND_PREFIX:
    case GETCODE_OUTPUT_LIMIT:
      fprintf(stderr, "%s:%zu:%zu: %s\n", path, result->Location.Line,
              result->Location.Column, GetCodeReason(result));
      break;
    default:
      fprintf(stderr, "%s: %s\n", path, GetCodeReason(result));
  }
  return 1;
}

/* Prints the records, indented two spaces a level; returns the exit
 * status. */
static int List(const char* path, const char16_t* stream, size_t length) {
  GetCodeReader* reader = GetCodeReaderCreate(stream, length);
  GetCodeRecord record;
  int status;
  if (!reader) {
    fprintf(stderr, "%s: not enough memory to read its code stream\n", path);
    return 2;
  }
  while ((status = GetCodeReaderNext(reader, &record)) == GETCODE_READ_RECORD) {
    int indent = 2 * (int)(record.Depth - 1);
    if (record.Kind == GETCODE_ATTRIBUTE || record.Kind == GETCODE_TEXT)
      indent += 2;
    printf("%*s%c ", indent, "", (char)record.Kind);
    if (record.Kind == GETCODE_TEXT) {
      putchar('"');
      PutUtf8(record.Value, record.ValueLength);
      putchar('"');
    } else {
      PutUtf8(record.Name, record.NameLength);
    }
    if (record.Kind == GETCODE_ATTRIBUTE) {
      fputs("=\"", stdout);
      PutUtf8(record.Value, record.ValueLength);
      putchar('"');
    }
    putchar('\n');
  }
  /* A stream with more than one reading is the only one of the library's
   * the reader stops on. */
  if (status != GETCODE_READ_END)
    fprintf(stderr, "%s: stream unit %zu: %s\n", path, record.Offset,
            GetCodeReaderMessage(reader));
  GetCodeReaderFree(reader);
  return status == GETCODE_READ_END                ? 0
         : status == GETCODE_READ_OUT_OF_MEMORY ? 2
                                                  : 1;
}

int main(int argc, char** argv) {
  size_t length;
  char* bytes;
  char16_t* stream;
  GetCodeResult result = {0};
  int status;
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE.xml\n", argv[0]);
    return 2;
  }
  bytes = ReadFile(argv[1], &length);
  if (!bytes) return 2;

  /* Capacity 0 only measures: a document that converts reports
   * GETCODE_AREA_TOO_SMALL and the units its stream needs; any other status
   * already says why it fails. */
  result.Size = sizeof result;
  GetCodeFromBytes(bytes, length, NULL, 0, &result);
  if (result.Status != GETCODE_AREA_TOO_SMALL) {
    free(bytes);
    return Fail(argv[1], &result);
  }
  stream = result.Needed <= SIZE_MAX / sizeof *stream
               ? malloc(result.Needed * sizeof *stream)
               : NULL;
  if (!stream) {
    fprintf(stderr, "%s: not enough memory for its code stream\n", argv[1]);
    free(bytes);
    return 2;
  }
  if (!GetCodeFromBytes(bytes, length, stream, result.Needed, &result)) {
    status = Fail(argv[1], &result);
  } else {
    status = List(argv[1], stream, result.Needed);
  }
  free(stream);
  free(bytes);
  return status;
}
