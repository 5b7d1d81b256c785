# SPDX-License-Identifier: GPL-3.0-or-later
"""The window as an MPRIS 2 media player on the session bus, driven by
Debian's playerctl (and dbus-send where playerctl has no command): the
desktop's media keys and widget reach the receiver."""

import collections
import os
import re
import subprocess

from ondivox_e2e import (
    DISPLAY_MARGIN,
    POLL_PERIOD,
    PROBE,
    PROMPT,
    LineReader,
    found_lines,
    spawn,
    tuned,
    wait_until,
)
from test_poll import LOST, TAKEN_UP

NAME = "ondivox"
BUS_NAME = "org.mpris.MediaPlayer2." + NAME
OBJECT = "/org/mpris/MediaPlayer2"
SHOWN = POLL_PERIOD + DISPLAY_MARGIN


def playerctl(*args, player=NAME):
    """playerctl -p player args: its standard output, stripped, or None when it failed."""
    try:
        done = subprocess.run(["playerctl", "-p", player] + list(args), capture_output=True, text=True, timeout=PROMPT)
    except subprocess.TimeoutExpired:
        return None
    return done.stdout.strip() if done.returncode == 0 else None


def players(environment=None):
    done = subprocess.run(["playerctl", "-l"], capture_output=True, text=True, timeout=PROMPT, env=environment)
    return sorted(done.stdout.split())


def dbus_send(interface, method, args, name):
    argv = ["dbus-send", "--session", "--print-reply", "--dest=" + name, OBJECT, interface + "." + method]
    return subprocess.run(argv + list(args), capture_output=True, text=True, timeout=PROMPT)


def call(interface, method, *args, name=BUS_NAME):
    """A method call with dbus-send; whether the player answered it."""
    return dbus_send(interface, method, args, name).returncode == 0


def player_property(name):
    """A property of the Player interface as dbus-send prints its value ("true", "false")."""
    done = dbus_send(
        "org.freedesktop.DBus.Properties", "Get", ["string:org.mpris.MediaPlayer2.Player", "string:" + name], BUS_NAME
    )
    match = re.search(r"variant\s+\S+\s+(\S+)", done.stdout)
    return match.group(1) if done.returncode == 0 and match else None


def wait_player(name=NAME):
    """Waits until the player's name is on the bus (it is taken without
    waiting at start-up)."""
    assert wait_until(lambda: name in players(), PROMPT), "no player %r: %r" % (name, players())


def wait_playerctl(expected, *args):
    """Waits until playerctl args prints expected; whether it did."""
    return wait_until(lambda: playerctl(*args) == expected, SHOWN) is not None


def shown_on_widget(shown):
    """(title, artist) the player gives once the receiver reported shown."""
    return ("%s MHz" % shown[0], "Canal %s" % shown[1])


def widget():
    return (playerctl("metadata", "title"), playerctl("metadata", "artist"))


def track_id():
    """The track id, without the quotes playerctl prints an object path in."""
    shown = playerctl("metadata", "mpris:trackid")
    return shown and shown.strip("'")


def started(rig):
    """A found receiver that reported channel 0, and the player on the bus."""
    port, receiver, program, window = rig.found_receiver()
    wait_player()
    receiver.command("report")
    assert window.wait_displays(tuned(0), SHOWN) is not None
    assert wait_playerctl("Playing", "status")
    return port, receiver, program, window


# A command from the desktop, the bytes it puts on the line (those of the
# window's own buttons) and what the window shows after the answer.
Step = collections.namedtuple("Step", "command sent shown")

CHANNEL_STEPS = [
    Step("next", b"ncanal=1\n", tuned(1)),
    Step("next", b"ncanal=2\n", tuned(2)),
    Step("previous", b"ncanal=1\n", tuned(1)),
    Step("previous", b"ncanal=0\n", tuned(0)),
    Step("previous", b"ncanal=0\n", tuned(0)),  # held at 0, and still sent
]


def test_next_and_previous_are_the_channel_buttons(rig):
    port, receiver, program, window = started(rig)
    tracks = {}
    for step in CHANNEL_STEPS:
        mark = len(receiver.received())
        assert playerctl(step.command) == "", step
        assert receiver.received_since(mark, len(step.sent)) == step.sent, step
        assert window.wait_displays(step.shown, SHOWN) is not None, (step, window.displays())
        # The widget shows what the displays show.
        assert wait_until(lambda: widget() == shown_on_widget(step.shown), SHOWN), (step, widget())
        tracks.setdefault(step.shown[1], set()).add(track_id())
    # One track id a channel, each a different one.
    assert all(len(ids) == 1 for ids in tracks.values()), tracks
    ids = [next(iter(ids)) for ids in tracks.values()]
    assert len(set(ids)) == len(ids) and all(re.match(r"^(/[A-Za-z0-9_]+)+$", i) for i in ids), ids
    assert receiver.received() == b"".join(PROBE) + b"".join(step.sent for step in CHANNEL_STEPS)
    assert program.lines() == found_lines(port)


