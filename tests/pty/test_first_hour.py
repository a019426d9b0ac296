#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""A technician's first hour on a terminal: each screen's keys under the DOS
screen (or on F1 at 80x25), the F1 panel gone at the next key with the screen
back cell for cell, a confirmation after each store, save and verify, the
silent monitor explained, file errors that stay until a key, and the
simulated monitor's kept state named at start."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_session import (  # noqa: E402
    REFUSAL,
    SILENT_MONITOR,
    TITLE,
    Failure,
    Session,
    run,
    started,
    step,
)

UP, DOWN, RIGHT = b"\x1b[A", b"\x1b[B", b"\x1b[C"
F1 = b"\x1bOP"
STATUS_ROW, KEY_LINE_ROW = 26, 27  # on a terminal of 30 rows
NON_VSR_TITLE = "<< FQ36 ADJUST PROGRAM NON-VSR MENU >>"
OTHER_TITLE = "<< FQ36 ADJUST PROGRAM OTHER MENU >>"
SAVE_PROMPT = "EEPROM -> FILE NAME (q or Q escape) ["
VERIFY_PROMPT = "FILE vs EEPROM VERIFY  FILE NAME  (q or Q escape) ["
LOAD_PROMPT = "FILE -> EEPROM FILE NAME  (q or Q escape)["

# The keys from the service menu's start (entry 2) to a screen, what shows it
# is there, and part of its key line (arrows left out: a terminal without
# UTF-8 draws them otherwise).
SCREENS = [
    ("a menu", [], TITLE, "Enter open  e leave"),
    ("an edit screen", [DOWN, b"\r", DOWN, b"\r"], NON_VSR_TITLE, "Enter back  e store  q quit"),
    ("a prompt", [DOWN * 4, b"\r"], SAVE_PROMPT, "name Enter  save"),
    ("VIDEO MENU1", [DOWN, b"\r", b"\r"], "<< FQ36 ADJUST PROGRAM VIDEO MENU1 >>",
     "Enter back  e store  a MENU2  q quit"),
    ("VIDEO MENU1's store questions", [DOWN, b"\r", b"\r", b"e"],
     " Start automatic calculation. OK (y/n) ? -> ", "y Enter  yes  other Enter  no"),
    ("a sync error", [b"\r", RIGHT, b"\r", b"\r"], "Horiz. sync Error",
     "Enter  back to the VSR menu"),
    ("COLOR TRACKING's question", [DOWN * 5, b"\r", b"2\r"], "Are you sure ? (y/n)",
     "y Enter  adjust  n Enter  back"),
]


def shows(session, text, what):
    session.wait_screen(lambda s: s.found(text), what, timeout=5)


def row_holds(session, number, text, what):
    session.wait_screen(lambda s: text in s.row(number), f"{what} in row {number}", timeout=5)


def cells(session):
    """Every cell of the DOS screen: character and look."""
    buffer = session.terminal.buffer
    return [[tuple(buffer[y][x]) for x in range(80)] for y in range(25)]


def test_key_lines_stand_under_the_dos_screen(binary, source):
    for what, keys, marker, key_line in SCREENS:
        with started(binary, rows=30) as session:
            for key in keys:
                step(session, key)
            shows(session, marker, what)
            row_holds(session, KEY_LINE_ROW, key_line, f"the key line of {what}")


def test_f1_opens_the_panel_and_the_next_key_closes_it(binary, source):
    for rows in (25, 30):
        for what, keys, marker, key_line in SCREENS:
            with started(binary, rows=rows) as session:
                for key in keys:
                    step(session, key)
                shows(session, marker, what)
                before = cells(session)
                step(session, F1)
                if not session.found("(any key: back to the screen)"):
                    raise Failure(f"{rows} rows, {what}: F1 opens no panel:\n{session.text()}")
                if not session.found(key_line):
                    raise Failure(f"{rows} rows, {what}: the panel lacks the keys:\n{session.text()}")
                step(session, b"z")  # closes the panel and reaches no screen
                if cells(session) != before:
                    raise Failure(f"{rows} rows, {what}: the screen is not back:\n{session.text()}")
                if not session.found(marker) or session.process.poll() is not None:
                    raise Failure(f"{rows} rows, {what}: the key acted:\n{session.text()}")


def test_a_non_vsr_store_is_confirmed(binary, source):
    for rows, status_row in ((30, STATUS_ROW), (25, 25)):
        with started(binary, rows=rows) as session:
            for key in (DOWN, b"\r", DOWN, b"\r"):
                step(session, key)
            shows(session, NON_VSR_TITLE, "the NON-VSR screen")
            step(session, b"e")
            shows(session, OTHER_TITLE, "the OTHER menu after the store")
            row_holds(session, status_row, "NON-VSR: stored ", "the store's confirmation")
            row_holds(session, status_row, " values in the EEPROM", "the store's confirmation")


def test_a_store_with_a_given_up_write_says_so(binary, source):
    # V.SIZE's byte (0x0a1, a write of page 0x11) fails ten times: c gives up.
    fails = {"faults": {"fail_on": [{"command": 0x11, "parameter": 0xA1, "count": 10}]}}
    with started(binary, rows=30, state=fails) as session:
        for key in (DOWN, b"\r", DOWN, b"\r", b"e"):
            step(session, key)
        row_holds(session, STATUS_ROW, "monitor not answering on COM1", "the retry prompt")
        row_holds(session, KEY_LINE_ROW, "Enter  try 10 more times  c  give up",
                  "the retry prompt's key line")
        step(session, b"c")
        row_holds(session, STATUS_ROW,
                  "NON-VSR: stored 6 of 7 values in the EEPROM; the link gave up on 1 byte",
                  "the store's partial confirmation")
        row_holds(session, KEY_LINE_ROW, "Enter open  e back", "the OTHER menu's key line again")


