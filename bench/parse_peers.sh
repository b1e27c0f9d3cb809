#!/usr/bin/env bash
# The library against parse-only peers, and its instructions per input unit,
# printed as the tables of bench/README.md ("Against parsers that only parse"):
#
#   bench/parse_peers.sh                 # build, two timed runs, instruction counts
#   bench/parse_peers.sh --runs=1 --size=8 --rounds=21 --count-mb=8
#   bench/parse_peers.sh --no-build --no-count --profile
#
# --runs: timed runs of getcode_parse_peers (each paired, median of --rounds);
# --count-mb: corpus size for callgrind; --no-count skips callgrind;
# --peers-count adds the peers' instructions per unit; --profile prints where
# the library's instructions go, by source function and by kind of work
# (a -g copy of the release build in build/profile, callgrind_by_source.py).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/release/bench
runs=2 size=8 rounds=21 count_mb=8 build=true count=true peers=false profile=false
for arg in "$@"; do
  case $arg in
    --runs=*) runs=${arg#*=} ;;
    --size=*) size=${arg#*=} ;;
    --rounds=*) rounds=${arg#*=} ;;
    --count-mb=*) count_mb=${arg#*=} ;;
    --no-build) build=false ;;
    --no-count) count=false ;;
    --peers-count) peers=true ;;
    --profile) profile=true ;;
    *) sed -n "2,15p" "$0" >&2; exit 2 ;;
  esac
done

if [[ $build == true ]]; then
  (cd "$root" && cmake --preset release >/dev/null &&
    cmake --build --preset release --target getcode_parse_peers \
      getcode_instruction_count >/dev/null)
fi
[[ -x $bin/getcode_parse_peers ]] || {
  echo "parse_peers.sh: $bin/getcode_parse_peers missing (needs librapidxml-dev)" >&2
  exit 1
}

echo "# $(date -u +%F), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "# load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((run = 1; run <= runs; run++)); do
  echo
  echo "## Run $run of $runs"
  "$bin/getcode_parse_peers" --size="$size" --rounds="$rounds"
done

[[ $count == true ]] || exit 0
command -v valgrind >/dev/null || { echo "no valgrind: no instruction counts" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions inside Measured only (not the corpus generation), per unit of
# UTF-16 input; the peers' per unit of the same document (their input is
# UTF-8, but the unit counts the same characters).
count_one() {  # CORPUS METHOD -> "units instructions"
  local out=$work/$1.$2.out
  local log
  # RapidXML recurses once per level: the deep corpus needs a large stack.
  log=$(valgrind --tool=callgrind --main-stacksize=1073741824 --toggle-collect=Measured \
    --callgrind-out-file="$out" "$bin/getcode_instruction_count" "$1" "$count_mb" "$2" 2>/dev/null)
  local units=${log#*: } ; units=${units%% units*}
  local total
  total=$(awk '/^(summary|totals):/ {print $2; exit}' "$out")
  echo "$units $total"
}

declare -A target=([records]=14 [short-attributes]=20 [text]=5)
echo
echo "## Instructions per input unit (callgrind, ${count_mb} MB corpora, one conversion)"
echo
methods=(getcode)
[[ $peers == true ]] && methods+=(pugixml-inplace pugixml-inplace-minimal rapidxml)
header="| corpus | units |"
rule="|---|---|"
for m in "${methods[@]}"; do header+=" $m |"; rule+="---|"; done
echo "$header target (getcode) |"
echo "$rule---|"
for corpus in records attributes short-attributes text deep; do
  row=""
  units=""
  for m in "${methods[@]}"; do
    read -r units total < <(count_one "$corpus" "$m")
    row+=" $(awk -v t="$total" -v u="$units" 'BEGIN {printf "%.2f (%.1f M)", t / u, t / 1e6}') |"
    if [[ $m == getcode ]]; then
      per_unit=$(awk -v t="$total" -v u="$units" 'BEGIN {printf "%.2f", t / u}')
    fi
  done
  verdict=""
  if [[ -n ${target[$corpus]:-} ]]; then
    verdict="<= ${target[$corpus]}: $(awk -v p="$per_unit" -v t="${target[$corpus]}" \
      'BEGIN {print (p <= t) ? "met" : "NOT met"}')"
  fi
  echo "| $corpus | $units |$row $verdict |"
done

if [[ $profile == true ]]; then
  # The same optimised build with line tables (build/profile), so that the
  # code inlined into the converter can be told apart by source function.
  (cd "$root" && cmake -S . -B build/profile -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS=-g -DCMAKE_C_FLAGS=-g -DGETCODE_BUILD_TESTS=OFF >/dev/null &&
    cmake --build build/profile --target getcode_instruction_count >/dev/null)
  for corpus in records short-attributes text deep; do
    out=$work/$corpus.profile.out
    log=$(valgrind --tool=callgrind --dump-instr=no --toggle-collect=Measured \
      --callgrind-out-file="$out" "$root/build/profile/bench/getcode_instruction_count" \
      "$corpus" "$count_mb" getcode 2>/dev/null)
    units=${log#*: } ; units=${units%% units*}
    echo
    echo "### Where the library's instructions go: $corpus ($units units)"
    echo
    echo '```'
    python3 "$root/bench/callgrind_by_source.py" "$out" 12 "$units"
    echo '```'
  done
fi
