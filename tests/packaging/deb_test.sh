#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package with scripts/deb, then checks its metadata,
# its version (named after this Debian release), its dependencies (found
# by dh_shlibdeps), its contents, the debug-symbols package beside it,
# that the packaged programs load, and that lintian has nothing to say
# about either package.
#
#   deb_test.sh SOURCE_DIR WORK_DIR
. "$(dirname "$0")/lib.sh"
src=$1
work=$2
rm -rf "$work/out" "$work/root"
mkdir -p "$work/out" "$work/root"

built=$(ONDIVOX_DEB_BUILD_DIR="$work/build" "$src/scripts/deb" "$work/out")
deb=$(sed -n 1p <<<"$built")
dbgsym=$(sed -n 2p <<<"$built")
[ -f "$deb" ] || fail "scripts/deb printed '$deb' first, which is no file"
[ -f "$dbgsym" ] || fail "scripts/deb printed '$dbgsym' second, which is no file"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = ondivox ] || fail "package name is '$(field Package)'"
[ "$(field Section)" = hamradio ] || fail "section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
. /etc/os-release
upstream=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
if [ -n "${VERSION_ID:-}" ]; then
  [ "$(field Version)" = "$upstream+deb${VERSION_ID}u1" ] ||
    fail "version is $(field Version), not $upstream+deb${VERSION_ID}u1 on Debian $VERSION_ID"
else
  [[ $(field Version) =~ ^$upstream\+deb[0-9]+u1$ ]] || fail "version $(field Version) names no release"
fi
depends=$(field Depends)
for library in libc6 libstdc++6 libwxgtk libwxbase; do
  [[ ", $depends" == *", $library"[-0-9.\ ]* ]] || fail "Depends lacks $library: $depends"
done

expected="./usr/bin/ondivox-ctl
./usr/bin/ondivox-wx30
./usr/bin/radiosim
./usr/lib/systemd/user/ondivox-ctl-serve@.service
./usr/share/applications/org.ondivox.Ondivox.desktop
./usr/share/bash-completion/completions/ondivox-ctl
./usr/share/doc/ondivox/changelog.Debian.gz
./usr/share/doc/ondivox/copyright
./usr/share/doc/ondivox/protocol.md.gz
./usr/share/icons/hicolor/scalable/apps/org.ondivox.Ondivox.svg
./usr/share/man/man1/ondivox-ctl.1.gz
./usr/share/man/man1/ondivox-wx30.1.gz
./usr/share/man/man1/radiosim.1.gz
./usr/share/metainfo/org.ondivox.Ondivox.metainfo.xml"
same_files "package" "$expected" "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)"

dpkg-deb -x "$deb" "$work/root"
changelog() { gunzip -c "$work/root/usr/share/doc/ondivox/changelog.Debian.gz" | dpkg-parsechangelog -l - -S "$1"; }
[ "$(changelog Version)" = "$(field Version)" ] ||
  fail "changelog's latest version $(changelog Version) is not the package's $(field Version)"
[ "$(changelog Maintainer)" = "$(field Maintainer)" ] ||
  fail "changelog's latest entry is by $(changelog Maintainer), the package's maintainer is $(field Maintainer)"

# The debug-symbols package: for this very package, and the detached
# symbols of each program under the build id that the program carries.
[ "$(dpkg-deb -f "$dbgsym" Package)" = ondivox-dbgsym ] || fail "$dbgsym is no ondivox-dbgsym"
[ "$(dpkg-deb -f "$dbgsym" Depends)" = "ondivox (= $(field Version))" ] ||
  fail "ondivox-dbgsym depends on '$(dpkg-deb -f "$dbgsym" Depends)'"
symbols=$(dpkg-deb -c "$dbgsym" | awk '{print $6}')
for program in ondivox-wx30 ondivox-ctl radiosim; do
  id=$(readelf -n "$work/root/usr/bin/$program" | awk '/Build ID:/ {print $3}')
  [ -n "$id" ] || fail "$program has no build id"
  grep -qx "./usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" <<<"$symbols" ||
    fail "ondivox-dbgsym lacks the symbols of $program (build id $id)"
done

# The manual pages send readers to the protocol document: the path they
# name must be in the package.
for page in ondivox-wx30 ondivox-ctl radiosim; do
  named=$(gunzip -c "$work/root/usr/share/man/man1/$page.1.gz" | sed 's/\\%//g' | grep -o '/usr/share/doc/ondivox/[A-Za-z0-9._-]*' || true)
  [ -n "$named" ] || fail "man $page names no document under /usr/share/doc/ondivox"
  for path in $named; do
    [ -f "$work/root$path" ] || fail "man $page points to $path, which the package does not hold"
  done
done

# The stripped programs must still load: every library resolves, and the
# simulator and ondivox-ctl (which touch no serial port there) answer --help.
for program in ondivox-wx30 ondivox-ctl radiosim; do
  if ldd "$work/root/usr/bin/$program" | grep 'not found'; then
    fail "$program needs a library that is not installed"
  fi
done
"$work/root/usr/bin/radiosim" --help | grep -q -- '--link' || fail "packaged radiosim --help shows no options"
"$work/root/usr/bin/ondivox-ctl" --help | grep -q -- '--port' || fail "packaged ondivox-ctl --help shows no options"

# Fails on any tag that is not overridden; the package has no overrides.
# lintian runs appstreamcli on the package's tree without the allowance
# for the missing homepage; its tag is set aside only where
# appstream_check, with that allowance, passes the very same tree.
set_aside=()
if [ "$(appstream_major)" -ge 1 ]; then
  appstream_check validate-tree "$work/root" || fail "appstreamcli rejects the package's tree"
  set_aside=(--suppress-tags appstream-metadata-validation-failed)
  echo "lintian: appstream-metadata-validation-failed set aside: the project has no homepage yet"
fi
lintian --fail-on error,warning,info,pedantic,experimental -I -E --pedantic "${set_aside[@]}" "$deb" "$dbgsym" ||
  fail "lintian reported the tags above"
echo "ok: $deb $dbgsym"
