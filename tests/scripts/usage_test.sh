#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every script that prints its usage through scripts/lib/usage.sh answers
# -h and --help with its whole header (the comment block after the licence
# line) with the leading "# " taken off, on standard output, and exits 0;
# called wrongly, it prints the same on standard error, exits 2 and writes
# nothing to standard output.  Its synopsis line names the script.  Neither
# starts any work: the programs the scripts work with (cmake, apt-get,
# unshare, Xvfb...) are stand-ins here that note their call, and none may
# be called, while the words a script passes through (CMake's options, a
# command to run) must reach them.
#
#   usage_test.sh SOURCE_DIR WORK_DIR
. "$(dirname "$0")/../packaging/lib.sh"
src=$1
work=$2
rm -rf "$work"
mkdir -p "$work/bin" "$work/run"

# Calls that each script refuses before doing anything, one a line: the
# script, then its arguments (words split on blanks).
refused=$(
  cat <<'EOF'
scripts/bench --no-such-option
scripts/build --no-such-option
scripts/build ondivox-ctl
scripts/build -DONDIVOX_TESTS=ON -D
scripts/build-release no-such-release
scripts/build-release wx28 --no-such-option
scripts/build-release wx28 ondivox-wx28
scripts/deb --no-such-option
scripts/deb out extra
scripts/debian-root no-such-release
scripts/debian-root trixie --
scripts/demo --no-such-option
scripts/install-deps no-such-job
scripts/install-deps build extra
scripts/sandbox
scripts/sandbox --no-such-option true
scripts/test --only no-such-stage
scripts/test --no-such-option
scripts/toolkits --no-such-option
scripts/win-zip out extra
scripts/with-xvfb
scripts/with-xvfb --no-such-option true
scripts/with-xvfb --size big true
scripts/with-xvfb --size 640x480
bench/run-figures --no-such-option
bench/desktop-session
bench/desktop-session --no-such-option true
tests/win/make-prefix
tests/win/make-prefix --no-such-option
tests/robustness/run-load --no-such-option
tests/robustness/run-load 120 extra
tests/robustness/leak-check --no-such-option
tests/robustness/leak-check program
EOF
)

# Calls that pass their words on: the script, the stand-in that must be
# reached, then the arguments.
passed=$(
  cat <<'EOF'
scripts/build cmake -DONDIVOX_TESTS=ON -D ONDIVOX_WERROR=ON -U FOO -GNinja --fresh -Wno-dev --log-level=ERROR -- all
scripts/sandbox unshare true --help
scripts/with-xvfb Xvfb true --help
scripts/with-xvfb Xvfb --size 640x480 true -h
EOF
)

# The stand-ins, and the build trees and caches the scripts would use, in
# the work folder.
stand_ins=(cmake ctest apt-get sudo unshare mount Xvfb debootstrap dpkg-buildpackage curl make cpack wine wineboot
           wineserver xdotool valgrind)
# shellcheck disable=SC2016 # the stand-in's own expansion
printf '#!/bin/sh\necho "${0##*/}" >>"%s/started"\nexit 97\n' "$work" >"$work/stand-in"
chmod +x "$work/stand-in"
for name in "${stand_ins[@]}"; do
  ln -s ../stand-in "$work/bin/$name"
done
run() {
  : >"$work/started"
  status=0
  # shellcheck disable=SC2086 # the arguments, one word each
  (cd "$work/run" && PATH="$work/bin:$PATH" ONDIVOX_BUILD_DIR="$work/build" ONDIVOX_WX28_BUILD_DIR="$work/build" \
    ONDIVOX_WX30_BUILD_DIR="$work/build" ONDIVOX_WIN_BUILD_DIR="$work/build" ONDIVOX_DEB_BUILD_DIR="$work/build" \
    ONDIVOX_WIN_ZIP_BUILD_DIR="$work/build" ONDIVOX_TOOLKIT_CACHE="$work/cache" ONDIVOX_ROOT_CACHE="$work/cache" \
    ONDIVOX_TOOLKIT_SOURCES="$work/none" timeout 60 "$src/$1" $2 >"$work/out" 2>"$work/err") || status=$?
}
header_of() { awk 'NR <= 2 { next } !/^#/ { exit } { sub(/^#/, ""); sub(/^ /, ""); print }' "$src/$1"; }
no_work() {
  [ ! -s "$work/started" ] || fail "$1 started work: it called $(sort -u "$work/started" | tr '\n' ' ')"
}

scripts=$(cut -d' ' -f1 <<<"$refused" | sort -u)
users=$(cd "$src" && grep -rlE --exclude-dir='build*' --exclude-dir=.git '^\. ".*/lib/usage\.sh"$' . | sed 's|^\./||' | sort)
[ -n "$users" ] || fail "no script sources scripts/lib/usage.sh"
same_files "scripts that print their usage" "$scripts" "$users"

for script in $scripts; do
  expected=$(header_of "$script")
  grep -q "^  $script\( \|$\)" <<<"$expected" || fail "$script's header has no synopsis line '  $script ...'"
  for help in -h --help; do
    run "$script" "$help"
    no_work "$script $help"
    [ "$status" = 0 ] || fail "$script $help exits with $status, not 0: $(head -n 3 "$work/err")"
    [ ! -s "$work/err" ] || fail "$script $help wrote to standard error: $(head -n 3 "$work/err")"
    if ! diff -u <(echo "$expected") "$work/out" >&2; then
      fail "$script $help does not print its header (- header, + printed)"
    fi
  done
done

while read -r script arguments; do
  run "$script" "$arguments"
  no_work "'$script $arguments'"
  [ "$status" = 2 ] || fail "'$script $arguments' exits with $status, not 2"
  [ ! -s "$work/out" ] || fail "'$script $arguments' wrote to standard output: $(head -n 3 "$work/out")"
  if ! diff -u <(header_of "$script") "$work/err" >&2; then
    fail "'$script $arguments' does not print its header (- header, + printed)"
  fi
done <<<"$refused"

while read -r script stand_in arguments; do
  run "$script" "$arguments"
  grep -qx "$stand_in" "$work/started" ||
    fail "'$script $arguments' did not reach $stand_in (status $status): $(head -n 3 "$work/err")"
done <<<"$passed"
echo "ok: $(wc -w <<<"$scripts") scripts answer -h and --help and refuse $(wc -l <<<"$refused") wrong calls"
