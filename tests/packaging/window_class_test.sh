#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build tree into a scratch prefix, starts one installed program
# and reads its main window's class from outside with xprop, as a desktop
# does to find the window's menu entry and icon: the class and the instance
# (which GTK also gives Wayland as the application id) must name the
# installed desktop entry, and the entry's icon must be in the prefix's
# hicolor theme.  Runs inside scripts/sandbox on a display of its own.
#
#   window_class_test.sh BUILD_DIR WORK_DIR PROGRAM
. "$(dirname "$0")/lib.sh"
build=$1
work=$2
prefix=$work/prefix
[ -e /dev/.ondivox-sandbox ] || fail "needs the private /dev of scripts/sandbox: the program probes serial ports"
[ -n "${DISPLAY:-}" ] || fail "needs a display of its own (scripts/with-xvfb)"
rm -rf "$prefix"
mkdir -p "$work"
cmake --install "$build" --prefix "$prefix" >/dev/null
program=$prefix/bin/$3
[ -x "$program" ] || fail "$3 is not installed"

id=org.ondivox.Ondivox
entry=$prefix/share/applications/$id.desktop
if [ ! -f "$entry" ]; then
  # A build against a toolkit older than 3.0 has ondivox-wx28 alone, and the
  # entry is ondivox-wx30's; the window must still match the entry desktops
  # hold, so take the repository's, installed as a package installs it.
  data=$(dirname "$0")/../../data
  install -D -m 644 "$data/$id.desktop" "$entry"
  install -D -m 644 "$data/$id.svg" "$prefix/share/icons/hicolor/scalable/apps/$id.svg"
fi
key() { sed -n "s/^$1=//p" "$entry"; }
wm_class=$(key StartupWMClass)
[ -n "$wm_class" ] || fail "the desktop entry names no StartupWMClass"

# Nothing to probe in the sandbox: the window comes at once.
NO_AT_BRIDGE=1 GDK_BACKEND=x11 "$program" </dev/null >"$work/program.out" 2>"$work/program.err" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true' EXIT
window=""
for _ in $(seq 150); do
  window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || fail "$3 ended before showing a window: $(cat "$work/program.err")"
  sleep 0.2
done
[ -n "$window" ] || fail "no window of $3 after 30 s"

property() { xprop -id "$window" -notype "$1"; }
class_line=$(property WM_CLASS)
[[ $class_line =~ ^WM_CLASS\ =\ \"([^\"]*)\",\ \"([^\"]*)\"$ ]] || fail "no WM_CLASS on the window: $class_line"
instance=${BASH_REMATCH[1]}
class=${BASH_REMATCH[2]}
echo "$3: WM_CLASS instance \"$instance\", class \"$class\""
[ "$class" = "$wm_class" ] || fail "window class \"$class\", the entry's StartupWMClass \"$wm_class\""
[ "$instance" = "$id" ] || fail "window instance (and Wayland application id) \"$instance\", the entry's id \"$id\""
application_id=$(property _GTK_APPLICATION_ID)
if [[ $application_id =~ ^_GTK_APPLICATION_ID\ =\ \"([^\"]*)\"$ ]]; then
  [ "${BASH_REMATCH[1]}" = "$id" ] || fail "_GTK_APPLICATION_ID \"${BASH_REMATCH[1]}\", the entry's id \"$id\""
fi

# What the desktop then shows: the entry's icon, looked up by name.
icon=$(key Icon)
[ -n "$icon" ] || fail "the desktop entry names no icon"
found=$(find "$prefix/share/icons/hicolor" -path '*/apps/*' \
  \( -name "$icon.svg" -o -name "$icon.png" -o -name "$icon.xpm" \) -type f 2>/dev/null | head -n 1)
[ -n "$found" ] || fail "the entry's icon \"$icon\" is not in the prefix's hicolor theme"
echo "ok: $3's window matches $id.desktop, icon ${found#"$prefix"/}"
