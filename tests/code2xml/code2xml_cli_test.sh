#!/bin/bash
# code2xml as a user runs it.
# Usage: code2xml_cli_test.sh PATH/TO/code2xml PATH/TO/xml2code
set -u
CODE2XML=$1
XML2CODE=$2
CHECKS=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/cli_checks.sh
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 2

# shellcheck source-path=SCRIPTDIR source=../cli_checks.sh
source "$CHECKS"
# run ARGS...: sets out, err, status
run() { run_program "$CODE2XML" "$@"; }

stream='N000001aA000001x0000011N000001bT000002hiDN000001cDD'
document=$'<a x="1"><b>hi</b><c/></a>\n'
printf '%s\n' "$stream" >ex.code  # as xml2code writes it on standard output

run ex.code
check "stdout: the document" "$document" "$out"
check "stdout: status" 0 "$status"
check "stdout: nothing on stderr" "" "$err"

run - <ex.code
check "stdin" "$document" "$out"

printf '%s' "$stream" >exact.code  # as xml2code -o writes it
run exact.code
check "a stream without a line end" "$document" "$out"

printf '%s\r\n' "$stream" >crlf.code  # as written on Windows
run crlf.code
check "a stream with CR LF after it" "$document" "$out"
printf '%s\r\n\n' "$stream" >two.code
run two.code
check "two line ends after a stream: status" 1 "$status"

run --indent ex.code
check "--indent" $'<a x="1">\n  <b>hi</b>\n  <c/>\n</a>\n' "$out"

printf '<r k="&#9;\xc3\xa9&#13;">\xf0\x9f\x98\x80 &amp; ]]&gt;&#13;</r>' >special.xml
"$XML2CODE" --utf16 -o special.u16 special.xml
run --utf16 special.u16
check "--utf16: escapes and a character beyond the BMP" \
  $'<r k="&#9;\xc3\xa9&#13;">\xf0\x9f\x98\x80 &amp; ]]&gt;&#13;</r>\n' "$out"
run special.u16
check_has "UTF-16 read as UTF-8 is refused" "special.u16: *" "$err"
check "UTF-16 read as UTF-8: status" 1 "$status"

run ex.code ex.code
check "several inputs: documents one after another" "$document$document" "$out"

# Documents come back through xml2code: the very same stream.
cat >book.xml <<'XML'
<?xml version="1.0"?>
<!-- a comment, dropped -->
<book xmlns:d="urn:d" lang="fr" d:k="&lt;&amp;&#9;">
  <title>Caf&#xe9; &#x1F600;</title>
  <note>line one
line two&#13;</note>
  <pre xml:space="preserve">  </pre>
  <mixed>text <b/> beside</mixed>
  <empty/>
</book>
XML
for indent in "" --indent; do
  "$XML2CODE" book.xml >book.code
  "$CODE2XML" $indent book.code >book2.xml
  "$XML2CODE" book2.xml >book2.code
  check "xml2code, code2xml $indent, xml2code: the same stream" \
    "$(cat book.code)" "$(cat book2.code)"
  "$XML2CODE" book.xml | "$CODE2XML" $indent - | "$XML2CODE" - >piped.code
  check "the same through pipes $indent" "$(cat book.code)" "$(cat piped.code)"
done

# Streams no document gives, and broken ones: status 1, FILE: unit N: ...
printf 'N000001aT000002 \nD' >blank.code
run blank.code
check "white space only outside xml:space=preserve: status" 1 "$status"
check "white space only: message" \
  'blank.code: unit 8: text of white space only outside xml:space="preserve": no document gives it' "$err"
check "white space only: nothing written" "" "$out"

printf 'N000001aX' >broken.code
run broken.code ex.code
check "a broken stream beside a good one: status" 1 "$status"
check "a broken stream: message" "broken.code: unit 8: unknown record tag 'X'" "$err"
check "the good one is written" "$document" "$out"

printf 'N000003a bD' >name.code
run name.code
check_has "not an XML name" "name.code: unit 0: *is not an XML name" "$err"

printf 'N000001aT000004caf\xe9D' >latin.code
run latin.code
check "invalid UTF-8: status" 1 "$status"
check "invalid UTF-8: byte offset" "latin.code: byte offset 18: invalid bytes for the encoding: UTF-8" "$err"

{ printf 'N000001rN000001aT1000000'; head -c 99999 /dev/zero | tr '\0' x
  printf 'DN000001bT899985'; head -c 899985 /dev/zero | tr '\0' y
  printf 'DD'; } >ambiguous.code
run ambiguous.code
check "an ambiguous stream: status" 1 "$status"
check_has "an ambiguous stream: message" "ambiguous.code: unit 17: ambiguous length prefix*" "$err"

