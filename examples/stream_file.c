/* Converts an XML file of any size, in whatever encoding it declares, as it
 * is read: the code stream goes to standard output in UTF-8, a piece at a
 * time, and memory stays small however large the file. On failure it says
 * why on standard error and exits 1; what it wrote is then no whole stream.
 *
 *   stream_file FILE
 */
#include <getcode.h>
#include <stdio.h>
#include <stdlib.h>

/* UTF-16 units to UTF-8 on standard output. A pair split between pieces
 * waits in *high for its second half. */
static void GETCODE_CALL WritePiece(void* context, const char16_t* units,
                                    size_t count) {
  char16_t* high = context;
  for (size_t i = 0; i < count; ++i) {
    unsigned long c = units[i];
    if (*high) {
      c = 0x10000 + ((unsigned long)(*high - 0xD800) << 10) + (c - 0xDC00);
      *high = 0;
    } else if (c >= 0xD800 && c <= 0xDBFF) {
      *high = (char16_t)c;
      continue;
    }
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

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: stream_file FILE\n");
    return 2;
  }
  FILE* file = fopen(argv[1], "rb");
  if (!file) {
    perror(argv[1]);
    return 2;
  }
  char16_t high = 0;
  GetCodeStreamOptions options = {0};
  options.Size = sizeof options;
  options.Input = GETCODE_INPUT_BYTES;
  options.Piece = WritePiece;
  options.Context = &high;
  options.Rereadable = 1; /* a file can be read again from its start */
  GetCodeStream* stream = GetCodeStreamCreate(&options);
  if (!stream) {
    fprintf(stderr, "%s: out of memory\n", argv[1]);
    return 2;
  }
  static char bytes[1 << 16];
  GetCodeStreamResult result = {0};
  result.Size = sizeof result;
  char16_t report[512];
  bool converted;
  for (;;) {
    int status = GETCODE_CONVERTED;
    size_t read;
    while (status == GETCODE_CONVERTED &&
           (read = fread(bytes, 1, sizeof bytes, file)) > 0)
      status = GetCodeStreamWrite(stream, bytes, read);
    if (ferror(file)) break;
    if (status != GETCODE_FEED_AGAIN) {
      converted = GetCodeStreamFinish(stream, report, 512, &result);
      if (converted || result.Status != GETCODE_FEED_AGAIN) break;
    }
    /* The stream asks for the file again, from its first byte. */
    if (fseek(file, 0, SEEK_SET) != 0) break;
  }
  int failed = ferror(file) || (!converted && result.Status == GETCODE_FEED_AGAIN);
  fclose(file);
  if (failed) {
    perror(argv[1]);
    GetCodeStreamFree(stream);
    return 2;
  }
  GetCodeStreamFree(stream);
  if (converted) {
    putchar('\n');
    return fflush(stdout) == 0 ? 0 : 2;
  }
  /* The reason, as GetCodeReason gives it for the same status. */
  GetCodeResult reason = {0};
  reason.Size = sizeof reason;
  reason.Status = result.Status;
  reason.EngineError = result.EngineError;
  fflush(stdout);
  if (result.Status == GETCODE_INVALID_BYTES ||
      result.Status == GETCODE_UNKNOWN_ENCODING ||
      result.Status == GETCODE_NUL_CHARACTER)
    fprintf(stderr, "%s: byte offset %llu: %s\n", argv[1],
            (unsigned long long)result.ByteOffset, GetCodeReason(&reason));
  else if (result.Line != 0)
    fprintf(stderr, "%s:%llu:%llu: %s\n", argv[1],
            (unsigned long long)result.Line, (unsigned long long)result.Column,
            GetCodeReason(&reason));
  else
    fprintf(stderr, "%s: %s\n", argv[1], GetCodeReason(&reason));
  return 1;
}
