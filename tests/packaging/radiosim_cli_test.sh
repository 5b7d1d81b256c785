#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# radiosim as people use it: --help, clear refusals of bad arguments with
# exit status 2, the pty path and link it announces, the probe's answer,
# and the log of what it receives.  Only the simulator's own pty is opened.
#
#   radiosim_cli_test.sh RADIOSIM WORK_DIR MANUAL_PAGE
. "$(dirname "$0")/lib.sh"
radiosim=$1
work=$2
manual=$3
rm -rf "$work"
mkdir -p "$work"

help=$("$radiosim" --help) || fail "--help exits with $?"
for option in --link --report-period --no-answer --answer --answer-delay --bare-lf --baud --log --help; do
  grep -q -E -- "^ *(-[a-z], )?$option( |$)" <<<"$help" || fail "--help does not describe $option"
done
# The manual page keeps up with --help.
page=$(MANWIDTH=200 man -l "$manual" 2>/dev/null)
for option in $(grep -o -E -- '^ +(-h, )?--[a-z-]+' <<<"$help" | sed 's/.*--/--/'); do
  grep -q -E -- "^ +(-[a-z], )?$option( |$)" <<<"$page" || fail "$manual does not describe $option"
done

refuses() {
  local expected=$1
  shift
  local status=0
  "$radiosim" "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 2 ] || fail "radiosim $* exits with $status, not 2"
  [ ! -s "$work/out" ] || fail "radiosim $* writes to standard output: $(cat "$work/out")"
  grep -q -- "$expected" "$work/err" || fail "radiosim $* says '$(cat "$work/err")', not '$expected'"
  grep -q -- "--help" "$work/err" || fail "radiosim $* does not point to --help"
}
refuses "unknown option --frobnicate" --frobnicate
refuses "unknown option --frobnicate" --no-answer --frobnicate
refuses "unexpected argument extra" extra
refuses "--link needs a value" --link
refuses "--baud: 'fast' is not a whole number" --baud fast
refuses "--report-period: '-5' is not a whole number" --report-period -5
refuses "cannot open log file $work/no/such/dir/log" --log "$work/no/such/dir/log"

# A running simulator: commands come from a pipe that stays open until quit.
mkfifo "$work/commands"
"$radiosim" --link "$work/ttyUSB0" --report-period 0 --log "$work/rx.log" <"$work/commands" >"$work/out" 2>&1 &
simulator=$!
exec 3>"$work/commands"
trap 'kill "$simulator" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  grep -q 'receiver on ' "$work/out" && break
  sleep 0.1
done
pty=$(sed -n 's/^radiosim: receiver on \(\/dev\/pts\/[0-9]*\), linked as .*/\1/p' "$work/out")
[ -n "$pty" ] || fail "no 'receiver on /dev/pts/N, linked as ...' line: $(cat "$work/out")"
[ "$(readlink "$work/ttyUSB0")" = "$pty" ] || fail "--link made no link to $pty"

# Reads exactly the expected bytes off the pty, or fails after 5 s.
expect_bytes() {
  local what=$1 expected=$2
  timeout 5 head -c "${#expected}" <&4 >"$work/got" || fail "nothing for $what"
  cmp -s "$work/got" <(printf '%s' "$expected") || fail "$what: got $(od -c "$work/got")"
}
exec 4<>"$work/ttyUSB0"
printf '\n\nRADIO1=\n' >&4
expect_bytes "the probe" $'OK\r\n'
printf 'volume+\n' >&4
expect_bytes "volume+" $'Canal=0\r\nFrecuencia=875\r\n'
exec 4>&-

for _ in $(seq 50); do
  grep -q 'RX volume+\\n' "$work/rx.log" && break
  sleep 0.1
done
grep -q '^[0-9][0-9]* RX .*RADIO1=\\n' "$work/rx.log" || fail "the log lacks the probe: $(cat "$work/rx.log")"
grep -q '^[0-9][0-9]* RX volume+\\n' "$work/rx.log" || fail "the log lacks volume+: $(cat "$work/rx.log")"

echo quit >&3
wait "$simulator" || fail "radiosim ended with $? after quit"
trap - EXIT
[ ! -e "$work/ttyUSB0" ] && [ ! -L "$work/ttyUSB0" ] || fail "the link outlived radiosim"

# Bytes that come while the announcement is held up (its standard output a
# full pipe) still log a time of 0 or more: a program may open the link as
# soon as it exists.  A log line the test harness cannot read hides them.
mkfifo "$work/announcement" "$work/commands2"
exec 5<>"$work/announcement"
size=$(python3 -c 'import fcntl; print(fcntl.fcntl(5, fcntl.F_GETPIPE_SZ))')
head -c "$size" /dev/zero >&5
"$radiosim" --link "$work/ttyUSB1" --report-period 0 --log "$work/rx2.log" <"$work/commands2" >&5 2>&1 &
simulator=$!
exec 3>"$work/commands2"
trap 'kill "$simulator" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -L "$work/ttyUSB1" ] && break
  sleep 0.1
done
exec 4<>"$work/ttyUSB1"
printf 'volume+\n' >&4
sleep 0.3
head -c "$size" <&5 >/dev/null
timeout 5 head -n 1 <&5 | grep -q 'receiver on ' || fail "no announcement once its pipe had room"
for _ in $(seq 50); do
  grep -q 'RX volume+\\n' "$work/rx2.log" 2>/dev/null && break
  sleep 0.1
done
grep -q '^[0-9][0-9]* RX volume+\\n' "$work/rx2.log" || fail "bytes before the announcement: $(cat "$work/rx2.log")"
exec 4>&-
echo quit >&3
wait "$simulator" || fail "radiosim ended with $? after quit"
trap - EXIT
echo "ok"
