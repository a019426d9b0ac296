// What the console costs: bytes and write calls per cursor key in a 16-item
// menu, and CPU time used while a key wait or a countdown waits 10 seconds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "console/menu.h"
#include "console/screen.h"
#include "platform/console.h"
#include "platform/script_console.h"
#include "platform/terminal_console.h"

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

// The terminal console on a pipe, writing to a packet socket: each write()
// it makes arrives as one packet, so the packets count the write calls. Keys
// are typed one at a time, each once the screen has answered the last one,
// as a technician types them.
void BM_MenuKeyTerminalConsole(benchmark::State& state) {
  size_t bytes = 0;
  size_t writes = 0;
  for (auto _ : state) {
    int in[2], out[2];
    if (pipe(in) != 0 || socketpair(AF_UNIX, SOCK_SEQPACKET, 0, out) != 0) {
      state.SkipWithError("no pipe or socket");
      return;
    }
    size_t key_bytes = 0, key_writes = 0;
    std::thread typist([&] {
      char buffer[65536];
      (void)!recv(out[1], buffer, sizeof buffer, 0);  // the bar's first drawing
      for (int i = 0; i < KEYS; ++i) {
        (void)!::write(in[1], i % 2 ? "\x1b[A" : "\x1b[B", 3);
        const ssize_t n = recv(out[1], buffer, sizeof buffer, 0);
        if (n <= 0) break;
        key_bytes += static_cast<size_t>(n);
        ++key_writes;
      }
      (void)!::write(in[1], "q", 1);  // ends the selection at once
      close(in[1]);
      while (recv(out[1], buffer, sizeof buffer, 0) > 0) {
      }
    });
    {
      auto console = terminal_console_create(in[0], out[0]);
      console_install(console.get());
      MenuRecord menu = sixteen_items();
      menu_select(menu);
      console_flush();
      console_install(nullptr);
    }
    shutdown(out[0], SHUT_WR);
    typist.join();
    close(in[0]);
    close(out[0]);
    close(out[1]);
    bytes = key_bytes;
    writes = key_writes;
  }
  state.counters["bytes_per_key"] = static_cast<double>(bytes) / KEYS;
  state.counters["writes_per_key"] = static_cast<double>(writes) / KEYS;
}
BENCHMARK(BM_MenuKeyTerminalConsole)->Unit(benchmark::kMillisecond);

// Runs wait in a child on a pseudo-terminal for 10 s, then types a key;
// the child's CPU time (user + system) in milliseconds.
double child_cpu_while_waiting(void (*wait)()) {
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
  (void)!::write(master, "k", 1);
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
