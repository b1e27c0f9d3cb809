#!/usr/bin/env bash
# Remakes one table of bench/README.md and prints it as markdown:
#
#   bench/tables.sh machine        # the machine line
#   bench/tables.sh peers          # against pugixml, RapidXML and memcpy, cold and warm
#   bench/tables.sh instructions   # instructions per unit and per call, with the targets
#   bench/tables.sh documents      # the conformance suite and the machine's XML files
#   bench/tables.sh stream         # the streaming entry against the whole-bytes call
#   bench/tables.sh memory         # extra resident memory of one conversion
#   bench/tables.sh profile        # where the library's instructions go, by source function
#
# Builds the release preset first (--no-build skips it). Timed tables run
# pinned to two cores (CORES=5,6 by default), twice, in paired rounds; each
# cell is "run 1, run 2". Instruction counts need valgrind.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/release/bench
cores=${CORES:-5,6}
table=${1:-}
[[ $# -gt 0 ]] && shift
build=true
args=()
for arg in "$@"; do
  case $arg in
    --no-build) build=false ;;
    *) args+=("$arg") ;;
  esac
done

usage() { sed -n "2,15p" "$0" >&2; exit 2; }
[[ -n $table ]] || usage

if [[ $build == true && $table != machine ]]; then
  (cd "$root" && cmake --preset release >/dev/null &&
    cmake --build --preset release >/dev/null)
fi
pinned() { taskset -c "$cores" "$@"; }

version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo '?'; }

machine() {
  local cpu system
  cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')
  system=$(sed -n 's/^PRETTY_NAME="\(.*\)"$/\1/p' /etc/os-release)
  echo "$(date -u +%F), $(nproc) cores ($cpu), $system,"\
    "GCC $(gcc -dumpfullversion), expat $(version libexpat1-dev), pugixml $(version libpugixml-dev),"\
    "RapidXML $(version librapidxml-dev), libxml2 $(version libxml2-dev); timed on cores $cores,"\
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
}

peers() {
  # The program prints its checks first, then the tables.
  pinned "$bin/getcode_parse_peers" --size=8 --rounds=21 --runs=2 "${args[@]}" |
    sed -n '/^###/,$p'
}

# Instructions inside Measured only, not the document's making: "units total".
count() {  # CORPUS MB METHOD
  local out log units
  out=$(mktemp)
  log=$(valgrind --tool=callgrind --main-stacksize=1073741824 \
    --toggle-collect=Measured --callgrind-out-file="$out" \
    "$bin/getcode_instruction_count" "$1" "$2" "$3" 2>/dev/null)
  units=${log#*: } ; units=${units%% units*}
  echo "$units $(awk '/^(summary|totals):/ {print $2; exit}' "$out")"
  rm -f "$out"
}

instructions() {
  command -v valgrind >/dev/null || { echo "needs valgrind" >&2; exit 1; }
  local mb=8 calls=1000
  echo "| input | units | library | pugixml in place | memcpy | target (library) |"
  echo "|---|---|---|---|---|---|"
  local corpus target units total
  for corpus in records attributes short-attributes text long-text deep-2000 deep small small-attlist; do
    local per=unit times=$mb
    case $corpus in
      records) target=14 ;; attributes) target=20 ;; short-attributes) target=25 ;;
      text) target=4 ;; small) target=4500 per=call ;; small-attlist) target=6000 per=call ;;
      *) target="" ;;
    esac
    [[ $per == call ]] && times=$calls
    local row="" method
    for method in getcode pugixml-inplace memcpy; do
      if [[ $method == memcpy && $corpus != text ]] || [[ $method == pugixml-inplace && $corpus == small-attlist ]]; then
        row+=" |"; continue
      fi
      read -r units total < <(count "$corpus" "$times" "$method")
      if [[ $per == call ]]; then
        row+=" $(awk -v t="$total" -v c="$calls" 'BEGIN {printf "%.0f a call", t / c}') |"
        [[ $method == getcode ]] && value=$(awk -v t="$total" -v c="$calls" 'BEGIN {print t / c}')
      else
        row+=" $(awk -v t="$total" -v u="$units" 'BEGIN {printf "%.2f (%.1f M)", t / u, t / 1e6}') |"
        [[ $method == getcode ]] && value=$(awk -v t="$total" -v u="$units" 'BEGIN {print t / u}')
      fi
    done
    local verdict=""
    [[ -n $target ]] && verdict="<= $target: $(awk -v v="$value" -v t="$target" \
      'BEGIN {print (v <= t) ? "met" : "**not met**"}')"
    echo "| $corpus | $units |$row $verdict |"
  done
}

