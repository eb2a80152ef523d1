#!/usr/bin/python3
"""What a screen reader reads of a running program, as an AT-SPI client reads it.

    atspi_tree.py PID [SECONDS]

Prints the accessible tree of the program whose process is PID, one accessible a line: two
spaces for each level below the application, its role's name, a tab, its name. Waits up to
SECONDS (10) for the program to register with a window that has children. Where there is no
AT-SPI to ask (python3-pyatspi missing, or no accessibility bus on the session bus) it prints
"unavailable: " and the reason and exits 77; 1 when the program never shows up.
"""
import sys
import time

NOTHING_TO_ASK = 77

try:
    import pyatspi
    from gi.repository import Gio, GLib
except ImportError as error:
    print(f"unavailable: no AT-SPI client library ({error}; scripts/install-deps)")
    sys.exit(NOTHING_TO_ASK)


def accessibility_bus_address():
    """The accessibility bus's address as at-spi2-core's launcher gives it, or None."""
    try:
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                  "GetAddress", None, GLib.VariantType("(s)"),
                                  Gio.DBusCallFlags.NONE, 10000, None)
        return reply.unpack()[0]
    except GLib.Error as error:
        print(f"unavailable: the accessibility bus does not start: {error.message}")
        return None


def lines_of(accessible, depth, lines):
    lines.append(f"{'  ' * depth}{accessible.getRoleName()}\t{accessible.name}")
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            lines_of(child, depth + 1, lines)


def application_of(pid):
    """The program's application object once it has a window with children, or None."""
    for application in pyatspi.Registry.getDesktop(0):
        if application is None or application.get_process_id() != pid:
            continue
        windows = [application.getChildAtIndex(i) for i in range(application.childCount)]
        if any(window is not None and window.childCount > 0 for window in windows):
            return application
    return None


def main():
    pid = int(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    if accessibility_bus_address() is None:
        return NOTHING_TO_ASK
    deadline = time.monotonic() + seconds
    while (application := application_of(pid)) is None:
        if time.monotonic() > deadline:
            print(f"process {pid} did not register with the accessibility bus")
            return 1
        time.sleep(0.2)
    lines = []
    lines_of(application, 0, lines)
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
