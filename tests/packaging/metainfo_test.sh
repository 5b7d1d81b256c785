#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The AppStream metadata as data/metainfo.cmake writes it, both without a
# screenshot address (the default) and with one: each passes
# `appstreamcli validate` with no issue above pedantic (but for the
# allowances of lib.sh's appstream_check).
#
#   metainfo_test.sh SOURCE_DIR WORK_DIR VERSION
. "$(dirname "$0")/lib.sh"
src=$1
work=$2
version=$3
mkdir -p "$work"
template=$src/data/org.ondivox.Ondivox.metainfo.xml.in
url=https://example.org/ondivox/docs/ondivox.png

write() { cmake -DIN="$template" -DOUT="$1" -DVERSION="$version" -DSCREENSHOT_URL="$2" -P "$src/data/metainfo.cmake"; }
write "$work/plain.metainfo.xml" ""
write "$work/shot.metainfo.xml" "$url"

for file in plain shot; do
  appstream_check validate "$work/$file.metainfo.xml" || fail "appstreamcli rejects the $file variant"
  grep -q "<release version=\"$version\"" "$work/$file.metainfo.xml" || fail "$file variant lacks release $version"
done
! grep -q '<screenshots>' "$work/plain.metainfo.xml" || fail "a screenshot without an address"
grep -q "<image>$url</image>" "$work/shot.metainfo.xml" || fail "the screenshot address did not reach the metadata"
echo "ok"
