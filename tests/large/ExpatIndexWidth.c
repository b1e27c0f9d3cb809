/* The parser's byte index and counts (XML_Index, XML_Size) take their width
 * from XML_LARGE_SIZE twice: when expat is built, and wherever expat.h is
 * included. The library must include it as its expat was built, or the calls
 * returning them pass values of one width to code reading another. And the
 * index must count past 2^31 bytes, or a fault late in a large document is
 * placed at its start. Built with the library's expat and its definitions. */
#include <expat.h>
#include <stdio.h>

int main(void) {
  int built = 0;
  for (const XML_Feature* feature = XML_GetFeatureList();
       feature->feature != XML_FEATURE_END; ++feature)
    if (feature->feature == XML_FEATURE_LARGE_SIZE) built = 1;
#ifdef XML_LARGE_SIZE
  const int included = 1;
#else
  const int included = 0;
#endif
  int failures = 0;
  if (built != included) {
    printf(
        "FAIL expat was built %s XML_LARGE_SIZE, the library includes it "
        "%s\n",
        built ? "with" : "without", included ? "with" : "without");
    ++failures;
  }
  if (sizeof(XML_Index) < 8 || sizeof(XML_Size) < 8) {
    printf("FAIL the byte index has %u bits and the counts %u\n",
           (unsigned)(8 * sizeof(XML_Index)), (unsigned)(8 * sizeof(XML_Size)));
    ++failures;
  }
  if (failures) return 1;
  printf("expat %s XML_LARGE_SIZE on both sides; index of %u bits\n",
         built ? "with" : "without", (unsigned)(8 * sizeof(XML_Index)));
  return 0;
}
