#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Which stages scripts/test runs and skips (scripts/test --plan, which
# runs none), with toolkit archives present or not, with an empty toolkit
# cache: a stage whose archive is missing is skipped with a line that
# names it and tells how to supply the archives, and under CI=true the run
# fails instead.
#
#   test_stages_test.sh SOURCE_DIR WORK_DIR
. "$(dirname "$0")/../packaging/lib.sh"
src=$1
work=$2
rm -rf "$work"
mkdir -p "$work/cache" "$work/none" "$work/wx28" "$work/wx30" "$work/both"
# Presence is all that is decided on; the contents are checked when built.
touch "$work/wx28/wxWidgets-2.8.12.tar.gz" "$work/wx30/wxWidgets-3.0.4.tar" \
  "$work/both/wxWidgets-2.8.12.tar.xz" "$work/both/wxWidgets-3.0.4.tar.gz"

# sources | CI | options | exit status | stages run | stages skipped
cases=(
  "none||               |0|linux asan          |wx28 wx30 wine"
  "none|true|           |1|                    |wx28 wx30 wine"
  "wx28||               |0|linux wx28 wine asan|wx30"
  "wx30||               |0|linux wx30 asan     |wx28 wine"
  "wx30|true|           |1|                    |wx28 wine"
  "both|true|           |0|linux wx28 wx30 wine asan|"
  "none||--only wine    |0|                    |wine"
  "none|true|--only wine|1|                    |wine"
  "none|true|--only asan --only linux|0|linux asan|"
  "wx28||--only wine --only wx30|0|wine       |wx30"
)
for case in "${cases[@]}"; do
  IFS='|' read -r sources ci options status run skip <<<"$case"
  read -r -a options <<<"$options"
  run=$(xargs <<<"$run") skip=$(xargs <<<"$skip")
  what="scripts/test ${options[*]} --plan with $sources${ci:+ and CI=$ci}"
  actual=0
  env -u CI ${ci:+CI=$ci} ONDIVOX_TOOLKIT_CACHE="$work/cache" ONDIVOX_TOOLKIT_SOURCES="$work/$sources" \
    "$src/scripts/test" "${options[@]}" --plan >"$work/out" 2>"$work/err" || actual=$?
  [ "$actual" = "$status" ] || fail "$what exits with $actual, not $status: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$what writes to standard output: $(cat "$work/out")"

  skipped=$(sed -n 's/^scripts\/test: skipping \([a-z0-9]*\): .*/\1/p' "$work/err" | xargs)
  [ "$skipped" = "$skip" ] || fail "$what skips '$skipped', not '$skip': $(cat "$work/err")"
  for stage in $skip; do
    line=$(grep "^scripts/test: skipping $stage: " "$work/err")
    for needed in "$work/$sources" --sources ONDIVOX_TOOLKIT_SOURCES ../shared/toolkits "scripts/toolkits --help"; do
      [[ $line == *"$needed"* ]] || fail "$what: the line on $stage does not say '$needed': $line"
    done
  done
  if [ "$status" = 0 ]; then
    summary="scripts/test: running ${run:-no stage}${skip:+; skipping $skip}"
    grep -qxF "$summary" "$work/err" || fail "$what does not say '$summary': $(cat "$work/err")"
  else
    grep -q "CI=true.*missing" "$work/err" || fail "$what fails without saying why: $(cat "$work/err")"
    ! grep -q "^scripts/test: running" "$work/err" || fail "$what plans a run although it fails"
  fi
done

# A real run with nothing to run but a skipped stage ends on the summary.
env -u CI ONDIVOX_TOOLKIT_CACHE="$work/cache" ONDIVOX_TOOLKIT_SOURCES="$work/none" \
  "$src/scripts/test" --only wine >"$work/out" 2>"$work/err" || fail "scripts/test --only wine fails: $(cat "$work/err")"
summary=$(tail -n 1 "$work/err")
[ "$summary" = "scripts/test: passed: none; skipped for want of toolkit archives (see above): wine" ] ||
  fail "scripts/test --only wine, with no archives, ends on '$summary'"
echo "ok: ${#cases[@]} plans and a run"
