# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader reads of the window through AT-SPI: every control's
role, name and description, the labels tied to the displays, and the box
named by its title.  Roles and relations are compared by their constants."""

from ondivox_e2e import FRONT_PANEL, PROMPT, wait_until

# (control, role, name, description); the role is pyatspi's constant.  A name holds the control's visible
# text, so that "+" is still found as "+".
ACCESSIBLE = [
    ("frequency display", "ROLE_TEXT", "MHz, frequency", "The tuned frequency in MHz, or the port's state"),
    ("channel display", "ROLE_TEXT", "Canal, channel", "The tuned channel"),
    # A display's label carries its name: a reader says the label in place of the name (Orca does).
    ("MHz label", "ROLE_LABEL", "MHz, frequency", ""),
    ("Canal label", "ROLE_LABEL", "Canal, channel", ""),
    ("banner label", "ROLE_LABEL", "Ondivox_wx", ""),
    ("Vol label", "ROLE_LABEL", "Vol", ""),
    ("port list", "ROLE_COMBO_BOX", "Serial port", "The port that Init opens"),
    ("search down", "ROLE_PUSH_BUTTON", "<< Search down", "Search down; keys: Ctrl+Page Down"),
    ("search up", "ROLE_PUSH_BUTTON", ">> Search up", "Search up; keys: Ctrl+Page Up"),
    ("volume down", "ROLE_PUSH_BUTTON", "- Volume down", "Volume down; keys: - or keypad -"),
    ("volume up", "ROLE_PUSH_BUTTON", "+ Volume up", "Volume up; keys: + or keypad +"),
    ("channel down", "ROLE_PUSH_BUTTON", "< Previous channel", "Previous channel; keys: Page Down"),
    ("channel up", "ROLE_PUSH_BUTTON", "> Next channel", "Next channel; keys: Page Up"),
    ("open the chosen port", "ROLE_PUSH_BUTTON", "Init", "Open the chosen port"),
    ("exit", "ROLE_PUSH_BUTTON", "Exit", "Turn the volume off and quit; keys: Ctrl+Q"),
]
# The labels that name a display, through the toolkit's label relation.
LABELS = {"frequency display": "MHz label", "channel display": "Canal label"}


def atspi():
    # Imported here: collecting the scenarios needs no D-Bus.
    import pyatspi

    return pyatspi


def related(accessible, relation_type):
    targets = []
    for relation in accessible.getRelationSet():
        if relation.getRelationType() == relation_type:
            targets += [relation.getTarget(i) for i in range(relation.getNTargets())]
    return targets


def test_every_control_is_named_and_described(rig):
    rig.start_program()
    window = rig.main_window(PROMPT)
    found = wait_until(lambda: window.control_roles() if len(window.control_roles()) == len(ACCESSIBLE) else None,
                       PROMPT)

    def unmatched():
        listed = {role for role, *_ in ACCESSIBLE}
        seen = set(window.control_roles().values())
        return "not read: %s; read, not in ACCESSIBLE: %s" % (sorted(listed - seen), sorted(seen - listed))

    assert found, unmatched()
    by_role = {role: accessible for accessible, role in found.items()}
    pyatspi = atspi()
    for role, kind, name, text in ACCESSIBLE:
        read = (by_role[role].getRole(), by_role[role].name, by_role[role].description)
        assert read == (getattr(pyatspi, kind), name, text), "the %s is read as %r" % (role, read)
    for role, _, name, _ in ACCESSIBLE:
        assert FRONT_PANEL[role].text in name or FRONT_PANEL[role].cls in ("wxTextCtrl", "wxComboBox"), role

    for display, label in LABELS.items():
        assert related(by_role[display], pyatspi.RELATION_LABELLED_BY) == [by_role[label]], display
        assert related(by_role[label], pyatspi.RELATION_LABEL_FOR) == [by_role[display]], label
    # No label speaks for anything else (the toolkit ties a label to the
    # control after it).
    everything = list(rig.screen.descendants(window._frame()))
    stray = [(a.name, [t.name for t in related(a, pyatspi.RELATION_LABEL_FOR)]) for a in everything
             if a.getRole() == "ROLE_LABEL" and a not in [by_role[label] for label in LABELS.values()]
             and related(a, pyatspi.RELATION_LABEL_FOR)]
    assert stray == []
    labelled = [a.name for a in everything if related(a, pyatspi.RELATION_LABELLED_BY)
                and a not in [by_role[display] for display in LABELS]]
    assert labelled == []


def test_the_box_is_named_by_its_title(rig, platform):
    program = rig.start_program()
    window = rig.main_window(PROMPT)
    window.click("Init")
    box = rig.message_box(PROMPT)
    assert wait_until(lambda: box.accessible_name() == "ERROR", PROMPT), box.accessible_name()
    assert box.message() == ["No existe puerto"]
    assert box.dismiss_with_key()
    assert program.lines() == ["Search serial", "Radio no found ", "NO %s" % platform.port_list[0].name]
