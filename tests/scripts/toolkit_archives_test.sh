#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/toolkits takes the toolkit archives whatever their compression:
# the shared xz archives, recompressed with gzip and left uncompressed,
# pass its check, and an archive whose tar differs by one byte, or that
# does not unpack, is refused.  Only the check runs (--verify), no build.
# Without the shared archives it is skipped (77), except under CI=true.
#
#   toolkit_archives_test.sh SOURCE_DIR WORK_DIR
. "$(dirname "$0")/../packaging/lib.sh"
src=$1
work=$2
toolkits=$src/scripts/toolkits
rm -rf "$work"
mkdir -p "$work"

# The archives as given: the default folder, or $ONDIVOX_TOOLKIT_SOURCES.
if ! originals=$("$toolkits" --verify gtk2-2.8.12 gtk3-3.0.4 2>"$work/err"); then
  if grep -q "^toolkits: no wxWidgets-" "$work/err" && [ "${CI:-}" != true ]; then
    echo "skipped: $(cat "$work/err")"
    exit 77
  fi
  fail "the shared archives are not accepted: $(cat "$work/err")"
fi
{ read -r wx28; read -r wx30; } <<<"$originals"

mkdir "$work/gzip" "$work/plain" "$work/tampered" "$work/truncated"
xz -dc "$wx28" | gzip -1 >"$work/gzip/wxWidgets-2.8.12.tar.gz"
xz -dc "$wx30" >"$work/plain/wxWidgets-3.0.4.tar"

# Each case: sources folder, toolkits, and the archive it must take.
cases=(
  "$(dirname "$wx28") gtk2-2.8.12 $wx28"
  "$work/gzip gtk2-2.8.12 $work/gzip/wxWidgets-2.8.12.tar.gz"
  "$work/gzip msw-2.8.12 $work/gzip/wxWidgets-2.8.12.tar.gz"
  "$work/plain gtk3-3.0.4 $work/plain/wxWidgets-3.0.4.tar"
)
for case in "${cases[@]}"; do
  read -r sources name expected <<<"$case"
  found=$("$toolkits" --sources "$sources" --verify "$name") ||
    fail "$name from $expected is refused"
  [ "$found" = "$expected" ] || fail "$name from $sources takes '$found', not $expected"
done

# One byte changed inside a file's contents, well past the headers.
cp "$work/plain/wxWidgets-3.0.4.tar" "$work/tampered/"
offset=$(($(stat -c %s "$work/tampered/wxWidgets-3.0.4.tar") / 2))
original=$(dd if="$work/tampered/wxWidgets-3.0.4.tar" bs=1 skip="$offset" count=1 status=none)
replacement=X
[ "$original" != X ] || replacement=Y
printf %s "$replacement" | dd of="$work/tampered/wxWidgets-3.0.4.tar" bs=1 seek="$offset" conv=notrunc status=none
head -c 1000000 "$work/gzip/wxWidgets-2.8.12.tar.gz" >"$work/truncated/wxWidgets-2.8.12.tar.gz"

refused=(
  "$work/tampered gtk3-3.0.4 checksum"
  "$work/truncated gtk2-2.8.12 does not unpack"
  "$work/plain gtk2-2.8.12 no wxWidgets-2.8.12.tar.xz"
)
for case in "${refused[@]}"; do
  read -r sources name why <<<"$case"
  if "$toolkits" --sources "$sources" --verify "$name" >"$work/out" 2>"$work/err"; then
    fail "$name from $sources is accepted: $(cat "$work/out")"
  fi
  grep -q "$why" "$work/err" || fail "$name from $sources is refused, but not for '$why': $(cat "$work/err")"
done
echo "ok: ${#cases[@]} archives accepted, ${#refused[@]} refused"
