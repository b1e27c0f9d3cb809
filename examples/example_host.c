/* A minimal host: converts one XML file, whatever its encoding, and prints
 * its code stream as UTF-8, or why it failed. Shows the two-call pattern of
 * GetCodeFromBytes (measure first, then convert into an area of exactly the
 * needed size) and the status a host switches on. list_records.c reads the
 * stream back record by record.
 *
 * Exit status: 0 converted, 1 the document failed, 2 no file to read, or no
 * memory to hold it or its stream. */
#include <getcode.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

/* Writes UTF-16 units as UTF-8; the stream holds no lone surrogate. */
static void PutUtf8(const char16_t* units, size_t count, FILE* out) {
  for (size_t i = 0; i < count; ++i) {
    unsigned long c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    if (c < 0x80) {
      fputc((int)c, out);
    } else if (c < 0x800) {
      fputc((int)(0xC0 | c >> 6), out);
      fputc((int)(0x80 | (c & 0x3F)), out);
    } else if (c < 0x10000) {
      fputc((int)(0xE0 | c >> 12), out);
      fputc((int)(0x80 | (c >> 6 & 0x3F)), out);
      fputc((int)(0x80 | (c & 0x3F)), out);
    } else {
      fputc((int)(0xF0 | c >> 18), out);
      fputc((int)(0x80 | (c >> 12 & 0x3F)), out);
      fputc((int)(0x80 | (c >> 6 & 0x3F)), out);
      fputc((int)(0x80 | (c & 0x3F)), out);
    }
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE.xml\n", argv[0]);
    return 2;
  }
  FILE* file = fopen(argv[1], "rb");
  if (!file) {
    perror(argv[1]);
    return 2;
  }
  char* bytes = NULL;
  size_t length = 0, room = 0, got;
  do {
    if (length == room) {
      char* grown = NULL;
      if (room <= SIZE_MAX / 2) {
        room = room ? room * 2 : 1 << 16;
        grown = realloc(bytes, room);
      }
      if (!grown) {
        fprintf(stderr, "%s: not enough memory to read the file\n", argv[1]);
        return 2;
      }
      bytes = grown;
    }
    got = fread(bytes + length, 1, room - length, file);
    length += got;
  } while (got > 0);
  fclose(file);

  /* The library reads the encoding from the file itself. */
  GetCodeResult result = {0};
  result.Size = sizeof result;
  GetCodeFromBytes(bytes, length, NULL, 0, &result);
  /* One unit more: malloc(0) may give NULL. */
  char16_t* code = result.Needed < SIZE_MAX / sizeof(char16_t)
                       ? malloc((result.Needed + 1) * sizeof(char16_t))
                       : NULL;
  if (!code) {
    fprintf(stderr, "%s: not enough memory for its code stream\n", argv[1]);
    return 2;
  }
  bool complete = GetCodeFromBytes(bytes, length, code, result.Needed, &result);
  free(bytes);

  if (complete) {
    PutUtf8(code, result.Needed, stdout);
    fputc('\n', stdout);
  } else if (result.Status == GETCODE_INVALID_BYTES ||
             result.Status == GETCODE_UNKNOWN_ENCODING ||
             result.Status == GETCODE_NUL_CHARACTER) {
    fprintf(stderr, "%s: byte offset %zu: %s\n", argv[1], result.ByteOffset,
            GetCodeReason(&result));
  } else {
    fprintf(stderr, "%s:%zu:%zu: %s\n", argv[1], result.Location.Line,
            result.Location.Column, GetCodeReason(&result));
  }
  free(code);
  return complete ? 0 : 1;
}
