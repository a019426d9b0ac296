#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The status row says what the last action did and nothing older: cancels,
quits and ignored answers leave it empty or say nothing changed. Every wait
shows its own keys. Other terminals: plain text prints notes as lines,
terminals without a screen of their own keep no status row, a small window
names Ctrl-C, ESCDELAY is honoured, a closed window ends as SIGHUP does,
and a typed name is taken as typed."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_session import TITLE, Failure, Session, run, started, step  # noqa: E402
from test_first_hour import (  # noqa: E402
    DOWN,
    KEY_LINE_ROW,
    LOAD_PROMPT,
    NON_VSR_TITLE,
    OTHER_TITLE,
    RIGHT,
    SAVE_PROMPT,
    STATUS_ROW,
    UP,
)

EDID_TITLE = "<< DDC EDID Data Setting >>"
FLAG_QUESTION = "Which data do you want to change( 0 - I , e:exit ) ? -> "
F1_HINT = "  F1 help"


def status(session):
    return session.row(STATUS_ROW).rstrip()


def wait_for(session, check, what, timeout=5):
    session.wait_screen(lambda s: check(), what, timeout=timeout)


def status_is(session, text, what):
    """The status row holds text (a prefix of it), or is empty for ""."""
    if text:
        wait_for(session, lambda: text in status(session),
                 f"{what}: status {text!r} (it holds {status(session)!r})")
    else:
        session.settle(0.3)
        if status(session):
            raise Failure(f"{what}: the status row should be empty, it holds {status(session)!r}")


def shows(session, text, what):
    wait_for(session, lambda: session.found(text), what)


# Each case: the menu (service or full), then steps of (keys, what shows
# after them, the status row then; None: not looked at).
STATUS_CASES = [
    ("a save, then a save cancelled", ("2",), [
        (DOWN * 4 + b"\r", SAVE_PROMPT, None),
        (b"unit1.img\r", TITLE, "saved 896 bytes to unit1.img"),
        (b"\r", SAVE_PROMPT, ""),
        (b"q\r", TITLE, ""),
    ]),
    ("a file error, then a load cancelled", ("2",), [
        (UP + b"\r", LOAD_PROMPT, None),
        (b"nosuch.img\r", "Hit any key", "FILE OPEN ERROR: cannot read nosuch.img"),
        (b" ", TITLE, None),
        (b"\r", LOAD_PROMPT, ""),
        (b"q\r", TITLE, ""),
    ]),
    ("a NON-VSR store, then the VSR and PRESET screens", ("2",), [
        (DOWN + b"\r", OTHER_TITLE, None),
        (DOWN + b"\r", NON_VSR_TITLE, None),
        (b"e", OTHER_TITLE, "NON-VSR: stored 7 values in the EEPROM; H.SIZE and V.PCC not stored"),
        (b"\r", NON_VSR_TITLE, ""),
        (b"q", OTHER_TITLE, ""),
        (b"e", TITLE, None),
        (UP + b"\r", "<< FQ36 ADJUST PROGRAM VSR MENU", ""),
    ]),
    ("a preset stored, then another timing quit", ("2",), [
        (DOWN * 2 + b"\r", "Input any PRESET timing", None),
        (b"\r", "<< FQ36 ADJUST PROGRAM PRESET MENU", None),
        (b"e", "Another timing adjust", "preset 2 stored in the monitor"),
        (b"y\r", "Input any PRESET timing", ""),
        (b"\r", "<< FQ36 ADJUST PROGRAM PRESET MENU", ""),
        (b"q", TITLE, ""),
    ]),
    ("an option set, then a setting ignored", ("2", "--full-menu"), [
        (UP * 3 + b"\r", "<< FQ36 ADJUST PROGRAM  EEPROM MENU", None),
        (b"\r", FLAG_QUESTION, None),
        (b"F\r", "select -> ", None),
        (b"0\r", FLAG_QUESTION, "option F set to 0"),
        (b"F\r", "select -> ", None),
        (b"7\r", FLAG_QUESTION, "option F not changed: 7 is not one of its settings"),
        (b"Z\r", FLAG_QUESTION, ""),
    ]),
    ("a write past the EEPROM", ("2", "--full-menu"), [
        (DOWN * 3 + b"\r", "input address > 0x", None),
        (b"400\r", "New data : 0x", None),
        (b"12\r", TITLE, "nothing written: 400 is past the EEPROM's last byte 37f"),
    ]),
    ("a sync error", ("2",), [
        (b"\r", "<< FQ36 ADJUST PROGRAM VSR MENU", None),
        (RIGHT + b"\r", "Please input 'THIS' timing", None),
        (b"\r", "Horiz. sync Error", "kHz expected ("),
    ]),
    ("EDID numbers that do not fit", ("2",), [
        (DOWN * 8 + b"\r", EDID_TITLE, None),
        (b"4294967296\r", EDID_TITLE, None),
        (b"\r", EDID_TITLE, None),
        (b"3000\r", TITLE, "; low bits kept: serial 0 year 2232"),
    ]),
]