def test_a_save_and_a_clean_verify_are_confirmed(binary, source):
    # The full menu starts on "10) Show Version & Error": four up is
    # "6) Save data to FILE"; right and down from there "15) Verify".
    with started(binary, ("2", "--full-menu"), rows=30) as session:
        step(session, UP * 4 + b"\r")
        shows(session, SAVE_PROMPT, "the save prompt")
        step(session, b"img.txt\r")
        session.wait_main_menu("the main menu after the save")
        row_holds(session, STATUS_ROW, "saved 896 bytes to img.txt", "the save's confirmation")
        step(session, RIGHT + DOWN + b"\r")
        shows(session, VERIFY_PROMPT, "the verify prompt")
        step(session, b"img.txt\r")
        shows(session, "Hit any key", "the verify's end")
        row_holds(session, STATUS_ROW, "verify: all 896 bytes match img.txt",
                  "the verify's confirmation")


def test_the_silent_monitor_is_explained(binary, source):
    for rows, status_row in ((30, STATUS_ROW), (25, 25)):
        with Session(binary, ["2"], state=SILENT_MONITOR, rows=rows) as session:
            row_holds(session, status_row,
                      "monitor not answering on COM1 (simulated): Enter tries 10 more, c gives up",
                      "the retry prompt's status")
            step(session, b"c")
            shows(session, REFUSAL, "the refusal")
            shows(session, "No answer at all: check the cable, port and PC type; "
                           "fq36adj --probe tests them", "the hint after the refusal")
            at = session.where(REFUSAL)
            if "fq36adj --probe" not in session.row(at[0] + 1):
                raise Failure(f"the hint should follow the refusal:\n{session.text()}")
            if rows > 25:
                row_holds(session, KEY_LINE_ROW, "Enter  end the program", "the refusal's key line")
            # Both stay in the shell's screen once the drawn one is gone.
            step(session, b"\r")
            if session.wait() != 1:
                raise Failure("a refused chassis should end with status 1")
            after = session.seen[session.seen.rfind(b"\x1b[?1049l"):]
            for text in (b"not an FQ36 chassis", b"fq36adj --probe tests them"):
                if text not in after:
                    raise Failure(f"{text!r} is gone with the drawn screen: {after[-160:]!r}")


def test_a_file_open_error_says_why_and_stays_until_a_key(binary, source):
    for rows, status_row in ((30, STATUS_ROW), (25, 25)):
        with started(binary, rows=rows) as session:
            step(session, UP + b"\r")
            shows(session, LOAD_PROMPT, "the load prompt")
            step(session, b"nosuch.txt\r")
            session.settle(0.5)
            for text in (" FILE OPEN ERROR !!", "Hit any key"):
                if not session.found(text):
                    raise Failure(f"{rows} rows: {text!r} does not stay:\n{session.text()}")
            row_holds(session, status_row, "FILE OPEN ERROR: cannot read nosuch.txt: No such file",
                      "the reason")
            step(session, b" ")
            session.wait_main_menu("the main menu after the key")


def test_missing_data_files_are_shown_once_before_the_main_menu(binary, source):
    with Session(binary, ["2"], rows=30, data=False) as session:
        shows(session, "make [VSRINTP.DAT] !!!", "the data file message")
        row_holds(session, STATUS_ROW, "data files missing here: vsrintp.dat: no such file",
                  "the missing files")
        row_holds(session, KEY_LINE_ROW, "any key  on to the main menu", "the wait's key line")
        session.settle(0.5)
        if session.found(TITLE):
            raise Failure(f"the main menu wiped the message at once:\n{session.text()}")
        step(session, b" ")
        session.wait_main_menu("the main menu after the key")


def test_the_start_names_the_simulated_monitor_and_its_kept_state(binary, source):
    with started(binary, rows=30, state_file=False) as session:
        row_holds(session, STATUS_ROW, "simulated monitor, state in ~/state/fq36adj/monitor.json",
                  "the monitor named at start")


def test_without_a_link_the_start_says_the_simulated_monitor_is_the_default(binary, source):
    with started(binary, rows=30, state_file=False) as session:
        row_holds(session, STATUS_ROW, "default: simulated monitor, state in ~/",
                  "the default named at start")
    with started(binary, ["--link=sim", "2"], rows=30, state_file=False) as session:
        row_holds(session, STATUS_ROW, "simulated monitor, state in ~/", "the named link")
        if "default:" in session.row(STATUS_ROW):
            raise Failure(f"a named link is called the default: {session.row(STATUS_ROW)}")


if __name__ == "__main__":
    run([
        test_key_lines_stand_under_the_dos_screen,
        test_without_a_link_the_start_says_the_simulated_monitor_is_the_default,
        test_f1_opens_the_panel_and_the_next_key_closes_it,
        test_a_non_vsr_store_is_confirmed,
        test_a_store_with_a_given_up_write_says_so,
        test_a_save_and_a_clean_verify_are_confirmed,
        test_the_silent_monitor_is_explained,
        test_a_file_open_error_says_why_and_stays_until_a_key,
        test_missing_data_files_are_shown_once_before_the_main_menu,
        test_the_start_names_the_simulated_monitor_and_its_kept_state,
    ])
