#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The licence, GPL-3.0-or-later, said alike everywhere it is said: LICENSE
# at the top of the repository is the licence's text, debian/copyright
# is a machine-readable Debian copyright file that gives it for every file
# but the AppStream metadata (CC0-1.0), and the metadata names it as the
# project's licence.
#
#   licence_test.sh SOURCE_DIR
. "$(dirname "$0")/lib.sh"
src=$1

# Debian's copy of the licence text, where there is one, is the reference.
if [ -f /usr/share/common-licenses/GPL-3 ]; then
  cmp -s "$src/LICENSE" /usr/share/common-licenses/GPL-3 || fail "LICENSE is not the text of the GPL version 3"
fi
head -n 2 "$src/LICENSE" | grep -q "Version 3, 29 June 2007" || fail "LICENSE does not begin as the GPL version 3 does"

grep -q '<project_license>GPL-3.0-or-later</project_license>' "$src/data/org.ondivox.Ondivox.metainfo.xml.in" ||
  fail "the AppStream metadata does not name GPL-3.0-or-later as the project's licence"

# python3-debian's parser, strict: every field and paragraph as format 1.0 has them.
/usr/bin/python3 - "$src" <<'PY' || fail "debian/copyright: see above"
import sys
from debian import copyright as dep5

src = sys.argv[1]
with open(src + "/debian/copyright") as f:
    c = dep5.Copyright(f, strict=True)
errors = []
if c.header.format != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
    errors.append("Format is %r" % c.header.format)
expected = {
    "src/window/app.cpp": "GPL-3+",
    "data/org.ondivox.Ondivox.svg": "GPL-3+",
    "tools/radiosim/main.cpp": "GPL-3+",
    "data/org.ondivox.Ondivox.metainfo.xml.in": "CC0-1.0",
}
for path, licence in expected.items():
    paragraph = c.find_files_paragraph(path)
    got = paragraph.license.synopsis if paragraph else None
    if got != licence:
        errors.append("%s is under %r, not %r" % (path, got, licence))
    if paragraph and not paragraph.copyright:
        errors.append("%s has no Copyright" % path)
texts = {p.license.synopsis: p.license.text for p in c.all_license_paragraphs()}
for paragraph in c.all_files_paragraphs():
    name = paragraph.license.synopsis
    if not (paragraph.license.text or texts.get(name)):
        errors.append("no text for licence %s" % name)
if "/usr/share/common-licenses/GPL-3" not in texts.get("GPL-3+", ""):
    errors.append("the GPL-3+ text does not point to /usr/share/common-licenses/GPL-3")
if "or\n(at your option) any later version" not in texts.get("GPL-3+", ""):
    errors.append("the GPL-3+ text does not allow any later version")
for error in errors:
    print("debian/copyright: " + error, file=sys.stderr)
sys.exit(1 if errors else 0)
PY
echo "ok: GPL-3.0-or-later in LICENSE, debian/copyright and the AppStream metadata"
