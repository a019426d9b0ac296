#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""One end-to-end case of the bridge link: the real firmware under simavr
(fq36-bridge-sim) on a pseudo-terminal, the real fq36adj --link=bridge on it,
and the same work over --link=sim for comparison.

usage: bridge_sim_case.py FQ36ADJ FQ36_BRIDGE_SIM [CASE]
Without a case, runs every case at once, each in its own process.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

FQ36ADJ, HARNESS = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
# Fast enough to keep the suite short, slow enough for the board to follow.
CLOCK = "--clock-hz=20000"


def patterned(step, offset):
    image = [(a * step + offset) & 0xFF for a in range(896)]
    image[0], image[1] = 0x00, 0xFF
    return image


def image_text(image):
    """An image file as the program reads it: numbers a line of sixteen."""
    return "".join(" ".join("%x" % b for b in image[r:r + 16]) + "\n"
                   for r in range(0, 896, 16))


def home_in(work):
    """The environment with a home of its own in work: no run touches the real home."""
    return {**os.environ, "HOME": work, "XDG_STATE_HOME": os.path.join(work, "state")}


def state_with(image, faults=None):
    """A fresh state file holding image, from the program's own factory default."""
    work = tempfile.mkdtemp()
    try:
        subprocess.run([FQ36ADJ, "--link=sim", "--sim-state=" + work + "/s.json", "2", "--info"],
                       capture_output=True, check=False, env=home_in(work))
        state = json.load(open(work + "/s.json"))
    finally:
        shutil.rmtree(work)
    state["eeprom"][:896] = image
    if faults:
        state["faults"].update(faults)
    return state


class Run:
    def __init__(self, status, out, err, trace, state, files):
        self.status, self.out, self.err = status, out, err
        self.trace, self.state, self.files = trace, state, files

    def summaries(self):
        return [l for l in self.trace.splitlines() if l[:2] in ("R ", "W ")]


def run(bridge, state, args, files=None, harness_args=(), timeout_ms=None):
    work = tempfile.mkdtemp()
    try:
        for name, text in (files or {}).items():
            open(os.path.join(work, name), "w").write(text)
        json.dump(state, open(os.path.join(work, "state.json"), "w"))
        board = None
        link = ["--link=sim", "--sim-state=state.json"]
        if bridge:
            board = subprocess.Popen([HARNESS, "--sim-state=state.json", CLOCK, *harness_args],
                                     cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True, env=home_in(work))
            device = board.stdout.readline().strip()
            assert device.startswith("/dev/"), "the harness served no device"
            link = ["--link=bridge", "--device=" + device]
        if timeout_ms:
            link.append("--timeout=%d" % timeout_ms)
        # The links compared exchange for exchange: without the journal, whose
        # copy of a monitor on a real link is read over it first.
        done = subprocess.run([FQ36ADJ, *link, "--trace=trace.log", "--no-journal", *args],
                              cwd=work,
                              capture_output=True, text=True, timeout=120, env=home_in(work),
                              input="")  # an empty pipe, not /dev/null
        if board:
            board.send_signal(signal.SIGTERM)
            board.wait(timeout=30)
        trace = open(os.path.join(work, "trace.log")).read() \
            if os.path.exists(os.path.join(work, "trace.log")) else ""
        left = {n: open(os.path.join(work, n)).read() for n in os.listdir(work)
                if n.endswith(".txt") or n.endswith(".vcd")}
        return Run(done.returncode, done.stdout, done.stderr, trace,
                   json.load(open(os.path.join(work, "state.json"))), left)
    finally:
        shutil.rmtree(work)


failures = []


def expect(ok, what):
    if not ok:
        failures.append(what)


