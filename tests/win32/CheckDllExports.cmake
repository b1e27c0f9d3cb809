# Reads getcode.dll's export and import tables with objdump -p: a PE image of
# FORMAT (pei-i386 or pei-x86-64), exactly GetCode at ordinal 1, GetCodeEx at
# 2, GetCodeLocated at 3, GetCodeWithResult at 4, GetCodeFromBytes at 5,
# GetCodeReason at 6 and GetCodeReaderCreate, GetCodeReaderNext,
# GetCodeReaderMessage and GetCodeReaderFree at 7 to 10, GetCodeStreamCreate,
# GetCodeStreamWrite, GetCodeStreamFinish and GetCodeStreamFree at 11 to 14,
# names undecorated,
# only system DLLs imported (the compiler's runtime is linked in
# statically), and a version resource.
execute_process(COMMAND ${OBJDUMP} -p ${DLL}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()
message(STATUS "objdump -p ${DLL} (excerpt):")
set(failures "")

if(NOT FORMAT MATCHES "^pei-(i386|x86-64)$")
  message(FATAL_ERROR "FORMAT must be pei-i386 or pei-x86-64, not '${FORMAT}'")
endif()
if(NOT listing MATCHES "file format ${FORMAT}\n")
  list(APPEND failures "not a ${FORMAT} image")
endif()

if(listing MATCHES "\nOrdinal Base[ \t]+([0-9]+)")
  set(base ${CMAKE_MATCH_1})
else()
  set(base "")
  list(APPEND failures "no export directory")
endif()

string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(section "")
set(functions 0)
set(exports "")
set(imports "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Export Address Table -- ")
    set(section addresses)
  elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(section names)
  elseif(NOT line MATCHES "^[ \t]")
    set(section "")
  elseif(section STREQUAL "addresses" AND line MATCHES "^\t\\[ *[0-9]+\\]")
    math(EXPR functions "${functions} + 1")
    message(STATUS "${line}")
  elseif(section STREQUAL "names" AND line MATCHES "^\t\\[ *([0-9]+)\\] (.+)$")
    math(EXPR ordinal "${base} + ${CMAKE_MATCH_1}")
    list(APPEND exports "${CMAKE_MATCH_2}@${ordinal}")
    message(STATUS "${line}")
  endif()
  if(line MATCHES "^\tDLL Name: (.+)$")
    list(APPEND imports "${CMAKE_MATCH_1}")
    message(STATUS "${line}")
  endif()
endforeach()

# Written name@ordinal: a decorated name would show as a second "@".
set(expected "GetCode@1;GetCodeEx@2;GetCodeFromBytes@5;GetCodeLocated@3;GetCodeReaderCreate@7;GetCodeReaderFree@10;GetCodeReaderMessage@9;GetCodeReaderNext@8;GetCodeReason@6;GetCodeStreamCreate@11;GetCodeStreamFinish@13;GetCodeStreamFree@14;GetCodeStreamWrite@12;GetCodeWithResult@4")
list(SORT exports)
if(NOT exports STREQUAL expected)
  list(APPEND failures "exports ${exports}, expected ${expected}")
endif()
if(NOT functions EQUAL 14)
  list(APPEND failures "${functions} entries in the export address table")
endif()

# The version resource (src/getcode.rc); DllHost reads what it says.
if(NOT listing MATCHES "Entry 2 [0-9a-fA-F]+ ([0-9a-fA-F]+) Resource Directory"
   OR CMAKE_MATCH_1 MATCHES "^0+$")
  list(APPEND failures "no resource directory")
endif()

foreach(import IN LISTS imports)
  string(TOLOWER "${import}" name)
  if(NOT name MATCHES "^(kernel32|msvcrt|advapi32|user32|ntdll|bcrypt)\\.dll$")
    list(APPEND failures "imports ${import}, not a system DLL")
  endif()
endforeach()

if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "${failures}")
endif()
