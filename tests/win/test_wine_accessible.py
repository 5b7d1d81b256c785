# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader reads of ondivox-win.exe through MSAA (oleacc's
AccessibleObjectFromWindow, from the inspector in the prefix): the buttons
and labels named by their texts, each display's label just before it in
the panel's tab order, where Windows takes a field's name from, and the
box named by its title.  Wine's oleacc names no edit field after its
label; Windows' does (README, "Desktops").
Run with --runner wine (CMakeLists.txt)."""

from ondivox_e2e import FRONT_PANEL, PROMPT, ROLE_AT, wait_until

LABELS = {"frequency display": "MHz label", "channel display": "Canal label"}


def test_controls_are_named_by_their_texts(rig):
    rig.start_program()
    window = rig.main_window(PROMPT)
    read = window.accessible()
    named = {role: FRONT_PANEL[role].text for role in ROLE_AT.values() if FRONT_PANEL[role].cls in ("wxButton", "wxStaticText")}
    assert {role: read[role]["name"] for role in named} == named
    # The panel's children in tab order (Win32's z-order).
    order = [ROLE_AT.get(tuple(control["client"][:2])) for control in window.controls()]
    for display, label in LABELS.items():
        assert order.index(label) + 1 == order.index(display), order


def test_the_box_is_named_by_its_title(rig, platform):
    program = rig.start_program()
    window = rig.main_window(PROMPT)
    window.click("Init")
    box = rig.message_box(PROMPT)
    assert rig.inspector.ask("msaa %d" % box.top["hwnd"])["name"] == "ERROR"
    assert box.dismiss_with_key()
    assert wait_until(lambda: program.lines()[:3] == ["Search serial", "Radio no found ", "NO %s" % platform.port_list[0].name], PROMPT), program.lines()
