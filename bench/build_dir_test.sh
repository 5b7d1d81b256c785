#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/bench on build directories that the other commands leave behind:
# one configured as scripts/demo configures build/ (no tests, no
# benchmarks) gives the whole table, which records the build directory
# relative to the repository and no path of this machine, as the record in
# docs/benchmarks.md must; one that it cannot configure ends in one line
# saying so, and a failure status.
#
#   build_dir_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$(realpath "$1")
work=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")

# The committed record too.
recorded=$(sed -n 's/^Command: `\([^`]*\)`.*/\1/p' "$src/docs/benchmarks.md")
[ -n "$recorded" ] || fail "docs/benchmarks.md holds no record of a run"
[[ " $recorded" != *" /"* ]] || fail "docs/benchmarks.md records a path of the machine that ran it: $recorded"

cmake -S "$src" -B "$work/demo" -DONDIVOX_TESTS=OFF >/dev/null
# The real releases are beside the point here, and would build theirs in the
# source tree.
table=$("$src/scripts/bench" --quick --no-releases --build-dir "$work/demo") || fail "scripts/bench failed on the demo's build directory"
grep -q "one-byte read that finds nothing" <<<"$table" || fail "no whole table:"$'\n'"$table"
command="Command: \`scripts/bench --build-dir $(realpath --relative-to="$src" "$work/demo") --quick --no-releases\`"
grep -qF "$command" <<<"$table" || fail "the table does not begin its record with $command:"$'\n'"$table"
! grep -F "$src" <<<"$table" || fail "the table names the repository's path on this machine"

# Another source tree's build directory: cmake refuses to configure it.
mkdir -p "$work/other"
echo "CMAKE_HOME_DIRECTORY:INTERNAL=$work/elsewhere" >"$work/other/CMakeCache.txt"
if errors=$("$src/scripts/bench" --quick --no-releases --build-dir "$work/other" 2>&1 >/dev/null); then
  fail "scripts/bench succeeded on a build directory it cannot configure"
fi
said="bench: cannot configure the benchmarks in $(realpath --relative-to="$src" "$work/other"): cmake failed, as above"
[ "$(tail -n 1 <<<"$errors")" = "$said" ] || fail "its last line is not '$said':"$'\n'"$errors"
echo "ok"
