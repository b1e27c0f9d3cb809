#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds and runs the consumer
# project against it, once through find_package and once through pkg-config,
# and checks the installed library's exports, converters, manual pages and
# Python module.
set -euo pipefail
build=$1 source=$2 expected_symbols=$3 python=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The interpreter itself, not a wrapper that needs the environment.
python=$("$python" -c 'import sys; print(sys.executable)')

# The prefix is a virtual environment: a prefix with a Python of its own.
"$python" -m venv --without-pip "$work/prefix"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
library=$(find "$work/prefix" -name 'libgetcode.so.1' | head -n 1)
cmake -DLIBRARY="$library" -DEXPECTED="$expected_symbols" \
      -P "$source/tests/CheckExports.cmake"

# The converters find the library relative to themselves, wherever the
# prefix is, and take a document there and back.
"$work/prefix/bin/xml2code" --version
"$work/prefix/bin/code2xml" --version
back=$(printf '<a x="1"><b>hi</b></a>' | "$work/prefix/bin/xml2code" - |
       "$work/prefix/bin/code2xml" - | "$work/prefix/bin/xml2code" -)
[ "$back" = "N000001aA000001x0000011N000001bT000002hiDD" ]
# Their manual pages, where man looks under the prefix, as in the tree.
for page in xml2code code2xml; do
  gzip -dc "$work/prefix/share/man/man1/$page.1.gz" | cmp - "$source/docs/man/$page.1"
done

for mode in OFF ON; do
  cmake -S "$source/tests/consumer" -B "$work/consumer-$mode" -G Ninja \
        -DGETCODE_USE_PKG_CONFIG=$mode -DCMAKE_PREFIX_PATH="$work/prefix" \
        >/dev/null
  cmake --build "$work/consumer-$mode" >/dev/null
  LD_LIBRARY_PATH="$(dirname "$library")" "$work/consumer-$mode/consumer"
  LD_LIBRARY_PATH="$(dirname "$library")" "$work/consumer-$mode/reader_consumer"
done

# The README's program, built as the README says: pkg-config finds the
# prefix through PKG_CONFIG_PATH, and an rpath finds the library at run time
# with no LD_LIBRARY_PATH.
libdir=$(dirname "$library")
c++ -o "$work/list_records" "$source/examples/list_records.cpp" \
    $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs getcode getcode-reader) \
    -Wl,-rpath,"$libdir"
printf '<a x="1">hi</a>' >"$work/a.xml"
listed=$(env -u LD_LIBRARY_PATH "$work/list_records" "$work/a.xml")
[ "$listed" = $'N a\n  A x="1"\n  T "hi"\nD a' ] ||
  { echo "list_records printed: $listed" >&2; exit 1; }

# The Pascal unit from the prefix, with the README's fpc line for a prefix
# other than /usr: -Fl finds the library to link, -k-rpath to run, with no
# LD_LIBRARY_PATH. Skipped without fpc, unless GETCODE_REQUIRE_FPC=1.
if command -v fpc >/dev/null; then
  P=$work/prefix
  mkdir -p "$work/pascal" "$work/getcode-units"
  cp "$source/pascal/ListRecords.pas" "$work/pascal/MyProgram.pas"
  (cd "$work/pascal" &&
   fpc -Fu$P/share/getcode/pascal -Fl$P/lib -k-rpath=$P/lib \
     -FU"$work/getcode-units" MyProgram.pas >/dev/null)
  listed=$(env -u LD_LIBRARY_PATH "$work/pascal/MyProgram" "$work/a.xml")
  [ "$listed" = $'N a\n  A x="1"\n  T "hi"\nD a' ] ||
    { echo "the Pascal program printed: $listed" >&2; exit 1; }
elif [[ ${GETCODE_REQUIRE_FPC:-} == 1 ]]; then
  echo "fpc (Free Pascal) is not installed; tools/setup installs it" >&2
  exit 1
fi

# The package sits where the prefix's Python looks, the library compiled
# into it: imported from another folder with no environment variables.
mkdir "$work/elsewhere"
check_module='
import os, sys
import getcode
prefix = os.path.realpath(sys.argv[1])
assert os.path.realpath(getcode.__file__).startswith(prefix), getcode.__file__
assert getcode.convert("<a/>") == "N000001aD"
compiled = os.path.realpath(getcode._getcode.__file__)
assert compiled.startswith(prefix), compiled
assert [r.kind for r in getcode.records("N000001aD")] == ["N", "D"]
print("python: getcode", getcode.__version__, "in", getcode.__file__)
'
(cd "$work/elsewhere" &&
 env -i "$work/prefix/bin/python" -c "$check_module" "$work/prefix")

# The system's prefix, staged: Debian's Python looks in lib/python3/
# dist-packages there.
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >/dev/null
module=$(find "$work/stage" -path '*/getcode/__init__.py')
system_python=/usr/bin/python3
[ -x "$system_python" ] || system_python=$python
expected=$("$system_python" "$source/cmake/PythonSiteDir.py" /usr)
if "$system_python" -c \
    'import sysconfig, sys; sys.exit("deb_system" not in sysconfig.get_scheme_names())'; then
  expected=lib/python3/dist-packages
fi
[ "$module" = "$work/stage/usr/$expected/getcode/__init__.py" ] ||
  { echo "module at $module, not in usr/$expected" >&2; exit 1; }
(cd "$work/elsewhere" &&
 env -i "$python" -c "import sys; sys.path.insert(0, sys.argv[2]); $check_module" \
   "$work/stage" "$(dirname "$(dirname "$module")")")
