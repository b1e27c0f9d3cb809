#!/usr/bin/env bash
# xml2code converts in constant memory: about 1 GB of records, made as they
# are piped in, and a document 100,000 elements deep, each through
# `xml2code -`, within 64 MB of resident memory (GNU time's "Maximum
# resident set size"). Run by .ci/run; a minute or so on two cores.
#
#   tests/stream_memory.sh [PATH/TO/xml2code]   (default: the release build)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
xml2code=${1:-$here/../build/release/tools/xml2code/xml2code}
limit_kb=$((64 * 1024))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Standard input is copied here as it is read, for a second reading.
export TMPDIR=$work
failures=0

# The length of standard input, and its last 32 bytes, standard output's
# line end left out.
summarise='
import sys
count, last = 0, b""
for chunk in iter(lambda: sys.stdin.buffer.read(1 << 16), b""):
    count += len(chunk)
    last = (last + chunk)[-33:]
print(count - 1, last[:-1][-32:].decode())
'

# NAME GENERATOR LENGTH END: GENERATOR's document piped into xml2code -; the
# stream must be LENGTH units long (0: not checked) and end with END.
measure() {
  local name=$1 generator=$2 length=$3 end=$4 status=0
  python3 -c "$generator" |
    /usr/bin/time -v -o "$work/time.txt" "$xml2code" --no-progress - |
    python3 -c "$summarise" >"$work/summary.txt" || status=$?
  local peak got
  peak=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/time.txt")
  got=$(cat "$work/summary.txt")
  echo "$name: exit $status, peak resident ${peak} kB (limit ${limit_kb} kB), stream: $got"
  if [ "$status" -ne 0 ] || [ -z "$peak" ] || [ "$peak" -gt "$limit_kb" ]; then
    failures=$((failures + 1))
    echo "FAIL $name: status or memory" >&2
  fi
  if [[ $got != *"$end" || ($length != 0 && ${got%% *} != "$length") ]]; then
    failures=$((failures + 1))
    echo "FAIL $name: the stream is not $length bytes ending $end" >&2
  fi
}

# 1 GiB of records, with attributes, text beyond ASCII and a reference.
measure "1 GB of records" '
import sys
out = sys.stdout.buffer
block = "".join(
    "<rec id=\"%d\" kind=\"k%d\" when=\"2026-12-17\">caf\u00e9 %d &amp; more</rec>\n"
    % (i, i % 7, i) for i in range(10000)).encode()
out.write(b"<records>\n")
for _ in range((1 << 30) // len(block)):
    out.write(block)
out.write(b"<last>end</last></records>\n")
' 0 "N000004lastT000003endDD"

# 100,000 elements deep, a text at the bottom.
measure "100,000 deep" '
import sys
depth = 100000
sys.stdout.write("<d>" * depth + "bottom" + "</d>" * depth)
' $((100000 * 9 + 13)) "$(printf 'D%.0s' $(seq 32))"

[ "$failures" -eq 0 ] || exit 1
echo "stream memory: 2 passed, 0 failed"
