# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by scripts/win-zip.  package GENERATOR BUILD_DIR OUTPUT_DIR
# runs CPack with that generator in a configured and built directory and
# prints the path of the package it made; on failure it shows CPack's
# whole log and fails.
package() {
  local generator=$1 build=$2 out=$3 log
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
  if ! log=$(cd "$build" && cpack -G "$generator" -B "$out" 2>&1); then
    echo "$log" >&2
    return 1
  fi
  sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$log"
}