def same_as_sim(sim, bridge, status=0):
    expect(sim.status == status, "sim status %d: %s" % (sim.status, sim.err))
    expect(bridge.status == status, "bridge status %d: %s" % (bridge.status, bridge.err))
    expect(bridge.out == sim.out, "output: %r against %r" % (bridge.out, sim.out))
    expect(bridge.err == sim.err, "errors: %r against %r" % (bridge.err, sim.err))
    expect({n: t for n, t in bridge.files.items() if n.endswith(".txt")} ==
           {n: t for n, t in sim.files.items() if n.endswith(".txt")}, "the image files differ")
    expect(bridge.state["eeprom"] == sim.state["eeprom"], "the monitors' EEPROMs differ")
    expect(bridge.summaries() == sim.summaries(), "the link logs' summary lines differ")


MONITOR = patterned(13, 5)
OTHER = [b ^ 0x3C for b in MONITOR]


def case_probe():
    bridge = run(True, state_with(MONITOR), ["--probe", "2"])
    expect(bridge.status == 0, "probe status %d:\n%s%s" % (bridge.status, bridge.out, bridge.err))
    for line in ("Link:     bridge link on /dev/",
                 "Bridge:   board firmware 1.",
                 "Chassis:  answers 12 (0x000c): an FQ36 chassis",
                 "Result:   OK"):
        expect(line in bridge.out, "no %r in:\n%s" % (line, bridge.out))
    # A busy machine may cost the simulated board a bit, and the link an attempt.
    expect(re.search(r"^R 56 02 000c ok \d+$", bridge.trace, re.M), "chassis check not in the log")


def case_save():
    state = state_with(MONITOR)
    same_as_sim(run(False, state, ["2", "--save=image.txt"]),
                run(True, state, ["2", "--save=image.txt"]))


def case_load_verify():
    state = state_with(OTHER)
    args = ["2", "--load=image.txt", "--all", "--verify=image.txt"]
    files = {"image.txt": image_text(MONITOR)}
    same_as_sim(run(False, state, args, files), run(True, state, args, files))


def case_unresponsive():
    args = ["2", "--save=image.txt", "--retries=0"]
    sim = run(False, state_with(MONITOR, {"unresponsive": True}), args)
    bridge = run(True, state_with(MONITOR), args, harness_args=["--unresponsive"],
                 timeout_ms=20)
    expect(bridge.status == 3, "status %d: %s" % (bridge.status, bridge.err))
    expect(bridge.err == sim.err, "errors: %r against %r" % (bridge.err, sim.err))
    expect(bridge.summaries() == sim.summaries(), "the summary lines differ")
    expect(bridge.trace.count("\n> ") + bridge.trace.startswith("> ") == 10,
           "not ten attempts:\n" + bridge.trace)


def load_through_a_reset(harness_args):
    state = state_with(OTHER)
    args = ["2", "--load=image.txt", "--all"]
    files = {"image.txt": image_text(MONITOR)}
    sim = run(False, state, args, files)
    bridge = run(True, state, args, files, harness_args=harness_args)
    expect(bridge.status == 0, "status %d: %s" % (bridge.status, bridge.err))
    expect(bridge.out == sim.out, "output: %r" % bridge.out)
    expect(bridge.state["eeprom"] == sim.state["eeprom"], "the EEPROMs differ")
    again = [l for l in bridge.summaries() if not l.endswith(" ok 1")]
    expect(len(again) == 1 and again[0].endswith(" ok 2"),
           "the exchange in doubt was not made again once: %r" % again)


def case_board_reset():
    # The board resets after its 300th exchange reply, in the middle of a run.
    load_through_a_reset(["--reset-after=300"])


def case_watchdog():
    # The firmware hangs after its 300th exchange reply, in the middle of a
    # run; its watchdog resets the board a quarter second later.
    load_through_a_reset(["--hang-after=300"])


def case_garbage():
    state = state_with(MONITOR)
    sim = run(False, state, ["2", "--save=image.txt"])
    bridge = run(True, state, ["2", "--save=image.txt"], harness_args=["--garbage-every=3"])
    same_as_sim(sim, bridge)


