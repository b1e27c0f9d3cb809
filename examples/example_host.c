/* A minimal host: converts one UTF-8 XML file and prints its code stream (or
 * the error report) as UTF-8. Shows the two-call pattern of GetCodeEx:
 * measure first, then convert into an area of exactly the needed size. */
#include <getcode.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char* Recode(const char* to, const char* from, const char* in,
                    size_t inBytes, size_t* outBytes) {
  iconv_t cd = iconv_open(to, from);
  if (cd == (iconv_t)-1) return NULL;
  size_t room = inBytes * 4 + 4;
  char* out = malloc(room);
  char* inPtr = (char*)in;
  char* outPtr = out;
  size_t outLeft = room;
  if (out && iconv(cd, &inPtr, &inBytes, &outPtr, &outLeft) == (size_t)-1) {
    free(out);
    out = NULL;
  }
  iconv_close(cd);
  *outBytes = room - outLeft;
  return out;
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
      room = room ? room * 2 : 1 << 16;
      char* grown = realloc(bytes, room);
      if (!grown) return 2;
      bytes = grown;
    }
    got = fread(bytes + length, 1, room - length, file);
    length += got;
  } while (got > 0);
  fclose(file);

  size_t utf16Bytes;
  char* xml = Recode("UTF-16LE", "UTF-8", bytes, length, &utf16Bytes);
  free(bytes);
  if (!xml) {
    fprintf(stderr, "%s: not UTF-8\n", argv[1]);
    return 2;
  }
  char16_t* text = realloc(xml, utf16Bytes + 2);
  text[utf16Bytes / 2] = 0;

  size_t needed = 0;
  GetCodeEx(text, NULL, 0, &needed);
  char16_t* code = malloc(needed * sizeof(char16_t) + 1);
  bool complete = GetCodeEx(text, code, needed, &needed);
  size_t units = complete ? needed : needed - 1; /* a report ends in U+0000 */

  size_t outBytes;
  char* out = Recode("UTF-8", "UTF-16LE", (const char*)code,
                     units * sizeof(char16_t), &outBytes);
  fwrite(out, 1, outBytes, complete ? stdout : stderr);
  fputc('\n', complete ? stdout : stderr);
  free(out);
  free(code);
  free(text);
  return complete ? 0 : 1;
}
