#!/bin/bash
# The converter as a user runs it. Usage: xml2code_cli_test.sh PATH/TO/xml2code
set -u
XML2CODE=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 2

passed=0
failed=0
# check TITLE EXPECTED ACTUAL
check() {
  if [ "$2" == "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
  fi
}
# run ARGS...: sets out, err, status
run() {
  "$XML2CODE" "$@" >out.bin 2>err.txt
  status=$?
  { out=$(cat out.bin; echo .); } 2>/dev/null  # --utf16 output has zero bytes
  out=${out%.}
  err=$(cat err.txt)
}

printf '<a x="1"><b>hi</b><c/></a>' >ex.xml
stream='N000001aA000001x0000011N000001bT000002hiDN000001cDD'

run ex.xml
check "stdout: stream and a line end" "$stream"$'\n' "$out"
check "stdout: status" 0 "$status"

run -o ex.code ex.xml
check "-o: exact stream" "$stream" "$(cat ex.code)"
check "-o: no line end" "${#stream}" "$(wc -c <ex.code)"

run - <ex.xml
check "stdin" "$stream"$'\n' "$out"

run --utf16 ex.xml
check "--utf16: UTF-16LE units" "$(printf %s "$stream" | iconv -f UTF-8 -t UTF-16LE | od -An -tx1)" \
  "$(od -An -tx1 out.bin)"

printf '<r k="a&#13;&#10;b&#9;"><e>one\r\ntwo</e><f/></r>' >tree.xml
run --tree tree.xml
check "--tree: outline with control characters shown" \
  $'r\n  @k = "a\u240d\u240ab\u2409"\n  e\n    "one\u240atwo"\n  f\n' "$out"

# Encodings reach the library as the same text.
printf '<?xml version="1.0" encoding="ISO-8859-1"?><a>\xe9\xa4</a>' >latin1.xml
printf '<?xml version="1.0" encoding="windows-1252"?><a>\x80\x93</a>' >cp1252.xml
printf '\xff\xfe<\0a\0>\0\xac\x20<\0/\0a\0>\0' >utf16.xml
run latin1.xml cp1252.xml utf16.xml
check "declared and marked encodings" $'N000001aT000002é¤D\nN000001aT000002€“D\nN000001aT000001€D\n' "$out"

# Failures: the library's report, and decoding.
printf '<?xml version="1.0"?>\n<a>\n  <b>x</c>\n</a>\n' >bad.xml
run bad.xml
check "parse error: status" 1 "$status"
check "parse error: FILE:LINE: REASON and excerpt" $'bad.xml:3: mismatched tag\n      <b>x</c>' "$err"
check "parse error: nothing on stdout" "" "$out"

printf '<a>caf\xe9</a>' >notutf8.xml
run notutf8.xml
check "invalid bytes: status" 1 "$status"
check "invalid bytes: file and offset" "notutf8.xml: byte 6: invalid UTF-8 bytes" "$err"

run ex.xml bad.xml ex.xml
check "one failure does not stop the others" "$stream"$'\n'"$stream"$'\n' "$out"
check "worst status wins" 1 "$status"

# Usage and I/O errors exit 2.
run missing.xml
check "missing file: status" 2 "$status"
check "missing file: message" "missing.xml: cannot open: No such file or directory" "$err"
run ex.xml missing.xml bad.xml
check "I/O error outranks a parse error" 2 "$status"
for usage in "" "--no-such-option ex.xml" "-o x.code ex.xml ex.xml" \
  "--tree --utf16 ex.xml" "-j 0 --out-dir d ex.xml" "-o x --out-dir d ex.xml"; do
  run $usage
  check "usage error exits 2: '$usage'" 2 "$status"
done
run -o /nonexistent-dir/x.code ex.xml
check "unwritable -o" 2 "$status"
run --help
check "--help" "0 yes" "$status $([[ $out == *Usage:* ]] && echo yes)"
run --version
check "--version" "0 yes" "$status $([[ $out == xml2code\ [0-9]* ]] && echo yes)"

# Batches: one output per input, equal to a one-at-a-time run.
mkdir -p sub/deep
printf '<a><b/></a>' >sub/ex.xml
printf '<d>%s</d>' "$(head -c 3000 /dev/zero | tr '\0' 'x')" >sub/deep/big.xml
run --out-dir out -j 3 ex.xml sub/ex.xml bad.xml sub/deep/big.xml latin1.xml
check "batch: status with one failure" 1 "$status"
check "batch: summary" "yes" "$([[ $err == *"converted 4, failed 1"* ]] && echo yes)"
check "batch: failure reported" "yes" "$([[ $err == *"bad.xml:3: mismatched tag"* ]] && echo yes)"
check "batch: outputs" $'out/ex.xml.code\nout/latin1.xml.code\nout/sub/deep/big.xml.code\nout/sub/ex.xml.code' \
  "$(find out -type f | sort)"
for file in ex.xml sub/ex.xml sub/deep/big.xml latin1.xml; do
  "$XML2CODE" -o single.code "$file"
  check "batch output equals a single run: $file" "" "$(cmp single.code "out/$file.code" 2>&1)"
done
run --out-dir out ex.xml ./ex.xml
check "batch: two inputs, one output" 2 "$status"
run --out-dir out - <ex.xml
check "batch: standard input has no name" 2 "$status"
printf x >blocker
run --out-dir blocker/out ex.xml
check "batch: cannot create the folder" 2 "$status"
run --out-dir out2 --utf16 ex.xml
check "batch: forms apply" "$(printf %s "$stream" | iconv -f UTF-8 -t UTF-16LE | od -An -tx1)" \
  "$(od -An -tx1 out2/ex.xml.code)"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
