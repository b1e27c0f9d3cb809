/* Loads getcode.dll the way a Windows host does and checks that it speaks
 * exactly the interface: exports by name and ordinal, the calling convention
 * (stdcall on 32-bit Windows, the one x64 convention on 64-bit), a one-byte
 * result, and the library's behaviour on a table of cases. Built for either
 * width, it checks the DLL of that width with the same cases. The DLL is
 * reached only through LoadLibraryW and GetProcAddress, so nothing the import
 * library or the header could smooth over goes unseen. */
#include <getcode.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <uchar.h>
#include <wchar.h>
#include <windows.h>

#include "status/StatusTable.h"

/* Through void (*)(void), which converts to any function pointer type
 * without a warning. */
#define STATUS_ENTRY(type, address) ((type)(void (*)(void))(address))

_Static_assert(sizeof(bool) == 1, "the result is one byte");
/* The header takes Windows wide strings as they are. */
_Static_assert(_Generic((wchar_t*)0, char16_t* : 1, default : 0),
               "wchar_t and char16_t are one type in C on Windows");
_Static_assert(_Generic(&GetCode,
                        bool(__stdcall*)(const char16_t*, char16_t*) : 1,
                        default : 0),
               "the header declares GetCode stdcall");

#if !defined(_WIN64)
/* Calls Function with Count 32-bit arguments pushed right to left, as a
 * stdcall caller does, and stores in *Left how many bytes of the stack the
 * callee did not remove. The whole EAX comes back so that the caller sees
 * exactly what the callee returned. Written in assembly because a compiled
 * caller may quietly repair its stack pointer after a wrong-convention call. */
uint32_t CallPushingArguments(
    FARPROC Function, const uint32_t* Arguments, uint32_t Count,
    int32_t* Left) __asm__("getcode_call_pushing_arguments");
__asm__(
    ".text\n"
    ".globl getcode_call_pushing_arguments\n"
    "getcode_call_pushing_arguments:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl 12(%ebp), %esi\n"
    "  movl 16(%ebp), %ecx\n"
    "  movl %esp, %edi\n"
    "1:\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  decl %ecx\n"
    "  pushl (%esi,%ecx,4)\n"
    "  jmp 1b\n"
    "2:\n"
    "  call *8(%ebp)\n"
    "  movl %edi, %ecx\n"
    "  subl %esp, %ecx\n"
    "  movl 20(%ebp), %edx\n"
    "  movl %ecx, (%edx)\n"
    "  movl %edi, %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebp\n"
    "  ret\n");
#endif

static int Failures = 0;

static void Fail(const char* what, const char* detail) {
  printf("FAIL %s: %s\n", what, detail);
  ++Failures;
}

static void Expect(bool condition, const char* what, const char* detail) {
  if (!condition) Fail(what, detail);
}

/* ASCII as is, everything else as \uXXXX, so reports and surrogates show. */
static void PrintUnits(const char* label, const char16_t* units,
                       size_t length) {
  printf("  %s (%u units): ", label, (unsigned)length);
  for (size_t i = 0; i < length; ++i) {
    if (units[i] >= 0x20 && units[i] < 0x7F)
      putchar((char)units[i]);
    else
      printf("\\u%04X", (unsigned)units[i]);
  }
  putchar('\n');
}

typedef struct {
  const char16_t* Data;
  size_t Length;
} Units;

/* A literal's units, any U+0000 written in it included. */
#define UNITS(literal) \
  { literal, sizeof(literal) / sizeof(char16_t) - 1 }
#define NO_UNITS \
  { NULL, 0 }

enum Entry { kGetCode, kGetCodeEx };

/* How much room the call gets: ample (GetCode has no bound), exactly the
 * whole result, one unit less, or none with a null buffer. */
enum Room { kAmple, kExact, kOneShort, kNone };

typedef struct {
  const char* What;
  Units Xml; /* Data NULL: a null XmlText */
  enum Entry Entry;
  enum Room Room;
  bool Result;
  Units Written; /* what the buffer must hold from its start */
  Units Whole;   /* the whole stream or report, whose length is *Needed */
} Case;

#define REPORT_TOO_SMALL UNITS(u"Error:output area too small\0")

