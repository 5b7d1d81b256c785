# SPDX-License-Identifier: GPL-3.0-or-later
"""Options and fixtures of the end-to-end scenarios; see README.md."""

import os
import signal
import subprocess
import sys

import pytest

import ondivox_ctl
import ondivox_e2e
import ondivox_wayland

# The Wine runner is with the other Windows tests.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "win"))
import ondivox_wine  # noqa: E402


def pytest_addoption(parser):
    group = parser.getgroup("ondivox")
    group.addoption("--binary", help="the program under test")
    group.addoption("--radiosim", help="the simulated receiver command")
    group.addoption(
        "--platform", default="linux", choices=sorted(ondivox_e2e.PLATFORMS), help="the build's port names"
    )
    group.addoption(
        "--runner",
        default="native",
        choices=["native", "orca", "wayland", "wine"],
        help="how the program runs (orca: natively, read by Orca; wayland: a Linux build on weston; wine: a"
        " Windows exe)",
    )
    group.addoption(
        "--program",
        default="window",
        choices=["window", "ctl"],
        help="what --binary is: a windowed program, or ondivox-ctl (the scenarios of test_ctl*.py)",
    )
    group.addoption("--inspector", help="wine: ondivox-inspect.exe, which reads the windows")
    group.addoption("--wine-prefix", help="wine: the prefix that tests/win/make-prefix booted")
    group.addoption("--release-zip", help="wine: the release archive, for test_release_archive")
    group.addoption("--pipe-client", help="wine: ondivox-pipe-client.exe, which talks to the holder's pipe")


def pytest_generate_tests(metafunc):
    # Scenarios that take a candidate by its place in the table are
    # parametrized from the platform, so every build gets its own names.
    if "candidate_index" in metafunc.fixturenames:
        platform = ondivox_e2e.PLATFORMS[metafunc.config.getoption("--platform")]
        last = len(platform.candidates) - 1
        metafunc.parametrize("candidate_index", [0, 1, last], ids=["first", "second", "last"])


# The GTK themes and the AT-SPI tree need GTK on X11.  (The Wine runner's
# own, which need the real exe, are in tests/win.)
RUNNERS_OWN = {
    "native": ["test_themes.py", "test_text_scale.py", "test_accessible.py", "test_mpris.py"],
    "wayland": ["test_wayland.py"],
    "orca": ["test_screen_reader.py"],
}


def pytest_collection_modifyitems(config, items):
    # Another build's own scenarios (test_<platform>.py) are not this
    # build's; a runner's own scenarios are for that runner alone.
    platform = ondivox_e2e.PLATFORMS[config.getoption("--platform")]
    others = {"test_%s.py" % name for name in ondivox_e2e.PLATFORMS if name != platform.name}
    runner = config.getoption("--runner")
    for name, files in RUNNERS_OWN.items():
        if name != runner:
            others.update(files)

    # ondivox-ctl's scenarios run only against it, and it only those.
    ctl = config.getoption("--program") == "ctl"
    ctl_own = "test_ctl_wine.py" if runner == "wine" else "test_ctl.py"

    def dropped_here(item):
        name = os.path.basename(str(item.fspath))
        if name.startswith("test_ctl") or ctl:
            return name != ctl_own or not ctl
        return name in others

    dropped = [item for item in items if dropped_here(item)]
    if dropped:
        config.hook.pytest_deselected(items=dropped)
        items[:] = [item for item in items if item not in dropped]


@pytest.fixture(scope="session")
def platform(pytestconfig):
    return ondivox_e2e.PLATFORMS[pytestconfig.getoption("--platform")]


@pytest.fixture(scope="session")
def isolated(pytestconfig):
    """Refuses to run where the program could reach real ports or a shared screen."""
    wine = pytestconfig.getoption("--runner") == "wine"
    ctl = pytestconfig.getoption("--program") == "ctl"
    needs = [
        ("the private /dev of scripts/sandbox", os.path.exists("/dev/.ondivox-sandbox")),
        ("--binary", pytestconfig.getoption("--binary")),
        ("--radiosim", pytestconfig.getoption("--radiosim")),
    ]
    if not ctl or wine:
        needs += [("a display (scripts/with-xvfb)", os.environ.get("DISPLAY"))]
    if wine:
        needs += [
            ("--wine-prefix", pytestconfig.getoption("--wine-prefix")),
            ("--pipe-client", pytestconfig.getoption("--pipe-client")),
        ]
    if wine and not ctl:
        needs += [("--inspector", pytestconfig.getoption("--inspector"))]
    elif not wine and not ctl:
        needs += [("a D-Bus session (dbus-run-session)", os.environ.get("DBUS_SESSION_BUS_ADDRESS"))]
    missing = [what for what, ok in needs if not ok]
    if missing:
        pytest.exit("end-to-end scenarios need " + ", ".join(missing) + "; see tests/e2e/README.md", returncode=2)
    if wine or ctl:
        # Wine's windows are read from inside its prefix, not through
        # AT-SPI; ondivox-ctl has none.
        yield
        return
    # The accessibility bus first, so the program's bridge finds it at once.
    # It starts a bus daemon of its own: both go as one process group, and
    # neither may hold the test's output open.
    bus = ondivox_e2e.spawn(
        ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
        process_group=0,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    yield
    os.killpg(bus.pid, signal.SIGTERM)
    bus.wait()


@pytest.fixture
def rig(isolated, pytestconfig, platform, tmp_path):
    binary = os.path.abspath(pytestconfig.getoption("--binary"))
    radiosim = os.path.abspath(pytestconfig.getoption("--radiosim"))
    runner = pytestconfig.getoption("--runner")
    if runner == "wayland":
        world = ondivox_wayland.WaylandRig(binary, radiosim, platform, str(tmp_path))
    elif runner == "wine":
        world = ondivox_wine.WineRig(
            binary,
            radiosim,
            platform,
            str(tmp_path),
            os.path.abspath(pytestconfig.getoption("--wine-prefix")),
            os.path.abspath(pytestconfig.getoption("--inspector")),
            os.path.abspath(pytestconfig.getoption("--pipe-client")),
        )
    else:
        world = ondivox_e2e.Rig(binary, radiosim, platform, str(tmp_path))
    yield world
    world.close()


@pytest.fixture
def ctl(isolated, pytestconfig, platform, tmp_path):
    """ondivox-ctl's world: receivers and runs of the program."""
    binary = os.path.abspath(pytestconfig.getoption("--binary"))
    radiosim = os.path.abspath(pytestconfig.getoption("--radiosim"))
    if pytestconfig.getoption("--runner") == "wine":
        world = ondivox_ctl.WineCtlRig(
            binary, radiosim, platform, str(tmp_path), os.path.abspath(pytestconfig.getoption("--wine-prefix"))
        )
    else:
        world = ondivox_ctl.CtlRig(binary, radiosim, platform, str(tmp_path))
    yield world
    world.close()
