/* The 64-bit DLL on a document that fails more than 2^31 bytes into its
 * text: the same place, report and excerpt as the Linux library gives for
 * the same document (tests/large). A 32-bit host could not hold the text. */
#include <getcode.h>
#include <stdio.h>

#include "LateFault.h"

_Static_assert(sizeof(void*) == 8, "the document needs a 64-bit host");

int main(void) {
  LateFault fault;
  if (!LateFaultBuild(&fault, LATE_FAULT_FILLER)) {
    printf("FAIL could not hold a document of %llu units\n",
           (unsigned long long)LATE_FAULT_FILLER);
    return 1;
  }
  int differences = LateFaultRun(&fault);
  LateFaultFree(&fault);
  if (differences) {
    printf("FAIL %d differences\n", differences);
    return 1;
  }
  printf("the fault past 2^31 bytes is placed and quoted\n");
  return 0;
}
