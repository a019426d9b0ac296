"""Runs the built fq36adj in a real pseudo-terminal, as a technician's
terminal would run it: the program's controlling terminal, keys typed on the
master side, the terminal's modes read with stty before, during and after.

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
    from pexpect import fdpexpect
except ImportError as error:  # say why, loudly, instead of a bare traceback
    sys.stderr.write(
        f"FAIL: these tests need the Python module pexpect, which did not import: {error}\n"
        "      install it (Debian: apt-get install python3-pexpect; pip install pexpect)\n"
        f"      for the interpreter CTest runs: {sys.executable}\n"
    )
    sys.exit(1)

TITLE = b"<< FQ36 ADJUST PROGRAM MAIN MENU  >>   ( e:exit )   <Ver0.28>"
REFUSAL = b"This monitor is not an FQ36 chassis."
PC_TYPE_PROMPT = b" input number > "
BELL = b"\a"
# The state of a monitor that never answers: the link's retry prompt comes up
# during the chassis check and waits for a key.
SILENT_MONITOR = {"faults": {"unresponsive": True}}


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

    def __init__(self, binary, args=(), state=None, env=None):
        self.directory = tempfile.mkdtemp(prefix="fq36adj-pty-")
        if state is not None:
            with open(os.path.join(self.directory, "state.json"), "w") as out:
                json.dump(state, out)
        self.master, self.slave = os.openpty()
        subprocess.run(["stty", "sane", "rows", "25", "cols", "80"], stdin=self.slave, check=True)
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

        self.process = subprocess.Popen(
            [binary, "--sim-state=state.json", *args],
            stdin=self.slave,
            stdout=self.slave,
            stderr=self.slave,
            cwd=self.directory,
            env=environment,
            preexec_fn=become_terminal_owner,
        )
        self.screen = fdpexpect.fdspawn(self.master, timeout=10)
        self.seen = b""

    def modes(self):
        """The terminal's modes as stty -g prints them."""
        done = subprocess.run(["stty", "-g"], stdin=self.slave, capture_output=True, check=True)
        return done.stdout.decode().strip()

    def readable_modes(self):
        done = subprocess.run(["stty", "-a"], stdin=self.slave, capture_output=True, check=True)
        return done.stdout.decode()

    def expect(self, patterns, what, timeout=10):
        """Waits for one of the exact byte strings; its index. Fails if the
        program ends or stays silent instead."""
        patterns = patterns if isinstance(patterns, list) else [patterns]
        try:
            index = self.screen.expect_exact(patterns, timeout=timeout)
        except pexpect.TIMEOUT:
            raise Failure(
                f"waited {timeout} s for {what}; the program "
                f"{'ended with status ' + str(self.process.poll()) if self.process.poll() is not None else 'is still running'}"
                f"; last screen bytes: {self.tail()!r}"
            )
        except pexpect.EOF:
            raise Failure(f"the terminal closed while waiting for {what}")
        self.seen += self.screen.before + self.screen.after
        return index

    def first_of(self, patterns, timeout=10):
        """Which of the patterns comes first, or None when the program ends
        without showing any of them."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                index = self.screen.expect_exact(patterns, timeout=0.2)
                self.seen += self.screen.before + self.screen.after
                return index
            except pexpect.TIMEOUT:
                if self.process.poll() is not None:
                    self.drain()
                    return None
            except pexpect.EOF:
                return None
        raise Failure(f"waited {timeout} s for any of {patterns!r}; last screen bytes: {self.tail()!r}")

    def drain(self):
        try:
            while True:
                self.seen += self.screen.read_nonblocking(65536, timeout=0.2)
        except (pexpect.TIMEOUT, pexpect.EOF):
            pass
        return self.seen

    def tail(self):
        return (self.seen + (self.screen.before or b""))[-300:]

    def send(self, keys):
        os.write(self.master, keys)

    def signal(self, number):
        self.process.send_signal(number)

    def wait(self, timeout=10):
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end within {timeout} s; last screen bytes: {self.tail()!r}")
        self.drain()
        return status if status >= 0 else 128 - status

    def check_modes_restored(self, how):
        after = self.modes()
        if after != self.modes_before:
            raise Failure(
                f"after the program ended {how}, the terminal's modes differ:\n"
                f"  before: {self.modes_before}\n  after:  {after}\n{self.readable_modes()}"
            )

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.directory, ignore_errors=True)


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
