#!/usr/bin/env bash
# Compiles the Pascal examples (pascal/ConvertFile.pas, bound through
# GetCodeLib, and pascal/ConvertFileDynamic.pas, which loads the library at
# run time) from a read-only copy of pascal/, as a user compiles them from an
# installed folder, and checks that each prints what the C example prints
# for a table of files: the same stream, message and exit status.
#
#   examples.sh LIBRARY C_EXAMPLE SOURCE_DIR WORK_DIR
#
# Exits 77 (skipped) when fpc is missing, unless GETCODE_REQUIRE_FPC=1.
set -euo pipefail
shopt -s inherit_errexit

library=$1 c_example=$2 source=$3 work=$4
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
for program in ConvertFile ConvertFileDynamic; do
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
# a fault of the document, a fault of the bytes, an unknown encoding.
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

export LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
failures=0
for doc in "$docs"/*.xml; do
  status=0
  "$c_example" "$doc" >"$work/c.out" 2>"$work/c.err" || status=$?
  for program in ConvertFile ConvertFileDynamic; do
    got=0
    "$work/out/$program" "$doc" >"$work/p.out" 2>"$work/p.err" || got=$?
    if [[ $got != "$status" ]] || ! cmp -s "$work/c.out" "$work/p.out" ||
        ! cmp -s "$work/c.err" "$work/p.err"; then
      echo "$program $(basename "$doc"): exit $got, expected $status" >&2
      diff "$work/c.out" "$work/p.out" >&2 || true
      diff "$work/c.err" "$work/p.err" >&2 || true
      failures=$((failures + 1))
    fi
  done
done
# The table must reach both outcomes, or it compares nothing useful.
"$c_example" "$docs/sample.xml" >/dev/null
if "$c_example" "$docs/mismatched.xml" 2>/dev/null; then
  echo "the C example converted a mismatched tag" >&2
  failures=$((failures + 1))
fi
if ((failures)); then
  echo "$failures differences" >&2
  exit 1
fi
files=("$docs"/*.xml)
echo "both Pascal examples print what the C example prints for" \
  "${#files[@]} files"
