# SPDX-License-Identifier: GPL-3.0-or-later
"""ondivox-win.exe under Wine, where only the real Windows program shows:
its standard output redirected to a file, its controls' texts in the fonts
of a Windows toolkit, and the release archive it ships in.  Run with --runner wine
(CMakeLists.txt)."""

import os
import re
import subprocess
import zipfile
from xml.etree import ElementTree

from ondivox_e2e import CHANNEL_DISPLAY, DISPLAY_MARGIN, FREQUENCY_DISPLAY, POLL_PERIOD, PORT_LIST, PROMPT, place

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def test_lines_reach_the_file_as_they_happen(rig, platform):
    # No receiver: both lines of the search are puts lines, the ones a
    # runtime that buffers a redirected stdout holds back longest.
    program = rig.start_program()
    window = rig.main_window(PROMPT)
    searched = ["Search serial", "Radio no found "]
    assert program.wait_lines(2, PROMPT) == searched
    assert program.running() and window.displays() == ("No ", "--")

    window.click("+")
    assert program.wait_lines(3, PROMPT) == searched + platform.lost_writes(1)
    # Killed, as a user ends a hung program: what was printed stays.
    program.stop()
    assert program.wait_exit(PROMPT) == -9
    with open(program.stdout_path, "rb") as log:
        assert log.read() == b"Search serial\r\nRadio no found \r\nError mandado Bytes 0   \r\n"


# The displays' fixed places and sizes in the client area.
FREQUENCY_RECT = place("frequency display")
CHANNEL_RECT = place("channel display")
PORT_LIST_PLACE = PORT_LIST[:3]


def check_fits(window, control, text):
    """The text as the control shows it, whole inside its formatting rectangle."""
    shown = window.screen.inspector.text(control["hwnd"])
    assert shown == text
    layout = window.screen.inspector.measure(control["hwnd"], [text])
    (width, height), (left, top, right, bottom) = layout["extents"][0], layout["format"]
    assert width <= right - left and height <= bottom - top, "%r needs %dx%d in %r: %r" % (
        text,
        width,
        height,
        control["client"],
        layout,
    )


def test_display_texts_fit_their_controls(rig, platform):
    com1 = platform.port_list[0]
    program = rig.start_program()
    window = rig.main_window(PROMPT)
    controls = window.controls()
    frequency = next(c for c in controls if c["class"] == "Edit" and c["client"][:2] == FREQUENCY_DISPLAY)
    channel = next(c for c in controls if c["class"] == "Edit" and c["client"][:2] == CHANNEL_DISPLAY)
    assert frequency["client"] == FREQUENCY_RECT and channel["client"] == CHANNEL_RECT
    assert window.port_list()["client"][:3] == PORT_LIST_PLACE
    check_fits(window, frequency, "No ")
    check_fits(window, channel, "--")

    window.click("Init")
    box = rig.message_box(PROMPT)
    assert box.dismiss_with_key()
    assert window.wait_displays(("No port", "--"), PROMPT) is not None, window.displays()
    check_fits(window, frequency, "No port")

    receiver = rig.receiver(com1, "--report-period", "0")
    window.click("Init")
    assert window.wait_displays((com1.name, "--"), PROMPT) is not None, window.displays()
    check_fits(window, frequency, com1.name)
    # The widest values a report can carry, four characters at most.
    for report, shown in [
        (b"Canal=-5\r\nFrecuencia=-999\r\n", ("-99.9", "-5")),
        (b"Canal=210\r\nFrecuencia=1079\r\n", ("107.9", "210")),
        (b"Frecuencia=9999\r\n", ("999.9", "210")),
    ]:
        receiver.send(report)
        assert window.wait_displays(shown, POLL_PERIOD + DISPLAY_MARGIN) is not None, window.displays()
        check_fits(window, frequency, shown[0])
        check_fits(window, channel, shown[1])

    for port in platform.port_list:
        window.choose_port(port.name)
        check_fits(window, window.port_entry(), port.name)
    assert program.lines() == ["Search serial", "Radio no found ", "NO com1", "YES-- com1 "]