static const Case Cases[] = {
    /* Streams. */
    {"empty element", UNITS(u"<a/>"), kGetCode, kAmple, true,
     UNITS(u"N000001aD"), UNITS(u"N000001aD")},
    {"attributes, text child, empty child",
     UNITS(u"<a x=\"1\"><b>hi</b><c/></a>"), kGetCode, kAmple, true,
     UNITS(u"N000001aA000001x0000011N000001bT000002hiDN000001cDD"),
     UNITS(u"N000001aA000001x0000011N000001bT000002hiDN000001cDD")},
    {"text", UNITS(u"<a>text</a>"), kGetCode, kAmple, true,
     UNITS(u"N000001aT000004textD"), UNITS(u"N000001aT000004textD")},
    {"prefixed name and its declaration", UNITS(u"<p:a xmlns:p=\"u\"/>"),
     kGetCode, kAmple, true, UNITS(u"N000003p:aA000007xmlns:p000001uD"),
     UNITS(u"N000003p:aA000007xmlns:p000001uD")},
    {"a comment makes text one of several children",
     UNITS(u"<a><!--c-->text</a>"), kGetCode, kAmple, true, UNITS(u"N000001aD"),
     UNITS(u"N000001aD")},
    {"characters beyond the BMP stay surrogate pairs",
     UNITS(u"<a>\U0001F600\u00E9</a>"), kGetCode, kAmple, true,
     UNITS(u"N000001aT000003\U0001F600\u00E9D"),
     UNITS(u"N000001aT000003\U0001F600\u00E9D")},

    /* Reports. */
    {"empty text", UNITS(u""), kGetCode, kAmple, false,
     UNITS(u"Error:no element found\r\nLine: 1\r\n\0"),
     UNITS(u"Error:no element found\r\nLine: 1\r\n\0")},
    {"null text is empty text", NO_UNITS, kGetCode, kAmple, false,
     UNITS(u"Error:no element found\r\nLine: 1\r\n\0"),
     UNITS(u"Error:no element found\r\nLine: 1\r\n\0")},
    {"unclosed element", UNITS(u"<a>"), kGetCode, kAmple, false,
     UNITS(u"Error:no element found\r\nLine: 1\r\n<a>\0"),
     UNITS(u"Error:no element found\r\nLine: 1\r\n<a>\0")},
    {"mismatched tag on line 3", UNITS(u"<a>\r\n\r\n  </b>"), kGetCode, kAmple,
     false, UNITS(u"Error:mismatched tag\r\nLine: 3\r\n  </b>\0"),
     UNITS(u"Error:mismatched tag\r\nLine: 3\r\n  </b>\0")},
    {"unbound prefix", UNITS(u"<r>\n  <p:a/>\n</r>"), kGetCode, kAmple, false,
     UNITS(u"Error:unbound prefix\r\nLine: 2\r\n  <p:a/>\0"),
     UNITS(u"Error:unbound prefix\r\nLine: 2\r\n  <p:a/>\0")},
    {"lone high surrogate in text", UNITS(u"<a>x\xD800y</a>"), kGetCode, kAmple,
     false,
     UNITS(u"Error:not well-formed (invalid token)\r\nLine: 1\r\n"
           u"<a>x\xD800y</a>\0"),
     UNITS(u"Error:not well-formed (invalid token)\r\nLine: 1\r\n"
           u"<a>x\xD800y</a>\0")},
    {"lone high surrogate in an attribute value", UNITS(u"<a v=\"\xD800x\"/>"),
     kGetCode, kAmple, false,
     UNITS(u"Error:not well-formed (invalid token)\r\nLine: 1\r\n"
           u"<a v=\"\xD800x\"/>\0"),
     UNITS(u"Error:not well-formed (invalid token)\r\nLine: 1\r\n"
           u"<a v=\"\xD800x\"/>\0")},
    {"lone high surrogate in a comment", UNITS(u"<a><!--\xD800x--></a>"),
     kGetCode, kAmple, false,
     UNITS(u"Error:not well-formed (invalid token)\r\nLine: 1\r\n"
           u"<a><!--\xD800x--></a>\0"),
     UNITS(u"Error:not well-formed (invalid token)\r\nLine: 1\r\n"
           u"<a><!--\xD800x--></a>\0")},
    {"two high surrogates", UNITS(u"<a>\xD800\xD800</a>"), kGetCode, kAmple,
     false,
     UNITS(u"Error:not well-formed (invalid token)\r\nLine: 1\r\n"
           u"<a>\xD800\xD800</a>\0"),
     UNITS(u"Error:not well-formed (invalid token)\r\nLine: 1\r\n"
           u"<a>\xD800\xD800</a>\0")},
    {"lone low surrogate in text", UNITS(u"<a>x\xDC00</a>"), kGetCode, kAmple,
     false,
     UNITS(u"Error:not well-formed (invalid token)\r\nLine: 1\r\n"
           u"<a>x\xDC00</a>\0"),
     UNITS(u"Error:not well-formed (invalid token)\r\nLine: 1\r\n"
           u"<a>x\xDC00</a>\0")},
    {"high surrogate at the end", UNITS(u"<a/>\xD800"), kGetCode, kAmple, false,
     UNITS(u"Error:partial character\r\nLine: 1\r\n<a/>\xD800\0"),
     UNITS(u"Error:partial character\r\nLine: 1\r\n<a/>\xD800\0")},

    /* Bounds of GetCodeEx. */
    {"stream in exactly its room", UNITS(u"<a x=\"1\"><b>hi</b><c/></a>"),
     kGetCodeEx, kExact, true,
     UNITS(u"N000001aA000001x0000011N000001bT000002hiDN000001cDD"),
     UNITS(u"N000001aA000001x0000011N000001bT000002hiDN000001cDD")},
    {"stream one unit short", UNITS(u"<a x=\"1\"><b>hi</b><c/></a>"),
     kGetCodeEx, kOneShort, false, REPORT_TOO_SMALL,
     UNITS(u"N000001aA000001x0000011N000001bT000002hiDN000001cDD")},
    {"stream measured without a buffer", UNITS(u"<a x=\"1\"><b>hi</b><c/></a>"),
     kGetCodeEx, kNone, false, NO_UNITS,
     UNITS(u"N000001aA000001x0000011N000001bT000002hiDN000001cDD")},
    {"report in exactly its room", UNITS(u"<a>"), kGetCodeEx, kExact, false,
     UNITS(u"Error:no element found\r\nLine: 1\r\n<a>\0"),
     UNITS(u"Error:no element found\r\nLine: 1\r\n<a>\0")},
    {"report one unit short", UNITS(u"<a>"), kGetCodeEx, kOneShort, false,
     REPORT_TOO_SMALL, UNITS(u"Error:no element found\r\nLine: 1\r\n<a>\0")},
    {"report measured without a buffer", UNITS(u""), kGetCodeEx, kNone, false,
     NO_UNITS, UNITS(u"Error:no element found\r\nLine: 1\r\n\0")},
};

enum { kGuard = 16, kArea = 4096 };
static const char16_t Unwritten = 0xFFFF; /* never part of any output */

typedef struct {
  FARPROC GetCode;
  FARPROC GetCodeEx;
  FARPROC GetCodeLocated;
} Entries;

/* The three calls return the result byte as the callee left it in AL and
 * store in *Left how many bytes of arguments the callee left on the stack. */
