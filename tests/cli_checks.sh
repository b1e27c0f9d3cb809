# shellcheck shell=bash disable=SC2034  # out, err and status are for the scripts that source it
# What the command-line tests share: checks that count, and a run that keeps
# a program's standard output, standard error and status. Sourced.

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
# check_has TITLE PATTERN TEXT: TEXT matches the glob PATTERN
check_has() {
  # shellcheck disable=SC2053  # the pattern is a glob on purpose
  if [[ $3 == $2 ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s\n  expected to match: %q\n  actual:   %q\n' "$1" "$2" "$3"
  fi
}
# run_program PROGRAM ARGS...: sets out, err, status; the output stays in
# $WORK/out.bin
run_program() {
  "$@" >"$WORK/out.bin" 2>"$WORK/err.txt"
  status=$?
  { out=$(cat "$WORK/out.bin"; echo .); } 2>/dev/null  # may hold zero bytes
  out=${out%.}
  err=$(cat "$WORK/err.txt")
}
# finish: the counts, and the status of the whole test
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
