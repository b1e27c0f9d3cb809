#!/usr/bin/env bash
# Compiles the Pascal examples (pascal/ConvertFile.pas, bound through
# GetCodeLib, pascal/ConvertFileDynamic.pas, which loads the library at run
# time, and pascal/ListRecords.pas, which reads the stream back) from a
# read-only copy of pascal/, as a user compiles them from an installed
# folder, and checks that each prints what its C twin prints for a table of
# files: the same output, message and exit status. The C record lister is
# held to the C++ one (examples/list_records.cpp) on the same table.
#
#   examples.sh LIBRARY SOURCE_DIR WORK_DIR EXAMPLE_HOST LIST_RECORDS_C \
#               LIST_RECORDS_CPP
#
# Exits 77 (skipped) when fpc is missing, unless GETCODE_REQUIRE_FPC=1.
set -euo pipefail
shopt -s inherit_errexit

library=$1 source=$2 work=$3 example_host=$4 list_c=$5 list_cpp=$6
if ! command -v fpc >/dev/null; then
  if [[ ${GETCODE_REQUIRE_FPC:-} == 1 ]]; then
    echo "fpc (Free Pascal) is not installed; tools/setup installs it" >&2
    exit 1
  fi
  echo "skipped: fpc (Free Pascal) is not installed; tools/setup installs it"
  exit 77
fi

libdir=$(cd "$(dirname "$library")" && pwd)
if [[ -d $work ]]; then chmod -R u+w "$work"; fi
rm -rf "$work"
mkdir -p "$work/out" "$work/docs"
readonly_copy=$work/pascal
cp -R "$source/pascal" "$readonly_copy"
chmod -R a-w "$readonly_copy"
# Permissions do not stop root: the listing must not change either.
before=$(find "$readonly_copy" | sort)
# -Xd: only -Fl's folder, so that an installed libgetcode.so, older perhaps,
# cannot stand in for the one just built.
for program in ConvertFile ConvertFileDynamic ListRecords; do
  fpc -vw -Sew -Xd -Fl"$libdir" -FU"$work/out" -FE"$work/out" \
    "$readonly_copy/$program.pas"
done
after=$(find "$readonly_copy" | sort)
if [[ $before != "$after" ]]; then
  echo "compiling wrote into the unit's folder:" >&2
  diff <(echo "$before") <(echo "$after") >&2 || true
  exit 1
fi

# One file for each way a file can end: a stream in each kind of encoding,
# a fault of the document, a fault of the bytes, an unknown encoding, a
# stream with two readings, and a file too large for the memory allowed.
docs=$work/docs
cp "$source/examples/sample.xml" "$docs/sample.xml"
printf '\xff\xfe<\0a\0>\0\xe9\0<\0/\0a\0>\0' >"$docs/utf16le.xml"
printf '<?xml version="1.0" encoding="ISO-8859-1"?><a>\xe9</a>' >"$docs/latin1.xml"
printf '<a>\n  <b></a>' >"$docs/mismatched.xml"
printf '<p:a/>' >"$docs/unbound.xml"
printf '<a>\xc3\x28</a>' >"$docs/invalid-utf8.xml"
printf '<a>x\0</a>' >"$docs/nul.xml"
printf '<?xml version="1.0" encoding="x-none"?><a/>' >"$docs/unknown.xml"
: >"$docs/empty.xml"
# A text of a million units that six digits read as the end of <a> and a
# whole <b>: docs/api.md's stream with two readings.
{
  printf '<r><a>'
  head -c 99999 /dev/zero | tr '\0' x
  printf 'DN000001bT899985'
  head -c 899985 /dev/zero | tr '\0' y
  printf '</a></r>'
} >"$docs/ambiguous.xml"
# Sparse: 512 MiB that no program may hold under the limit below.
truncate -s 512M "$docs/too-large.xml"
# KiB of address space each program may have: ample for the other files.
limit=400000

export LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
failures=0
# Runs PROGRAM on FILE under the limit into $work/NAME.out, .err, .status.
run() {
  local name=$1 program=$2 doc=$3 status=0
  (ulimit -v "$limit" && exec "$program" "$doc") >"$work/$name.out" \
    2>"$work/$name.err" || status=$?
  echo "$status" >"$work/$name.status"
}
# Compares what PROGRAM printed on DOC with what its twin REFERENCE did.
compare() {
  local label=$1 doc=$2 reference=$3 program=$4
  if ! cmp -s "$work/$reference.status" "$work/$program.status" ||
      ! cmp -s "$work/$reference.out" "$work/$program.out" ||
      ! cmp -s "$work/$reference.err" "$work/$program.err"; then
    echo "$label $(basename "$doc"): exit $(cat "$work/$program.status")," \
      "expected $(cat "$work/$reference.status")" >&2
    diff "$work/$reference.out" "$work/$program.out" | cut -c1-200 |
      head -20 >&2 || true
    diff "$work/$reference.err" "$work/$program.err" | cut -c1-200 >&2 || true
    failures=$((failures + 1))
  fi
}
for doc in "$docs"/*.xml; do
  run c "$example_host" "$doc"
  run list_c "$list_c" "$doc"
  for program in ConvertFile ConvertFileDynamic ListRecords; do
    run "$program" "$work/out/$program" "$doc"
  done
  compare ConvertFile "$doc" c ConvertFile
  compare ConvertFileDynamic "$doc" c ConvertFileDynamic
  compare ListRecords "$doc" list_c ListRecords
  # Out of memory the C++ lister has no words of its own: std::bad_alloc
  # ends it.
  if [[ $(basename "$doc") != too-large.xml ]]; then
    run list_cpp "$list_cpp" "$doc"
    compare list_records.c "$doc" list_cpp list_c
  fi
done
# The table must reach every outcome, or it compares nothing useful.
check() {
  local doc=$1 program=$2 status=$3 message=$4
  run check "$program" "$docs/$doc"
  if [[ $(cat "$work/check.status") != "$status" ]] ||
      [[ $(cat "$work/check.err") != *"$message"* ]]; then
    echo "$(basename "$program") $doc: exit $(cat "$work/check.status")," \
      "expected $status and '$message'" >&2
    cat "$work/check.err" >&2
    failures=$((failures + 1))
  fi
}
check sample.xml "$list_c" 0 ""
check mismatched.xml "$example_host" 1 "mismatched tag"
check ambiguous.xml "$list_c" 1 "stream unit 17: ambiguous length prefix"
check too-large.xml "$example_host" 2 "not enough memory to read the file"
if ((failures)); then
  echo "$failures differences" >&2
  exit 1
fi
files=("$docs"/*.xml)
echo "the Pascal examples print what their C twins print, and the C record" \
  "lister what the C++ one prints, for ${#files[@]} files"
