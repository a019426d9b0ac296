# SPDX-License-Identifier: GPL-2.0-or-later
"""The Windows build's console under wine in a real pseudo-terminal: wine's
console turns the terminal's bytes into key events (ReadConsoleInputW) and
hands the program's virtual-terminal sequences on to the terminal. Checks the
main menu drawn, F1's panel, a cursor key and Enter opening the entry under
the moved bar, and Ctrl-C ending the run as SIGINT does (status 130, the
simulated monitor's state saved, the screen given back).

Wine's console keeps no screen of its own for these sequences: it counts
their bytes as characters and breaks its idea of a line with "\\r\\r\\n"
every 80 of them, so the drawing is checked in the byte stream with those
breaks taken out rather than on an emulated screen; nor does it pass a
terminal's resize on, so a resize cannot be played here.

    console_in_pty.py FQ36ADJ.EXE SOURCE-DIR    (WINEPREFIX set)
"""

import os
import shutil
import sys
import tempfile
import time

import pexpect

exe, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
folder = tempfile.mkdtemp(prefix="fq36adj-wine-pty-")
for name in ("vsrintp.dat", "EHT_LMT.dat", "color.dat"):
    shutil.copy(os.path.join(source, "data", name), folder)
env = dict(os.environ, WINEDEBUG="-all", TERM="xterm")
child = pexpect.spawn("wine", [exe, "--link=sim", "--sim-state=state.json", "2"], env=env,
                      cwd=folder, dimensions=(30, 80))
seen = b""


def shown_since(mark, text, seconds=20):
    """Reads until text (bytes) appears after mark; the wrap breaks are dropped."""
    global seen
    deadline = time.time() + seconds
    while time.time() < deadline:
        if text in seen[mark:].replace(b"\r\r\n", b""):
            return True
        try:
            seen += child.read_nonblocking(65536, timeout=0.2)
        except pexpect.TIMEOUT:
            pass
        except pexpect.EOF:
            break
    return text in seen[mark:].replace(b"\r\r\n", b"")


failures = []
cases = [
    ("the main menu is drawn", None, b"FQ36 ADJUST PROGRAM MAIN MENU"),
    ("F1 opens the help panel", "\x1bOP", b"(any key: back to the screen)"),
    # The bar starts on the second entry; a key closes the panel, Down moves
    # the bar to the third and Enter opens it.
    ("a key, Down and Enter open the third entry", "x\x1b[B\r", b"OTHER MENU >>"),
]
for name, keys, expected in cases:
    mark = len(seen)
    if keys:
        child.send(keys)
    if not shown_since(mark, expected):
        failures.append(f"{name}: {expected!r} never came")

mark = len(seen)
child.sendintr()
child.expect(pexpect.EOF, timeout=30)
seen += child.before
child.close()
# The console put back: attributes, the cursor and the screen as found.
if b"\x1b[0m\x1b[?25h\x1b[?1049l" not in seen[mark:].replace(b"\r\r\n", b""):
    failures.append("Ctrl-C: the screen was not given back")
if child.exitstatus != 130:
    failures.append(f"Ctrl-C: status {child.exitstatus} (signal {child.signalstatus}), not 130")
if not os.path.exists(os.path.join(folder, "state.json")):
    failures.append("Ctrl-C: the simulated monitor's state was not saved")
shutil.rmtree(folder, ignore_errors=True)

for failure in failures:
    print("FAIL", failure)
print("ok" if not failures else f"{len(failures)} failed")
sys.exit(1 if failures else 0)
