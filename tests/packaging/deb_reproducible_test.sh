#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Two builds of the same commit with scripts/deb, from clones at two paths
# of different lengths, checked out and built under umask 0022 and 0002:
# the package and its debug-symbols package come out byte for byte the
# same, and every folder in them is 0755.
#
#   deb_reproducible_test.sh SOURCE_DIR WORK_DIR
. "$(dirname "$0")/lib.sh"
src=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
commit=$(git -C "$src" rev-parse HEAD)

# build UMASK CLONE_DIR: prints the two packages' paths.
build() (
  umask "$1"
  git clone -q --no-checkout "$src" "$2"
  git -C "$2" checkout -q --detach "$commit"
  ONDIVOX_DEB_BUILD_DIR="$2-deb" "$2/scripts/deb"
)
first=$(build 0022 "$work/a")
second=$(build 0002 "$work/the/second/clone/at/a/longer/path")

for n in 1 2; do
  one=$(sed -n "${n}p" <<<"$first")
  other=$(sed -n "${n}p" <<<"$second")
  [ "$(basename "$one")" = "$(basename "$other")" ] || fail "the builds made $one and $other"
  if ! cmp "$one" "$other"; then
    diff <(dpkg-deb -c "$one") <(dpkg-deb -c "$other") >&2 || true
    fail "$(basename "$one") differs between the two builds"
  fi
  folders=$(dpkg-deb -c "$other" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" {print $1, $6}')
  [ -z "$folders" ] || fail "$(basename "$other") built under umask 0002 has folders that are not 0755: $folders"
done
echo "ok: byte-identical: $(xargs -n 1 basename <<<"$first" | paste -sd " ")"