#if defined(_WIN64)
/* x64 has one convention, the compiler's own here: the first four arguments
 * in RCX, RDX, R8 and R9, the fifth on the stack, which the caller alone
 * releases, so nothing is ever left. A result typed as a byte is AL exactly
 * as the callee left it. */
typedef uint8_t (*GetCodeEntry)(const char16_t*, char16_t*);
typedef uint8_t (*GetCodeExEntry)(const char16_t*, char16_t*, size_t, size_t*);
typedef uint8_t (*GetCodeLocatedEntry)(const char16_t*, char16_t*, size_t,
                                       size_t*, GetCodeLocation*);
/* Through void (*)(void), which converts to any function pointer type
 * without a warning. */
#define ENTRY(type, address) ((type)(void (*)(void))(address))

static uint8_t CallGetCode(const Entries* dll, const char16_t* text,
                           char16_t* buffer, int32_t* left) {
  *left = 0;
  return ENTRY(GetCodeEntry, dll->GetCode)(text, buffer);
}

static uint8_t CallGetCodeEx(const Entries* dll, const char16_t* text,
                             char16_t* buffer, size_t capacity, size_t* needed,
                             int32_t* left) {
  *left = 0;
  return ENTRY(GetCodeExEntry, dll->GetCodeEx)(text, buffer, capacity, needed);
}

static uint8_t CallGetCodeLocated(const Entries* dll, const char16_t* text,
                                  char16_t* buffer, size_t capacity,
                                  size_t* needed, GetCodeLocation* at,
                                  int32_t* left) {
  *left = 0;
  return ENTRY(GetCodeLocatedEntry, dll->GetCodeLocated)(text, buffer, capacity,
                                                         needed, at);
}
#else
static uint8_t CallGetCode(const Entries* dll, const char16_t* text,
                           char16_t* buffer, int32_t* left) {
  uint32_t arguments[] = {(uint32_t)(uintptr_t)text,
                          (uint32_t)(uintptr_t)buffer};
  return (uint8_t)CallPushingArguments(dll->GetCode, arguments, 2, left);
}

static uint8_t CallGetCodeEx(const Entries* dll, const char16_t* text,
                             char16_t* buffer, size_t capacity, size_t* needed,
                             int32_t* left) {
  uint32_t arguments[] = {(uint32_t)(uintptr_t)text,
                          (uint32_t)(uintptr_t)buffer, (uint32_t)capacity,
                          (uint32_t)(uintptr_t)needed};
  return (uint8_t)CallPushingArguments(dll->GetCodeEx, arguments, 4, left);
}

static uint8_t CallGetCodeLocated(const Entries* dll, const char16_t* text,
                                  char16_t* buffer, size_t capacity,
                                  size_t* needed, GetCodeLocation* at,
                                  int32_t* left) {
  uint32_t arguments[] = {(uint32_t)(uintptr_t)text,
                          (uint32_t)(uintptr_t)buffer, (uint32_t)capacity,
                          (uint32_t)(uintptr_t)needed, (uint32_t)(uintptr_t)at};
  return (uint8_t)CallPushingArguments(dll->GetCodeLocated, arguments, 5, left);
}
#endif

/* Runs one case through the DLL and compares the whole output. */
static void RunCase(const Entries* dll, const Case* c) {
  static char16_t area[kArea + kGuard];
  for (size_t i = 0; i < kArea + kGuard; ++i) area[i] = Unwritten;

  /* The text ends at U+0000, so a copy with its terminator is passed. */
  static char16_t xml[kArea];
  const char16_t* text = NULL;
  if (c->Xml.Data) {
    memcpy(xml, c->Xml.Data, c->Xml.Length * sizeof(char16_t));
    xml[c->Xml.Length] = 0;
    text = xml;
  }

  size_t capacity = kArea;
  switch (c->Room) {
    case kAmple:
      break;
    case kExact:
      capacity = c->Whole.Length;
      break;
    case kOneShort:
      capacity = c->Whole.Length - 1;
      break;
    case kNone:
      capacity = 0;
      break;
  }
  char16_t* buffer = c->Room == kNone ? NULL : area;
  size_t needed = (size_t)-1;
  int32_t left = 0;
  uint8_t result =
      c->Entry == kGetCode
          ? CallGetCode(dll, text, buffer, &left)
          : CallGetCodeEx(dll, text, buffer, capacity, &needed, &left);

  char detail[160];
  snprintf(detail, sizeof detail, "%d bytes of arguments left on the stack",
           (int)left);
  Expect(left == 0, c->What, detail);
  snprintf(detail, sizeof detail, "result byte %u, expected %u",
           (unsigned)result, (unsigned)c->Result);
  Expect(result == (c->Result ? 1 : 0), c->What, detail);

  if (c->Entry == kGetCodeEx) {
    snprintf(detail, sizeof detail, "needed %u, expected %u", (unsigned)needed,
             (unsigned)c->Whole.Length);
    Expect(needed == c->Whole.Length, c->What, detail);
  }

  /* The expected units from the start. After a stream nothing more; after a
   * report only U+0000 where the call wrote more, no part of a stream,
   * nothing past the capacity, and nothing at all without a buffer. */
  bool same = memcmp(area, c->Written.Data ? c->Written.Data : area,
                     c->Written.Length * sizeof(char16_t)) == 0;
  if (!c->Result && buffer)
    for (size_t i = c->Written.Length; i < capacity; ++i)
      if (area[i] != 0 && area[i] != Unwritten) same = false;
  size_t untouchedFrom = capacity;
  if (c->Room == kAmple && c->Result) untouchedFrom = c->Written.Length;
  if (c->Room == kNone) untouchedFrom = 0;
  for (size_t i = untouchedFrom; i < kArea + kGuard; ++i)
    if (area[i] != Unwritten) same = false;
  if (!same) {
    Fail(c->What, "output differs");
    PrintUnits("expected", c->Written.Data, c->Written.Length);
    size_t shown = c->Written.Length + 8 < kArea ? c->Written.Length + 8 : 0;
    PrintUnits("actual, with what follows", area, shown);
  }
}