documents() {
  local suite=$root/build/release/tests/conformance
  [[ -f $suite/tests.tsv ]] || (cd "$root" &&
    ctest --preset release -R conformance.list_tests >/dev/null)
  local run
  for run in 1 2; do
    pinned "$bin/getcode_system_documents" /usr/share --suite="$suite" \
      --rounds=15 "${args[@]}" | grep -E '^\| (installed|suite) \| all \|' |
      awk -F' \\| ' -v run="$run" '{print run "\t" $1 "\t" $3 "\t" $4 "\t" $5}'
  done | awk -F'\t' '
    { key = $2; sub(/^\| /, "", key); docs[key] = $3; mb[key] = $4
      ratio[key] = ratio[key] (ratio[key] == "" ? "" : ", ") $5
      low[key] = (key in low && low[key] < $5) ? low[key] : $5 }
    END {
      print "| input | documents | MB (UTF-8) | library/pugixml, run 1, run 2 | target >= 0.8 |"
      print "|---|---|---|---|---|"
      n = split("suite installed", order, " ")
      for (i = 1; i <= n; ++i) { k = order[i]; if (!(k in docs)) continue
        printf "| %s | %s | %s | %s | %s |\n", k, docs[k], mb[k], ratio[k],
          (low[k] >= 0.8 ? "met" : "**not met**") }
    }'
}

stream() {
  local run
  for run in 1 2; do
    pinned "$bin/getcode_stream_entry_bench" --benchmark_format=json "${args[@]}" 2>/dev/null
  done | python3 -c '
import json, sys
decoder, text = json.JSONDecoder(), sys.stdin.read().strip()
cells = {}  # (corpus, route): one ratio a run
while text:
    report, end = decoder.raw_decode(text)
    text = text[end:].strip()
    for b in report["benchmarks"]:
        route, corpus = b["name"].split("/")[:2]
        cells.setdefault((corpus, route), []).append("%.2f" % b["stream/whole"])
print("| corpus | parser stream / whole | rereadable stream / whole |")
print("|---|---|---|")
for corpus in dict.fromkeys(c for c, _ in cells):
    print("| %s | %s | %s |" % (corpus,
        ", ".join(cells.get((corpus, "StreamAgainstWhole"), [])),
        ", ".join(cells.get((corpus, "RereadableAgainstWhole"), []))))
'
}

memory() {
  # Each conversion in a fresh process; the nested documents' rows follow
  # the corpora's under the same header.
  "$bin/getcode_memory_use"
  "$bin/getcode_memory_use" deep | tail -n +3
}

profile() {
  # The same optimised build with line tables (build/profile), so that the
  # code inlined into the converter can be told apart by source function.
  (cd "$root" && cmake -S . -B build/profile -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS=-g -DCMAKE_C_FLAGS=-g -DGETCODE_BUILD_TESTS=OFF >/dev/null &&
    cmake --build build/profile --target getcode_instruction_count >/dev/null)
  local corpus out log units corpora=("${args[@]}")
  ((${#corpora[@]})) || corpora=(records short-attributes text deep-2000)
  for corpus in "${corpora[@]}"; do
    out=$(mktemp)
    log=$(valgrind --tool=callgrind --dump-instr=no --toggle-collect=Measured \
      --callgrind-out-file="$out" "$root/build/profile/bench/getcode_instruction_count" \
      "$corpus" 8 getcode 2>/dev/null)
    units=${log#*: } ; units=${units%% units*}
    echo "### $corpus ($units units)"
    echo '```'
    python3 "$root/bench/callgrind_by_source.py" "$out" 12 "$units"
    echo '```'
    rm -f "$out"
  done
}

case $table in
  machine | peers | instructions | documents | stream | memory | profile) "$table" ;;
  *) usage ;;
esac
