#!/usr/bin/env bash
# Compiles a Free Pascal host of tests/pascal with pascal/GetCodeLib.pas and
# runs it on the library just built, with the arguments given:
#
#   run.sh LIBRARY SOURCE_DIR WORK_DIR [HOST.pas [ARGUMENT...]]
#
# The host is GetCodeHost.pas unless named.
# Exits 77, which CTest reports as skipped, when fpc is missing; with
# GETCODE_REQUIRE_FPC=1 (as .ci/run sets) a missing fpc fails instead.
set -euo pipefail
shopt -s inherit_errexit

library=$1 source=$2 work=$3
host=${4:-GetCodeHost.pas}
shift $(($# < 4 ? $# : 4))
program=$(basename "$host" .pas)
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
mkdir -p "$work/units"
# The unit comes from a read-only copy, as from an installed folder: -FU
# must keep every compiled file out of it. Permissions do not stop root, so
# the folder's listing must not change either.
unit_dir=$work/pascal
cp -R "$source/pascal" "$unit_dir"
chmod -R a-w "$unit_dir"
before=$(find "$unit_dir" | sort)
# -Sew: a warning in the unit or the host fails the test. -Fl finds the
# linker name libgetcode.so beside the library; -Xd leaves out the system's
# folders, where an older installed one would come first.
fpc -vw -Sew -Xd -Fu"$unit_dir" -Fl"$libdir" -FU"$work/units" \
  -FE"$work" -o"$work/$program" "$source/tests/pascal/$host"
if [[ $before != "$(find "$unit_dir" | sort)" ]]; then
  echo "compiling wrote into the unit's folder $unit_dir" >&2
  exit 1
fi

export LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
# The host must run on this build's library, not an installed one.
loaded=$(ldd "$work/$program" | awk '$1 == "libgetcode.so.1" {print $3}')
if [[ $(realpath "$loaded") != $(realpath "$library") ]]; then
  echo "the host loads '$loaded', not $library" >&2
  exit 1
fi
"$work/$program" "$@"