/* A 0.9 MB document whose stream would pass 2^32 units: an 800,000-unit
 * attribute default, built from entities, copied into 5,369 empty elements,
 * after padding that would place a wrapped write just before the area. The
 * output limit stops it long before a 32-bit count could wrap: a report at
 * the start of the area, the same *Needed when measured first, and not one
 * unit written outside the area. The 64-bit DLL must stop it the same way. */
enum { kWrapGuard = 64, kWrapCapacity = 1000000 };

static size_t Put(char16_t* doc, size_t at, const char* text, size_t times) {
  while (times--)
    for (const char* c = text; *c; ++c) doc[at++] = (char16_t)*c;
  return at;
}

static void CheckWrappingDocument(const Entries* dll) {
  const size_t padding = 443770, elements = 5369;
  char16_t* doc = malloc((padding + elements * 4 + 10000) * sizeof *doc);
  char16_t* area =
      malloc((kWrapGuard + kWrapCapacity + kWrapGuard) * sizeof *area);
  if (!doc || !area) {
    Fail("wrapping document", "no memory for the test");
    return;
  }
  size_t length = Put(doc, 0, "<!DOCTYPE r [<!ENTITY a \"", 1);
  length = Put(doc, length, "x", 100);
  length = Put(doc, length, "\"><!ENTITY b \"", 1);
  length = Put(doc, length, "&a;", 100);
  length = Put(doc, length, "\"><!ATTLIST e d CDATA \"", 1);
  length = Put(doc, length, "&b;", 80);
  length = Put(doc, length, "\">]><r><p>", 1);
  length = Put(doc, length, "t", padding);
  length = Put(doc, length, "</p>", 1);
  length = Put(doc, length, "<e/>", elements);
  length = Put(doc, length, "</r>", 1);
  doc[length] = 0;

  /* The report shows the first 40 units of the document's only line. */
  static const char16_t head[] =
      u"Error:code stream amplification limit "
      u"exceeded\r\nLine: 1\r\n";
  size_t headLength = sizeof head / sizeof *head - 1;
  char16_t report[128];
  memcpy(report, head, headLength * sizeof *report);
  memcpy(report + headLength, doc, 40 * sizeof *report);
  report[headLength + 40] = 0;
  size_t reportLength = headLength + 41;

  size_t measured = (size_t)-1;
  int32_t left = 0;
  uint8_t result = CallGetCodeEx(dll, doc, NULL, 0, &measured, &left);
  Expect(result == 0 && left == 0, "wrapping document",
         "measuring returns false");
  Expect(measured == reportLength, "wrapping document",
         "measuring gives the report's length");

  size_t capacities[] = {kWrapCapacity, reportLength};
  for (size_t i = 0; i < 2; ++i) {
    for (size_t u = 0; u < kWrapGuard + kWrapCapacity + kWrapGuard; ++u)
      area[u] = Unwritten;
    size_t needed = (size_t)-1;
    result = CallGetCodeEx(dll, doc, area + kWrapGuard, capacities[i], &needed,
                           &left);
    char detail[160];
    snprintf(detail, sizeof detail,
             "capacity %u: result %u, needed %u, %d bytes left",
             (unsigned)capacities[i], (unsigned)result, (unsigned)needed,
             (int)left);
    Expect(result == 0 && needed == reportLength && left == 0,
           "wrapping document", detail);
    bool same =
        memcmp(area + kWrapGuard, report, reportLength * sizeof *area) == 0;
    if (!same) {
      Fail("wrapping document", "report differs");
      PrintUnits("expected", report, reportLength);
      PrintUnits("actual", area + kWrapGuard, reportLength);
    }
    size_t touched = 0;
    for (size_t u = 0; u < kWrapGuard; ++u)
      touched += (area[u] != Unwritten) +
                 (area[kWrapGuard + kWrapCapacity + u] != Unwritten);
    for (size_t u = kWrapGuard + capacities[i]; u < kWrapGuard + kWrapCapacity;
         ++u)
      touched += area[u] != Unwritten;
    snprintf(detail, sizeof detail,
             "capacity %u: %u units written outside the area",
             (unsigned)capacities[i], (unsigned)touched);
    Expect(touched == 0, "wrapping document", detail);
  }
  free(doc);
  free(area);
}

/* GetCodeLocated through the DLL's convention: five arguments, the place of
 * the fault in three counts of size_t, and the same output as GetCodeEx. */
static void CheckLocations(const Entries* dll) {
  static const struct {
    const char* What;
    Units Xml;
    GetCodeLocation Expected;
  } cases[] = {
      {"third line", UNITS(u"<a>\r\n  <b>\n  </c>"), {3, 5, 15}},
      {"a pair counts two units", UNITS(u"<a>\U0001F600</b>"), {1, 8, 7}},
      {"unbound prefix", UNITS(u"<r>\n  <p:a/>\n</r>"), {2, 3, 6}},
      {"complete stream", UNITS(u"<a/>"), {0, 0, 0}},
  };
  for (size_t i = 0; i < sizeof cases / sizeof *cases; ++i) {
    char16_t xml[64];
    memcpy(xml, cases[i].Xml.Data, cases[i].Xml.Length * sizeof *xml);
    xml[cases[i].Xml.Length] = 0;
    char16_t area[128];
    size_t needed = 0;
    GetCodeLocation at = {7, 7, 7};
    int32_t left = 0;
    uint8_t result =
        CallGetCodeLocated(dll, xml, area, 128, &needed, &at, &left);
    char16_t plain[128];
    size_t plainNeeded = 0;
    int32_t plainLeft = 0;
    uint8_t plainResult =
        CallGetCodeEx(dll, xml, plain, 128, &plainNeeded, &plainLeft);
    char detail[160];
    snprintf(detail, sizeof detail,
             "result %u, line %u column %u offset %u, %d bytes left",
             (unsigned)result, (unsigned)at.Line, (unsigned)at.Column,
             (unsigned)at.Offset, (int)left);
    Expect(left == 0 && result == (cases[i].Expected.Line == 0) &&
               at.Line == cases[i].Expected.Line &&
               at.Column == cases[i].Expected.Column &&
               at.Offset == cases[i].Expected.Offset,
           cases[i].What, detail);
    Expect(plainLeft == 0 && plainResult == result && plainNeeded == needed &&
               memcmp(plain, area, needed * sizeof *area) == 0,
           cases[i].What, "the same output as GetCodeEx");
  }
}