def case_wrong_firmware():
    bridge = run(True, state_with(MONITOR), ["2", "--save=image.txt"],
                 harness_args=["--firmware-version=2.0", "--protocol=2"])
    expect(bridge.status == 2, "status %d: %s" % (bridge.status, bridge.err))
    expect(bridge.err.startswith("fq36adj: the bridge board on /dev/") and
           "has firmware 2.0 (protocol 2); this program speaks protocol 1: update it with "
           "avrdude -p m328p" in bridge.err and bridge.err.count("\n") == 1,
           "not the one line naming the update: %r" % bridge.err)
    expect(bridge.summaries() == [], "exchanges were made")


def case_newer_firmware():
    # Another firmware version of the same protocol is taken.
    state = state_with(MONITOR)
    same_as_sim(run(False, state, ["2", "--save=image.txt"]),
                run(True, state, ["2", "--save=image.txt"],
                    harness_args=["--firmware-version=2.0"]))


def case_fast_clock():
    # A full save at 200 kHz: every exchange at its first attempt.
    state = state_with(MONITOR)
    bridge = run(True, state, ["2", "--save=image.txt"], harness_args=["--clock-hz=200000"])
    same_as_sim(run(False, state, ["2", "--save=image.txt"]), bridge)
    again = [l for l in bridge.summaries() if not l.endswith(" ok 1")]
    expect(again == [], "exchanges needed more than one attempt: %r" % again[:5])


def timed_reads(harness_args):
    """Twelve single reads with a minute's level time-out: seconds they took, and the run."""
    started = time.monotonic()
    bridge = run(True, state_with(MONITOR), ["2"] + ["--read=0a0"] * 12,
                 harness_args=harness_args, timeout_ms=60000)
    return time.monotonic() - started, bridge


def case_corrupted_frame():
    # The sixth read's reply (the board's tenth frame) arrives with a bad CRC:
    # the ping after it costs milliseconds, not the minute-long deadline.
    # Likewise the sixth read's request, which the board drops unanswered:
    # the ping sent behind it tells at once.
    # The quickest of three runs each, so that a busy machine weighs less.
    clean = min(timed_reads([])[0] for _ in range(3))
    for fault, what in (("--corrupt-frame=10", "frame"), ("--corrupt-request=6", "request")):
        runs = [timed_reads([fault]) for _ in range(3)]
        corrupted, bridge = min(runs, key=lambda r: r[0])
        expect(bridge.status == 0, "%s: status %d: %s" % (what, bridge.status, bridge.err))
        again = [l for l in bridge.summaries() if not l.endswith(" ok 1")]
        expect(len(again) == 1 and again[0].endswith(" ok 2"),
               "%s: not one read again: %r" % (what, again))
        expect(corrupted - clean < 0.1,
               "the corrupted %s cost %.3f s" % (what, corrupted - clean))


def case_corrupted_run():
    # A save's first run arrives at the board with a bad CRC: the ping behind
    # it tells at once, the run is made again, and the save is whole.
    state = state_with(MONITOR)
    sim = run(False, state, ["2", "--save=image.txt"])
    started = time.monotonic()
    bridge = run(True, state, ["2", "--save=image.txt"], harness_args=["--corrupt-request=2"],
                 timeout_ms=60000)
    took = time.monotonic() - started
    expect(bridge.status == 0, "status %d: %s" % (bridge.status, bridge.err))
    expect(bridge.files == sim.files, "the image files differ")
    again = [l for l in bridge.summaries() if not l.endswith(" ok 1")]
    expect(len(again) == 1 and again[0].endswith(" ok 2"), "not one read again: %r" % again)
    # Not the minute-long deadline of the run's first exchange.
    expect(took < 30, "the save took %.1f s" % took)


def case_stopped_board():
    # The board stops (SIGSTOP) in the middle of a save: a link failure that
    # names the board within a second or so, not after the attempts' deadlines,
    # whatever the level time-out.
    for timeout_ms in (None, 60000):
        stopped_board(timeout_ms)


