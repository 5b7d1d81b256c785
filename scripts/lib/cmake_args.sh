# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by scripts/build and scripts/build-release, after usage.sh.
# cmake_arguments ARG... splits [CMAKE_ARG...] [-- TARGET...] into the
# arrays cmake_args and targets.  Before the `--`, -h or --help prints the
# usage and any word that is none of CMake's configure options that
# scripts/build's header lists is refused; after it, every word is a
# target's name.
cmake_arguments() {
  cmake_args=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    case "$1" in
      -h | --help) print_help ;;
      -D?* | -U?* | -C?* | -G?* | -T?* | -A?* | --toolchain=?* | --fresh | --log-level=?* | \
        --warn-uninitialized | -Wdev | -Wno-dev | -Wdeprecated | -Wno-deprecated | \
        -Werror=dev | -Werror=deprecated | -Wno-error=dev | -Wno-error=deprecated)
        cmake_args+=("$1")
        ;;
      -D | -U | -C | -G | -T | -A | --toolchain)
        [ $# -ge 2 ] || usage
        cmake_args+=("$1" "$2")
        shift
        ;;
      *) usage ;;
    esac
    shift
  done
  [ $# -eq 0 ] || shift
  targets=("$@")
}
