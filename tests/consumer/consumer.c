/*
 * Converts <a/> through the installed header and library, checks the nine expected units without
 * the terminator, and prints the version string.
 */
#include <getcode.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  static const char16_t expected[] = u"N000001aD";
  char16_t area[16] = {0};
  size_t needed = 0;
  if (!GetCodeEx(u"<a/>", area, 16, &needed) || needed != 9 ||
      memcmp(area, expected, sizeof expected - sizeof expected[0]) != 0) {
    fprintf(stderr, "unexpected conversion of <a/>\n");
    return 1;
  }
  printf("getcode %s: <a/> gives N000001aD\n", GETCODE_VERSION_STRING);
  return 0;
}
