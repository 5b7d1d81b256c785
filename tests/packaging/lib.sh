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