/* The export directory of the loaded image: exactly GetCode at ordinal 1,
 * GetCodeEx at 2, GetCodeLocated at 3, GetCodeWithResult at 4,
 * GetCodeFromBytes at 5, GetCodeReason at 6, the reader's entries at 7 to
 * 10 and the stream's at 11 to 14, nothing else. The headers are read at the host's width (PE32 or
 * PE32+): a DLL of the other width does not load at all. */
static void CheckExportDirectory(HMODULE module) {
  const BYTE* base = (const BYTE*)module;
  const IMAGE_DOS_HEADER* dos = (const IMAGE_DOS_HEADER*)base;
  const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)(base + dos->e_lfanew);
#if defined(_WIN64)
  const WORD machine = IMAGE_FILE_MACHINE_AMD64;
#else
  const WORD machine = IMAGE_FILE_MACHINE_I386;
#endif
  Expect(nt->FileHeader.Machine == machine, "PE header", "the host's machine");
  Expect(nt->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR_MAGIC, "PE header",
         "the host's optional header (PE32 or PE32+)");
  const IMAGE_DATA_DIRECTORY* entry =
      &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  const IMAGE_EXPORT_DIRECTORY* exports =
      (const IMAGE_EXPORT_DIRECTORY*)(base + entry->VirtualAddress);
  const DWORD* names = (const DWORD*)(base + exports->AddressOfNames);
  const WORD* ordinals = (const WORD*)(base + exports->AddressOfNameOrdinals);
  const DWORD* functions = (const DWORD*)(base + exports->AddressOfFunctions);

  /* In the order of the name table, which is sorted. */
  static const struct {
    const char* Name;
    DWORD Ordinal;
  } expected[] = {{"GetCode", 1},
                  {"GetCodeEx", 2},
                  {"GetCodeFromBytes", 5},
                  {"GetCodeLocated", 3},
                  {"GetCodeReaderCreate", 7},
                  {"GetCodeReaderFree", 10},
                  {"GetCodeReaderMessage", 9},
                  {"GetCodeReaderNext", 8},
                  {"GetCodeReason", 6},
                  {"GetCodeStreamCreate", 11},
                  {"GetCodeStreamFinish", 13},
                  {"GetCodeStreamFree", 14},
                  {"GetCodeStreamWrite", 12},
                  {"GetCodeWithResult", 4}};
  const DWORD count = sizeof expected / sizeof *expected;
  Expect(exports->Base == 1, "export directory", "ordinals start at 1");
  Expect(exports->NumberOfFunctions == 14, "export directory",
         "ordinals 1 to 14 in the address table");
  for (DWORD i = 0; i < exports->NumberOfFunctions && i < count; ++i)
    Expect(functions[i] != 0, "export directory", "every ordinal an entry");
  Expect(exports->NumberOfNames == count, "export directory",
         "exactly fourteen exported names");
  for (DWORD i = 0; i < exports->NumberOfNames && i < count; ++i) {
    const char* name = (const char*)(base + names[i]);
    DWORD ordinal = exports->Base + ordinals[i];
    char detail[160];
    snprintf(detail, sizeof detail, "name %lu is %s at ordinal %lu",
             (unsigned long)i, name, (unsigned long)ordinal);
    Expect(
        strcmp(name, expected[i].Name) == 0 && ordinal == expected[i].Ordinal,
        "export directory", detail);
  }
}

static void FailStatus(const char* what, const char* detail) {
  Fail(what, detail);
}

/* The table of statuses through the entries as GetProcAddress gives them;
 * on 32-bit Windows the two added entries must also clear their arguments
 * off the stack, as stdcall does. */
static void CheckStatuses(HMODULE dll) {
  StatusEntries entries = {
      STATUS_ENTRY(GetCodeFunction, GetProcAddress(dll, "GetCode")),
      STATUS_ENTRY(GetCodeExFunction, GetProcAddress(dll, "GetCodeEx")),
      STATUS_ENTRY(GetCodeLocatedFunction,
                   GetProcAddress(dll, "GetCodeLocated")),
      STATUS_ENTRY(GetCodeWithResultFunction,
                   GetProcAddress(dll, "GetCodeWithResult")),
      STATUS_ENTRY(GetCodeReasonFunction, GetProcAddress(dll, "GetCodeReason")),
  };
  if (!entries.GetCode || !entries.GetCodeEx || !entries.GetCodeLocated ||
      !entries.GetCodeWithResult || !entries.GetCodeReason) {
    Fail("status", "an entry is missing");
    return;
  }
  for (size_t i = 0; i < StatusCaseCount; ++i)
    /* Allocations inside the DLL cannot be failed from here. */
    if (!StatusCases[i].NeedsNoMemory)
      CheckStatusCase(&entries, &StatusCases[i], FailStatus);
  CheckResultSizes(&entries, FailStatus);
  CheckReasons(&entries, FailStatus);
#if !defined(_WIN64)
  static char16_t area[64];
  GetCodeResult result;
  memset(&result, 0, sizeof result);
  result.Size = sizeof result;
  uint32_t arguments[] = {(uint32_t)(uintptr_t)u"<a></b>",
                          (uint32_t)(uintptr_t)area, 64,
                          (uint32_t)(uintptr_t)&result};
  int32_t left = -1;
  uint8_t converted = (uint8_t)CallPushingArguments(
      (FARPROC)GetProcAddress(dll, "GetCodeWithResult"), arguments, 4, &left);
  Expect(converted == 0 && result.Status == GETCODE_NOT_WELL_FORMED,
         "GetCodeWithResult", "called with pushed arguments");
  Expect(left == 0, "GetCodeWithResult", "stdcall: clears its 16 bytes");
  uint32_t resultArgument[] = {(uint32_t)(uintptr_t)&result};
  uint32_t reason = CallPushingArguments(GetProcAddress(dll, "GetCodeReason"),
                                         resultArgument, 1, &left);
  Expect(strcmp((const char*)(uintptr_t)reason, "mismatched tag") == 0,
         "GetCodeReason", "called with a pushed argument");
  Expect(left == 0, "GetCodeReason", "stdcall: clears its 4 bytes");
#endif
}

