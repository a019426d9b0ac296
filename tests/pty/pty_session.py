# SPDX-License-Identifier: GPL-2.0-or-later
"""Runs the built fq36adj in a real pseudo-terminal, as a technician's
terminal would run it: the program's controlling terminal, keys typed on the
master side, the terminal's modes read with stty before, during and after,
and what the terminal shows read by pyte, an emulator with xterm's meaning
of the bytes (its ESC[2J clears without homing, as xterm's does).

Used by the tests/pty/test_*.py scripts, which CTest starts with the binary's
path and the source directory as arguments.
"""

import fcntl
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import traceback

try:
    import pexpect
    import pyte
    from pexpect import fdpexpect
except ImportError as error:  # say why, loudly, instead of a bare traceback
    sys.stderr.write(
        f"FAIL: these tests need the Python modules pexpect and pyte: {error}\n"
        "      install them (Debian: apt-get install python3-pexpect python3-pyte)\n"
        f"      for the interpreter CTest runs: {sys.executable}\n"
    )
    sys.exit(1)

TITLE = "<< FQ36 ADJUST PROGRAM MAIN MENU  >>   ( e:exit )   <Ver0.28>"
REFUSAL = "This monitor is not an FQ36 chassis."
PC_TYPE_PROMPT = " input number > "
BELL = b"\a"
# The state of a monitor that never answers: the link's retry prompt comes up
# during the chassis check and waits for a key.
SILENT_MONITOR = {"faults": {"unresponsive": True}}


# Runs the program as a shell runs a job: in a process group of its own, in
# the foreground of the terminal, under a parent in the same session. Only
# such a group can be stopped by SIGTSTP (a session leader's own group is
# orphaned, and the system ignores SIGTSTP there).
JOB_SHELL = """
import os, sys
go_read, go_write = os.pipe()
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    os.read(go_read, 1)
    os.execv(sys.argv[1], sys.argv[1:])
os.setpgid(pid, pid)
import signal
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
os.tcsetpgrp(0, pid)
os.write(go_write, b"g")
while True:
    _, status = os.waitpid(pid, os.WUNTRACED)
    if os.WIFEXITED(status):
        sys.exit(os.WEXITSTATUS(status))
    if os.WIFSIGNALED(status):
        sys.exit(128 + os.WTERMSIG(status))
"""


SOURCE_DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data")
DATA_FILES = ("vsrintp.dat", "EHT_LMT.dat", "color.dat")


class NotYet(Exception):
    """A check that needs part of the program that has not been built yet."""


class Failure(Exception):
    pass


def arguments():
    if len(sys.argv) < 3:
        sys.exit(f"usage: {sys.argv[0]} PATH-TO-fq36adj SOURCE-DIR")
    binary = os.path.abspath(sys.argv[1])
    if not os.access(binary, os.X_OK):
        sys.exit(f"FAIL: {binary} is not an executable; build it first")
    return binary, os.path.abspath(sys.argv[2])


