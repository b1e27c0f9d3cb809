#!/usr/bin/env bash
# examples/stream_file against xml2code: the same stream for every file,
# large ones read in many pieces too, and the same place for a fault.
set -euo pipefail
stream_file=$1 xml2code=$2 examples=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {
  if [[ "$2" != "$3" ]]; then
    echo "FAIL $1: expected [$2], got [$3]" >&2
    failures=$((failures + 1))
  fi
}

cp "$examples"/*.xml "$work/"
{
  printf '<r>\n'
  for i in $(seq 1 40000); do printf '<i n="%d">caf\xc3\xa9 \xf0\x9f\x98\x80</i>\n' "$i"; done
  printf '</r>'
} >"$work/large.xml"
# Longer than a stream holds whole, with a name near the end that only the
# parser takes: the stream asks for the file again, and the example rewinds.
{
  printf '<r>\n'
  for i in $(seq 1 100000); do printf '<i n="%d">caf\xc3\xa9</i>\n' "$i"; done
  printf '<\xc3\xa9l\xc3\xa9/></r>'
} >"$work/read-again.xml"
for file in "$work"/*.xml; do
  if ! cmp -s <("$stream_file" "$file") <("$xml2code" "$file"); then
    echo "FAIL $(basename "$file"): streams differ" >&2
    failures=$((failures + 1))
  fi
done

printf '<a>\n  <b></a>' >"$work/mismatched.xml"
{ head -c -4 "$work/read-again.xml"; printf '\n<b></r>'; } >"$work/late-fault.xml"
printf '<a>caf\xe9</a>' >"$work/latin.xml"
status=0
"$stream_file" "$work/mismatched.xml" >/dev/null 2>"$work/err" || status=$?
check "a fault's status" 1 "$status"
expected=$("$xml2code" "$work/mismatched.xml" 2>&1 >/dev/null | head -n 1 || true)
check "a fault's place, as xml2code gives it" "$expected" "$(cat "$work/err")"
check "xml2code's place" "$work/mismatched.xml:2:8: mismatched tag" "$expected"
status=0
"$stream_file" "$work/late-fault.xml" >/dev/null 2>"$work/err" || status=$?
check "a late fault's status" 1 "$status"
check "a late fault's place, as xml2code gives it" \
  "$("$xml2code" "$work/late-fault.xml" 2>&1 >/dev/null | head -n 1 || true)" \
  "$(cat "$work/err")"
status=0
"$stream_file" "$work/latin.xml" >/dev/null 2>"$work/err" || status=$?
check "bad bytes' status" 1 "$status"
check "bad bytes' offset" \
  "$work/latin.xml: byte offset 6: invalid bytes for the encoding" "$(cat "$work/err")"

[[ $failures -eq 0 ]] || exit 1
echo "stream_file: all checks passed"
