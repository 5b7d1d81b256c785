# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the project's scripts.  usage prints the calling script's
# header (the comment block after its licence line, up to the first line
# that is no comment) as its usage text, on standard error, and exits 2:
# the text is the header itself, so the two cannot differ.
usage() {
  awk 'NR == 1 && /^#!/ { next }
       /SPDX-License-Identifier/ { next }
       !/^#/ { exit }
       { sub(/^# ?/, ""); print }' "$0" >&2
  exit 2
}
