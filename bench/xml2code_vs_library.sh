#!/usr/bin/env bash
# xml2code against the library on the same generated UTF-8 file: wall time
# and peak resident memory of each whole process (/usr/bin/time -v), and the
# GetCodeEx call alone. Every output is compared with the library's.
#   bench/xml2code_vs_library.sh [--before COMMIT] [--corpus NAME] [--runs N] [MB ...]
# Defaults: the records corpus, 3 runs, 50 and 200 MB; the table shows the
# median run. --before COMMIT also builds xml2code as it was at COMMIT, in a
# temporary git worktree outside the work tree, and runs it with this tree's
# library (LD_LIBRARY_PATH), so that only the tool differs.
# Needs a release build (cmake --build --preset release) and g++.
set -euo pipefail
shopt -s inherit_errexit
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
build=$repo/build/release
corpus=records
runs=3
before=
sizes=()
while (($#)); do
  case $1 in
    --before) before=$2; shift 2 ;;
    --corpus) corpus=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) sizes+=("$1"); shift ;;
  esac
done
((${#sizes[@]})) || sizes=(50 200)

scratch=$(mktemp -d)
cleanup() {
  if [[ -d $scratch/before-source ]]; then
    git -C "$repo" worktree remove --force "$scratch/before-source"
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

helper=$scratch/xml2code_vs_library
g++ -std=c++20 -O2 -I"$repo/include" -I"$build/include" -I"$repo/bench" \
  "$repo/bench/xml2code_vs_library.cpp" "$repo/bench/Corpora.cpp" \
  "$repo/bench/Utf8.cpp" \
  -L"$build/src" -lgetcode -Wl,-rpath,"$build/src" -o "$helper"

tools=("after:$build/tools/xml2code/xml2code")
if [[ -n $before ]]; then
  git -C "$repo" worktree add --detach "$scratch/before-source" "$before" \
    >/dev/null 2>&1
  cmake -S "$scratch/before-source" -B "$scratch/before-build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DGETCODE_BUILD_TESTS=OFF >/dev/null
  cmake --build "$scratch/before-build" --target xml2code >/dev/null
  tools=("before:$scratch/before-build/tools/xml2code/xml2code" "${tools[@]}")
fi

# measure NAME COMMAND...: runs it $runs times; appends "wall peak_kB extra"
# lines to $scratch/NAME, extra being what the command printed.
measure() {
  local name=$1
  shift
  : >"$scratch/$name"
  for ((run = 0; run < runs; run++)); do
    local extra
    extra=$(/usr/bin/time -v -o "$scratch/time" "$@")
    local wall peak
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {
      n = split($2, t, ":"); s = 0
      for (i = 1; i <= n; i++) s = s * 60 + t[i]
      print s }' "$scratch/time")
    peak=$(awk -F': ' '/Maximum resident/ {print $2}' "$scratch/time")
    echo "$wall $peak $extra" >>"$scratch/$name"
  done
}

# median FILE COLUMN
median() {
  sort -g -k"$2,$2" "$1" | awk -v c="$2" '{v[NR] = $c} END {print v[int((NR + 1) / 2)]}'
}

echo "corpus $corpus, $runs runs each, median shown; $(nproc) cores"
echo
echo "| file | program | wall s | peak RSS MiB | peak / file size | GetCodeEx call s |"
echo "|---|---|---|---|---|---|"
for mb in "${sizes[@]}"; do
  xml=$scratch/$corpus-$mb.xml
  "$helper" make "$corpus" "$mb" "$xml"
  bytes=$(stat -c %s "$xml")
  label="$corpus $((bytes / 1000000)) MB"

  measure library "$helper" convert "$xml" "$scratch/library.code"
  read -r units stream < <(awk '{print $4, $5}' "$scratch/library" | head -1)
  row() {  # row RESULTS PROGRAM [CALL]
    local wall peak
    wall=$(median "$scratch/$1" 1)
    peak=$(median "$scratch/$1" 2)
    printf '| %s | %s | %.2f | %.0f | %.2f | %s |\n' "$label" "$2" "$wall" \
      "$(bc -l <<<"$peak / 1024")" "$(bc -l <<<"$peak * 1024 / $bytes")" "${3:-}"
  }
  row library "library, one call" "$(median "$scratch/library" 3)"

  for entry in "${tools[@]}"; do
    name=${entry%%:*}
    LD_LIBRARY_PATH=$build/src measure "$name" "${entry#*:}" \
      -o "$scratch/$name.code" "$xml"
    cmp -s "$scratch/library.code" "$scratch/$name.code" ||
      { echo "$name: output differs from the library's" >&2; exit 1; }
    row "$name" "xml2code -o ($name)"
  done
  echo "|  | $units units of text, stream $stream units ($(bc -l <<<"scale=2; $stream / $units")x) |  |  |  |  |"
  rm -f "$xml" "$scratch"/*.code
done
