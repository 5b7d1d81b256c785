# SPDX-License-Identifier: GPL-3.0-or-later
"""ondivox-win.exe at the desktop's text scales: Wine takes the screen's
resolution from the prefix's registry (LogPixels), as Windows' 125 %,
150 % and 200 % give it.  Every control where the front-panel table puts
it at that scale, every text read whole from the screen (text_scale.py).
Run with --runner wine (CMakeLists.txt)."""

import subprocess

import pytest

from ondivox_e2e import PROMPT, WINDOW_TITLE, wait_until
from ondivox_wine import WineMainWindow
from text_scale import SCALES, Control, check_texts_at_scale

KINDS = {"Edit": "wxTextCtrl", "Static": "wxStaticText", "Button": "wxButton", "ComboBox": "wxComboBox"}


class InspectorView:
    """The controls as ondivox-inspect reports them."""

    @staticmethod
    def main_window(rig):
        top = wait_until(lambda: rig.inspector.top(WINDOW_TITLE), PROMPT + 2)
        assert top, "no window %r; stdout %r" % (WINDOW_TITLE, rig.program.lines())
        return WineMainWindow(rig.screen, top)

    @staticmethod
    def controls(window):
        # The panel's, not the port list's edit field.
        controls = window.controls()
        combos = {c["hwnd"] for c in controls if c["class"] == "ComboBox"}
        return [
            Control(KINDS[c["class"]], c["text"], tuple(c["client"]))
            for c in controls
            if c["class"] in KINDS and c["parent"] not in combos
        ]

    @staticmethod
    def port_entry(window):
        controls = window.controls()
        combo = next(c for c in controls if c["class"] == "ComboBox")
        return tuple(next(c for c in controls if c["class"] == "Edit" and c["parent"] == combo["hwnd"])["client"])

    @staticmethod
    def client_size(window):
        return tuple(window.top["client"][2:])


def use_dpi(rig, dpi):
    subprocess.run(
        ["wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d",
         str(dpi), "/f"],
        env=rig.prefix.environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
        timeout=4 * PROMPT,
    )
    rig.restart()


@pytest.mark.parametrize("scale", SCALES, ids=[str(s) for s in SCALES])
def test_every_text_is_whole_at_the_text_scale(rig, platform, scale, tmp_path):
    use_dpi(rig, int(96 * scale))
    check_texts_at_scale(rig, platform, scale, InspectorView, rig.start_program, tmp_path)
