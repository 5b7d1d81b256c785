#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every script that prints its usage through scripts/lib/usage.sh, called
# wrongly, prints its whole header (the comment block after the licence
# line) with the leading "# " taken off, on standard error, exits 2, and
# does nothing else: its synopsis line names the script.
#
#   usage_test.sh SOURCE_DIR WORK_DIR
. "$(dirname "$0")/../packaging/lib.sh"
src=$1
work=$2
mkdir -p "$work"

# Each script with arguments that it refuses before doing anything.
declare -A wrong=(
  [scripts/bench]=--no-such-option
  [scripts/build-release]=no-such-release
  [scripts/deb]=--help
  [scripts/debian-root]=no-such-release
  [scripts/demo]=--help
  [scripts/install-deps]=no-such-job
  [scripts/sandbox]=--help
  [scripts/test]="--only no-such-stage"
  [scripts/toolkits]=--no-such-option
  [scripts/win-zip]="out extra"
  [scripts/with-xvfb]=""
  [bench/run-figures]=""
  [tests/win/make-prefix]=""
)

users=$(cd "$src" && grep -rlE --exclude-dir='build*' --exclude-dir=.git '^\. ".*/lib/usage\.sh"$' . | sed 's|^\./||' | sort)
[ -n "$users" ] || fail "no script sources scripts/lib/usage.sh"
same_files "scripts that print their usage" "$(printf '%s\n' "${!wrong[@]}" | sort)" "$users"

for script in "${!wrong[@]}"; do
  expected=$(awk 'NR <= 2 { next } !/^#/ { exit } { sub(/^#/, ""); sub(/^ /, ""); print }' "$src/$script")
  grep -q "^  $script\( \|$\)" <<<"$expected" || fail "$script's header has no synopsis line '  $script ...'"
  status=0
  # shellcheck disable=SC2086 # the wrong arguments, one word each
  (cd "$work" && "$src/$script" ${wrong[$script]} >"$work/out" 2>"$work/err") || status=$?
  [ "$status" = 2 ] || fail "$script ${wrong[$script]} exits with $status, not 2"
  [ ! -s "$work/out" ] || fail "$script ${wrong[$script]} wrote to standard output: $(head -n 3 "$work/out")"
  if ! diff -u <(echo "$expected") "$work/err" >&2; then
    fail "$script ${wrong[$script]} does not print its header (- header, + printed)"
  fi
done
echo "ok: ${#wrong[@]} scripts print their headers"
