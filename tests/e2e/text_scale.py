# SPDX-License-Identifier: GPL-3.0-or-later
"""The window at a desktop text scale, for test_text_scale.py (GTK) and
test_wine_scale.py (Wine): the places the front-panel table gives at a
scale, every text of the window read by tesseract from a screenshot, the
controls found where the toolkit reports them."""

import collections
import math
import os
import subprocess

from ondivox_e2e import DISPLAY_MARGIN, FRONT_PANEL, POLL_PERIOD, PROMPT, wait_until
from screen_colours import screenshot

SCALES = [1.0, 1.25, 1.5, 2.0]
# The widest texts each display shows, one report each.
WIDEST_REPORTS = [
    (b"Canal=210\r\nFrecuencia=1079\r\n", ("107.9", "210")),
    (b"Canal=-5\r\nFrecuencia=-999\r\n", ("-99.9", "-5")),
]
# How many characters of a port's name tell it apart from its neighbours
# in the list ("USB0", "com1").
DISTINGUISHING_END = 4

# A control as the toolkit reports it: its kind (the table's class), its
# text and its rectangle in the client area.
Control = collections.namedtuple("Control", "cls text box")


def scaled_length(length, scale):
    """As the program rounds: to the nearest pixel, halves up."""
    return int(math.floor(length * scale + 0.5))


def scaled_box(box, scale):
    """A table rectangle at scale: its edges rounded, a size of -1 kept."""
    x, y, w, h = box
    sx, sy = scaled_length(x, scale), scaled_length(y, scale)
    sw = w if w < 0 else scaled_length(x + w, scale) - sx
    sh = h if h < 0 else scaled_length(y + h, scale) - sy
    return (sx, sy, sw, sh)


def scaled_place(role, scale):
    window = FRONT_PANEL[role]
    return scaled_box((window.x, window.y, window.w, window.h), scale)


def client_size(scale):
    frame = FRONT_PANEL["main window"]
    return scaled_box((0, 0, frame.w, frame.h), scale)[2:]


def controls_by_role(controls, scale):
    """{role: Control} for every control of the table, each found at the
    place the table gives at scale; the roles not found map to None."""
    found = {}
    for role, window in FRONT_PANEL.items():
        if window.cls in ("wxFrame", "wxPanel"):
            continue
        want = scaled_place(role, scale)[:2]
        found[role] = next((c for c in controls if c.cls == window.cls and c.box[:2] == want), None)
    return found


def mismatched_sizes(found, scale):
    """The controls of a fixed size whose size is not the table's at scale;
    of a combo box only the width, since Windows gives a closed one the
    height of its font."""
    wrong = {}
    for role, control in found.items():
        want = scaled_place(role, scale)[2:]
        size = control.box[2:]
        if control.cls == "wxComboBox":
            want, size = want[:1], size[:1]
        if want[0] >= 0 and size != want:
            wrong[role] = (size, want)
    return wrong


# Ways to read a crop, tried in turn: (cleaning, the height it is enlarged
# to, tesseract's page segmentation mode).  Grey suits words; a single
# glyph on a shaded button reads as a word (mode 8), or thresholded, a lone
# "-" only at a smaller size, as Wine's unsmoothed "1" does; Wine's small
# unsmoothed texts read best cut to their ink.
GREY = ["-colorspace", "Gray"]
THRESHOLDED = GREY + ["-threshold", "55%"]
TRIMMED = GREY + ["-trim", "+repage"]
# Selected text (white on the highlight, as Windows and Wine 10 show an
# entry that has the focus): the highlight made the white page, the field
# around it trimmed off.
SELECTED = THRESHOLDED + ["-negate", "-trim", "+repage"]
READINGS = [(GREY, 100, "7"), (GREY, 100, "8"), (THRESHOLDED, 100, "7"), (THRESHOLDED, 60, "7"), (GREY, 40, "7"),
            (TRIMMED, 100, "7"), (SELECTED, 100, "7"), (SELECTED, 100, "8")]


def folded(text):
    """tesseract's confusions that say nothing of a cut: 0 and O, 1 and l."""
    return text.replace("O", "0").replace("o", "0").replace("l", "1").replace("I", "1")


def read_text(image_path, box, inset, alphabet, accept):
    """The readings tesseract gives of box (x, y, w, h) of a screenshot,
    less inset pixels a side (a negative inset takes room around it), in
    the characters of alphabet, each of READINGS with white room around it, up to the first that accept takes."""
    x, y, w, h = box
    cleaned = image_path + ".%d_%d.png" % (x, y)
    readings = []
    for cleaning, height, mode in READINGS:
        subprocess.run(
            ["convert", image_path, "-crop", "%dx%d+%d+%d" % (w - 2 * inset, h - 2 * inset, x + inset, y + inset),
             "+repage"] + cleaning + ["-resize", "x%d" % height, "-bordercolor", "white", "-border", "20", cleaned],
            check=True, timeout=PROMPT,
        )
        done = subprocess.run(
            ["tesseract", cleaned, "-", "--psm", mode, "-c", "tessedit_char_whitelist=" + alphabet],
            capture_output=True, text=True, timeout=4 * PROMPT,
            # One thread: scenarios run side by side, each reading its own.
            env=dict(os.environ, OMP_THREAD_LIMIT="1"),
        )
        readings.append("".join(done.stdout.split()))
        if accept(readings[-1]):
            break
    return readings