# --check converts back, a second line behind code2xml's own checks.
printf 'N000003p:aD' >unbound.code
run --check unbound.code
check "unbound prefix with --check: status" 1 "$status"
check_has "unbound prefix with --check: message" "unbound.code: unit 0: unbound prefix*" "$err"
run --check ex.code
check "--check of a good stream" "$document" "$out"

# Usage and I/O: status 2.
run missing.code
check "a missing file: status" 2 "$status"
check_has "a missing file: message" "missing.code: cannot open: *" "$err"
run --no-such ex.code
check "an unknown option: status" 2 "$status"
check_has "an unknown option: message" "code2xml: unknown option --no-such*" "$err"
run
check "no FILE: status" 2 "$status"
run -o out.xml ex.code ex.code
check "-o with two inputs: status" 2 "$status"
run --version
check "--version" "code2xml $("$XML2CODE" --version | cut -d' ' -f2)" "${out%$'\n'}"

# -o: the exact document, through a temporary file renamed into place.
umask 022
run -o out.xml ex.code
check "-o: status" 0 "$status"
check "-o: the document" "$document." "$(cat out.xml; echo .)"
check "-o: a new file's mode follows the umask" 644 "$(stat -c %a out.xml)"
chmod 600 out.xml
run -o out.xml special.u16 --utf16
check "-o: replacing keeps the mode" 600 "$(stat -c %a out.xml)"
run -o out.xml broken.code
check "-o: a failing input: status" 1 "$status"
check "-o: a failing input leaves FILE as it was" \
  $'<r k="&#9;\xc3\xa9&#13;">\xf0\x9f\x98\x80 &amp; ]]&gt;&#13;</r>' "$(cat out.xml)"
check "-o: no temporary file left" "" "$(find . -name '.*.tmp.*')"
run -o no/such/folder/out.xml ex.code
check "-o into a missing folder: status" 2 "$status"
run -o ex.code ex.code
check "-o over the input: status" 2 "$status"
check "-o over the input: the input is kept" "$stream" "$(cat ex.code)"
run -o - ex.code
check "-o -: standard output" "$document" "$out"

# What the library refuses is refused, without --check: names its parser
# does not take, unbound prefixes, repeated attributes. TITLE|STREAM|MESSAGE,
# escapes as printf %b reads them; nothing is written.
while IFS='|' read -r title stream message; do
  printf '%b' "$stream" >refused.code
  run refused.code
  check "$title: status" 1 "$status"
  check "$title: nothing written" "" "$out"
  check "$title: message" "refused.code: unit $(printf '%b' "$message")" "$err"
done <<'CASES'
U+037F|N000001\u037fD|0: '\u037f' is not an XML name
U+2070|N000001\u2070D|0: '\u2070' is not an XML name
U+3001|N000001\u3001D|0: '\u3001' is not an XML name
U+FFFD|N000001\ufffdD|0: '\ufffd' is not an XML name
U+200C, shown escaped|N000001\u200cD|0: '\x5cu200c' is not an XML name
U+0F00|N000001\u0f00D|0: '\u0f00' is not an XML name
a + U+0487|N000002a\u0487D|0: 'a\u0487' is not an XML name
U+10000|N000002\U00010000D|0: '\U00010000' is not an XML name
unbound prefix|N000003a:bD|0: unbound prefix 'a' in 'a:b': no declaration of it with a value is in scope
a:b:c|N000005a:b:cD|0: unbound prefix 'a' in 'a:b:c': no declaration of it with a value is in scope
xmlns:p=""|N000003p:aA000007xmlns:p000000D|0: unbound prefix 'p' in 'p:a': no declaration of it with a value is in scope
repeated attribute|N000001aA000001x0000011A000001x0000012D|23: repeated attribute 'x': the element has it already
CASES

# The element's own declarations bind its name and the attributes before them.
printf 'N000003p:aA000003p:k000001vA000007xmlns:p000001uD' >bound.code
run bound.code
check "own declarations bind: document" $'<p:a p:k="v" xmlns:p="u"/>\n' "$out"
"$CODE2XML" bound.code | "$XML2CODE" - >back.code
check "own declarations bind: converts back" "$(cat bound.code)" "$(cat back.code)"

# A name's message is one line: U+0000 shown, a long name cut short.
printf 'N000001\0D' >nul.code
run nul.code
check "U+0000 in a name: message" "nul.code: unit 0: '\\0' is not an XML name" "$err"
{ printf N; head -c 200000 /dev/zero | tr '\0' 1; } >wide.code
run wide.code
check "a long name: message" \
  "wide.code: unit 0: '1111111111111111111111111111111111111111'… (111111 units) is not an XML name" "$err"

# -o as both tools write it: standard output, devices, modes, owners, links,
# unwritable files, signals and closed pipes.
printf '%s' "$document" >ex.expected
check_output_file "$CODE2XML" "$WORK/ex.code" "$WORK/ex.expected" "$WORK/broken.code"

finish
