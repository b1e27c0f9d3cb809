#!/usr/bin/env bash
# The reader through C++, C and Pascal on streams of each family at four
# lengths, each twice the last: time per unit must stay level as the length
# doubles. Outside the tests: it times.
#
#   bench/reader_doubling.sh [BUILD_DIR]     (default build/release)
#
# Needs the build's getcode_reader_doubling and fpc.
set -euo pipefail
shopt -s inherit_errexit

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/getcode_reader_doubling" --write "$work" >"$work/native.txt"
fpc -O2 -Fu"$root/pascal" -Fl"$build/src" -FU"$work" -FE"$work" \
  "$root/bench/ReaderDoubling.pas" >/dev/null
LD_LIBRARY_PATH=$build/src "$work/ReaderDoubling" "$work" >"$work/pascal.txt"
# One table: the Pascal column beside the others, then each door's time per
# unit at the longest length over the shortest, family by family.
paste -d' ' "$work/native.txt" <(awk '{print $NF}' "$work/pascal.txt") |
  awk 'NR == 1 {printf "%-16s %10s %12s %12s %15s\n", $1, $2, "C++ ns/unit", "C ns/unit", "Pascal ns/unit"; next}
       {printf "%-16s %10s %12s %12s %15s\n", $1, $2, $3, $4, $5
        family = $1; sub(/-[0-9]+$/, "", family)
        if ($1 ~ /-0$/) {first[family] = $3 " " $4 " " $5; order[++n] = family}
        if ($1 ~ /-3$/) last[family] = $3 " " $4 " " $5}
       END {print ""; print "time per unit, longest over shortest (8x the units):"
            for (i = 1; i <= n; ++i) {
              f = order[i]; split(first[f], a); split(last[f], b)
              printf "%-16s C++ %.2f  C %.2f  Pascal %.2f\n", f, b[1] / a[1], b[2] / a[2], b[3] / a[3]}}'