# What a Windows system has of its own; anything else would have to come
# with the exe.
SYSTEM_DLLS = {
    "advapi32.dll",
    "comctl32.dll",
    "comdlg32.dll",
    "gdi32.dll",
    "kernel32.dll",
    "msvcrt.dll",
    "ole32.dll",
    "oleaut32.dll",
    "rpcrt4.dll",
    "shell32.dll",
    "user32.dll",
    "winmm.dll",
    "winspool.drv",
    "wsock32.dll",
}
# What the readme must explain: the wiring, the port names, the lines and
# how to see them.
README_TOPICS = [
    b"adapter TX  ->  receiver RX",
    b"com1 to com9, \\\\.\\COM10 and \\\\.\\COM11",
    b"ondivox-win > log.txt",
    b"Search serial",
    b"Radio found at com3",
    b"Radio no found",
    b"NO com3",
    b"Error get Status!!",
    b"Error get Status2!!",
    b"Error SetCommTimeouts",
    b"Error mandado Bytes",
    b"Error leyendo Bytes",
    b"LICENSE.txt",
    b"ondivox-ctl --port com3 status",
]


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def test_release_archive(rig, platform, pytestconfig, tmp_path):
    archive = pytestconfig.getoption("--release-zip")
    assert archive, "needs --release-zip"
    folder = os.path.basename(archive)[: -len(".zip")]
    version = re.fullmatch(r"ondivox-win-(\d+\.\d+\.\d+)-win64", folder).group(1)
    with zipfile.ZipFile(archive) as release:
        names = sorted(release.namelist())
        expected = ("LICENSE.txt", "README.txt", "ondivox-ctl.exe", "ondivox-win.exe")
        assert names == [folder + "/" + name for name in expected]
        release.extractall(str(tmp_path))
    unpacked = os.path.join(str(tmp_path), folder)

    with open(os.path.join(unpacked, "README.txt"), "rb") as readme:
        text = readme.read()
    assert text.count(b"\n") == text.count(b"\r\n"), "README.txt has bare LF line ends"
    assert b"Version %s." % version.encode() in text
    assert [topic for topic in README_TOPICS if topic not in text] == []
    with open(os.path.join(TOP, "LICENSE"), "rb") as source, open(os.path.join(unpacked, "LICENSE.txt"), "rb") as copy:
        assert copy.read() == source.read().replace(b"\n", b"\r\n")

    exe = os.path.join(unpacked, "ondivox-win.exe")
    headers = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], capture_output=True, text=True, check=True)
    imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers.stdout)}
    assert imports and imports <= SYSTEM_DLLS, imports - SYSTEM_DLLS
    assert "Windows GUI" in headers.stdout
    shown = rig.inspector.ask("file " + windows_path(exe))
    assert shown["icons"] >= 1 and shown["first_icon"] == "AAAA", shown
    assert (shown["FileVersion"], shown["ProductVersion"]) == (version, version), shown
    assert (shown["ProductName"], shown["OriginalFilename"]) == ("Ondivox", "ondivox-win.exe"), shown
    # System DPI aware, so that Windows draws it sharp at 125 % and up, and
    # the controls in the system's theme.
    manifest = ElementTree.fromstring(shown["manifest"].encode("utf-8"))
    aware = manifest.find(".//{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware")
    assert aware is not None and aware.text == "true", shown["manifest"]
    controls = manifest.find(".//{urn:schemas-microsoft-com:asm.v1}assemblyIdentity[@name='Microsoft.Windows.Common-Controls']")
    assert controls is not None and controls.get("version") == "6.0.0.0", shown["manifest"]
    # The console program beside it: one file too, no DLL of its own.
    console = subprocess.run(
        ["x86_64-w64-mingw32-objdump", "-p", os.path.join(unpacked, "ondivox-ctl.exe")],
        capture_output=True,
        text=True,
        check=True,
    )
    console_imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)", console.stdout)}
    assert console_imports and console_imports <= SYSTEM_DLLS, console_imports - SYSTEM_DLLS
    assert "Windows CUI" in console.stdout

    # Nothing beside it in its folder but the two texts: it starts all the same.
    rig.binary = exe
    program = rig.start_program()
    window = rig.main_window(PROMPT)
    assert window.displays() == ("No ", "--")
    window.click("Exit")
    assert program.wait_exit(PROMPT) == 0
    assert program.lines() == ["Search serial", "Radio no found "] + platform.lost_writes(1)
