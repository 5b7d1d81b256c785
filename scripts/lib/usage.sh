# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the project's scripts.  A script's usage text is its header
# (the comment block after its licence line, up to the first line that is
# no comment), so the two cannot differ.  print_help answers -h and
# --help with it on standard output and exits 0; usage refuses a wrong
# call with it on standard error and exits 2.
header() {
  awk 'NR == 1 && /^#!/ { next }
       /SPDX-License-Identifier/ { next }
       !/^#/ { exit }
       { sub(/^# ?/, ""); print }' "$0"
}
print_help() {
  header
  exit 0
}
usage() {
  header >&2
  exit 2
}
