#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The DOS screen on a real terminal: each screen stands where the DOS
console puts it (read by pyte, whose ESC[2J clears without homing, as
xterm's does), the cursor is hidden in menus and shown at prompts, typed
answers are edited by the program, a key is one key, a resize and Ctrl-L
draw the screen again, and leaving gives the terminal back as it was."""

import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_session import TITLE, Failure, Session, run, started, step  # noqa: E402

UP, DOWN, RIGHT, LEFT = b"\x1b[A", b"\x1b[B", b"\x1b[C", b"\x1b[D"
CTRL_L = b"\x0c"
LEAVE_ALTERNATE = b"\x1b[?1049l"


def check_rows(session, rows, what):
    for number, text in rows:
        if text not in session.row(number):
            raise Failure(f"{what}: row {number} should hold {text!r}; screen:\n{session.text()}")


# The keys from the main menu to a screen, and what must stand where.
SCREENS = [
    ("the PRESET prompt", ["2"], [DOWN, DOWN, b"\r"],
     [(1, "Input any PRESET timing that you want to adjust."), (2, "   Then hit RETURN key.")], True),
    ("the EDID fields", ["2"], [RIGHT, DOWN, DOWN, DOWN, b"\r"],
     [(1, "<< DDC EDID Data Setting >>"), (3, " ID Serial Number"), (4, " Week of Manufacture"),
      (5, " Year of Manufacture")], True),
    ("the Information title", ["2"], [RIGHT, DOWN, b"\r"],
     [(1, "<<  Information  >>"), (3, "fH freq."), (25, "( Continue .. CR  :  End .. anykey -> CR )")],
     True),
    ("the dump header", ["2", "--full-menu"], [DOWN, DOWN, DOWN, DOWN, b"\r"],
     [(1, "   |  0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f"),
      (2, "---+------------------------------------------------"), (3, "  0|"),
      (18, " f0|")], True),
    ("the colour-tracking menu", ["2"], [RIGHT, b"\r", b"2\r", b"y\r"],
     [(1, "<< ADJUST COLOR TRACKING MENU >>( e:exit  q:quit ) <Ver0.28>"), (3, "R LOW LIGHT"),
      (4, "G LOW LIGHT")], False),
    ("the main menu", ["2"], [],
     [(1, TITLE), (3, " 1) Load data from FILE"), (7, " 5) Clear User preset")], False),
]


def test_screens_stand_where_the_dos_screen_puts_them(binary, source):
    for what, args, keys, rows, cursor_shown in SCREENS:
        with started(binary, args) as session:
            for key in keys:
                step(session, key)
            check_rows(session, rows, what)
            if "Are you sure" in session.text():
                raise Failure(f"{what}: the screen before still shows; screen:\n{session.text()}")
            if session.cursor()[2] != cursor_shown:
                raise Failure(f"{what}: the cursor should be {'shown' if cursor_shown else 'hidden'}")


def test_cursor_keys_edit_the_typed_address(binary, source):
    # 3, Left, 7f: the answer is 7f3, never 3 with escape bytes after it.
    session = started(binary, ["2", "--full-menu"])
    try:
        for key in (DOWN, DOWN, DOWN, b"\r"):
            step(session, key)
        check_rows(session, [(1, "input address > 0x")], "the write-address prompt")
        for key in (b"3", LEFT, b"7", b"f"):
            step(session, key)
        check_rows(session, [(1, "input address > 0x7f3")], "the edited address")
        row, column, shown = session.cursor()
        if (row, column, shown) != (1, 21, True):
            raise Failure(f"the cursor should stand after 7f, at row 1 column 21, not {row}, {column}")
        step(session, b"\r")
        check_rows(session, [(2, "Old data : 0x")], "the data prompt")
        step(session, b"55\r")
        session.send(b"e")
        session.wait_status(0, "leaving")
    finally:
        directory = session.directory
        session.directory = None
        session.close()
    try:
        read = subprocess.run([binary, "--sim-state=state.json", "--pc-type=2", "--read=3"],
                              cwd=directory, capture_output=True, text=True, timeout=30)
        if read.stdout.strip() != "003: 2b":
            raise Failure(f"address 003 was touched: {read.stdout.strip()!r} {read.stderr.strip()!r}")
    finally:
        subprocess.run(["rm", "-rf", directory])


def test_a_key_that_stops_the_countdown_starts_the_answer(binary, source):
    with Session(binary, [], env={"ADJPC": "DOSV"}) as session:
        session.expect("Please Wait", "the start-up countdown")
        step(session, b"3")
        check_rows(session, [(11, " input number > 3")], "the PC type prompt")
        if session.cursor() != (11, 18, True):
            raise Failure(f"the cursor should stand after the 3, not at {session.cursor()}")
        step(session, b"\x7f2\r")
        session.wait_main_menu()


def test_a_key_at_hit_any_key_is_one_key(binary, source):
    # Down at the dump's first page: its second code must not skip page 0x100.
    with started(binary, ["2", "--full-menu"]) as session:
        for key in (DOWN, DOWN, DOWN, DOWN, b"\r"):
            step(session, key)
        check_rows(session, [(18, "Hit any key")], "the dump's first page")
        step(session, DOWN)
        rows = [line[:4] for line in session.terminal.display]
        if "100|" not in rows or "1f0|" not in rows or "200|" in rows:
            raise Failure(f"Down should show page 0x100 and wait; screen:\n{session.text()}")


def test_resize_and_ctrl_l_draw_the_screen_again(binary, source):
    with started(binary) as session:
        # Row 25 holds the start's status line, which moves under the DOS screen.
        before = session.terminal.display[:24]
        session.resize(30, 100)
        drawn = session.settle()
        if b"\x1b[2J" not in drawn or session.terminal.display[:24] != [r.ljust(100) for r in before]:
            raise Failure(f"a resize should draw the screen again; screen:\n{session.text()}")
        # The terminal loses what it showed; Ctrl-L brings it back.
        session.stream.feed(b"\x1b[2J\x1b[Hnoise")
        step(session, CTRL_L)
        check_rows(session, [(1, TITLE), (3, " 1) Load data from FILE")], "after Ctrl-L")
        # Too small: one line says so, and nothing typed acts unseen.
        session.resize(24, 80)
        session.settle()
        check_rows(session, [(1, "fq36adj needs a terminal of 80x25 or more (this one is 80x24)")],
                   "a terminal too small")
        step(session, b"e")
        if session.process.poll() is not None:
            raise Failure("a key typed while the screen could not be seen acted")
        session.resize(25, 80)
        session.settle()
        check_rows(session, [(1, TITLE), (7, " 5) Clear User preset")], "back to 80x25")


def test_the_cursor_is_hidden_while_the_watch_draws(binary, source):
    # The fH/fV watch draws without waiting for a key: a cursor left shown
    # would race from tally to tally.
    with started(binary, ["2", "--full-menu"]) as session:
        step(session, DOWN)  # the full menu starts on 10); 11) is below it
        session.send(b"\r")  # the watch never goes quiet: no settling from here on
        session.wait_screen(lambda s: s.where("FV:") is not None, "the fH/fV watch")
        deadline = time.monotonic() + 0.5
        while time.monotonic() < deadline:
            session.read(0.1)
        if session.cursor()[2]:
            raise Failure(f"the cursor shows while the watch draws; screen:\n{session.text()}")
        session.send(b"x")
        session.wait_main_menu("the main menu after the watch")


def test_going_on_after_a_stop_hides_the_menu_cursor_again(binary, source):
    # While stopped the shell gets the cursor shown; going on, the menu must
    # hide it again, not trust what it sent before the stop.
    with started(binary, job=True) as session:
        if session.cursor()[2]:
            raise Failure("the cursor shows in the main menu before the stop")
        session.signal(signal.SIGTSTP)
        deadline = time.monotonic() + 5
        while not session.cursor()[2]:
            if time.monotonic() > deadline or not session.read(0.1):
                raise Failure("stopped, the terminal did not get its cursor back")
        session.settle()
        session.signal(signal.SIGCONT)
        session.settle(0.5)
        check_rows(session, [(1, TITLE)], "the main menu after going on")
        if session.cursor()[2]:
            raise Failure("after going on, the cursor shows in the main menu")


def test_leaving_gives_the_terminal_back(binary, source):
    with started(binary) as session:
        session.send(b"e")
        session.wait_status(0, "leaving")
        ending = session.seen[session.seen.rfind(b"\x1b[2J"):]
        if LEAVE_ALTERNATE not in ending:
            raise Failure(f"the alternate screen is not left at the end: {ending[-80:]!r}")
        if session.seen.count(b"\x1b[?1049h") != 1:
            raise Failure("the alternate screen was taken more than once (a flash on the way out)")
        if b"\x1b[?25h" not in ending:
            raise Failure(f"the cursor is not shown again: {ending[-80:]!r}")
        session.check_modes_restored("by e from the main menu")


def test_a_terminal_that_cannot_address_gets_plain_text(binary, source):
    for term, reason in (("dumb", "this terminal type cannot clear the screen and place the cursor"),
                         ("no-such-terminal",
                          "the terminal type 'no-such-terminal' is not in the terminfo database")):
        with Session(binary, ["2"], env={"TERM": term}) as session:
            session.expect(TITLE, "the main menu as text")
            step(session, DOWN)
            first = session.seen.split(b"\r", 1)[0].decode()
            if first != f"fq36adj: {reason}; the screens are printed as plain text":
                raise Failure(f"TERM={term}: the first line should say why: {first!r}")
            if b"\x1b" in session.seen:
                raise Failure(f"TERM={term}: escape sequences were sent: {session.tail()!r}")
            if b">3) Adjust OTHER setting <" not in session.seen:
                raise Failure(f"TERM={term}: the bar is not marked on the moved item")


def test_a_plain_terminal_echoes_an_answer_after_its_question(binary, source):
    # The screen printed as text ends where its cursor stands, so what the
    # terminal echoes of a typed answer follows the question on its line.
    with Session(binary, ["2", "--full-menu"], env={"TERM": "dumb"}) as session:
        session.expect(TITLE, "the main menu as text")
        for key in (DOWN, DOWN, DOWN, b"\r"):
            step(session, key)
        step(session, b"12")
        if session.where("input address > 0x12") is None:
            raise Failure(f"the answer is not echoed after its question:\n{session.text()}")
        # The screen printed next holds the answer and its line end, as the
        # DOS console echoed them.
        step(session, b"\r")
        rows = session.terminal.display
        reply = [n for n, line in enumerate(rows) if line.startswith("Old data : 0x")]
        if not reply or not rows[reply[-1] - 1].startswith("input address > 0x12 "):
            raise Failure(f"the reply should stand under the answer:\n{session.text()}")
        # Ending there, the line left open for the answer is ended: the
        # shell's prompt starts a line of its own.
        session.send(b"\x04")
        session.wait()
        if not session.seen.endswith(b"\r\n"):
            raise Failure(f"the last line is left open: {session.tail()!r}")


if __name__ == "__main__":
    run([
        test_screens_stand_where_the_dos_screen_puts_them,
        test_cursor_keys_edit_the_typed_address,
        test_a_key_that_stops_the_countdown_starts_the_answer,
        test_a_key_at_hit_any_key_is_one_key,
        test_resize_and_ctrl_l_draw_the_screen_again,
        test_going_on_after_a_stop_hides_the_menu_cursor_again,
        test_the_cursor_is_hidden_while_the_watch_draws,
        test_leaving_gives_the_terminal_back,
        test_a_terminal_that_cannot_address_gets_plain_text,
        test_a_plain_terminal_echoes_an_answer_after_its_question,
    ])
