#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build tree into a scratch prefix with `cmake --install` and
# checks what lands there: the file list, the desktop entry and AppStream
# metadata as a desktop sees them together, and the manual pages.
#
#   install_test.sh BUILD_DIR WORK_DIR
. "$(dirname "$0")/lib.sh"
build=$1
prefix=$2/prefix
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

expected="bin/ondivox-ctl
bin/ondivox-wx28
bin/ondivox-wx30
bin/radiosim
lib/systemd/user/ondivox-ctl-serve@.service
share/applications/org.ondivox.Ondivox.desktop
share/bash-completion/completions/ondivox-ctl
share/doc/ondivox/changelog.gz
share/doc/ondivox/copyright
share/doc/ondivox/protocol.md.gz
share/icons/hicolor/scalable/apps/org.ondivox.Ondivox.svg
share/man/man1/ondivox-ctl.1.gz
share/man/man1/ondivox-wx28.1.gz
share/man/man1/ondivox-wx30.1.gz
share/man/man1/radiosim.1.gz
share/metainfo/org.ondivox.Ondivox.metainfo.xml"
same_files "install tree" "$expected" "$(cd "$prefix" && find . -type f -printf '%P\n' | sort)"

for program in "$prefix"/bin/*; do
  [ -x "$program" ] || fail "$program is not executable"
done

desktop=$prefix/share/applications/org.ondivox.Ondivox.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the installed entry"
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$prefix/bin/$exec_program" ] || fail "the desktop entry starts '$exec_program', which is not installed"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the desktop entry's icon '$icon' is not installed"
# validate-tree also ties the metadata to its desktop entry and icon.
appstream_check validate-tree "$prefix" || fail "appstreamcli rejects the installed tree"

# ondivox-wx28's page is the shared one, reached through its .so link.
for page in ondivox-wx30 ondivox-wx28 ondivox-ctl radiosim; do
  rendered=$(man --warnings=w -M "$prefix/share/man" "$page" 2>"$2/man.err")
  [ ! -s "$2/man.err" ] || fail "man $page warns: $(cat "$2/man.err")"
  grep -q "^ *$page" <<<"$rendered" || fail "man $page does not show a page naming $page"
done
lexgrog "$prefix/share/man/man1/ondivox-wx28.1.gz" | grep -q '"ondivox-wx28 - ' ||
  fail "lexgrog finds no whatis entry for ondivox-wx28"

# The completion as bash runs it: commands, a command's arguments, options.
complete_words() {
  bash -c '. /usr/share/bash-completion/bash_completion && . "$1" && shift &&
    COMP_WORDS=("$@") && COMP_CWORD=$(($# - 1)) && COMP_LINE="$*" && COMP_POINT=${#COMP_LINE} &&
    _ondivox_ctl && echo "${COMPREPLY[*]}"' - "$prefix/share/bash-completion/completions/ondivox-ctl" "$@"
}
[ "$(complete_words ondivox-ctl s)" = "status search send serve" ] ||
  fail "completing 's' gives '$(complete_words ondivox-ctl s)'"
[ "$(complete_words ondivox-ctl --port /dev/x volume "")" = "up down zero" ] ||
  fail "completing volume's argument gives '$(complete_words ondivox-ctl --port /dev/x volume "")'"
[ "$(complete_words ondivox-ctl watch --c)" = "--count" ] ||
  fail "completing watch's options gives '$(complete_words ondivox-ctl watch --c)'"
[ "$(complete_words ondivox-ctl --port /dev/x watch --r)" = "--reconnect" ] ||
  fail "completing watch's --r gives '$(complete_words ondivox-ctl --port /dev/x watch --r)'"
[ -z "$(complete_words ondivox-ctl status --r)" ] ||
  fail "--reconnect is watch's only, yet status completes '$(complete_words ondivox-ctl status --r)'"
[ -z "$(complete_words ondivox-ctl status "")" ] ||
  fail "status takes no argument, yet completion offers '$(complete_words ondivox-ctl status "")'"
echo "ok: installed into $prefix"