/* The reader's four entries as GetProcAddress gives them, on a short
 * stream; on 32-bit Windows each must also clear its arguments off the
 * stack, as stdcall does. What they read is held to the C++ reader by
 * win32_c_reader_host. */
#if defined(_WIN64)
typedef GetCodeReader* (*ReaderCreateEntry)(const char16_t*, size_t);
typedef int (*ReaderNextEntry)(GetCodeReader*, GetCodeRecord*);
typedef const char* (*ReaderMessageEntry)(const GetCodeReader*);
typedef void (*ReaderFreeEntry)(GetCodeReader*);
#endif

static void CheckReaderEntries(HMODULE dll) {
  static const char16_t stream[] = u"N000001aT000002hiD";
  const size_t length = sizeof stream / sizeof *stream - 1;
  FARPROC create = GetProcAddress(dll, "GetCodeReaderCreate");
  FARPROC next = GetProcAddress(dll, "GetCodeReaderNext");
  FARPROC message = GetProcAddress(dll, "GetCodeReaderMessage");
  FARPROC release = GetProcAddress(dll, "GetCodeReaderFree");
  if (!create || !next || !message || !release) {
    Fail("reader", "an entry is missing");
    return;
  }
  GetCodeRecord record;
  memset(&record, 0, sizeof record);
  int32_t left[4] = {0, 0, 0, 0};
#if defined(_WIN64)
  GetCodeReader* reader = ENTRY(ReaderCreateEntry, create)(stream, length);
  int status = reader ? ENTRY(ReaderNextEntry, next)(reader, &record) : -1;
  const char* said = reader ? ENTRY(ReaderMessageEntry, message)(reader) : "";
  if (reader) ENTRY(ReaderFreeEntry, release)(reader);
#else
  uint32_t createArguments[] = {(uint32_t)(uintptr_t)stream,
                                (uint32_t)length};
  GetCodeReader* reader = (GetCodeReader*)(uintptr_t)CallPushingArguments(
      create, createArguments, 2, &left[0]);
  int status = -1;
  const char* said = "";
  if (reader) {
    uint32_t nextArguments[] = {(uint32_t)(uintptr_t)reader,
                                (uint32_t)(uintptr_t)&record};
    status = (int)CallPushingArguments(next, nextArguments, 2, &left[1]);
    uint32_t readerArgument[] = {(uint32_t)(uintptr_t)reader};
    said = (const char*)(uintptr_t)CallPushingArguments(message,
                                                        readerArgument, 1,
                                                        &left[2]);
    CallPushingArguments(release, readerArgument, 1, &left[3]);
  }
#endif
  Expect(reader != NULL, "GetCodeReaderCreate", "gives a reader");
  Expect(status == GETCODE_READ_RECORD && record.Kind == GETCODE_ELEMENT_START &&
             record.Depth == 1 && record.Offset == 0 &&
             record.Name == stream + 7 && record.NameLength == 1 &&
             record.Value == NULL && record.ValueLength == 0,
         "GetCodeReaderNext", "reads the first record, a view into the stream");
  Expect(said != NULL && strcmp(said, "") == 0, "GetCodeReaderMessage",
         "nothing to say before a fault");
  static const char* const names[] = {"GetCodeReaderCreate: 8 bytes",
                                      "GetCodeReaderNext: 8 bytes",
                                      "GetCodeReaderMessage: 4 bytes",
                                      "GetCodeReaderFree: 4 bytes"};
  for (int i = 0; i < 4; ++i)
    Expect(left[i] == 0, names[i], "stdcall: the callee clears its arguments");
}

/* The stream's four entries as GetProcAddress gives them, with a piece
 * function of the host's: on 32-bit Windows each entry must clear its
 * arguments off the stack, and the library must call the host's function
 * as stdcall (a wrong convention unbalances the stack the check reads). */
typedef struct StreamHost {
  char16_t Pieces[64];
  size_t Length;
} StreamHost;

static void GETCODE_CALL TakePiece(void* context, const char16_t* units,
                                   size_t count) {
  StreamHost* host = (StreamHost*)context;
  for (size_t i = 0; i < count && host->Length < 64; ++i)
    host->Pieces[host->Length++] = units[i];
}

#if defined(_WIN64)
typedef GetCodeStream* (*StreamCreateEntry)(const GetCodeStreamOptions*);
typedef int (*StreamWriteEntry)(GetCodeStream*, const void*, size_t);
typedef bool (*StreamFinishEntry)(GetCodeStream*, char16_t*, size_t,
                                  GetCodeStreamResult*);
typedef void (*StreamFreeEntry)(GetCodeStream*);
#endif

