// SPDX-License-Identifier: GPL-2.0-or-later
// What the console costs: bytes and write calls per cursor key in a 16-item
// menu and in an edit screen, and CPU time used while a key wait, a line
// prompt or a countdown waits 10 seconds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bindings/program_screens.h"
#include "console/menu.h"
#include "console/screen.h"
#include "geometry/non_vsr_screen.h"
#include "link/link.h"
#include "ports/ports.h"
#include "shell/main_menu.h"
#include "sim/sim_monitor.h"
#include "terminal/console.h"
#include "terminal/terminal_console.h"
#include "tests/support/script_console.h"

namespace {

constexpr int KEYS = 1000;

MenuRecord sixteen_items() {
  MenuRecord menu{};
  menu.count = 16;
  menu.cursor = 9;
  std::snprintf(menu.title, sizeof menu.title, "<< FQ36 ADJUST PROGRAM MAIN MENU  >>");
  for (int i = 0; i < 16; ++i) {
    std::snprintf(menu.items[i], sizeof menu.items[i], "%2d) Item of the full menu", i + 1);
  }
  return menu;
}

// The keys alternate down and up so the bar moves within the first column.
std::string cursor_keys(const std::string& down, const std::string& up) {
  std::string keys;
  for (int i = 0; i < KEYS; ++i) keys += i % 2 ? up : down;
  return keys + "\x1b";
}

void BM_MenuKeyScripted(benchmark::State& state) {
  size_t bytes = 0;
  int flushes = 0;
  for (auto _ : state) {
    MenuRecord menu = sixteen_items();
    ScriptConsole console(cursor_keys("\x1b[B", "\x1b[A"));
    console_install(&console);
    menu_select(menu);
    console_flush();
    bytes = console.output().size();
    flushes = console.flushes();
    console_install(nullptr);
  }
  state.counters["bytes_per_key"] = static_cast<double>(bytes) / (KEYS + 1);
  // The whole script is there from the start, so nothing blocks and the
  // output goes out at the end: typed ahead, keys cost no write of their own.
  state.counters["flushes"] = flushes;
  state.counters["keys_per_second"] = benchmark::Counter(
      static_cast<double>(KEYS + 1), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MenuKeyScripted)->Unit(benchmark::kMillisecond);

// Runs body with the terminal console reading a pipe and writing a packet
// socket: each write() it makes arrives as one packet, so the packets count
// the write calls. A typist sends the opening keys, then KEYS keys
// alternating a and b, then the closing keys, each key once the screen has
// answered the last one, as a technician types them. Bytes and writes per
// key of the KEYS in the middle.
struct Typed {
  double bytes_per_key = 0;
  double writes_per_key = 0;
};

Typed typed_one_at_a_time(void (*body)(), const std::vector<std::string>& opening,
                          const std::string& a, const std::string& b, const std::string& closing) {
  int in[2], out[2];
  if (pipe(in) != 0 || socketpair(AF_UNIX, SOCK_SEQPACKET, 0, out) != 0) return {-1, -1};
  size_t key_bytes = 0, key_writes = 0;
  std::thread typist([&] {
    char buffer[65536];
    (void)!recv(out[1], buffer, sizeof buffer, 0);  // the first drawing
    for (const std::string& key : opening) {
      (void)!::write(in[1], key.data(), key.size());
      (void)!recv(out[1], buffer, sizeof buffer, 0);
    }
    for (int i = 0; i < KEYS; ++i) {
      const std::string& key = i % 2 ? b : a;
      (void)!::write(in[1], key.data(), key.size());
      const ssize_t n = recv(out[1], buffer, sizeof buffer, 0);
      if (n <= 0) break;
      key_bytes += static_cast<size_t>(n);
      ++key_writes;
    }
    (void)!::write(in[1], closing.data(), closing.size());
    close(in[1]);
    while (recv(out[1], buffer, sizeof buffer, 0) > 0) {
    }
  });
  {
    auto console = terminal_console_create(in[0], out[0]);
    console_install(console.get());
    try {
      body();
    } catch (const InputEnded&) {
    }
    console_flush();
    console_install(nullptr);
  }
  shutdown(out[0], SHUT_WR);
  typist.join();
  close(in[0]);
  close(out[0]);
  close(out[1]);
  return {static_cast<double>(key_bytes) / KEYS, static_cast<double>(key_writes) / KEYS};
}

void report(benchmark::State& state, const Typed& typed) {
  state.counters["bytes_per_key"] = typed.bytes_per_key;
  state.counters["writes_per_key"] = typed.writes_per_key;
}

void BM_MenuKeyTerminalConsole(benchmark::State& state) {
  Typed typed;
  for (auto _ : state) {
    typed = typed_one_at_a_time(
        [] {
          MenuRecord menu = sixteen_items();
          menu_select(menu);
        },
        {}, "\x1b[B", "\x1b[A", "q");  // q ends the selection at once
  }
  report(state, typed);
}
BENCHMARK(BM_MenuKeyTerminalConsole)->Unit(benchmark::kMillisecond);

// An edit screen: the NON-VSR screen's V.SIZE stepped up and down against the
// simulated monitor. Every key writes the DAC and redraws the item; a
// terminal's cursor key is two codes (0x00, then the scan code), and the
// first, changing nothing, is written and redrawn all the same.
struct EditScreen {
  SimMonitor monitor;
  EditScreen() {
    screen_highlight_use(Highlight::blink);
    link_set_profile(PORT_PROFILES[1]);
    ports_install(monitor.port_ops());
  }
  ~EditScreen() { ports_uninstall(); }
  static void run() {
    non_vsr_menu.cursor = 3;  // V.SIZE
    non_vsr_screen();
  }
};

void BM_EditKeyTerminalConsole(benchmark::State& state) {
  EditScreen screen;
  const bool pc98 = state.range(0) != 0;
  Typed typed;
  for (auto _ : state) {
    // Enter opens the item; the first Enter in it changes nothing; then the keys.
    typed = typed_one_at_a_time(EditScreen::run, {"\r", "\r"}, pc98 ? "\x0b" : "\x1b[A",
                                pc98 ? "\x0a" : "\x1b[B", "\rq");
  }
  report(state, typed);
}
// 0: a terminal's cursor keys; 1: the PC-9801's one-code cursor keys.
BENCHMARK(BM_EditKeyTerminalConsole)
    ->ArgName("pc98_keys")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// Write calls and bytes this thread has handed to write() so far.
struct Written {
  long calls = 0;
  long bytes = 0;
};
Written written_by_this_thread() {
  Written w;
  if (FILE* io = std::fopen("/proc/thread-self/io", "r")) {
    char name[32];
    long value;
    while (std::fscanf(io, "%31s %ld", name, &value) == 2) {
      if (std::strcmp(name, "syscw:") == 0) w.calls = value;
      if (std::strcmp(name, "wchar:") == 0) w.bytes = value;
    }
    std::fclose(io);
  }
  return w;
}

// The full main menu (16 items) on a real pseudo-terminal (TERM=xterm),
// drawn through the screen model: a typist sends keys cursor keys, each once
// the screen has answered, alternating down and up (or right and left,
// between the columns), then q. What the program wrote, in calls and bytes,
// as the system counts them.
Written menu_on_a_terminal(int keys, bool across) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {-1, -1};
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ioctl(slave, TIOCSWINSZ, &size);
  setenv("TERM", "xterm", 1);
  std::thread typist([&] {
    char buffer[65536];
    auto answered = [&] {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) return;
      (void)!::read(master, buffer, sizeof buffer);
      while (poll(&p, 1, 5) > 0 && ::read(master, buffer, sizeof buffer) > 0) {
      }
    };
    answered();  // the first drawing
    for (int i = 0; i < keys; ++i) {
      const char* key = across ? (i % 2 ? "\x1b[D" : "\x1b[C") : (i % 2 ? "\x1b[A" : "\x1b[B");
      (void)!::write(master, key, 3);
      answered();
    }
    (void)!::write(master, "q", 1);
    answered();
  });
  const Written before = written_by_this_thread();
  {
    auto console = terminal_console_create(slave, slave);
    console_install(console.get());
    main_menu_bind(program_screens().main_menu);  // the entries' texts
    MenuRecord menu = main_menu_full;
    menu.cursor = 2;  // "3) Adjust OTHER setting", beside "11) Show input fH fV"
    try {
      menu_select(menu);
    } catch (const InputEnded&) {
    }
    console_flush();
    console_install(nullptr);
  }
  const Written after = written_by_this_thread();
  typist.join();
  close(slave);
  close(master);
  return {after.calls - before.calls, after.bytes - before.bytes};
}

