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

# Temporary files a tool left anywhere below the work folder.
temporaries() { find "$WORK" -name '.*.tmp.*' | sort; }

# Whether this test was started with SIGPIPE ignored: a tool keeps it so, and
# a closed pipe is then a write error (status 2) instead of the signal.
pipe_signal_ignored() {
  local ignored
  ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status)
  (((0x$ignored >> 12) & 1))  # SIGPIPE is 13
}

# The status a tool ends with when its output pipe has no reader.
closed_pipe_status() { if pipe_signal_ignored; then echo 2; else echo 141; fi; }

# Opens descriptor 9 on a pipe whose reader has gone: writes to it meet a
# closed pipe. Close it with exec 9>&-.
open_closed_pipe() {
  rm -f "$WORK/closed.fifo"
  mkfifo "$WORK/closed.fifo"
  exec 8<>"$WORK/closed.fifo"  # reads and writes: opens without waiting
  exec 9>"$WORK/closed.fifo"
  exec 8<&-  # the only reader
}

# check_output_file PROGRAM INPUT EXPECTED BAD: -o FILE as both tools promise
# it. PROGRAM converts the file INPUT to exactly the bytes of the file
# EXPECTED, and refuses the file BAD with status 1; all three paths absolute.
check_output_file() {
  local program=$1 input=$2 expected=$3 bad=$4
  local tool dir target to written want message signal pid i reader
  tool=$(basename "$program")
  dir=$WORK/outputs-$tool
  mkdir -p "$dir" && cd "$dir" || return
  # run_tool ARGS...: sets out, err, status
  run_tool() { run_program "$program" "$@"; }

  # Standard output is written as it is: named, a file, a pipe.
  for target in - /dev/stdout /proc/self/fd/1; do
    run_tool -o "$target" "$input"
    check "$tool -o $target, standard output a file: the exact output" \
      "0 " "$status $(cmp "$WORK/out.bin" "$expected" 2>&1)"
    "$program" -o "$target" "$input" 2>"$WORK/err.txt" | cat >piped.out
    status=${PIPESTATUS[0]}
    check "$tool -o $target, standard output a pipe: the exact output" \
      "0 " "$status $(cmp piped.out "$expected" 2>&1)"
    check "$tool -o $target, standard output a pipe: no message" "" "$(cat "$WORK/err.txt")"
  done

  # A FIFO or a device is written into, never replaced.
  mkfifo out.fifo
  timeout 20 cat out.fifo >fifo.read &
  reader=$!
  run_tool -o out.fifo "$input"
  wait "$reader"
  check "$tool -o a FIFO: status" 0 "$status"
  check "$tool -o a FIFO: still a FIFO" yes "$([ -p out.fifo ] && echo yes)"
  check "$tool -o a FIFO: its reader got the output" "" "$(cmp fifo.read "$expected" 2>&1)"
  # A device node of our own, like /dev/null: a fault here must not reach
  # the system's. Without root, /dev/null itself is safe: it cannot be
  # replaced.
  target=/dev/null
  if [ "$(id -u)" -eq 0 ]; then
    target=$dir/null
    mknod "$target" c 1 3 2>/dev/null || target=
  fi
  if [ -n "$target" ]; then
    for i in "$input" "$bad"; do
      run_tool -o "$target" "$i"
      check "$tool -o a device, $(basename "$i"): still a device" yes "$([ -c "$target" ] && echo yes)"
    done
  else
    echo "skipped: $tool -o a device (mknod refused)"
  fi

  # A replaced file keeps its mode; a new one follows the umask.
  printf 'last run' >mode.out
  chmod 640 mode.out
  run_tool -o mode.out "$input"
  check "$tool -o replacing a file: its mode kept" "0 640" "$status $(stat -c %a mode.out)"
  check "$tool -o replacing a file: the exact output" "" "$(cmp mode.out "$expected" 2>&1)"
  (umask 027 && "$program" -o new.out "$input")
  check "$tool -o a new file: its mode follows the umask" 640 "$(stat -c %a new.out)"
  printf 'last run' >kept.out
  run_tool -o kept.out "$bad"
  check "$tool -o with a failing input: status" 1 "$status"
  check "$tool -o with a failing input: the file as it was" "last run" "$(cat kept.out)"

  # Links are followed, dangling ones too: the file they name is written and
  # the link stays. TARGET | LINK TO | the file written
  mkdir -p sub
  printf 'last run' >real.out
  ln -s sub/chain-end.out dangling-link.out
  while IFS='|' read -r target to written; do
    rm -f "$target"
    ln -s "$to" "$target"
    run_tool -o "$target" "$input"
    check "$tool -o $target -> $to: status" 0 "$status"
    check "$tool -o $target -> $to: still a link" yes "$([ -L "$target" ] && echo yes)"
    check "$tool -o $target -> $to: $written written" "" "$(cmp "$written" "$expected" 2>&1)"
  done <<'LINKS'
live.out|real.out|real.out
dangling.out|made.out|made.out
sub/up.out|../made-up.out|made-up.out
chain.out|dangling-link.out|sub/chain-end.out
LINKS
  # Refused: STATUS | TARGET | message, as a glob (a link's problem names the
  # file it leads to)
  mkdir -p folder.out
  ln -s no/such/folder/x nowhere.out
  ln -s loop.out loop.out
  while IFS='|' read -r want target message; do
    run_tool -o "$target" "$input"
    check "$tool -o $target: status" "$want" "$status"
    check_has "$tool -o $target: message" "$tool: $message" "$err"
  done <<'REFUSED'
2|folder.out|folder.out: is a folder
2|nowhere.out|no/such/folder/x: cannot create a temporary file beside it: No such file or directory
2|loop.out|loop.out: cannot write: Too many levels of symbolic links
REFUSED

  # A file its user may not write is refused, as is one whose owner the new
  # file could not keep; a file replaced by root keeps its owner and group.
  if [ "$(id -u)" -ne 0 ]; then
    printf 'last run' >readonly.out
    chmod 444 readonly.out
    run_tool -o readonly.out "$input"
    check "$tool -o an own read-only file: status" 2 "$status"
    check_has "$tool -o an own read-only file: message" "$tool: readonly.out: cannot write: *" "$err"
    check "$tool -o an own read-only file: kept" "last run" "$(cat readonly.out)"
    echo "skipped: $tool -o another user's file (needs root)"
  elif command -v setpriv >/dev/null; then
    # A folder the user 65534 owns, beside files that are not theirs to write.
    chmod 755 "$WORK" "$dir"
    mkdir users && cp "$input" users/input && chmod 644 users/input
    printf 'last run' >users/own444 && chmod 444 users/own444
    printf 'last run' >users/root644 && chmod 644 users/root644
    printf 'last run' >users/root666 && chmod 666 users/root666
    chown 65534:65534 users users/own444
    # The build may sit in a folder that user cannot enter (a private
    # temporary folder, say): then the tool cannot run as them at all.
    if ! setpriv --reuid=65534 --regid=65534 --clear-groups \
      "$program" --version >/dev/null 2>&1; then
      echo "skipped: $tool -o as another user (user 65534 cannot run $program)"
    else
      # TARGET | message, as a glob
      while IFS='|' read -r target message; do
        run_program setpriv --reuid=65534 --regid=65534 --clear-groups \
          "$program" -o "users/$target" users/input
        check "$tool -o $target as another user: status" 2 "$status"
        check_has "$tool -o $target as another user: message" "$tool: users/$target: $message" "$err"
        check "$tool -o $target as another user: kept" "last run" "$(cat "users/$target")"
      done <<'USERS'
own444|cannot write: Permission denied
root644|cannot write: Permission denied
root666|cannot give the new file the owner and group of the one it would replace: Operation not permitted
USERS
    fi
    printf 'last run' >theirs.out
    chown 65534:65534 theirs.out
    chmod 604 theirs.out
    run_tool -o theirs.out "$input"
    check "$tool -o another user's file, by root: owner, group and mode kept" \
      "0 65534:65534 604" "$status $(stat -c %u:%g\ %a theirs.out)"
    check "$tool -o another user's file, by root: the exact output" "" "$(cmp theirs.out "$expected" 2>&1)"
  else
    echo "skipped: $tool -o another user's file (no setpriv)"
  fi

  # Temporary files go on SIGINT, SIGTERM and SIGHUP: -o holds one while the
  # tool waits for its input from a pipe that stays open.
  mkfifo input.fifo
  for signal in INT TERM HUP; do
    printf 'last run' >sig.out
    set -m  # a job of its own: background jobs would ignore SIGINT
    "$program" -o sig.out - <input.fifo >/dev/null 2>&1 &
    pid=$!
    set +m
    exec 7>input.fifo
    # Waits for the file, not for a time: at most 20 s on a stalled machine.
    for ((i = 0; i < 400; i++)); do
      [ -n "$(temporaries)" ] && break
      sleep 0.05
    done
    check "$tool SIG$signal: a temporary file while converting" yes "$([ -n "$(temporaries)" ] && echo yes)"
    kill -s "$signal" "$pid"
    { wait "$pid"; } 2>/dev/null  # the shell's own note of the signal
    status=$?
    exec 7>&-
    check "$tool SIG$signal: ends by the signal" $((128 + $(kill -l "$signal"))) "$status"
    check "$tool SIG$signal: temporary file removed" "" "$(temporaries)"
    check "$tool SIG$signal: output untouched" "last run" "$(cat sig.out)"
  done

  # A closed pipe: a message to it cannot end the tool with its temporary
  # file left; an output to it ends the tool as SIGPIPE would.
  open_closed_pipe
  printf 'last run' >pipe.out
  "$program" -o pipe.out "$bad" 2>&9
  check "$tool, messages to a closed pipe: the failure's status" 1 "$?"
  check "$tool, messages to a closed pipe: output untouched" "last run" "$(cat pipe.out)"
  for target in "" "-o -" "-o /dev/stdout"; do
    # shellcheck disable=SC2086  # no option, or one with its value
    "$program" $target "$input" >&9 2>/dev/null
    status=$?
    check "$tool ${target:-standard output} into a closed pipe: status" "$(closed_pipe_status)" "$status"
  done
  exec 9>&-
  check "$tool: no temporary file left" "" "$(temporaries)"
  cd "$WORK" || return
}
