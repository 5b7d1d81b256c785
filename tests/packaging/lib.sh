# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the packaging checks: each ends at its first failure with a
# message that says what was expected.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Compares a sorted file list with the expected one, showing the difference.
same_files() {
  local what=$1 expected=$2 actual=$3
  if ! diff -u <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") >&2; then
    fail "$what: file list differs from the expected one (- expected, + actual)"
  fi
}

# The major version of the AppStream tools installed here.
appstream_major() {
  local major
  major=$(appstreamcli --version | sed -n 's/^AppStream version: \([0-9]*\)\..*/\1/p')
  echo "${major:-0}"
}

# appstreamcli validate or validate-tree (COMMAND) on PATH, strictly (no
# issue above pedantic), with the two allowances that the project's own
# facts make:
# - the project has no homepage yet, and AppStream 1.0 and later warn of a
#   missing <url type="homepage">: that warning alone is lowered to a
#   pedantic note, with the validator's own override for components
#   without one;
# - AppStream before 1.0 does not know the <developer> element yet and
#   says so in an info, which is allowed there.
appstream_check() {
  local command=$1 path=$2 output
  if [ "$(appstream_major)" -ge 1 ]; then
    appstreamcli "$command" --no-net --strict --override=url-homepage-missing=pedantic "$path"
    return
  fi
  output=$(appstreamcli "$command" --no-net "$path") || { echo "$output"; return 1; }
  echo "$output"
  [ -z "$(grep '^I:' <<<"$output" | grep -v ' unknown-tag developer$')" ]
}
