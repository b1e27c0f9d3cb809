#!/bin/bash
# The converter as a user runs it.
# Usage: xml2code_cli_test.sh PATH/TO/xml2code PATH/TO/getcode_call_counter.so
set -u
shopt -s extglob
# The expected texts hold UTF-8 ($'\u240d' and the like): bash writes those
# only in a UTF-8 locale, which a fresh machine may not have set.
export LC_ALL=C.UTF-8
XML2CODE=$1
COUNTER=$2
CHECKS=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/cli_checks.sh
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 2

# shellcheck source-path=SCRIPTDIR source=../cli_checks.sh
source "$CHECKS"
# run ARGS...: sets out, err, status
run() { run_program "$XML2CODE" "$@"; }

printf '<a x="1"><b>hi</b><c/></a>' >ex.xml
stream='N000001aA000001x0000011N000001bT000002hiDN000001cDD'
utf16_bytes() { printf %s "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -tx1; }

run ex.xml
check "stdout: stream and a line end" "$stream"$'\n' "$out"
check "stdout: status" 0 "$status"

run -o ex.code ex.xml
check "-o: exact stream" "$stream" "$(cat ex.code)"
check "-o: no line end" "${#stream}" "$(wc -c <ex.code)"

run - <ex.xml
check "stdin" "$stream"$'\n' "$out"

run --utf16 ex.xml
check "--utf16: UTF-16LE units" "$(utf16_bytes "$stream")" "$(od -An -tx1 out.bin)"

printf '<r k="a&#13;&#10;b&#9;"><e>one\r\ntwo</e><f/></r>' >tree.xml
run --tree tree.xml
check "--tree: outline with control characters shown" \
  $'r\n  @k = "a\u240d\u240ab\u2409"\n  e\n    "one\u240atwo"\n  f\n' "$out"

# A stream with more than one reading (README): a text of a million units
# holds what a six-digit length reads as records. The library's stream is
# written exactly; --tree shows what all readings share, then says where and
# why it stops.
x99999=$(head -c 99999 /dev/zero | tr '\0' x)
y899985=$(head -c 899985 /dev/zero | tr '\0' y)
printf '<r><a>%sDN000001bT899985%s</a></r>' "$x99999" "$y899985" >ambiguous.xml
printf 'N000001rN000001aT1000000%sDN000001bT899985%sDD' "$x99999" "$y899985" >ambiguous.code
run -o ambiguous.out ambiguous.xml
check "ambiguous stream: status" 0 "$status"
check "ambiguous stream: written exactly" "" "$(cmp ambiguous.out ambiguous.code 2>&1)"
run --utf16 ambiguous.xml
check "ambiguous stream, --utf16: the exact units" \
  "0 $(iconv -f UTF-8 -t UTF-16LE ambiguous.code | md5sum)" "$status $(md5sum <out.bin)"
run --tree ambiguous.xml
check "ambiguous stream, --tree: the records all readings share" $'r\n  a\n' "$out"
check "ambiguous stream, --tree: status" 1 "$status"
check "ambiguous stream, --tree: where and why it stops" \
  "ambiguous.xml: --tree stops at unit 17: the stream has more than one reading from the length prefix there on, and the outline shows only what all readings share; without --tree (plain or --utf16) xml2code writes the stream exactly" \
  "$err"
printf 'last run' >tree.out
run --tree -o tree.out ambiguous.xml
check "ambiguous stream, --tree -o: status, and the file as it was" "1 last run" "$status $(cat tree.out)"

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
check "parse error: FILE:LINE:COLUMN: REASON, the line and a caret" \
  $'bad.xml:3:9: mismatched tag\n      <b>x</c>\n            ^' "$err"
# FILE | standard error: where the fault is, whatever the line holds
printf '<a>\t<b>x\t</c></a>' >tabs.xml
printf '<a>\xf0\x9f\x98\x80<b></c></a>' >astral.xml
printf '<r>%s<x></y>%s</r>' "$(printf '<e/>%.0s' $(seq 60))" "$(printf '<e/>%.0s' $(seq 60))" >long.xml
printf '<a/>\n<b/>' >second-root.xml
while IFS='|' read -r file want; do
  run "$file"
  check "located: $file" "$(printf '%b' "$want")" "$err"
done <<'EOF'
tabs.xml|tabs.xml:1:12: mismatched tag\n    <a>\t<b>x\t</c></a>\n       \t    \t  ^
astral.xml|astral.xml:1:11: mismatched tag\n    <a>\xf0\x9f\x98\x80<b></c></a>\n             ^
second-root.xml|second-root.xml:2:1: junk after document element\n    <b/>\n    ^
EOF
run long.xml
check_has "located: a long line is cut around the fault" \
  "long.xml:1:249: mismatched tag?    ...e/><e/>*<x></y><e/>*<e...?                                               ^" "$err"
check "parse error: nothing on stdout" "" "$out"

# Decoding errors name the byte offset, counted from 0, of the first fault.
printf '<a>caf\xe9</a>' >notutf8.xml
printf '<a>\0caf\xe9</a>' >nul-first.xml
printf '<a>x\0y\0</a>' >two-nul.xml
printf '\xff\xfe<\0a\0>\0\0\0<\0/\0a\0>\0' >nul16.xml
while IFS='|' read -r file message; do
  run "$file"
  check "decoding error: $file: status" 1 "$status"
  check "decoding error: $file: message" "$file: $message" "$err"
done <<'EOF'
notutf8.xml|byte offset 6: invalid bytes for the encoding: UTF-8
nul-first.xml|byte offset 3: U+0000 in the document
two-nul.xml|byte offset 4: U+0000 in the document
nul16.xml|byte offset 8: U+0000 in the document
EOF

run ex.xml bad.xml ex.xml
check "one failure does not stop the others" "$stream"$'\n'"$stream"$'\n' "$out"
check "worst status wins" 1 "$status"

# Usage and I/O errors exit 2, and every message says whose it is.
run missing.xml
check "missing file: status" 2 "$status"
check "missing file: message" "missing.xml: cannot open: No such file or directory" "$err"
run ex.xml missing.xml bad.xml
check "I/O error outranks a parse error" 2 "$status"
printf x >blocker
# ARGS | the message's first line
while IFS='|' read -r args first; do
  run $args
  check "usage or I/O error exits 2: '$args'" 2 "$status"
  check "first line of the message: '$args'" "$first" "${err%%$'\n'*}"
  # Further lines: more from xml2code, an input's, or a parse error's excerpt.
  while IFS= read -r line; do
    check_has "every line names its source: '$args'" \
      '@(xml2code: *|bad.xml:*|blocker/x.xml:*|    *)' "$line"
  done <<<"$err"
done <<'EOF'
|xml2code: FILE is required
--bogus|xml2code: unknown option --bogus
--bogus ex.xml|xml2code: unknown option --bogus
-x ex.xml|xml2code: unknown option -x
ex.xml --no-such=3|xml2code: unknown option --no-such=3
-o x.code ex.xml ex.xml|xml2code: -o takes one FILE; use --out-dir for more
--tree --utf16 ex.xml|xml2code: --utf16 excludes --tree
-j 0 --out-dir d ex.xml|xml2code: --jobs: Value 0 not in range 1 to 4096
-j 2 ex.xml|xml2code: --jobs requires --out-dir
-o x --out-dir d ex.xml|xml2code: --output excludes --out-dir
-o /nonexistent-dir/x.code ex.xml|xml2code: /nonexistent-dir/x.code: cannot create a temporary file beside it: No such file or directory
--out-dir blocker/out ex.xml|xml2code: blocker/out: cannot create the folder: Not a directory
--out-dir out -j 1 bad.xml blocker/x.xml|bad.xml:3:9: mismatched tag
--out-dir out -|xml2code: standard input has no name for --out-dir
EOF
check "refused runs wrote nothing" "" "$(find d x x.code 2>/dev/null)"

run --help
check "--help: status" 0 "$status"
while IFS= read -r want; do
  check "--help shows '$want'" yes "$(grep -qF -- "$want" out.bin && echo yes)"
done <<'EOF'
Usage: xml2code [OPTIONS] FILE...
  FILE ...
  -o,--output FILE
  --out-dir DIR
  -j,--jobs N
  -q,--quiet
Output: the code stream in UTF-8; --utf16: UTF-16LE, no byte-order mark;
Exit status: 0 all converted; 1 some file did not decode or parse, or its
--tree outline stopped short; 2 a usage, I/O or memory error. The worst file
byte offsets count from 0
EOF
for unwanted in TEXT UINT REQUIRED; do
  check "--help does not show '$unwanted'" "" "$(grep -o -- "$unwanted" out.bin)"
done
run --version
check "--version" "0 yes" "$status $([[ $out == xml2code\ [0-9]* ]] && echo yes)"

# -o never destroys a file: not an input under any name, not the old output
# when the input fails.
printf '<a x="1"><b>hi</b><c/></a>' >same.xml
cp same.xml same.orig
ln -s same.xml link.xml
ln same.xml hard.xml
# OUTPUT | INPUT | standard input from
while IFS='|' read -r output input from; do
  title="-o $output $input${from:+ <$from}"
  run -o "$output" "$input" <"${from:-/dev/null}"
  check "$title: status" 2 "$status"
  check_has "$title: message" "xml2code: $output: is the input *" "$err"
  check "$title: input untouched" "" "$(cmp same.xml same.orig 2>&1)"
done <<'EOF'
same.xml|same.xml|
./same.xml|same.xml|
same.xml|./same.xml|
link.xml|same.xml|
hard.xml|same.xml|
same.xml|-|same.xml
EOF
printf '<a>\n' >unclosed.xml
# INPUT | status: the old output stays as it was
while IFS='|' read -r input want; do
  printf 'last run' >keep.code
  run -o keep.code "$input"
  check "-o keep.code $input: status" "$want" "$status"
  check "-o keep.code $input: old output kept" "last run" "$(cat keep.code)"
done <<'EOF'
missing.xml|2
unclosed.xml|1
notutf8.xml|1
nul16.xml|1
EOF

# -o as both tools write it: standard output, devices, modes, owners, links,
# unwritable files, signals and closed pipes.
printf '%s' "$stream" >ex.expected
check_output_file "$XML2CODE" "$WORK/ex.xml" "$WORK/ex.expected" "$WORK/bad.xml"

# One conversion a file: the plain form streams, whatever the stream's length
# (an outline's first guess of three units per unit of text, too short for
# an amplified document, costs --tree a second call).
entity=$(head -c 100 /dev/zero | tr '\0' x)
refs=$(for ((i = 0; i < 200; i++)); do printf '&e;'; done)
printf '<!DOCTYPE r [<!ENTITY e "%s">]><r a="%s"/>' "$entity" "$refs" >amplified.xml
amplified="N000001rA000001a020000$(for ((i = 0; i < 200; i++)); do printf %s "$entity"; done)D"
printf '<d>%s</d>' "$(head -c 100000 /dev/zero | tr '\0' y)" >long.xml
# INPUT | library calls | expected output (empty: not checked)
while IFS='|' read -r input calls expected; do
  rm -f calls.log
  GETCODE_CALL_LOG=$WORK/calls.log LD_PRELOAD=$COUNTER \
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
    "$XML2CODE" -o calls.code "$input" 2>/dev/null
  check "library calls for $input" "$calls" "$(cat calls.log 2>/dev/null)"
  [ -n "$expected" ] && check "output for $input" "$expected" "$(cat calls.code)"
done <<EOF
ex.xml|1|$stream
long.xml|1|N000001dT100000$(head -c 100000 /dev/zero | tr '\0' y)D
bad.xml|1|
amplified.xml|1|$amplified
EOF
rm -f calls.log
GETCODE_CALL_LOG=$WORK/calls.log LD_PRELOAD=$COUNTER \
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
  "$XML2CODE" --tree -o calls.code amplified.xml 2>/dev/null
check "library calls for amplified.xml --tree" 2 "$(cat calls.log 2>/dev/null)"

# Large outputs are written in pieces: every form, every destination, with
# surrogate pairs wherever a piece may end.
# Two documents one unit apart, so that a pair straddles a piece's end in one.
emoji=$(for ((i = 0; i < 2000; i++)); do printf '\xf0\x9f\x98\x80'; done)
for pad in "" x; do
  {
    printf '<r p="%s">' "$pad"
    for ((i = 0; i < 150; i++)); do printf '<e>%s</e>' "$emoji"; done
    printf '</r>'
  } >pieces.xml
  for form in "" --utf16 --tree; do
    title="pieces ${form:-text}, pad '$pad'"
    "$XML2CODE" $form pieces.xml >pieces.stdout
    "$XML2CODE" $form -o pieces.code pieces.xml
    rm -rf pieces.out
    "$XML2CODE" $form --out-dir pieces.out pieces.xml 2>/dev/null
    [ -z "$form" ] && truncate -s -1 pieces.stdout  # the line end of stdout
    check "$title: -o as standard output" "" "$(cmp pieces.stdout pieces.code 2>&1)"
    check "$title: --out-dir as -o" "" "$(cmp pieces.code pieces.out/pieces.xml.code 2>&1)"
  done
  "$XML2CODE" -o pieces.code pieces.xml
  check "pieces, pad '$pad': every text whole" 150 "$(grep -o "T004000$emoji" pieces.code | wc -l)"
done

# Batches: one output per input, equal to a one-at-a-time run.
mkdir -p sub/deep
printf '<a><b/></a>' >sub/ex.xml
printf '<d>%s</d>' "$(head -c 3000 /dev/zero | tr '\0' 'x')" >sub/deep/big.xml
run --out-dir out -j 3 ex.xml sub/ex.xml bad.xml sub/deep/big.xml latin1.xml
check "batch: status with one failure" 1 "$status"
check_has "batch: summary" "*xml2code: converted 4, failed 1, *" "$err"
check_has "batch: failure reported" "*bad.xml:3:9: mismatched tag*" "$err"
check "batch: outputs" $'out/ex.xml.code\nout/latin1.xml.code\nout/sub/deep/big.xml.code\nout/sub/ex.xml.code' \
  "$(find out -type f | sort)"
for file in ex.xml sub/ex.xml sub/deep/big.xml latin1.xml; do
  "$XML2CODE" -o single.code "$file"
  check "batch output equals a single run: $file" "" "$(cmp single.code "out/$file.code" 2>&1)"
done
run --out-dir out2 --utf16 ex.xml
check "batch: forms apply" "$(utf16_bytes "$stream")" "$(od -An -tx1 out2/ex.xml.code)"

# After a run, every output present is this run's: an input that fails now
# loses the output an earlier run left.
mkdir -p again
for name in keeps parse decode gone; do printf '<%s/>' "$name" >again/$name.xml; done
run --out-dir again.out again/keeps.xml again/parse.xml again/decode.xml again/gone.xml
check "rerun: all converted first" 4 "$(find again.out -type f | wc -l)"
printf '<parse>' >again/parse.xml
printf '<decode>\xff</decode>' >again/decode.xml
rm again/gone.xml
run --out-dir again.out again/keeps.xml again/parse.xml again/decode.xml again/gone.xml
check "rerun: status" 2 "$status"
check "rerun: only the output of the input that converted" "again.out/again/keeps.xml.code" \
  "$(find again.out -type f | sort)"

# Outputs that would meet are refused before anything is converted, naming
# both inputs. FOLDER | OUT DIR | INPUTS | both names in the message
mkdir -p clash/sub clash/a.xml.code
printf '<x/>' >clash/x.xml
printf '<y/>' >clash/sub/x.xml
printf '<a/>' >clash/a.xml
printf '<b/>' >clash/a.xml.code/b.xml
printf '<p/>' >clash/p.xml
printf 'not a stream' >clash/p.xml.code
while IFS='|' read -r folder outdir inputs first second; do
  before=$(cd clash && find . -type f -exec md5sum {} + | sort)
  cd "$WORK/$folder" || exit 2
  # shellcheck disable=SC2086  # several inputs
  run --out-dir "$outdir" $inputs
  cd "$WORK" || exit 2
  check "clash '$inputs': status" 2 "$status"
  check_has "clash '$inputs': names $first and $second" "xml2code: *$first* $second*" "$err"
  check "clash '$inputs': nothing written" "$before" "$(cd clash && find . -type f -exec md5sum {} + | sort)"
  check "clash '$inputs': no folder made" "" "$(find clash -name out)"
done <<'EOF'
clash/sub|../out|../x.xml x.xml|../x.xml|x.xml
clash|out|x.xml ./x.xml|x.xml|./x.xml
clash|out|x.xml x.xml|x.xml|x.xml
clash|out|a.xml a.xml.code/b.xml|a.xml|a.xml.code/b.xml
clash|.|p.xml p.xml.code|p.xml|p.xml.code
clash|.|x.xml x.xml.code|x.xml|x.xml.code
EOF

# -q: no progress line or summary; failures still show. On a terminal (script
# gives one) the progress line runs unless -q.
# ARGS | standard error, as a glob
while IFS='|' read -r args want; do
  rm -rf quiet
  run $args
  check_has "'$args': standard error" "$want" "$err"
done <<'EOF'
--out-dir quiet ex.xml|xml2code: converted 1, failed 0, *
-q --out-dir quiet ex.xml|
--quiet --out-dir quiet ex.xml bad.xml|bad.xml:3:9: mismatched tag?      <b>x</c>?            ^
EOF
if command -v script >/dev/null; then
  # ARGS | terminal output, as a glob
  while IFS='|' read -r args want; do
    rm -rf quiet
    shown=$(script -qec "'$XML2CODE' $args" /dev/null </dev/null)
    check_has "on a terminal, '$args'" "$want" "$shown"
  done <<'EOF'
--out-dir quiet ex.xml|*xml2code: \[1/1\] converted 1, failed 0*xml2code: converted 1, failed 0*
-q --out-dir quiet ex.xml|
EOF
fi

# A progress line: --progress shows it anywhere and for any input, ended by a
# line end off a terminal; the output stays as it was. --no-progress never.
head -c 6000000 /dev/zero | tr '\0' x | { printf '<d>'; cat; printf '</d>'; } >big.xml
"$XML2CODE" -o big.code big.xml
printf '%s\n' "$stream" >ex.stdout
truncate -s 0 empty.stdout
# ARGS | standard output as this file holds it | standard error, as a glob
while IFS='|' read -r args want_out want_err; do
  run $args
  check "'$args': status" 0 "$status"
  check "'$args': standard output" "" "$(cmp out.bin "$want_out" 2>&1)"
  check_has "'$args': standard error" "$(printf '%b' "$want_err")" "$err"
done <<'EOF'
--progress ex.xml|ex.stdout|\rxml2code: ex.xml: 26 B of 26 B (100%), *B/s
--progress -o progress.code ex.xml|empty.stdout|\rxml2code: ex.xml: 26 B of 26 B (100%), *B/s
--no-progress -o big.out big.xml|empty.stdout|
-q --progress ex.xml|ex.stdout|\rxml2code: ex.xml: 26 B*
EOF
check "--progress -o: the stream" "$stream" "$(cat progress.code)"
run --progress - < <(cat ex.xml)
check "--progress, a pipe: the stream" "$stream"$'\n' "$out"
check_has "--progress, a pipe: no length to show" $'\rxml2code: <stdin>: 26 B, *B/s' "$err"
check "--progress, one line" 1 "$(grep -c . err.txt)"
run --progress --no-progress ex.xml
check "--progress --no-progress: status" 2 "$status"
check "--progress --no-progress: why" "xml2code: --progress excludes --no-progress" "${err%%$'\n'*}"
if command -v script >/dev/null; then
  # ARGS | the terminal, as a glob: a large input's line, erased at the end
  while IFS='|' read -r args want; do
    shown=$(script -qec "'$XML2CODE' $args" /dev/null </dev/null)
    check_has "on a terminal, '$args'" "$(printf '%b' "$want")" "$shown"
    check "on a terminal, '$args': the output" "" "$(cmp terminal.code big.code 2>&1)"
  done <<'EOF'
-o terminal.code big.xml|\rxml2code: big.xml: * of 5.7 MiB (*%), *B/s\e[K*\r\e[K
-q -o terminal.code big.xml|
--no-progress -o terminal.code big.xml|
EOF
  shown=$(script -qec "'$XML2CODE' -o terminal.code ex.xml" /dev/null </dev/null)
  check "on a terminal, a small input: no line" "" "$shown"
fi

# On a read-only file system, an input that fails is said to leave an
# earlier output only when there is one (unlink refuses even what is not
# there). In a mount namespace of its own.
mkdir rofs
if unshare -rm sh -c 'mount -t tmpfs tmpfs rofs' 2>/dev/null; then
  # shellcheck disable=SC2016  # expanded by the inner shell
  run_program unshare -rm sh -c 'mount -t tmpfs tmpfs rofs &&
    mkdir -p rofs/out && printf old >rofs/out/bad.xml.code &&
    mount -o remount,ro rofs && "$0" -q -j 1 --out-dir rofs/out ex.xml bad.xml unclosed.xml' "$XML2CODE"
  check "read-only: status" 2 "$status"
  check "read-only: each output's fault" \
    $'xml2code: rofs/out/ex.xml.code: cannot create a temporary file beside it: Read-only file system
bad.xml:3:9: mismatched tag\n      <b>x</c>\n            ^
xml2code: rofs/out/bad.xml.code: cannot remove the output of an earlier run: Read-only file system
unclosed.xml:2:1: no element found\n    \n    ^' "$err"
else
  echo "skipped: a read-only file system (no mount namespace)"
fi

check "no temporary file left anywhere" "" "$(temporaries)"
finish
