#!/bin/bash
# A tool's manual page: groff formats it without a single warning, and its
# OPTIONS are the options the tool's --help lists, each with the same
# argument, neither side with one the other lacks.
# Usage: man_page_test.sh PAGE PROGRAM
set -u
PAGE=$1
PROGRAM=$2
name=$(basename "$PROGRAM")
CHECKS=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/cli_checks.sh
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# shellcheck source-path=SCRIPTDIR source=../cli_checks.sh
source "$CHECKS"

if ! command -v groff >/dev/null; then
  if [[ ${GETCODE_REQUIRE_MAN:-} == 1 ]]; then
    echo "groff not found (Debian package groff-base; tools/setup installs it)"
    exit 1
  fi
  echo "SKIP: groff not found; the manual pages are not checked" \
       "(Debian package groff-base; tools/setup installs it)"
  exit 77
fi

# Every warning groff has (-ww), as it formats the page for a terminal.
warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$PAGE" 2>&1)
check "$name: groff formats the page without warnings" "" "$warnings"
check "$name: the page's title is the program" "${name^^} 1" \
  "$(awk '$1 == ".TH" {print $2, $3; exit}' "$PAGE")"

# Reads lines of option columns ("-o,--output FILE", ".BR \-o ... FILE")
# and prints each option with its argument, if any, one a line, sorted:
# "-o FILE", "--output FILE".
options_of() {
  sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/["]//g' -e 's/,/ /g' |
    awk '{
      argument = ""
      for (i = NF; i >= 1; i--) {
        if ($i ~ /^-/) print $i (argument == "" ? "" : " " argument)
        else if ($i ~ /^[A-Z]+$/) argument = $i
      }
    }' | sort
}

run_program "$PROGRAM" --help
check "$name --help: status" 0 "$status"
# The Options: block, each line's first column; what CLI11 adds after an
# option's argument ("Excludes: --tree") is not part of it.
help_options=$(awk '/^Options:/ {on = 1; next} on && /^$/ {exit} on' "$WORK/out.bin" |
  sed -e 's/^ *//' -e 's/  .*//' -e 's/ [A-Za-z]*:.*//' | options_of)
# The page's OPTIONS section: the tag line after each .TP.
page_options=$(awk '/^\.SH/ {on = ($2 == "OPTIONS"); next}
                    on && tag {print; tag = 0; next}
                    on && /^\.TP/ {tag = 1}' "$PAGE" |
  sed -e 's/^\.[A-Z]* *//' | options_of)
check "$name: --help lists options" yes "$([[ -n $help_options ]] && echo yes)"
check "$name: options in --help but not in the page" "" \
  "$(comm -23 <(echo "$help_options") <(echo "$page_options"))"
check "$name: options in the page but not in --help" "" \
  "$(comm -13 <(echo "$help_options") <(echo "$page_options"))"

finish