void BM_MenuKeyRealTerminal(benchmark::State& state) {
  constexpr int TYPED = 200;
  Written none, typed;
  const bool across = state.range(0) != 0;
  for (auto _ : state) {
    none = menu_on_a_terminal(0, across);
    typed = menu_on_a_terminal(TYPED, across);
  }
  // The first drawing and the way out are the same in both runs.
  state.counters["writes_per_key"] = static_cast<double>(typed.calls - none.calls) / TYPED;
  state.counters["bytes_per_key"] = static_cast<double>(typed.bytes - none.bytes) / TYPED;
}
// 0: down and up; 1: right and left, between the columns.
BENCHMARK(BM_MenuKeyRealTerminal)
    ->ArgName("across")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Runs wait in a child on a pseudo-terminal for 10 s, then types typed;
// the child's CPU time (user + system) in milliseconds.
double child_cpu_while_waiting(void (*wait)(), const char* typed = "k") {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    auto console = terminal_console_create(slave, slave);
    console_install(console.get());
    try {
      wait();
    } catch (...) {
    }
    console->restore();
    _exit(0);
  }
  sleep(10);
  (void)!::write(master, typed, std::strlen(typed));
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  close(master);
  const double ms = usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 +
                    usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3;
  return ms;
}

void BM_IdleCpuKeyWait(benchmark::State& state) {
  double ms = 0;
  for (auto _ : state) ms = child_cpu_while_waiting([] { console_getch(); });
  state.counters["cpu_ms_in_10s"] = ms;
}
BENCHMARK(BM_IdleCpuKeyWait)->Iterations(1)->Unit(benchmark::kSecond);

// A line prompt, waiting until Return (on the pseudo-terminal the program's
// own line editor reads it in key mode).
void BM_IdleCpuLinePrompt(benchmark::State& state) {
  double ms = 0;
  for (auto _ : state) {
    ms = child_cpu_while_waiting(
        [] {
          char line[16];
          input_line(line);
        },
        "k\n");
  }
  state.counters["cpu_ms_in_10s"] = ms;
}
BENCHMARK(BM_IdleCpuLinePrompt)->Iterations(1)->Unit(benchmark::kSecond);

// A countdown as the start-up runs it: one timed wait per shown second.
void BM_IdleCpuCountdown(benchmark::State& state) {
  double ms = 0;
  for (auto _ : state) {
    ms = child_cpu_while_waiting([] {
      const int64_t start = console_now_seconds();
      for (int64_t now = start; now < start + 11; now = console_now_seconds()) {
        console_printf("    Please Wait %d sec.     \r", static_cast<int>(start + 11 - now));
        if (console_wait_key_until(now + 1)) break;
      }
    });
  }
  state.counters["cpu_ms_in_10s"] = ms;
}
BENCHMARK(BM_IdleCpuCountdown)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