/* Rereadable: the fast converter's route, which resumes across writes. */
static void CheckStreamEntries(HMODULE dll, int rereadable) {
  static const char bytes[] = "<a>h\xC3\xA9</a>";
  FARPROC create = GetProcAddress(dll, "GetCodeStreamCreate");
  FARPROC write = GetProcAddress(dll, "GetCodeStreamWrite");
  FARPROC finish = GetProcAddress(dll, "GetCodeStreamFinish");
  FARPROC release = GetProcAddress(dll, "GetCodeStreamFree");
  if (!create || !write || !finish || !release) {
    Fail("stream", "an entry is missing");
    return;
  }
  StreamHost host;
  memset(&host, 0, sizeof host);
  GetCodeStreamOptions options;
  memset(&options, 0, sizeof options);
  options.Size = sizeof options;
  options.Input = GETCODE_INPUT_BYTES;
  options.Piece = TakePiece;
  options.Context = &host;
  options.Rereadable = rereadable;
  GetCodeStreamResult result;
  memset(&result, 0, sizeof result);
  result.Size = sizeof result;
  bool converted = false;
  int32_t left[5] = {0, 0, 0, 0, 0};
#if defined(_WIN64)
  GetCodeStream* stream = ENTRY(StreamCreateEntry, create)(&options);
  if (stream) {
    ENTRY(StreamWriteEntry, write)(stream, bytes, 3);
    ENTRY(StreamWriteEntry, write)(stream, bytes + 3, sizeof bytes - 4);
    converted = ENTRY(StreamFinishEntry, finish)(stream, NULL, 0, &result);
    ENTRY(StreamFreeEntry, release)(stream);
  }
#else
  uint32_t createArgument[] = {(uint32_t)(uintptr_t)&options};
  GetCodeStream* stream = (GetCodeStream*)(uintptr_t)CallPushingArguments(
      create, createArgument, 1, &left[0]);
  if (stream) {
    uint32_t first[] = {(uint32_t)(uintptr_t)stream, (uint32_t)(uintptr_t)bytes,
                        3};
    CallPushingArguments(write, first, 3, &left[1]);
    uint32_t rest[] = {(uint32_t)(uintptr_t)stream,
                       (uint32_t)(uintptr_t)(bytes + 3),
                       (uint32_t)(sizeof bytes - 4)};
    CallPushingArguments(write, rest, 3, &left[2]);
    uint32_t finishArguments[] = {(uint32_t)(uintptr_t)stream, 0, 0,
                                  (uint32_t)(uintptr_t)&result};
    converted = (CallPushingArguments(finish, finishArguments, 4, &left[3]) &
                 0xFF) != 0;
    uint32_t streamArgument[] = {(uint32_t)(uintptr_t)stream};
    CallPushingArguments(release, streamArgument, 1, &left[4]);
  }
#endif
  static const char16_t expected[] = u"N000001aT000002h\u00E9D";
  Expect(stream != NULL, "GetCodeStreamCreate", "gives a stream");
  Expect(converted && result.Status == GETCODE_CONVERTED &&
             result.Needed == 18 && result.Read == sizeof bytes - 1,
         "GetCodeStreamFinish", "converted, with the stream's outcome");
  Expect(host.Length == 18 &&
             memcmp(host.Pieces, expected, 18 * sizeof(char16_t)) == 0,
         "GetCodePieceFunction", "the pieces make the stream");
  static const char* const names[] = {
      "GetCodeStreamCreate: 4 bytes", "GetCodeStreamWrite: 12 bytes",
      "GetCodeStreamWrite: 12 bytes", "GetCodeStreamFinish: 16 bytes",
      "GetCodeStreamFree: 4 bytes"};
  for (int i = 0; i < 5; ++i)
    Expect(left[i] == 0, names[i], "stdcall: the callee clears its arguments");
}

/* The version resource: the project's version, as getcode_version.h has it,
 * in the fixed part and in the strings Explorer shows. */
