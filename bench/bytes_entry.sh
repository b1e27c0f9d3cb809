#!/usr/bin/env bash
# xml2code, which hands the file's bytes to GetCodeFromBytes, side by side
# with `xmllint --noout --stream` and with the library's own GetCodeEx call on
# the text already decoded, in paired rounds: each round runs the three one
# after the other on the same file, and the table shows the median of each
# and the median of the rounds' ratios, so that a noisy machine shifts all
# three alike.
#   bench/bytes_entry.sh [--rounds N] [--corpus NAME] [MB ...]
# Defaults: 7 rounds of the records corpus, 200 MB. Needs a release build,
# g++ and xmllint (libxml2-utils, which tools/setup installs).
set -euo pipefail
shopt -s inherit_errexit
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
build=$repo/build/release
rounds=7
corpus=records
sizes=()
while (($#)); do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --corpus) corpus=$2; shift 2 ;;
    *) sizes+=("$1"); shift ;;
  esac
done
((${#sizes[@]})) || sizes=(200)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
helper=$scratch/xml2code_vs_library
g++ -std=c++20 -O2 -I"$repo/include" -I"$build/include" -I"$repo/bench" \
  "$repo/bench/xml2code_vs_library.cpp" "$repo/bench/Corpora.cpp" \
  "$repo/bench/Utf8.cpp" -L"$build/src" -lgetcode -Wl,-rpath,"$build/src" \
  -o "$helper"
xml2code=$build/tools/xml2code/xml2code

# timed OUT COMMAND...: wall seconds and peak resident kB of the command.
timed() {
  local out=$1
  shift
  /usr/bin/time -f '%e %M' -o "$scratch/time" "$@" >"$out"
  cat "$scratch/time"
}

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

echo "corpus $corpus, $rounds paired rounds, medians; $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
echo
echo "| file | xml2code s | xmllint --stream s | library call s | xml2code peak / file | xmllint / xml2code (speed) | xml2code / library call |"
echo "|---|---|---|---|---|---|---|"
for mb in "${sizes[@]}"; do
  xml=$scratch/$corpus-$mb.xml
  "$helper" make "$corpus" "$mb" "$xml"
  bytes=$(stat -c %s "$xml")
  : >"$scratch/rounds"
  for ((round = 0; round < rounds; round++)); do
    read -r lint _ < <(timed /dev/null xmllint --noout --stream "$xml")
    read -r tool peak < <(timed /dev/null "$xml2code" -o "$scratch/tool.code" "$xml")
    timed "$scratch/call" "$helper" convert "$xml" "$scratch/library.code" >/dev/null
    read -r call _ <"$scratch/call"
    cmp -s "$scratch/tool.code" "$scratch/library.code" ||
      { echo "xml2code's output differs from the library's" >&2; exit 1; }
    echo "$tool $lint $call $peak" >>"$scratch/rounds"
  done
  column() { awk "{print $1}" "$scratch/rounds" | median; }
  printf '| %s %d MB | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n' "$corpus" \
    $((bytes / 1000000)) "$(column '$1')" "$(column '$2')" "$(column '$3')" \
    "$(column "\$4 * 1024 / $bytes")" "$(column '$2 / $1')" "$(column '$1 / $3')"
  rm -f "$xml" "$scratch"/*.code
done
