// File bytes through getcode.dll's GetCodeFromBytes, linked through the
// import library: the encodings read inside the library, those read through
// the system's code pages, and the failures with their byte offsets.
#include <getcode.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

using namespace std::literals;

// One row per input: the bytes handed to GetCodeFromBytes, the status and units it must give, and
// the byte offset it must report. For reports the view's literal ends in an explicit \0, so the
// terminating U+0000 is compared too.
struct Case {
  const char* Title;
  std::string_view Bytes;
  int Status;
  std::u16string_view Written;  // the stream, or the report and its U+0000
  size_t ByteOffset;
};

// The byte offset points at the fault in the input: in "<a>caf\xE9</a>" the stray byte sits at
// index 6, after '<', 'a', '>', 'c', 'a', 'f'.
const Case Cases[] = {
    {"UTF-8 mark", "\xEF\xBB\xBF<a>\xC3\xA9\xF0\x9F\x98\x80</a>"sv,
     GETCODE_CONVERTED, u"N000001aT000003\u00E9\U0001F600D", 0},
    {"UTF-16LE mark", "\xFF\xFE<\0a\0>\0\xAC\x20<\0/\0a\0>\0"sv,
     GETCODE_CONVERTED, u"N000001aT000001\u20ACD", 0},
    {"UTF-16BE without a mark",
     "\0<\0?\0x\0m\0l\0 \0v\0e\0r\0s\0i\0o\0n\0=\0'\0001\0.\0000\0'\0?\0>"
     "\0<\0a\0/\0>"sv,
     GETCODE_CONVERTED, u"N000001aD", 0},
    {"ISO-8859-1 declared",
     "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>"sv,
     GETCODE_CONVERTED, u"N000001aT000001\u00E9D", 0},
    {"windows-1252 declared, lower case",
     "<?xml version='1.0' encoding='windows-1252'?><a>\x80</a>"sv,
     GETCODE_CONVERTED, u"N000001aT000001\u20ACD", 0},
    {"Shift_JIS declared",
     "<?xml version='1.0' encoding='Shift_JIS'?><a>\x93\xFA</a>"sv,
     GETCODE_CONVERTED, u"N000001aT000001\u65E5D", 0},
    {"invalid UTF-8", "<a>caf\xE9</a>"sv, GETCODE_INVALID_BYTES,
     u"Error:invalid bytes for the encoding\r\nUTF-8\0"sv, 6},
    {"Shift_JIS lead byte cut by the end",
     "<?xml version='1.0' encoding='Shift_JIS'?><a/>\x93"sv,
     GETCODE_INVALID_BYTES,
     u"Error:invalid bytes for the encoding\r\n"
     u"incomplete Shift_JIS sequence at the end\0"sv, 46},
    {"U+0000 in UTF-16LE", "\xFF\xFE<\0a\0>\0\0\0<\0/\0a\0>\0"sv,
     GETCODE_NUL_CHARACTER, u"Error:U+0000 in the document\0"sv, 8},
    {"declaration contradicting the mark",
     "\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?><a/>"sv,
     GETCODE_INVALID_BYTES,
     u"Error:invalid bytes for the encoding\r\n"
     u"declares ISO-8859-1 but its byte-order mark is UTF-8\0"sv, 0},
    {"encoding no code page holds",
     "<?xml version='1.0' encoding='x-no-such'?><a/>"sv,
     GETCODE_UNKNOWN_ENCODING, u"Error:unknown encoding\r\n'x-no-such'\0"sv, 0},
    {"mismatched tag after UTF-8", "<a>\xC3\xA9</b>"sv, GETCODE_NOT_WELL_FORMED,
     u"Error:mismatched tag\r\nLine: 1\r\n<a>\u00E9</b>\0"sv, 7},
};

}  // namespace

// Returns 1 if any row differs in result, status, units or offset; each differing row is printed.
int main() {
  int failures = 0;
  for (const Case& c : Cases) {
    char16_t area[256];
    GetCodeResult result{};
    // Size is set to the structure's own size before the call, with every other field zeroed.
    result.Size = sizeof result;
    bool returned =
        GetCodeFromBytes(c.Bytes.data(), c.Bytes.size(), area, 256, &result);
    // Takes Needed units from the area only while they fit in 256; a larger count compares as an
    // empty view. For the UTF-8 mark row, Needed is 19: 8 for "N000001a", 7 for "T000003", 1 for
    // U+00E9, 2 for the pair, 1 for "D".
    std::u16string_view written(area, result.Needed < 256 ? result.Needed : 0);
    // The returned bool must be true exactly when the expected status is GETCODE_CONVERTED.
    if (returned != (c.Status == GETCODE_CONVERTED) ||
        result.Status != c.Status || written != c.Written ||
        result.ByteOffset != c.ByteOffset) {
      std::printf("FAIL %s: status %d, byte offset %u, %u units\n", c.Title,
                  result.Status, static_cast<unsigned>(result.ByteOffset),
                  static_cast<unsigned>(result.Needed));
      ++failures;
    }
  }
  if (failures) return 1;
  std::printf("%u byte inputs read as the table says\n",
              static_cast<unsigned>(sizeof Cases / sizeof Cases[0]));
  return 0;
}