class Session:
    """One run of the binary in a fresh pseudo-terminal and a temporary directory."""

    def __init__(self, binary, args=(), state=None, env=None, rows=25, columns=80, job=False,
                 data=True, state_file=True, ignored_signals=(), output_stopped=False):
        self.directory = tempfile.mkdtemp(prefix="fq36adj-pty-")
        # Run where the shipped data files are, as a technician does: without
        # them the program waits for a key at start to say they are missing.
        if data:
            for name in DATA_FILES:
                shutil.copy(os.path.join(SOURCE_DATA, name), self.directory)
        if state is not None:
            with open(os.path.join(self.directory, "state.json"), "w") as out:
                json.dump(state, out)
        self.master, self.slave = os.openpty()
        subprocess.run(["stty", "sane", "rows", str(rows), "cols", str(columns)], stdin=self.slave,
                       check=True)
        self.terminal = pyte.Screen(columns, rows)
        self.stream = pyte.ByteStream(self.terminal)
        self.modes_before = self.modes()
        environment = {k: v for k, v in os.environ.items() if k != "ADJPC"}
        environment["TERM"] = "xterm"
        # A home of its own: the simulated monitor's kept state never leaks
        # between tests nor touches the real home.
        environment["HOME"] = self.directory
        environment["XDG_STATE_HOME"] = os.path.join(self.directory, "state")
        environment.update(env or {})

        def become_terminal_owner():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            # As nohup or a script's trap '' leaves them for the program.
            for number in ignored_signals:
                signal.signal(number, signal.SIG_IGN)
            # A terminal that takes no output from the first byte on.
            if output_stopped:
                termios.tcflow(0, termios.TCOOFF)

        command = [binary, *(["--sim-state=state.json"] if state_file else []), *args]
        self.job = job
        if job:
            command = [sys.executable, "-c", JOB_SHELL, *command]
        self.process = subprocess.Popen(
            command,
            stdin=self.slave,
            stdout=self.slave,
            stderr=self.slave,
            cwd=self.directory,
            env=environment,
            preexec_fn=become_terminal_owner,
        )
        self.screen = fdpexpect.fdspawn(self.master, timeout=10)
        self.seen = b""
        self.mark = 0  # where in seen the next byte pattern is looked for

    def modes(self):
        """The terminal's modes as stty -g prints them."""
        done = subprocess.run(["stty", "-g"], stdin=self.slave, capture_output=True, check=True)
        return done.stdout.decode().strip()

    def readable_modes(self):
        done = subprocess.run(["stty", "-a"], stdin=self.slave, capture_output=True, check=True)
        return done.stdout.decode()

    def read(self, timeout):
        """Takes what the program wrote within timeout; False at end."""
        try:
            data = self.screen.read_nonblocking(65536, timeout=timeout)
        except pexpect.TIMEOUT:
            return True
        except pexpect.EOF:
            return False
        self.seen += data
        self.stream.feed(data)
        return True

    def found(self, pattern):
        """A text pattern is looked for on the screen, a byte pattern (control
        bytes, sequences) in what was written since the last match."""
        if isinstance(pattern, str):
            return any(pattern in line for line in self.terminal.display)
        at = self.seen.find(pattern, self.mark)
        if at < 0:
            return False
        self.mark = at + len(pattern)
        return True

    def first_of(self, patterns, timeout=10):
        """Which of the patterns comes first, or None when the program ends
        without showing any of them."""
        deadline = time.monotonic() + timeout
        while True:
            for index, pattern in enumerate(patterns):
                if self.found(pattern):
                    return index
            if time.monotonic() >= deadline:
                raise Failure(f"waited {timeout} s for any of {patterns!r}; screen:\n{self.text()}")
            if not self.read(0.1) or (self.process.poll() is not None and not self.read(0.2)):
                return None

    def expect(self, patterns, what, timeout=10):
        """Waits for one of the patterns; its index. Fails if the program
        ends or stays silent instead."""
        patterns = patterns if isinstance(patterns, list) else [patterns]
        try:
            index = self.first_of(patterns, timeout)
        except Failure:
            raise Failure(
                f"waited {timeout} s for {what}; the program "
                f"{'ended with status ' + str(self.process.poll()) if self.process.poll() is not None else 'is still running'}"
                f"; screen:\n{self.text()}\nlast bytes: {self.tail()!r}"
            )
        if index is None:
            raise Failure(f"the program ended while waiting for {what}; screen:\n{self.text()}")
        return index

    def wait_screen(self, check, what, timeout=10):
        """Waits until check(session) holds for what the terminal shows."""
        deadline = time.monotonic() + timeout
        while not check(self):
            if time.monotonic() >= deadline or not self.read(0.1):
                raise Failure(f"waited {timeout} s for {what}; screen:\n{self.text()}")

    def wait_main_menu(self, what="the main menu"):
        """Waits until the main menu's title stands on the first row."""
        self.wait_screen(lambda s: TITLE in s.row(1), what)

    def settle(self, quiet=0.2):
        """Reads until the program has written nothing for a while."""
        start = len(self.seen)
        while True:
            before = len(self.seen)
            if not self.read(quiet) or len(self.seen) == before:
                return self.seen[start:]

    def row(self, number):
        """The text of a row as the terminal shows it, numbered from 1."""
        return self.terminal.display[number - 1]

    def where(self, text):
        """(row, column) of text on the screen, from 1; None when absent."""
        for number, line in enumerate(self.terminal.display, 1):
            at = line.find(text)
            if at >= 0:
                return number, at + 1
        return None

    def cursor(self):
        """(row, column) of the terminal's cursor from 1, and whether it shows."""
        c = self.terminal.cursor
        return c.y + 1, c.x + 1, not c.hidden

    def text(self):
        return "\n".join(f"{n:2} |{line.rstrip()}" for n, line in enumerate(self.terminal.display, 1))

    def resize(self, rows, columns):
        """Resizes the terminal as a window manager would: the program gets SIGWINCH."""
        subprocess.run(["stty", "rows", str(rows), "cols", str(columns)], stdin=self.slave, check=True)
        self.terminal.resize(rows, columns)

    def drain(self):
        """Reads what is left once the program has ended or gone quiet."""
        self.settle(0.2)
        return self.seen

    def tail(self):
        return self.seen[-300:]

    def send(self, keys):
        os.write(self.master, keys)

    def program_pid(self):
        """The program's process id (under the job shell, its child's)."""
        if not self.job:
            return self.process.pid
        children = f"/proc/{self.process.pid}/task/{self.process.pid}/children"
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            with open(children) as listing:
                pids = listing.read().split()
            if pids and os.readlink(f"/proc/{pids[0]}/exe") != os.path.realpath(sys.executable):
                return int(pids[0])
            time.sleep(0.02)
        return self.process.pid

    def signal(self, number):
        os.kill(self.program_pid(), number)

    def wait(self, timeout=10):
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end within {timeout} s; last screen bytes: {self.tail()!r}")
        self.drain()
        return status if status >= 0 else 128 - status

    def wait_status(self, wanted, what):
        """Waits for the end, which must come with one of the statuses wanted
        (a number or a tuple of them); what says how the program was ended."""
        wanted = wanted if isinstance(wanted, tuple) else (wanted,)
        status = self.wait()
        if status not in wanted:
            shown = " or ".join(str(w) for w in wanted)
            raise Failure(f"{what} should end with status {shown}, got {status}")
        return status

    def check_modes_restored(self, how):
        after = self.modes()
        if after != self.modes_before:
            raise Failure(
                f"after the program ended {how}, the terminal's modes differ:\n"
                f"  before: {self.modes_before}\n  after:  {after}\n{self.readable_modes()}"
            )

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass
        if self.directory:
            shutil.rmtree(self.directory, ignore_errors=True)


def started(binary, args=("2",), **options):
    """A session at the main menu, settled."""
    session = Session(binary, list(args), **options)
    session.wait_main_menu()
    session.settle()
    return session


def step(session, keys):
    """Types keys and waits until the program has answered them."""
    session.send(keys)
    session.settle()


def run(tests):
    """Runs each test function; prints one line per test and fails loudly."""
    binary, source = arguments()
    failed = 0
    for test in tests:
        name = test.__name__
        try:
            test(binary, source)
            print(f"ok       {name}")
        except NotYet as reason:
            print(f"NOT YET  {name}: {reason}")
        except Failure as failure:
            failed += 1
            print(f"FAIL     {name}: {failure}")
        except Exception:
            failed += 1
            print(f"FAIL     {name}: unexpected error")
            traceback.print_exc(file=sys.stdout)
        sys.stdout.flush()
    if failed:
        print(f"{failed} of {len(tests)} failed")
        sys.exit(1)
