# SPDX-License-Identifier: GPL-3.0-or-later
"""ondivox-win.exe under Wine's default colours and a Windows high-contrast
scheme: every text of the window legible, measured on a screenshot, the
labels on the window's fixed light yellow and the other controls on the
scheme's colours.  Wine takes the system colours from the prefix's
registry.
Run with --runner wine (CMakeLists.txt)."""

import subprocess

import pytest

from ondivox_e2e import PROMPT, ROLE_AT
from screen_colours import LEGIBLE, inset, measure, screenshot

# What Windows' "High Contrast Black" sets in HKCU\Control Panel\Colors.
HIGH_CONTRAST = {
    "Background": "0 0 0",
    "Window": "0 0 0",
    "WindowText": "255 255 255",
    "WindowFrame": "255 255 255",
    "ButtonFace": "0 0 0",
    "ButtonText": "255 255 255",
    "ButtonShadow": "128 128 128",
    "ButtonHilight": "192 192 192",
    "Hilight": "26 235 255",
    "HilightText": "0 0 0",
    "GrayText": "63 242 0",
    "Menu": "0 0 0",
    "MenuText": "255 255 255",
    "InfoWindow": "0 0 0",
    "InfoText": "255 255 255",
}
SCHEMES = {"default": {}, "high_contrast": HIGH_CONTRAST}
PANEL = (255, 255, 128)
LABELS = ["MHz", "Canal", "Ondivox_wx", "Vol"]
FRAME_MARGIN = 4


def use_colours(prefix, colours):
    for name, value in colours.items():
        subprocess.run(
            ["wine", "reg", "add", "HKCU\\Control Panel\\Colors", "/v", name, "/t", "REG_SZ", "/d", value, "/f"],
            env=prefix.environment,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            check=True,
            timeout=4 * PROMPT,
        )


@pytest.mark.parametrize("scheme", sorted(SCHEMES))
def test_every_text_is_legible(rig, scheme, tmp_path):
    use_colours(rig.prefix, SCHEMES[scheme])
    rig.start_program()
    window = rig.main_window(PROMPT)
    controls = window.controls()
    labels = {c["text"]: c for c in controls if c["class"] == "Static"}
    assert sorted(labels) == sorted(LABELS), labels
    ox, oy = window.origin

    def on_screen(control, margin=0):
        x, y, w, h = control["client"]
        return inset((ox + x, oy + y, w, h), margin)

    screenshot(str(tmp_path / ("%s.png" % scheme)))
    shot = screenshot()
    found = {"label " + text: measure(shot, on_screen(control)) for text, control in labels.items()}
    for control in controls:
        # The front panel's own, not the port list's edit field.
        if control["class"] in ("Edit", "Button", "ComboBox") and tuple(control["client"][:2]) in ROLE_AT:
            name = "%s %r" % (control["class"], control["text"])
            found[name] = measure(shot, on_screen(control, FRAME_MARGIN))
    for name, seen in sorted(found.items()):
        print("%-20s %5.2f:1  ink %-16r on %r" % (name, seen.ratio, seen.ink, seen.background))
    # The scheme took: high contrast's displays are black, the default's white.
    display_background = (0, 0, 0) if SCHEMES[scheme] else (255, 255, 255)
    assert found["Edit 'No '"].background == display_background, found["Edit 'No '"]
    for text in LABELS:
        assert found["label " + text].background == PANEL, (text, found["label " + text])
    faint = {name: seen for name, seen in found.items() if seen.ratio < LEGIBLE}
    assert not faint, faint
