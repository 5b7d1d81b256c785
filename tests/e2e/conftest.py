"""Options and fixtures of the end-to-end scenarios; see README.md."""

import os
import signal
import subprocess

import pytest

import ondivox_e2e


def pytest_addoption(parser):
    group = parser.getgroup("ondivox")
    group.addoption("--binary", help="the program under test")
    group.addoption("--radiosim", help="the simulated receiver command")
    group.addoption(
        "--platform", default="linux", choices=sorted(ondivox_e2e.PLATFORMS), help="the build's port names"
    )


def pytest_generate_tests(metafunc):
    # Scenarios that take a candidate by its place in the table are
    # parametrized from the platform, so every build gets its own names.
    if "candidate_index" in metafunc.fixturenames:
        platform = ondivox_e2e.PLATFORMS[metafunc.config.getoption("--platform")]
        last = len(platform.candidates) - 1
        metafunc.parametrize("candidate_index", [0, 1, last], ids=["first", "second", "last"])


def pytest_collection_modifyitems(config, items):
    # Another build's own scenarios (test_<platform>.py) are not this
    # build's, and a generic scenario the build replaces runs as its own.
    platform = ondivox_e2e.PLATFORMS[config.getoption("--platform")]
    own = "test_%s.py" % platform.name
    others = {"test_%s.py" % name for name in ondivox_e2e.PLATFORMS} - {own}

    def dropped_here(item):
        name = os.path.basename(str(item.fspath))
        return name in others or (name != own and item.originalname in platform.replaced)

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
    missing = [
        what
        for what, ok in [
            ("the private /dev of scripts/sandbox", os.path.exists("/dev/.ondivox-sandbox")),
            ("a display (scripts/with-xvfb)", os.environ.get("DISPLAY")),
            ("a D-Bus session (dbus-run-session)", os.environ.get("DBUS_SESSION_BUS_ADDRESS")),
            ("--binary", pytestconfig.getoption("--binary")),
            ("--radiosim", pytestconfig.getoption("--radiosim")),
        ]
        if not ok
    ]
    if missing:
        pytest.exit("end-to-end scenarios need " + ", ".join(missing) + "; see tests/e2e/README.md", returncode=2)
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
    world = ondivox_e2e.Rig(
        os.path.abspath(pytestconfig.getoption("--binary")),
        os.path.abspath(pytestconfig.getoption("--radiosim")),
        platform,
        str(tmp_path),
    )
    yield world
    world.close()
