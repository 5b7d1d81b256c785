# SPDX-License-Identifier: GPL-3.0-or-later
"""The panel in the user's locale: the frequency with a point, as the
receiver, ondivox-ctl and the documents show it, and the places of the
receiver's front panel, left to right even where the script is not."""

import subprocess

import pytest

from ondivox_e2e import BUTTONS, DISPLAY_MARGIN, POLL_PERIOD, PROBE, PROMPT, found_lines, names_button, tuned, wait_until

# A decimal comma, another, and a right-to-left script with its own digits.
LOCALES = ["es_ES.UTF-8", "de_DE.UTF-8", "ar_EG.UTF-8"]


def generated(locale):
    """Whether the C library can set locale (scripts/install-deps test makes them)."""
    listed = subprocess.run(["locale", "-a"], capture_output=True, text=True, check=True).stdout.split()
    return locale.replace("UTF-8", "utf8") in listed


@pytest.mark.parametrize("locale", LOCALES, ids=[name.split(".")[0] for name in LOCALES])
def test_point_and_places_in_every_locale(rig, platform, locale):
    assert generated(locale), "%s is not generated (scripts/install-deps test)" % locale
    port = platform.candidates[0]
    receiver = rig.receiver(port, "--report-period", "0")
    program = rig.start_program(environment={"LANG": locale, "LC_ALL": locale, "LANGUAGE": None})
    window = rig.main_window(PROMPT + 2)
    assert program.lines() == found_lines(port)
    # Every control at the place the receiver's panel has it: the displays
    # are read, and the buttons found, by their places.
    assert wait_until(lambda: window.displays() == (port.name, "--"), PROMPT), window.displays()
    for label, box in BUTTONS.items():
        assert names_button(window.button_label_at(box), label), (label, box, window.button_label_at(box))
    assert window.port_choice() == platform.port_list[0].name

    receiver.command("report")
    assert window.wait_displays(tuned(0), POLL_PERIOD + DISPLAY_MARGIN) is not None, window.displays()
    window.click(">>")
    assert receiver.received_since(len(b"".join(PROBE)), 8) == b"buscar+\n"
    assert window.wait_displays(tuned(1), POLL_PERIOD + DISPLAY_MARGIN) is not None, window.displays()
    assert "." in tuned(1)[0]
    assert program.lines() == found_lines(port)