def test_the_status_row_holds_only_what_the_last_action_did(binary, source):
    for name, args, steps in STATUS_CASES:
        with started(binary, args, rows=30) as session:
            for keys, marker, expected in steps:
                step(session, keys)
                shows(session, marker, f"{name}: {marker!r} after {keys!r}")
                if expected is not None:
                    status_is(session, expected, f"{name}, after {keys!r}")


def test_a_long_answer_never_runs_past_its_row(binary, source):
    with started(binary, rows=30) as session:
        step(session, DOWN * 8 + b"\r")
        shows(session, EDID_TITLE, "the EDID screen")
        step(session, b"7" * 100)
        if "Week of Manufacture" not in session.row(4):
            raise Failure(f"the serial's answer ran over the next row:\n{session.text()}")
        if not session.row(3).rstrip().endswith("7" * 45):
            raise Failure(f"the answer should fill its row to the end:\n{session.text()}")


# The keys to a wait, what shows it is there, and its key line.
WAITS = [
    ("a file error's key wait", ("2",), [UP + b"\r", b"nosuch.img\r"], "Hit any key",
     "any key  go on"),
    ("an edit screen", ("2",), [DOWN + b"\r", DOWN + b"\r"], NON_VSR_TITLE,
     "Enter back  e store  q quit"),
    ("a raw read's wait", ("2", "--full-menu"), [DOWN * 6 + b"\r", b"x\r", b"56\r", b"0\r"],
     "read data = ", "Enter  next command"),
    ("the frequency watch", ("2", "--full-menu"), [DOWN + b"\r"], "FH:",
     "g  go on counting  other key  back"),
]


def test_each_wait_shows_its_own_keys_and_f1(binary, source):
    for what, args, keys, marker, key_line in WAITS:
        with started(binary, args, rows=30) as session:
            for key in keys[:-1]:
                step(session, key)
            # Not settled: the watch draws without end.
            session.send(keys[-1])
            shows(session, marker, what)
            wait_for(session, lambda: key_line in session.row(KEY_LINE_ROW),
                     f"the key line of {what}: {key_line!r}")
            if not session.row(KEY_LINE_ROW).rstrip().endswith(F1_HINT.strip()):
                raise Failure(f"{what}: no F1 help on the key line: {session.row(KEY_LINE_ROW)!r}")


# Warnings that wait for Enter, over the screen whose keys no longer act:
# the state that brings each on, the keys, and the warning (8135 is the
# simulated monitor's fH count: the row's timing, until 1000 comes).
ENTER_WAITS = [
    ("a preset whose timing changed", {"timing_number": [2, 3]}, [DOWN * 2 + b"\r", b"\r", b"e"],
     "Don't change Preset timing"),
    ("a row whose timing went", {"fh_count": [8135, 8135, 1000]}, [b"\r", b"\r", b"\r", b"e"],
     "It's not VSR timing"),
    ("a timing that is no preset", {"timing_number": [9]}, [DOWN * 2 + b"\r", b"\r"],
     "It's not PRESET timing"),
]


def test_a_warning_shows_that_enter_goes_on(binary, source):
    for what, state, keys, warning in ENTER_WAITS:
        with started(binary, rows=30, state=state) as session:
            for key in keys:
                step(session, key)
            shows(session, warning, what)
            if not session.row(KEY_LINE_ROW).startswith("Enter  go on"):
                raise Failure(f"{what}: the key line should be the warning's: "
                              f"{session.row(KEY_LINE_ROW)!r}")


def test_the_adjpc_countdown_shows_its_keys(binary, source):
    with Session(binary, [], env={"ADJPC": "2"}, rows=30) as session:
        shows(session, "Please Wait", "the countdown")
        wait_for(session, lambda: "any key  choose the PC type" in session.row(KEY_LINE_ROW),
                 "the countdown's key line")


def test_a_plain_terminal_prints_notes_and_waits(binary, source):
    with Session(binary, ["2"], env={"TERM": "dumb"}) as session:
        session.expect(TITLE, "the main menu as text")
        step(session, UP + b"\r")
        session.expect(LOAD_PROMPT, "the load prompt")
        step(session, b"nosuch.img\r")
        session.expect(b"-- FILE OPEN ERROR: cannot read nosuch.img", "the note as a line")
        session.expect(b"Hit any key", "the wait after it")
        session.settle(0.5)
        if session.process.poll() is not None:
            raise Failure("the program ended at the file error")
        mark = len(session.seen)
        step(session, b" ")
        if TITLE.encode() not in session.seen[mark:]:
            raise Failure("a key should lead back to the main menu")


