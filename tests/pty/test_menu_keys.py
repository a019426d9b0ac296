#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Cursor keys and a lone ESC in the service main menu, pressed on a real
terminal, act as the technician means them (the bar read off the screen as
pyte shows it); leaving with ESC restores the terminal."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_session import BELL, TITLE, Failure, NotYet, Session, run  # noqa: E402


def bar(row, column, text):
    """A check that the reverse-video bar stands on an item, as the terminal shows it."""
    def on_item(session):
        line = session.terminal.buffer[row - 1]
        cells = [line[column - 1 + i] for i in range(len(text))]
        return "".join(c.data for c in cells) == text and all(c.reverse for c in cells)
    on_item.where = f"the bar on {text.strip()!r}"
    return on_item


ENTRY_1 = bar(3, 1, " 1) Load data from FILE  ")
ENTRY_2 = bar(4, 1, " 2) Adjust  VSR  setting ")
ENTRY_3 = bar(5, 1, " 3) Adjust OTHER setting ")
ENTRY_6 = bar(3, 41, " 6) Save data to FILE    ")

# Each key as a terminal sends it, and where the bar must go.
MOVES = [
    (b"\x1b[B", ENTRY_3, "cursor down"),
    (b"\x1b[A", ENTRY_2, "cursor up"),
    (b"\x1bOA", ENTRY_1, "cursor up in application mode"),
    (b"\x1b[C", ENTRY_6, "cursor right"),
    (b"\x1b[D", ENTRY_1, "cursor left"),
    (b"P", ENTRY_2, "the letter P, which folds to cursor down"),
]


def main_menu(binary):
    session = Session(binary, ["2"])
    seen = session.first_of([TITLE, BELL], timeout=10)
    if seen is None:
        session.close()
        raise NotYet("the program ended without a main menu (main menu still a placeholder)")
    if seen == 1:
        session.close()
        raise NotYet("the chassis check got no answer (simulated monitor still a placeholder)")
    return session


def test_cursor_keys_and_lone_escape(binary, source):
    with main_menu(binary) as session:
        session.wait_screen(ENTRY_2, "the bar on entry 2 at start")
        for keys, where, what in MOVES:
            session.send(keys)
            session.wait_screen(where, f"the bar to move on {what}")
        # ESC alone, with nothing after it: after the short wait it leaves the menu.
        session.send(b"\x1b")
        session.wait_status(0, "leaving the main menu with ESC")
        # The alternate screen is left: the shell's screen comes back.
        if b"\x1b[?1049l" not in session.seen[-40:]:
            raise Failure(f"the alternate screen is not left after ESC; last bytes {session.tail()!r}")
        session.check_modes_restored("by ESC from the main menu")


def test_escape_then_a_late_key_is_not_a_sequence(binary, source):
    # ESC and, well after the short wait, "[": the ESC alone leaves the menu;
    # the "[" is never read as part of a cursor key.
    with main_menu(binary) as session:
        session.wait_screen(ENTRY_2, "the bar on entry 2 at start")
        session.send(b"\x1b")
        time.sleep(1.0)  # far beyond the short wait, even on a loaded machine
        session.send(b"[B")
        session.wait_status(0, "ESC followed late by [B")
        if ENTRY_3(session):
            raise Failure("ESC followed late by [B moved the bar as a cursor key would")
        session.check_modes_restored("by ESC from the main menu")


if __name__ == "__main__":
    run([test_cursor_keys_and_lone_escape, test_escape_then_a_late_key_is_not_a_sequence])