def test_a_report_changes_the_widget(rig):
    port, receiver, program, window = started(rig)
    # --follow prints each change as the player signals it.
    follower = spawn(
        ["playerctl", "-p", NAME, "--follow", "metadata", "--format", "{{title}}|{{artist}}"],
        stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL,
    )
    try:
        lines = LineReader(follower.stdout)
        assert lines.wait(lambda got: got, PROMPT), "playerctl --follow printed nothing"
        receiver.send(b"Canal=7\r\nFrecuencia=968\r\n")
        assert window.wait_displays(("96.8", "7"), SHOWN) is not None
        expected = b"96.8 MHz|Canal 7"
        got = lines.wait(lambda got: any(line == expected for _, line in got), SHOWN)
        assert any(line == expected for _, line in got), got
    finally:
        follower.kill()
        follower.wait()
    assert receiver.received() == b"".join(PROBE)


def test_status_follows_the_line(rig, platform):
    port, receiver, program, window = started(rig)
    assert playerctl("metadata", "title") == "87.5 MHz"
    receiver.command("hangup")
    assert window.wait_displays(LOST, SHOWN) is not None
    assert wait_playerctl("Stopped", "status")
    assert [player_property(name) for name in ("CanGoNext", "CanGoPrevious", "CanPlay")] == ["false"] * 3
    receiver.command("unlink")

    again = rig.receiver(port, "--report-period", "0")
    assert window.wait_displays((port.name, "--"), TAKEN_UP) is not None, window.displays()
    again.command("report")
    assert window.wait_displays(tuned(0), SHOWN) is not None, window.displays()
    assert wait_playerctl("Playing", "status")
    assert playerctl("metadata", "title") == "87.5 MHz"
    assert [player_property(name) for name in ("CanGoNext", "CanGoPrevious", "CanPlay")] == ["true"] * 3
    assert playerctl("next") == ""
    assert again.received_since(0, 9) == b"ncanal=1\n"


def test_no_port_is_stopped(rig):
    program = rig.start_program()
    window = rig.main_window(PROMPT)
    wait_player()
    assert playerctl("status") == "Stopped"
    assert [player_property(name) for name in ("CanGoNext", "CanGoPrevious", "CanPlay")] == ["false"] * 3
    assert program.lines() == ["Search serial", "Radio no found "]


# A Volume write as playerctl makes it, the bytes it sends and the level
# read back: steps of 1/20 from the middle, one step a write whichever
# way the value moves, none when it stays.
VOLUME_STEPS = [
    ("0.1+", b"volume+\n", "0.55"),
    ("0.05+", b"volume+\n", "0.6"),
    ("0.3-", b"volume-\n", "0.55"),
    ("0.55", b"", "0.55"),
    ("1", b"volume+\n", "0.6"),
    ("0", b"volume-\n", "0.55"),
]


def volume():
    level = playerctl("volume")
    return None if level is None else "%g" % float(level)


def test_volume_writes_send_one_step(rig):
    port, receiver, program, window = started(rig)
    assert volume() == "0.5"
    for write, sent, level in VOLUME_STEPS:
        mark = len(receiver.received())
        assert playerctl("volume", write) == "", write
        if sent:
            assert receiver.received_since(mark, len(sent)) == sent, write
        assert wait_until(lambda: volume() == level, SHOWN), (write, volume())
        assert receiver.received()[mark:] == sent, write
    # The window's own buttons move the level too.
    mark = len(receiver.received())
    window.click("-")
    assert receiver.received_since(mark, 8) == b"volume-\n"
    assert wait_until(lambda: volume() == "0.5", SHOWN), volume()


# What the receiver cannot do: these do nothing, as the interface defines
# (Play: it is playing already).
NOTHING = [
    ("Play", []),
    ("Pause", []),
    ("PlayPause", []),
    ("Stop", []),
    ("Seek", ["int64:10000000"]),
    ("SetPosition", ["objpath:/org/mpris/MediaPlayer2/TrackList/NoTrack", "int64:0"]),
    ("OpenUri", ["string:file:///tmp/a.ogg"]),
]


def test_what_the_receiver_cannot_do_does_nothing(rig):
    port, receiver, program, window = started(rig)
    # Play has a current track, the station, and no effect on it.
    assert [player_property(name) for name in ("CanPause", "CanSeek", "CanPlay")] == ["false", "false", "true"]
    for method, args in NOTHING:
        assert call("org.mpris.MediaPlayer2.Player", method, *args), method
    assert window.stays(tuned(0), SHOWN)
    assert playerctl("status") == "Playing"
    assert receiver.received() == b"".join(PROBE)
    assert program.lines() == found_lines(port)