def test_no_status_row_stays_where_the_terminal_has_no_screen_of_its_own(binary, source):
    for term in ("linux", "vt100", "vt220"):
        with started(binary, rows=30, env={"TERM": term}) as session:
            step(session, DOWN * 4 + b"\r")
            shows(session, SAVE_PROMPT, f"TERM={term}: the save prompt")
            step(session, b"unit1.img\r")
            status_is(session, "saved 896 bytes to unit1.img", f"TERM={term}: the save")
            step(session, b"e")
            session.wait_status(0, f"TERM={term}: leaving")
            for row in (STATUS_ROW, KEY_LINE_ROW):
                if session.row(row).strip():
                    raise Failure(f"TERM={term}: row {row} stays: {session.row(row)!r}")


def test_a_small_window_names_ctrl_c(binary, source):
    with Session(binary, ["2"], rows=24) as session:
        wait_for(session, lambda: "Ctrl-C" in session.row(2), "the way out named")
        session.send(b"\x03")
        session.wait_status(130, "Ctrl-C at the size message")


def test_escdelay_decides_when_esc_is_a_key_of_its_own(binary, source):
    # By default an arrow whose bytes come 80 ms apart is still an arrow.
    with started(binary, rows=30) as session:
        session.send(b"\x1b")
        time.sleep(0.08)
        session.send(b"[B")
        session.settle()
        step(session, b"\r")
        shows(session, OTHER_TITLE, "the entry under the arrow's move")
    # With ESCDELAY=25 a lone ESC leaves the main menu without more waiting.
    with started(binary, rows=30, env={"ESCDELAY": "25"}) as session:
        session.send(b"\x1b")
        session.wait_status(0, "a lone ESC")


def test_closing_the_terminal_ends_as_sighup_does(binary, source):
    with started(binary, rows=30, state={}) as session:
        state = os.path.join(session.directory, "state.json")
        written = os.stat(state).st_mtime_ns
        time.sleep(0.01)
        os.close(session.master)
        try:
            status_code = session.process.wait(timeout=10)
        except Exception:
            raise Failure("the program did not end when its terminal hung up")
        status_code = status_code if status_code >= 0 else 128 - status_code
        if status_code != 129:
            raise Failure(f"a hangup should end with status 129, got {status_code}")
        if os.stat(state).st_mtime_ns == written:
            raise Failure("the simulated monitor's state was not saved at the hangup")


def test_a_name_is_taken_as_typed(binary, source):
    name = "café.img"
    with started(binary, rows=30) as session:
        step(session, DOWN * 4 + b"\r")
        shows(session, SAVE_PROMPT, "the save prompt")
        step(session, name.encode())
        wait_for(session, lambda: session.found(SAVE_PROMPT) and name in session.text(),
                 "the name shown as typed")
        step(session, b"\r")
        status_is(session, f"saved 896 bytes to {name}", "the save")
        files = os.listdir(session.directory.encode())
        if name.encode() not in files or b"caf.img" in files:
            raise Failure(f"the file should be {name!r}: {files!r}")


def test_a_file_name_stops_at_its_limit(binary, source):
    with started(binary, rows=30) as session:
        step(session, DOWN * 4 + b"\r")
        shows(session, SAVE_PROMPT, "the save prompt")
        wait_for(session, lambda: "63 at most" in session.row(KEY_LINE_ROW), "the limit shown")
        step(session, b"n" * 80 + b"\r")
        status_is(session, "saved 896 bytes to nnn", "a save at the limit")
        if "n" * 63 not in os.listdir(session.directory):
            raise Failure(f"the name should stop at 63 characters: {os.listdir(session.directory)}")


if __name__ == "__main__":
    run([
        test_the_status_row_holds_only_what_the_last_action_did,
        test_a_long_answer_never_runs_past_its_row,
        test_each_wait_shows_its_own_keys_and_f1,
        test_a_warning_shows_that_enter_goes_on,
        test_the_adjpc_countdown_shows_its_keys,
        test_a_plain_terminal_prints_notes_and_waits,
        test_no_status_row_stays_where_the_terminal_has_no_screen_of_its_own,
        test_a_small_window_names_ctrl_c,
        test_escdelay_decides_when_esc_is_a_key_of_its_own,
        test_closing_the_terminal_ends_as_sighup_does,
        test_a_name_is_taken_as_typed,
        test_a_file_name_stops_at_its_limit,
    ])