static void CheckVersionResource(const wchar_t* path) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  void* info = size ? malloc(size) : NULL;
  if (!info || !GetFileVersionInfoW(path, 0, size, info)) {
    Fail("version resource", "the DLL has none");
    free(info);
    return;
  }
  VS_FIXEDFILEINFO* fixed = NULL;
  UINT fixedSize = 0;
  Expect(VerQueryValueW(info, L"\\", (void**)&fixed, &fixedSize) && fixed &&
             fixed->dwSignature == 0xFEEF04BD &&
             fixed->dwFileVersionMS ==
                 ((DWORD)GETCODE_VERSION_MAJOR << 16 | GETCODE_VERSION_MINOR) &&
             fixed->dwFileVersionLS == ((DWORD)GETCODE_VERSION_PATCH << 16) &&
             fixed->dwProductVersionMS == fixed->dwFileVersionMS &&
             fixed->dwProductVersionLS == fixed->dwFileVersionLS &&
             fixed->dwFileType == VFT_DLL,
         "version resource", "FILEVERSION and PRODUCTVERSION are the project's");
  static const wchar_t* const strings[] = {
      L"\\StringFileInfo\\040904B0\\FileVersion",
      L"\\StringFileInfo\\040904B0\\ProductVersion"};
  wchar_t version[32] = {0};
  for (size_t i = 0; i < 31 && GETCODE_VERSION_STRING[i]; ++i)
    version[i] = (wchar_t)GETCODE_VERSION_STRING[i];
  for (int i = 0; i < 2; ++i) {
    wchar_t* value = NULL;
    UINT units = 0;
    Expect(VerQueryValueW(info, strings[i], (void**)&value, &units) && value &&
               wcscmp(value, version) == 0,
           "version resource", "FileVersion and ProductVersion strings");
  }
  wchar_t* name = NULL;
  UINT units = 0;
  Expect(VerQueryValueW(info, L"\\StringFileInfo\\040904B0\\OriginalFilename",
                        (void**)&name, &units) &&
             name && wcscmp(name, L"getcode.dll") == 0,
         "version resource", "OriginalFilename getcode.dll");
  free(info);
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    fputs("usage: DllHost PATH\\getcode.dll\n", stderr);
    return 2;
  }
  HMODULE dll = LoadLibraryW(argv[1]);
  if (!dll) {
    printf("FAIL LoadLibraryW: error %lu\n", (unsigned long)GetLastError());
    return 1;
  }

  Entries entries = {
      GetProcAddress(dll, "GetCode"),
      GetProcAddress(dll, "GetCodeEx"),
      GetProcAddress(dll, "GetCodeLocated"),
  };
  Expect(entries.GetCode != NULL, "GetCode", "exported by name");
  Expect(entries.GetCodeEx != NULL, "GetCodeEx", "exported by name");
  Expect(GetProcAddress(dll, MAKEINTRESOURCEA(1)) == entries.GetCode, "GetCode",
         "ordinal 1 is the same entry");
  Expect(GetProcAddress(dll, MAKEINTRESOURCEA(2)) == entries.GetCodeEx,
         "GetCodeEx", "ordinal 2 is the same entry");
  Expect(entries.GetCodeLocated != NULL, "GetCodeLocated", "exported by name");
  Expect(GetProcAddress(dll, MAKEINTRESOURCEA(3)) == entries.GetCodeLocated,
         "GetCodeLocated", "ordinal 3 is the same entry");
  Expect(GetProcAddress(dll, MAKEINTRESOURCEA(4)) ==
             GetProcAddress(dll, "GetCodeWithResult"),
         "GetCodeWithResult", "ordinal 4 is the same entry");
  Expect(GetProcAddress(dll, MAKEINTRESOURCEA(6)) ==
             GetProcAddress(dll, "GetCodeReason"),
         "GetCodeReason", "ordinal 6 is the same entry");
  Expect(GetProcAddress(dll, MAKEINTRESOURCEA(5)) ==
                 GetProcAddress(dll, "GetCodeFromBytes") &&
             GetProcAddress(dll, MAKEINTRESOURCEA(5)) != NULL,
         "GetCodeFromBytes", "ordinal 5, the same entry as by name");
  Expect(GetProcAddress(dll, "GetCodeWithResult") != NULL, "GetCodeWithResult",
         "exported by name");
  Expect(GetProcAddress(dll, "GetCodeReason") != NULL, "GetCodeReason",
         "exported by name");
  static const char* const readerEntries[] = {
      "GetCodeReaderCreate", "GetCodeReaderNext", "GetCodeReaderMessage",
      "GetCodeReaderFree"};
  for (WORD i = 0; i < 4; ++i)
    Expect(GetProcAddress(dll, readerEntries[i]) != NULL &&
               GetProcAddress(dll, MAKEINTRESOURCEA(7 + i)) ==
                   GetProcAddress(dll, readerEntries[i]),
           readerEntries[i], "exported by name, the same entry as its ordinal");
  static const char* const streamEntries[] = {
      "GetCodeStreamCreate", "GetCodeStreamWrite", "GetCodeStreamFinish",
      "GetCodeStreamFree"};
  for (WORD i = 0; i < 4; ++i)
    Expect(GetProcAddress(dll, streamEntries[i]) != NULL &&
               GetProcAddress(dll, MAKEINTRESOURCEA(11 + i)) ==
                   GetProcAddress(dll, streamEntries[i]),
           streamEntries[i], "exported by name, the same entry as its ordinal");
  Expect(GetProcAddress(dll, MAKEINTRESOURCEA(15)) == NULL, "ordinal 15",
         "not exported");
  static const char* const decorated[] = {"GetCode@8",
                                          "_GetCode@8",
                                          "_GetCode",
                                          "GetCodeEx@16",
                                          "_GetCodeEx@16",
                                          "_GetCodeEx",
                                          "GetCodeLocated@20",
                                          "_GetCodeLocated@20",
                                          "_GetCodeLocated",
                                          "GetCodeFromBytes@20",
                                          "_GetCodeFromBytes@20",
                                          "_GetCodeFromBytes",
                                          "GetCodeWithResult@16",
                                          "_GetCodeWithResult@16",
                                          "GetCodeReason@4",
                                          "_GetCodeReason@4",
                                          "GetCodeReaderCreate@8",
                                          "_GetCodeReaderCreate@8",
                                          "GetCodeReaderNext@8",
                                          "_GetCodeReaderNext@8",
                                          "GetCodeReaderMessage@4",
                                          "_GetCodeReaderMessage@4",
                                          "GetCodeReaderFree@4",
                                          "_GetCodeReaderFree@4",
                                          "DllMain",
                                          "DllMain@12"};
  for (size_t i = 0; i < sizeof decorated / sizeof *decorated; ++i)
    Expect(GetProcAddress(dll, decorated[i]) == NULL, decorated[i],
           "not exported");
  CheckExportDirectory(dll);

  size_t count = sizeof Cases / sizeof *Cases;
  if (entries.GetCode && entries.GetCodeEx)
    for (size_t i = 0; i < count; ++i) RunCase(&entries, &Cases[i]);
  if (entries.GetCodeEx) CheckWrappingDocument(&entries);
  if (entries.GetCodeLocated) CheckLocations(&entries);
  CheckStatuses(dll);
  CheckReaderEntries(dll);
  CheckStreamEntries(dll, 0);
  CheckStreamEntries(dll, 1);
  CheckVersionResource(argv[1]);

  FreeLibrary(dll);
  if (Failures) {
    printf("%d failures\n", Failures);
    return 1;
  }
  printf("all %u cases and the export checks pass (%u-bit DLL)\n",
         (unsigned)count, (unsigned)(8 * sizeof(void*)));
  return 0;
}
