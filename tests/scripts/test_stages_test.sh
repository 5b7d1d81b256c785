#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Which stages scripts/test runs and skips (scripts/test --plan, which
# runs none), with toolkit archives present or not, with an empty toolkit
# cache, and with Debian's releases readable from the archive or not, with
# an empty root cache: a stage whose archive is missing is skipped with a
# line that names it and tells how to supply the archives (or where the
# release could not be read), and under CI=true a missing toolkit archive
# or Debian 13 fails the run instead; testing may be skipped.  Real runs:
# the summary of skipped stages, and failing stages that do not stop the
# others (but with --fail-fast).
#
#   test_stages_test.sh SOURCE_DIR WORK_DIR
. "$(dirname "$0")/../packaging/lib.sh"
src=$1
work=$2
rm -rf "$work"
mkdir -p "$work/cache" "$work/roots" "$work/none" "$work/wx28" "$work/wx30" "$work/both" \
  "$work/mirror-none" "$work/mirror-13/dists/trixie" "$work/mirror-both/dists/trixie" "$work/mirror-both/dists/testing"
# Presence is all that is decided on; the contents are checked when built.
touch "$work/wx28/wxWidgets-2.8.12.tar.gz" "$work/wx30/wxWidgets-3.0.4.tar" \
  "$work/both/wxWidgets-2.8.12.tar.xz" "$work/both/wxWidgets-3.0.4.tar.gz" \
  "$work/mirror-13/dists/trixie/InRelease" "$work/mirror-both/dists/"{trixie,testing}/InRelease

# sources | releases readable | CI | options | exit status | stages run | stages skipped
cases=(
  "none|none||                  |0|linux asan          |debian13 testing wx28 wx30 wine"
  "none|both||                  |0|linux debian13 testing asan|wx28 wx30 wine"
  "none|13|true|                |1|                    |testing wx28 wx30 wine"
  "wx28|both||                  |0|linux debian13 testing wx28 wine asan|wx30"
  "wx30|13||                    |0|linux debian13 wx30 asan|testing wx28 wine"
  "wx30|13|true|                |1|                    |testing wx28 wine"
  "both|13|true|                |0|linux debian13 wx28 wx30 wine asan|testing"
  "both|none|true|              |1|                    |debian13 testing"
  "both|both|true|              |0|linux debian13 testing wx28 wx30 wine asan|"
  "none|none||--only wine       |0|                    |wine"
  "none|both|true|--only wine   |1|                    |wine"
  "none|none|true|--only testing|0|                    |testing"
  "none|none|true|--only debian13|1|                   |debian13"
  "none|none|true|--only asan --only linux|0|linux asan|"
  "wx28|none||--only wine --only wx30|0|wine          |wx30"
)
for case in "${cases[@]}"; do
  IFS='|' read -r sources releases ci options status run skip <<<"$case"
  read -r -a options <<<"$options"
  run=$(xargs <<<"$run") skip=$(xargs <<<"$skip")
  mirror=file://$work/mirror-$releases
  what="scripts/test ${options[*]} --plan with $sources and releases $releases${ci:+ and CI=$ci}"
  actual=0
  env -u CI ${ci:+CI=$ci} ONDIVOX_TOOLKIT_CACHE="$work/cache" ONDIVOX_TOOLKIT_SOURCES="$work/$sources" \
    ONDIVOX_ROOT_CACHE="$work/roots" ONDIVOX_DEBIAN_MIRROR="$mirror" \
    "$src/scripts/test" "${options[@]}" --plan >"$work/out" 2>"$work/err" || actual=$?
  [ "$actual" = "$status" ] || fail "$what exits with $actual, not $status: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$what writes to standard output: $(cat "$work/out")"

  skipped=$(sed -n 's/^scripts\/test: skipping \([a-z0-9]*\): .*/\1/p' "$work/err" | xargs)
  [ "$skipped" = "$skip" ] || fail "$what skips '$skipped', not '$skip': $(cat "$work/err")"
  for stage in $skip; do
    line=$(grep "^scripts/test: skipping $stage: " "$work/err")
    case "$stage" in
      debian13 | testing) needed=("$mirror" "cannot be read") ;;
      *) needed=("$work/$sources" --sources ONDIVOX_TOOLKIT_SOURCES ../shared/toolkits "scripts/toolkits --help") ;;
    esac
    for word in "${needed[@]}"; do
      [[ $line == *"$word"* ]] || fail "$what: the line on $stage does not say '$word': $line"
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

# A real run with nothing to run but skipped stages ends on the summary,
# which names each stage, in the stages' order, with why it was skipped.
env -u CI ONDIVOX_TOOLKIT_CACHE="$work/cache" ONDIVOX_TOOLKIT_SOURCES="$work/none" ONDIVOX_ROOT_CACHE="$work/roots" \
  ONDIVOX_DEBIAN_MIRROR="file://$work/mirror-none" "$src/scripts/test" --only wine --only testing >"$work/out" 2>"$work/err" ||
  fail "scripts/test --only wine --only testing fails: $(cat "$work/err")"
summary=$(tail -n 1 "$work/err")
expected="scripts/test: testing skipped (the Debian release out of reach, see above);"
expected+=" wine skipped (no toolkit archive, see above)"
[ "$summary" = "$expected" ] ||
  fail "scripts/test --only wine --only testing, with no archives and no release, ends on '$summary'"

# Real runs whose stages fail at once (their build folders are files, so
# CMake stops before building anything): the stage after a failed one
# still runs unless --fail-fast, the summary names each stage's end, and
# the status is non-zero.
touch "$work/not-a-folder"
# options | stages started | summary
runs=(
  "            |linux asan|linux failed (status 1); asan failed (status 1)"
  "--fail-fast |linux     |linux failed (status 1); asan skipped (--fail-fast, after linux failed)"
)
for run in "${runs[@]}"; do
  IFS='|' read -r options started expected <<<"$run"
  read -r -a options <<<"$options"
  started=$(xargs <<<"$started")
  what="scripts/test --only asan --only linux ${options[*]} with failing stages"
  status=0
  env -u CI ONDIVOX_BUILD_DIR="$work/not-a-folder" ONDIVOX_ASAN_BUILD_DIR="$work/not-a-folder" \
    "$src/scripts/test" --only asan --only linux "${options[@]}" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" != 0 ] || fail "$what exits with 0: $(cat "$work/err")"
  actual=$(sed -n 's/^scripts\/test: stage \([a-z0-9]*\)$/\1/p' "$work/err" | xargs)
  [ "$actual" = "$started" ] || fail "$what starts '$actual', not '$started': $(cat "$work/err")"
  summary=$(tail -n 1 "$work/err")
  [ "$summary" = "scripts/test: $expected" ] || fail "$what ends on '$summary', not 'scripts/test: $expected'"
done
echo "ok: ${#cases[@]} plans and $((1 + ${#runs[@]})) runs"
