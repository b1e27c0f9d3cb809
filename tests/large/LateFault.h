/* A document that fails more than 2^31 bytes into its text, and the report
 * and place its construction fixes. Shared by the Linux test and the 64-bit
 * DLL's host under Wine, so that both libraries are held to the same result.
 *
 *   line 1: <a><b/>
 *   line 2: filler units of 'x' (text after a child: nothing is kept)
 *   line 3:   </b>      (closes b although a is open: mismatched tag, found
 *                         at the name b)
 *
 * The parser counts its place in bytes; where that count is 32 bits wide it
 * has wrapped long before line 3. C and C++ alike include this file. */
#ifndef GETCODE_TESTS_LATE_FAULT_H
#define GETCODE_TESTS_LATE_FAULT_H

#include <getcode.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* 1.1 G units, 2.2 GB: past 2^31 bytes with room to spare, short of 2^32. */
#define LATE_FAULT_FILLER ((size_t)1100000000u)

typedef struct LateFault {
  char16_t* Text; /* zero-terminated; free with LateFaultFree */
  GetCodeLocation Expected;
  char16_t Report[64]; /* the whole report, its U+0000 included */
  size_t ReportLength;
} LateFault;

static size_t LateFaultPut(char16_t* to, const char* ascii) {
  size_t length = strlen(ascii);
  for (size_t i = 0; i < length; ++i) to[i] = (char16_t)ascii[i];
  return length;
}

/* Builds the document with `filler` units on line 2; false when it does not
 * fit in memory. */
static int LateFaultBuild(LateFault* fault, size_t filler) {
  static const char FirstLine[] = "<a><b/>";
  static const char Indent[] = "  ";
  static const char EndTagOpen[] = "</";
  static const char Closing[] = "</b>";
  const size_t first = sizeof FirstLine - 1;
  const size_t indent = sizeof Indent - 1;
  const size_t closing = sizeof Closing - 1;
  const size_t fixed = first + 1 + 1 + indent + closing + 1;
  if (filler > SIZE_MAX / sizeof(char16_t) - fixed) return 0;

  fault->Text = (char16_t*)malloc((filler + fixed) * sizeof(char16_t));
  if (!fault->Text) return 0;
  size_t at = LateFaultPut(fault->Text, FirstLine);
  fault->Text[at++] = '\n';
  for (size_t i = 0; i < filler; ++i) fault->Text[at + i] = 'x';
  at += filler;
  fault->Text[at++] = '\n';
  const size_t thirdLine = at;
  at += LateFaultPut(fault->Text + at, Indent);
  const size_t closingAt = at;
  at += LateFaultPut(fault->Text + at, Closing);
  fault->Text[at] = 0;

  /* The parser finds the fault at the end tag's name, after its "</". */
  const size_t nameAt = closingAt + (sizeof EndTagOpen - 1);
  fault->Expected.Line = 3;
  fault->Expected.Column = nameAt - thirdLine + 1;
  fault->Expected.Offset = nameAt;

  size_t report =
      LateFaultPut(fault->Report, "Error:mismatched tag\r\nLine: 3\r\n");
  report += LateFaultPut(fault->Report + report, Indent);
  report += LateFaultPut(fault->Report + report, Closing);
  fault->Report[report++] = 0;
  fault->ReportLength = report;
  return 1;
}

/* Converts the document with room for far more than its report and prints
 * each way the outcome differs from what the construction fixes; returns how
 * many there are. */
static int LateFaultRun(const LateFault* fault) {
  enum { Room = 256, Guard = 16 };
  char16_t area[Room + Guard];
  for (size_t i = 0; i < Room + Guard; ++i) area[i] = 0xFFFF;
  size_t needed = 0;
  GetCodeLocation at = {7, 7, 7};
  int differences = 0;
  if (GetCodeLocated(fault->Text, area, Room, &needed, &at)) {
    printf("the document converted\n");
    ++differences;
  }
  if (at.Line != fault->Expected.Line || at.Column != fault->Expected.Column ||
      at.Offset != fault->Expected.Offset) {
    printf(
        "place: line %llu column %llu offset %llu, expected %llu %llu %llu\n",
        (unsigned long long)at.Line, (unsigned long long)at.Column,
        (unsigned long long)at.Offset, (unsigned long long)fault->Expected.Line,
        (unsigned long long)fault->Expected.Column,
        (unsigned long long)fault->Expected.Offset);
    ++differences;
  }
  if (needed != fault->ReportLength) {
    printf("needed %llu, expected %llu\n", (unsigned long long)needed,
           (unsigned long long)fault->ReportLength);
    ++differences;
  }
  if (memcmp(area, fault->Report, fault->ReportLength * sizeof *area) != 0) {
    printf("report: ");
    for (size_t i = 0; i < fault->ReportLength; ++i) {
      if (area[i] >= 0x20 && area[i] < 0x7F)
        putchar((int)area[i]);
      else
        printf("\\u%04X", (unsigned)area[i]);
    }
    printf("\n");
    ++differences;
  }
  for (size_t i = Room; i < Room + Guard; ++i)
    if (area[i] != 0xFFFF) {
      printf("written past the room given\n");
      ++differences;
      break;
    }
  return differences;
}

static void LateFaultFree(LateFault* fault) {
  free(fault->Text);
  fault->Text = NULL;
}

#endif /* GETCODE_TESTS_LATE_FAULT_H */
