#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-commands on small documents of its own: which blocks it runs (sh
# only, once each, in order, in a clean copy with a HOME of its own), that
# a failing block fails it, and how it skips the toolkit blocks.
#
#   selection_test.sh WORK_DIR
set -euo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check-commands
work=$1
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
rm -rf "$work"
mkdir -p "$work/src/scripts"
cd "$work/src"
git init -q .

# Each run block appends its name to ran.txt in the copy's HOME.
cat >README.md <<'DOC'
# Example

```sh
echo first >>"$HOME/ran.txt"
```

```console
echo console >>"$HOME/ran.txt"
```

```
echo plain >>"$HOME/ran.txt"
```

- in a list:

  ```sh
  echo indented >>"$HOME/ran.txt"   # a comment
  ```

~~~sh
echo first >>"$HOME/ran.txt"
~~~
DOC
cat >HACKING.md <<'DOC'
```text
echo text >>"$HOME/ran.txt"
```

```sh
# the same as above, comments aside
echo indented >>"$HOME/ran.txt"
```

```sh
echo second-document >>"$HOME/ran.txt"
pwd >"$HOME/where.txt"
test -f new-file && test ! -e ignored-file
```

```sh toolkits
echo toolkits >>"$HOME/ran.txt"
```
DOC
echo ignored-file >.gitignore
touch new-file ignored-file

"$check" "$work/src" "$work/run" >"$work/out" 2>&1 || fail "the blocks failed: $(cat "$work/out")"
ran=$(tr '\n' ' ' <"$work/run/home/ran.txt")
[ "$ran" = "first indented second-document " ] || fail "ran '$ran'"
[ "$(cat "$work/run/home/where.txt")" = "$work/run/tree" ] || fail "the blocks ran in $(cat "$work/run/home/where.txt")"

# A toolkit block runs only with --toolkits; a toolkits script that says
# it is ready lets it run, one that says not skips the lot (77), or fails
# under CI=true.
printf '#!/bin/sh\n[ "$1" = --ready ] && [ -z "$NOT_READY" ]\n' >scripts/toolkits
chmod +x scripts/toolkits
sed -i 's/^echo toolkits/scripts\/toolkits gtk2-2.8.12 >\/dev\/null || true; echo toolkits/' HACKING.md
"$check" "$work/src" "$work/tk" --toolkits >"$work/out" 2>&1 || fail "the toolkit block failed: $(cat "$work/out")"
[ "$(cat "$work/tk/home/ran.txt")" = toolkits ] || fail "--toolkits ran '$(cat "$work/tk/home/ran.txt")'"
status=0
env -u CI NOT_READY=1 "$check" "$work/src" "$work/tk" --toolkits >"$work/out" 2>&1 || status=$?
[ "$status" = 77 ] || fail "not ready: exit $status, not 77: $(cat "$work/out")"
[ ! -e "$work/tk/home/ran.txt" ] || fail "not ready, and the toolkit block ran all the same"
status=0
CI=true NOT_READY=1 "$check" "$work/src" "$work/tk" --toolkits >"$work/out" 2>&1 || status=$?
[ "$status" = 1 ] || fail "not ready under CI=true: exit $status, not 1"

# A failing block fails the check and is named.
printf '\n```sh\nfalse\n```\n' >>README.md
status=0
"$check" "$work/src" "$work/run" >"$work/out" 2>&1 || status=$?
[ "$status" = 1 ] || fail "a failing block: exit $status, not 1"
grep -q '^FAIL: README.md:[0-9]* exited with 1' "$work/out" || fail "the failure does not name its block: $(cat "$work/out")"
echo "ok: check-commands picks, runs and skips as its documents say"