def on_screen(origin, box):
    return (origin[0] + box[0], origin[1] + box[1], box[2], box[3])


# What a control's rectangle holds around its text: a display's frame and
# inner margin, a button's frame, face shading and the focus ring that
# Windows draws 3 pixels inside it.
INSETS = {"wxTextCtrl": 2, "wxButton": 4, "wxStaticText": 0}


def read_until(origin, boxes, expected, path, alphabet):
    """Reads every box of {name: (box, inset)} on a new screenshot at path
    until each gives a reading that expected[name] accepts: the screen may
    lag the accessible value by a frame or two.  {name: its readings} of
    the boxes that never did."""
    unread = dict.fromkeys(boxes)

    def read():
        screenshot(path)
        for name in list(unread):
            box, inset = boxes[name]
            readings = read_text(path, on_screen(origin, box), inset, alphabet, expected[name])
            if expected[name](readings[-1]):
                del unread[name]
            else:
                unread[name] = readings
        return not unread

    wait_until(read, PROMPT, interval=0.2)
    return unread


def equals(text):
    return lambda seen: folded(seen) == folded(text)


def letters(*texts):
    """The characters texts are written in."""
    return "".join(sorted(set("".join(texts)) - {" "}))


def check_texts_at_scale(rig, platform, scale, view, start, tmp_path):
    """The program started by start() at scale: the client area and every
    control at the table's places at that scale, and every text of the
    window read whole from the screen: each label and button, the port
    list's entry, "No port", the port's name by its distinguishing end,
    and both displays' widest values.  view gives the runner's
    main_window(rig), controls(window), port_entry(window) and
    client_size(window)."""
    start()
    window = view.main_window(rig)
    assert view.client_size(window) == client_size(scale), view.client_size(window)
    found = controls_by_role(view.controls(window), scale)
    assert all(found.values()), {role: c for role, c in found.items() if c is None}
    assert not mismatched_sizes(found, scale), mismatched_sizes(found, scale)

    def displays():
        now = controls_by_role(view.controls(window), scale)
        return tuple(now[role].text if now[role] else None for role in DISPLAYS)

    def wait_displays(expected):
        assert wait_until(lambda: displays() == expected, POLL_PERIOD + DISPLAY_MARGIN + PROMPT), displays()

    x, y, w, h = found["open the chosen port"].box
    first = platform.port_list[0]
    shown_values = [value for _, values in WIDEST_REPORTS for value in values]
    alphabet = letters("No port", *([row.text for row in FRONT_PANEL.values()] + shown_values
                                    + [port.name for port in platform.port_list]))

    # Before any click, so that no focus ring crosses a text: each label and
    # button, and the port list's first entry.  GTK 2 draws the entry's
    # first glyph under its frame's edge, as it always has at 1.0, so a
    # Linux name's leading "/" may read as another glyph.
    texts = {role: FRONT_PANEL[role].text for role, c in found.items() if c.cls in ("wxStaticText", "wxButton")}
    boxes = {role: (found[role].box, INSETS[found[role].cls]) for role in texts}
    expected = {name: equals(text) for name, text in texts.items()}
    boxes["port list"] = (view.port_entry(window), 0)
    expected["port list"] = lambda text: folded(text)[-len(first.name) + 1:] == folded(first.name[1:])
    unread = read_until(window.origin, boxes, expected, str(tmp_path / "panel.png"), alphabet)
    assert not unread, unread

    # No receiver yet: Init on the first port gives the box, then "No port".
    window.click_client(x + w // 2, y + h // 2)
    assert rig.message_box(PROMPT).dismiss_with_key()
    wait_displays(("No port", "--"))
    frequency = {"frequency display": (found["frequency display"].box, INSETS["wxTextCtrl"])}
    unread = read_until(window.origin, frequency, {"frequency display": equals("Noport")},
                        str(tmp_path / "no_port.png"), alphabet)
    assert not unread, unread

    receiver = rig.receiver(first, "--report-period", "0")
    window.click_client(x + w // 2, y + h // 2)
    wait_displays((first.name, "--"))
    end = first.name[-DISTINGUISHING_END:]
    unread = read_until(window.origin, frequency, {"frequency display": lambda text: folded(text).endswith(folded(end))},
                        str(tmp_path / "port.png"), alphabet)
    assert not unread, unread

    both = {role: (found[role].box, INSETS["wxTextCtrl"]) for role in DISPLAYS}
    for number, (report, values) in enumerate(WIDEST_REPORTS):
        receiver.send(report)
        wait_displays(values)
        wanted = dict(zip(DISPLAYS, values))
        unread = read_until(window.origin, both, {role: equals(text) for role, text in wanted.items()},
                            str(tmp_path / ("report%d.png" % number)), alphabet)
        assert not unread, unread


DISPLAYS = ("frequency display", "channel display")
