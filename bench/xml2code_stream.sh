#!/usr/bin/env bash
# xml2code converting through the stream entry, side by side with
# `xmllint --noout --stream`, in paired rounds: each round runs xml2code on
# the file, xml2code on the file piped in (copied to TMPDIR as it is read),
# and xmllint, in an order that turns each round, so that a noisy machine
# shifts them alike. Each runs once before the rounds, so the file is in the
# page cache for all. The table shows the median of each, the median of the
# rounds' ratios, and each side's peak resident memory.
#   bench/xml2code_stream.sh [--rounds N] [MB]
# Defaults: 5 rounds, 1000 MB: a real-content document (every installed XML
# file that stands alone, repeated) and a records export. Needs a release
# build, python3, xmllint and GNU time (tools/setup installs them).
set -euo pipefail
shopt -s inherit_errexit
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
xml2code=$repo/build/release/tools/xml2code/xml2code
rounds=5
mb=1000
while (($#)); do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    *) mb=$1; shift ;;
  esac
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch

# timed COMMAND: "wall-seconds peak-kB" of a shell command, its output dropped.
timed() {
  /usr/bin/time -f '%e %M' -o "$scratch/time" sh -c "$1" >/dev/null
  cat "$scratch/time"
}
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

echo "$rounds paired rounds, medians; $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
echo
echo "| document | xml2code FILE s | cat FILE \| xml2code - s | xmllint --stream s | xml2code / xmllint (time) | piped / xmllint | xml2code peak MB | piped peak MB | xmllint peak MB |"
echo "|---|---|---|---|---|---|---|---|---|"
for kind in installed records; do
  xml=$scratch/$kind.xml
  python3 "$repo/bench/stream_documents.py" "$kind" "$mb" "$xml"
  bytes=$(stat -c %s "$xml")
  sides=("'$xml2code' --no-progress '$xml'"
    "cat '$xml' | '$xml2code' --no-progress -"
    "xmllint --noout --stream '$xml'")
  for side in "${sides[@]}"; do timed "$side" >/dev/null; done  # warm
  : >"$scratch/rounds"
  for ((round = 0; round < rounds; round++)); do
    line=()
    for ((i = 0; i < 3; i++)); do
      side=$(((i + round) % 3))
      read -r seconds peak < <(timed "${sides[$side]}")
      line[side]="$seconds $peak"
    done
    echo "${line[0]} ${line[1]} ${line[2]}" >>"$scratch/rounds"
  done
  column() { awk "{print $1}" "$scratch/rounds" | median; }
  printf '| %s %d MB | %.2f | %.2f | %.2f | %.2f | %.2f | %.1f | %.1f | %.1f |\n' \
    "$kind" $((bytes / 1000000)) "$(column '$1')" "$(column '$3')" \
    "$(column '$5')" "$(column '$1 / $5')" "$(column '$3 / $5')" \
    "$(column '$2 / 1024')" "$(column '$4 / 1024')" "$(column '$6 / 1024')"
  rm -f "$xml"
done
