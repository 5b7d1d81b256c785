# SPDX-License-Identifier: GPL-3.0-or-later
"""Every text of the window legible on the desktop's theme: the labels on
the window's fixed light yellow, the other controls on their own
backgrounds, measured on a screenshot.  GTK 3 takes GTK_THEME and GTK 2
its rc file; each ignores the other's."""

import os

import pytest

from ondivox_e2e import BUTTONS, FRONT_PANEL, PROMPT, place, wait_until
from screen_colours import LEGIBLE, inset, measure, screenshot

# default: whatever the toolkit takes with nothing set.
THEMES = {
    "default": {},
    "dark": {"GTK_THEME": "Adwaita:dark", "GTK2_RC_FILES": "/usr/share/themes/Adwaita-dark/gtk-2.0/gtkrc"},
    "light": {"GTK_THEME": "Adwaita", "GTK2_RC_FILES": "/usr/share/themes/Adwaita/gtk-2.0/gtkrc"},
}
PANEL = (255, 255, 128)
LABELS = [window.text for window in FRONT_PANEL.values() if window.cls == "wxStaticText"]
# Controls that draw their own background, by client rectangle; the inset
# keeps their frames and the panel around them out of the measure.
OWN_BACKGROUNDS = dict(
    [(role, place(role)) for role in ("frequency display", "channel display", "port list")]
    + [("button %s" % label, box) for label, box in BUTTONS.items()]
)
FRAME_MARGIN = 4


@pytest.mark.parametrize("theme", sorted(THEMES))
def test_every_text_is_legible(rig, theme, tmp_path):
    rc_file = THEMES[theme].get("GTK2_RC_FILES")
    assert rc_file is None or os.path.exists(rc_file), "%s is missing (gnome-themes-extra)" % rc_file
    rig.start_program(environment=THEMES[theme])
    window = rig.main_window(PROMPT)

    def all_labels():
        found = window.labels() or {}
        return found if len(found) == len(LABELS) else None

    labels = wait_until(all_labels, PROMPT)
    assert labels and sorted(labels) == sorted(LABELS), labels

    def drawn():
        # The first frames may still be on their way to the screen.
        image = screenshot()
        return image if measure(image, labels["Ondivox_wx"]).background == PANEL else None

    shot = wait_until(drawn, PROMPT)
    assert shot, "the window's background never showed"
    screenshot(str(tmp_path / ("%s.png" % theme)))

    found = {}
    for name, box in labels.items():
        found["label " + name] = measure(shot, box)
    ox, oy = window.origin
    for name, (x, y, w, h) in OWN_BACKGROUNDS.items():
        found[name] = measure(shot, inset((ox + x, oy + y, w, h), FRAME_MARGIN))
    for name, seen in sorted(found.items()):
        print("%-20s %5.2f:1  ink %-16r on %r" % (name, seen.ratio, seen.ink, seen.background))
    for name in LABELS:
        assert found["label " + name].background == PANEL, (name, found["label " + name])
    faint = {name: seen for name, seen in found.items() if seen.ratio < LEGIBLE}
    assert not faint, faint