def stopped_board(timeout_ms):
    what = "--timeout=%s: " % timeout_ms
    work = tempfile.mkdtemp()
    try:
        json.dump(state_with(MONITOR), open(os.path.join(work, "state.json"), "w"))
        board = subprocess.Popen([HARNESS, "--sim-state=state.json", CLOCK], cwd=work,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                 env=home_in(work))
        device = board.stdout.readline().strip()
        timeout = ["--timeout=%d" % timeout_ms] if timeout_ms else []
        program = subprocess.Popen([FQ36ADJ, "--link=bridge", "--device=" + device,
                                    "--retries=0", "--trace=trace.log", *timeout, "2",
                                    "--save=image.txt"],
                                   cwd=work, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True, env=home_in(work))
        program.stdin.close()
        program.stdin = None  # an empty pipe, at its end
        # Well into the save: the trace has a few hundred reads in it.
        trace = os.path.join(work, "trace.log")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and program.poll() is None and (
                not os.path.exists(trace) or open(trace).read().count("\nR ") < 200):
            time.sleep(0.01)
        board.send_signal(signal.SIGSTOP)
        stopped = time.monotonic()
        try:
            err = program.communicate(timeout=120)[1]
        finally:
            board.send_signal(signal.SIGCONT)
            board.send_signal(signal.SIGTERM)
            board.wait(timeout=30)
        took = time.monotonic() - stopped
        expect(program.returncode == 3, what + "status %d: %s" % (program.returncode, err))
        expect(took < 3, what + "the link failure took %.1f s" % took)
        expect("the bridge board on %s stopped answering" % device in err,
               what + "the message does not name the board: %r" % err)
    finally:
        shutil.rmtree(work)


def decoded(vcd_text, direction):
    """One direction of a waveform as sigrok's SPI decoder reads it (clock idle
    high, data taken on the rising edge, least significant bit first)."""
    with tempfile.NamedTemporaryFile("w", suffix=".vcd", delete=False) as f:
        f.write(vcd_text)
    try:
        out = subprocess.run(["sigrok-cli", "-I", "vcd", "-i", f.name, "-P",
                              "spi:clk=clock:mosi=pc_data:miso=monitor_data:cpol=1:cpha=1:"
                              "bitorder=lsb-first", "-A", "spi=%s-data" % direction],
                             capture_output=True, text=True, check=False).stdout
    finally:
        os.unlink(f.name)
    return [line.rsplit(": ", 1)[-1] for line in out.splitlines()]


def requests_logged(trace):
    """The PC's side of the link log: each request's bytes, then 0xFF (the data
    line at rest) over each reply byte."""
    pc = []
    for line in trace.splitlines():
        if line.startswith("> "):
            pc += [b.upper() for b in line[2:].split()]
        elif line.startswith("< "):
            pc += ["FF"] * len(line[2:].split())
    return pc


def case_vcd():
    # Over the bridge the board records the lines: the waveform decodes to
    # exactly the link log's requests, as from the simulated link.
    if not shutil.which("sigrok-cli"):
        print("sigrok-cli is not installed: skipped")
        return
    state = state_with(MONITOR)
    for args in (["--probe", "--vcd=lines.vcd", "2"],
                 ["--vcd=lines.vcd", "2", "--save=image.txt"]):
        for bridge in (False, True):
            done = run(bridge, state, args)
            expect(done.status == 0, "%r status %d: %s" % (args, done.status, done.err))
            pc = requests_logged(done.trace)
            expect(pc and decoded(done.files.get("lines.vcd", ""), "mosi") == pc,
                   "%s %r: the waveform does not decode to the link log's requests" %
                   ("bridge" if bridge else "sim", args))


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}


def run_all():
    """Every case in a process of its own: each board paces itself to the wall clock."""
    cases = {name: subprocess.Popen([sys.executable, __file__, FQ36ADJ, HARNESS, name],
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
             for name in CASES}
    failed = 0
    for name, process in cases.items():
        out, _ = process.communicate(timeout=300)
        print("%s: %s" % (name, "ok" if process.returncode == 0 else "FAILED"))
        if process.returncode != 0:
            failed += 1
            print(out)
    return failed


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(1 if run_all() else 0)
    CASES[sys.argv[3]]()
    for failure in failures:
        print("FAILED:", failure)
    sys.exit(1 if failures else 0)
