#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The package's life on a system, with dpkg as piuparts would drive it, in
# a throwaway root: an overlay over this system's /, in a mount namespace
# of its own, so that the dependencies are the system's and nothing
# reaches the real one.  Installs the package that came before (1.0.0, as
# the CPack build made it: the same files, its changelog as changelog.gz),
# upgrades it to the built one with its debug symbols, removes and purges
# them, and then finds that only dpkg's records and the caches of the
# triggers it ran (manual pages, icons, desktop entries) were left changed.  Needs root
# (or sudo without a password) for the namespace.
#
#   deb_lifecycle_test.sh PACKAGE_DIR WORK_DIR
. "$(dirname "$0")/lib.sh"
packages=$1
work=$2

if [ "${ONDIVOX_LIFECYCLE_INSIDE:-}" != 1 ]; then
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! sudo -n true 2>/dev/null; then
      [ "${CI:-}" != true ] || fail "needs root, or sudo without a password, for its mount namespace"
      echo "skipped: needs root, or sudo without a password, for its mount namespace"
      exit 77
    fi
    as_root=(sudo -n)
  fi
  exec "${as_root[@]}" env ONDIVOX_LIFECYCLE_INSIDE=1 unshare -m --propagation private "$0" "$@"
fi

deb=$(find "$packages" -maxdepth 1 -name 'ondivox_*.deb')
dbgsym=$(find "$packages" -maxdepth 1 -name 'ondivox-dbgsym_*.deb')
[ -f "$deb" ] && [ -f "$dbgsym" ] || fail "no ondivox and ondivox-dbgsym package (one each) in $packages"
version=$(dpkg-deb -f "$deb" Version)

# The package before: the built one's files at version 1.0.0.
rm -rf "$work"
mkdir -p "$work/before" "$work/layers" "$work/root"
dpkg-deb -R "$deb" "$work/before"
sed -i 's/^Version: .*/Version: 1.0.0/' "$work/before/DEBIAN/control"
mv "$work/before/usr/share/doc/ondivox/changelog.Debian.gz" "$work/before/usr/share/doc/ondivox/changelog.gz"
(cd "$work/before" && find usr -type f | sort | xargs md5sum >DEBIAN/md5sums)
dpkg-deb --root-owner-group -b "$work/before" "$work/ondivox_1.0.0.deb" >/dev/null

mount -t tmpfs tmpfs "$work/layers"
mkdir "$work/layers/upper" "$work/layers/work"
mount -t overlay overlay -o "lowerdir=/,upperdir=$work/layers/upper,workdir=$work/layers/work" "$work/root"
mount --rbind /dev "$work/root/dev"
mount -t proc proc "$work/root/proc"
mount -t tmpfs tmpfs "$work/root/tmp"
root=$work/root
cp "$work/ondivox_1.0.0.deb" "$deb" "$dbgsym" "$root/tmp/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }
state() { in_root dpkg-query -W -f '${Version} ${db:Status-Abbrev}' "$1" 2>/dev/null || true; }
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {sub(/^\./, "", $6); print $6}')

[ -z "$(state ondivox)" ] || fail "ondivox is already installed on this system: $(state ondivox)"
in_root dpkg -i "/tmp/ondivox_1.0.0.deb" >"$work/dpkg.log" 2>&1 || fail "installing 1.0.0 failed: $(cat "$work/dpkg.log")"
[ "$(state ondivox)" = "1.0.0 ii " ] || fail "after installing 1.0.0: $(state ondivox)"

in_root dpkg -i "/tmp/$(basename "$deb")" "/tmp/$(basename "$dbgsym")" >"$work/dpkg.log" 2>&1 ||
  fail "upgrading to $version failed: $(cat "$work/dpkg.log")"
[ "$(state ondivox)" = "$version ii " ] || fail "after the upgrade: ondivox $(state ondivox)"
[ "$(state ondivox-dbgsym)" = "$version ii " ] || fail "after the upgrade: ondivox-dbgsym $(state ondivox-dbgsym)"
[ ! -e "$root/usr/share/doc/ondivox/changelog.gz" ] || fail "1.0.0's changelog.gz is still there after the upgrade"
in_root dpkg --verify ondivox ondivox-dbgsym || fail "the installed files differ from the packages' (above)"
in_root ondivox-ctl --help | grep -q -- '--port' || fail "the installed ondivox-ctl does not run"
in_root radiosim --help | grep -q -- '--link' || fail "the installed radiosim does not run"

in_root dpkg -r ondivox-dbgsym ondivox >"$work/dpkg.log" 2>&1 || fail "removing failed: $(cat "$work/dpkg.log")"
for file in $files; do
  [ ! -e "$root$file" ] || fail "$file is still there after removing the package"
done
in_root dpkg -P ondivox ondivox-dbgsym >"$work/dpkg.log" 2>&1 || fail "purging failed: $(cat "$work/dpkg.log")"
for package in ondivox ondivox-dbgsym; do
  case "$(state $package)" in "" | *" pn " | *" un ") ;; *) fail "after the purge: $package $(state $package)" ;; esac
done

# What the whole cycle left behind, beside dpkg's records and the triggers' caches.
left=$(cd "$work/layers/upper" && find . -mindepth 1 \( -type d -printf '%p/\n' -o -printf '%p\n' \) |
  sed 's|^\./||' | { grep -Ev '^(var/lib/dpkg/|var/log/|var/cache/man/|usr/share/icons/hicolor/icon-theme\.cache$|usr/share/applications/mimeinfo\.cache$)' || true; } |
  while read -r path; do
    # A folder that was there before only carries changes from below.
    case "$path" in */) [ -d "/$path" ] && continue ;; esac
    echo "$path"
  done)
[ -z "$left" ] || fail "the cycle left these behind: $left"
echo "ok: 1.0.0, upgraded to $version with its debug symbols, removed and purged"
