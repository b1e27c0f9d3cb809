#!/bin/bash
# xml2code's streaming route against the library's whole-bytes entry: the
# same stream, or the same report, from a file, from -o, from standard input
# (a file, also part-way into one) and from a pipe; and the same again when
# the stream asks for the input a second time, at its first write, part-way
# or at its end.
# Usage: xml2code_stream_test.sh PATH/TO/xml2code PATH/TO/whole_bytes_reference
#        PATH/TO/getcode_feed_again_shim.so
set -u
export LC_ALL=C.UTF-8
# The shim is preloaded ahead of the AddressSanitizer runtime a sanitized
# build links: meant, so not to be refused.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
XML2CODE=$1
REFERENCE=$2
SHIM=$3
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 2
# shellcheck source-path=SCRIPTDIR source=../cli_checks.sh
source "$HERE/../cli_checks.sh"

python3 "$HERE/make_stream_documents.py" || exit 2
printf '<a x="1"><b>hi</b><c/></a>' >small.xml
printf '<a>\n  <b>x</c>\n</a>\n' >small-fault.xml
mkdir spool

# ROUTE FILE: runs xml2code on FILE as ROUTE reads it, the stream (without
# standard output's line end) left in got.code; sets err and status.
convert() {
  local route=$1 file=$2
  rm -f got.code
  case $route in
    file) "$XML2CODE" "$file" ;;
    output) "$XML2CODE" -o got.code "$file" ;;
    stdin) "$XML2CODE" - <"$file" ;;
    # Standard input opened on a file that something read 8 bytes of first:
    # the input starts there, also when read again.
    stdin-part-way)
      sh -c 'dd bs=8 count=1 of=/dev/null 2>/dev/null; exec "$0" -' \
        "$XML2CODE" <part-way.in
      ;;
    pipe) cat "$file" | "$XML2CODE" - ;;
  esac >stdout.bin 2>err.txt
  status=$?  # the last command's: xml2code's
  err=$(cat err.txt)
  if [ "$route" != output ]; then
    mv stdout.bin got.code
    [ "$status" = 0 ] && truncate -s -1 got.code
  fi
}

# The name each route gives the input in its report.
name_for() { case $1 in file | output) echo "$2" ;; *) echo "<stdin>" ;; esac; }

documents=(small.xml small-fault.xml records.xml late-entity.xml late-name.xml
  late-fault.xml late-bytes.xml long-line-fault.xml latin1-fault.xml
  utf16-fault.xml)
# Asked again at every point: a short fault, a long document, a late fault,
# and one in an encoding whose units and bytes differ.
asked_again=(small-fault.xml records.xml late-fault.xml utf16-fault.xml)
for file in "${documents[@]}"; do
  "$REFERENCE" "$file" "$file" >"$file.expected"
  want_status=$?
  # The whole report as the outline's route gives it: the input read whole.
  "$XML2CODE" --tree "$file" >/dev/null 2>"$file.report"
  size=$(stat -c %s "$file")
  { printf 'ignored!'; cat "$file"; } >part-way.in
  # When the stream asks again: never, at the first write, part-way (past the
  # first MiB of the stream, so that some of it was written), at the end.
  # Every route where it does not; where it does, a file and what cannot be
  # read twice, from its start and part-way.
  points=("")
  [[ " ${asked_again[*]} " == *" $file "* ]] && points+=(1 $((size / 2)) finish)
  for again in "${points[@]}"; do
    routes=(file stdin-part-way pipe)
    [ -z "$again" ] && routes+=(output stdin)
    for route in "${routes[@]}"; do
      title="$file, $route${again:+, asked again at $again}"
      rm -f again.log
      GETCODE_FEED_AGAIN_AT=$again GETCODE_FEED_AGAIN_LOG=$WORK/again.log \
        LD_PRELOAD=${again:+$SHIM} TMPDIR=$WORK/spool convert "$route" "$file"
      if [ "$want_status" -eq 0 ]; then
        check "$title: status" 0 "$status"
        check "$title: the stream" "" "$(cmp got.code "$file.expected" 2>&1)"
        check "$title: nothing on standard error" "" "$err"
      else
        check "$title: status" 1 "$status"
        name=$(name_for "$route" "$file")
        check "$title: the report's first line" \
          "$(sed "1s|^$file|$name|" "$file.expected")" "${err%%$'\n'*}"
        check "$title: the report, the line around the fault included" \
          "$(sed "1s|^$file|$name|" "$file.report")" "$err"
        [ "$route" = output ] &&
          check "$title: no output file" "no" "$([ -e got.code ] && echo yes || echo no)"
      fi
      [ -n "$again" ] &&
        check "$title: the second reading took the whole input" \
          "$size" "$(cut -d' ' -f2 again.log 2>/dev/null)"
      check "$title: no copy left in TMPDIR" "" "$(ls -A spool)"
    done
  done
done

# Standard output keeps what a failed stream wrote (it cannot be taken back),
# never the whole stream; the report says why. -o leaves nothing.
run_program "$XML2CODE" late-fault.xml
check "late fault on standard output: status" 1 "$status"
check "late fault on standard output: some of the stream, ended by a line end" \
  "yes" "$([[ ${#out} -gt 1000000 && $out == N000001r*$'\n' ]] && echo yes)"
check "late fault on standard output: not the whole stream" \
  "" "$(grep -c 'N000001aN000001bT000001x' out.bin | grep -v '^0$')"
check "no temporary file left" "" "$(temporaries)"

# A stream that must be read again from a pipe whose copy cannot be kept says
# why, status 2; one that need not be read again converts all the same.
run_program sh -c 'cat records.xml | GETCODE_FEED_AGAIN_AT=finish LD_PRELOAD="$1" TMPDIR=/nonexistent "$0" -' \
  "$XML2CODE" "$SHIM"
check "no copy, asked again: status" 2 "$status"
check_has "no copy, asked again: why" "<stdin>: cannot read again from its start: cannot keep a copy in TMPDIR: *" "$err"
run_program sh -c 'cat small.xml | LD_PRELOAD="$1" TMPDIR=/nonexistent "$0" -' "$XML2CODE" "$SHIM"
check "no copy, not asked again: converted" "0 $(cat small.xml.expected)" "$status ${out%$'\n'}"

finish