def test_quit_is_exit(rig):
    port, receiver, program, window = started(rig)
    assert call("org.mpris.MediaPlayer2", "Quit")
    assert program.wait_exit(PROMPT) == 0
    assert receiver.received() == b"".join(PROBE) + b"volume=0\n"
    assert NAME not in players()
    assert program.lines() == found_lines(port)


def test_a_second_window_takes_an_instance_name(rig):
    first = rig.start_program()
    rig.main_window(PROMPT)
    wait_player()
    second = rig.start_program()
    instance = "%s.instance%d" % (NAME, second.pid())
    try:
        assert wait_until(lambda: players() == sorted([NAME, instance]), PROMPT + 2), players()
        assert call("org.mpris.MediaPlayer2", "Quit", name="org.mpris.MediaPlayer2." + instance)
        assert second.wait_exit(PROMPT) == 0
        assert wait_until(lambda: players() == [NAME], PROMPT), players()
        assert first.running()
    finally:
        first.stop()


def autolaunched_bus_address():
    """The address of the bus that dbus-launch --autolaunch started for this
    display, from its X selection's owner, or None: no bus was started, or
    the system has no machine id (a minimal root), where dbus-launch
    refuses to start one."""
    from Xlib import X, Xatom, display

    for path in ("/etc/machine-id", "/var/lib/dbus/machine-id"):
        try:
            with open(path) as machine:
                machine_id = machine.read().strip()
        except FileNotFoundError:
            continue
        import pwd

        name = "_DBUS_SESSION_BUS_SELECTION_%s_%s" % (pwd.getpwuid(os.getuid()).pw_name, machine_id)
        connection = display.Display()
        try:
            owner = connection.get_selection_owner(connection.intern_atom(name))
            if owner == X.NONE:
                return None
            prop = owner.get_full_property(connection.intern_atom("_DBUS_SESSION_BUS_ADDRESS"), Xatom.STRING)
            return prop.value.decode() if prop is not None else None
        finally:
            connection.close()
    return None


def test_without_a_session_bus_nothing_changes(rig, tmp_path):
    # No address and no bus socket: a plain X session.  The window runs as
    # it does without the player, and starts no bus of its own.
    runtime = tmp_path / "runtime"
    runtime.mkdir(mode=0o700)
    port = rig.platform.candidates[0]
    receiver = rig.receiver(port, "--report-period", "0")
    program = rig.start_program(environment={"DBUS_SESSION_BUS_ADDRESS": None, "XDG_RUNTIME_DIR": str(runtime)})
    window = rig.main_window(PROMPT + 2)
    assert program.lines() == found_lines(port)
    window.click(">")
    assert receiver.received_since(len(b"".join(PROBE)), 9) == b"ncanal=1\n"
    assert window.wait_displays(tuned(1), SHOWN) is not None
    assert players() == []
    # The toolkit's own libraries may start a bus for the display where the
    # session has none (seen on Debian 13, not on 12): the player is never
    # on it.
    address = autolaunched_bus_address()
    if address is not None:
        assert players(dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)) == []
    window.click("Exit")
    assert program.wait_exit(PROMPT) == 0
    assert receiver.received() == b"".join(PROBE) + b"ncanal=1\n" + b"volume=0\n"
    assert program.lines() == found_lines(port)


def test_the_bus_going_leaves_the_window_running(rig):
    # A bus of the program's own, which the scenario ends: GIO's shared
    # connection would end the program with it.
    bus = spawn(
        ["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL
    )
    try:
        address = bus.stdout.readline().decode().strip()
        assert address, "dbus-daemon gave no address"
        environment = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)
        port = rig.platform.candidates[0]
        receiver = rig.receiver(port, "--report-period", "0")
        program = rig.start_program(environment={"DBUS_SESSION_BUS_ADDRESS": address})
        window = rig.main_window(PROMPT + 2)
        assert wait_until(lambda: players(environment) == [NAME], PROMPT), players(environment)
    finally:
        bus.kill()
        bus.wait()
    window.click(">")
    assert receiver.received_since(len(b"".join(PROBE)), 9) == b"ncanal=1\n"
    assert window.wait_displays(tuned(1), SHOWN) is not None
    assert program.running()
    window.click("Exit")
    assert program.wait_exit(PROMPT) == 0
    assert receiver.received() == b"".join(PROBE) + b"ncanal=1\n" + b"volume=0\n"
    assert program.lines() == found_lines(port)
