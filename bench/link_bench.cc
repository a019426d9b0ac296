// SPDX-License-Identifier: GPL-2.0-or-later
// The link's own cost per bit against the least the protocol allows (two
// status reads and one control write per bit), on a monitor as fast as the
// protocol lets one be; the link through the bit-level simulated monitor: a
// whole 896-byte EEPROM read for each kind of PC's port row; and the image
// file screens' save, load and verify of the whole EEPROM through it.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "link/eeprom.h"
#include "link/link.h"
#include "ports/ports.h"
#include "service/eeprom_image.h"
#include "shell/main_menu.h"
#include "sim/sim_monitor.h"
#include "terminal/console.h"
#include "tests/support/script_console.h"

namespace {

// A monitor whose clock changes at every status read: each wait for a clock
// level ends at its first poll, so what the link spends beyond one read per
// level is its own. Data in reads 1.
struct IdealMonitor {
  bool clock = true;
  uint64_t reads = 0;
  uint64_t writes = 0;

  PortOps port_ops() {
    PortOps ops;
    ops.context = this;
    ops.port_out = [](void* c, uint16_t, uint8_t) { ++static_cast<IdealMonitor*>(c)->writes; };
    ops.port_in = [](void* c, uint16_t) -> uint8_t {
      auto* m = static_cast<IdealMonitor*>(c);
      ++m->reads;
      m->clock = !m->clock;
      return static_cast<uint8_t>((m->clock ? 0x20 : 0) | 0x10);  // COM1: DSR clock, CTS data
    };
    ops.interrupts_disable = [](void*) {};
    ops.interrupts_enable = [](void*) {};
    return ops;
  }
};

constexpr int BYTES_PER_ITERATION = 1000;

void bits_report(benchmark::State& state, const IdealMonitor& monitor) {
  const double bits = 8.0 * BYTES_PER_ITERATION * static_cast<double>(state.iterations());
  state.counters["reads_per_bit"] = static_cast<double>(monitor.reads) / bits;
  state.counters["writes_per_bit"] = static_cast<double>(monitor.writes) / bits;
  state.counters["time_per_bit"] =
      benchmark::Counter(8.0 * BYTES_PER_ITERATION, benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// The least per bit sent: two reads and one write; per byte the protocol adds
// the data line's drop before the first bit and its rest after the last.
void LinkBitsSent(benchmark::State& state) {
  IdealMonitor monitor;
  ports_install(monitor.port_ops());
  link_set_profile(PORT_PROFILES[1]);
  for (auto _ : state) {
    for (int i = 0; i < BYTES_PER_ITERATION; ++i) {
      benchmark::DoNotOptimize(link_send_byte(static_cast<uint8_t>(i)));
    }
  }
  ports_uninstall();
  bits_report(state, monitor);
}
// A fixed count, so that bench/instructions_per_bit.sh knows how many bits it saw.
BENCHMARK(LinkBitsSent)->Iterations(1000);

// The least per bit received: two reads.
void LinkBitsReceived(benchmark::State& state) {
  IdealMonitor monitor;
  ports_install(monitor.port_ops());
  link_set_profile(PORT_PROFILES[1]);
  for (auto _ : state) {
    for (int i = 0; i < BYTES_PER_ITERATION; ++i) benchmark::DoNotOptimize(link_receive_byte());
  }
  ports_uninstall();
  bits_report(state, monitor);
}
BENCHMARK(LinkBitsReceived)->Iterations(1000);

// Each byte read is a 3-byte request and a 4-byte reply.
constexpr double BITS_PER_EEPROM_BYTE = (3 + 4) * 8;

void eeprom_read_all(benchmark::State& state) {
  SimMonitor monitor;
  ports_install(monitor.port_ops());
  link_set_profile(PORT_PROFILES[static_cast<size_t>(state.range(0))]);
  for (auto _ : state) {
    for (uint16_t address = 0; address < EEPROM_SIZE; ++address) {
      benchmark::DoNotOptimize(eeprom_read(address, 0x00FF));
    }
  }
  ports_uninstall();

  const double bits = BITS_PER_EEPROM_BYTE * EEPROM_SIZE * static_cast<double>(state.iterations());
  state.counters["port_ops_per_bit"] =
      static_cast<double>(monitor.port_in_count() + monitor.port_out_count()) / bits;
  state.counters["polls_per_bit"] = static_cast<double>(monitor.port_in_count()) / bits;
  state.counters["time_per_byte"] = benchmark::Counter(
      EEPROM_SIZE, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * EEPROM_SIZE);
}

}  // namespace

// The PORT_PROFILES rows: 0 the PC-9801, 1 COM1, 2 COM2.
BENCHMARK(eeprom_read_all)
    ->ArgName("profile")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

namespace {

// The save, load and verify screens, each moving the whole EEPROM through the
// simulated monitor, in a scratch directory (the screens write there).
class ScratchDirectory {
 public:
  ScratchDirectory() {
    char pattern[] = "/tmp/fq36adj-bench-XXXXXX";
    path_ = mkdtemp(pattern) ? pattern : "";
    previous_ = std::filesystem::current_path();
    if (!path_.empty()) std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }

 private:
  std::string path_;
  std::filesystem::path previous_;
};

void image_screen(benchmark::State& state, void (*screen)(), const char* keys) {
  ScratchDirectory scratch;
  SimMonitor monitor;
  ports_install(monitor.port_ops());
  link_set_profile(PORT_PROFILES[1]);
  ScriptConsole console;
  console_install(&console);
  menu_mode = 0;  // the full menu's load: all 896 bytes
  console.feed("image.txt\n");
  eeprom_save_file();  // the file the load and the verify read
  const uint64_t polls_before = monitor.port_in_count();
  const uint64_t attempts_before = monitor.attempts_seen();
  for (auto _ : state) {
    console.feed(keys);
    screen();
    console.clear_output();
  }
  const double operations = static_cast<double>(state.iterations());
  state.counters["exchanges"] =
      static_cast<double>(monitor.attempts_seen() - attempts_before) / operations;
  state.counters["polls"] =
      static_cast<double>(monitor.port_in_count() - polls_before) / operations;
  console_install(nullptr);
  ports_uninstall();
}

void EepromSaveScreen(benchmark::State& state) {
  image_screen(state, eeprom_save_file, "image.txt\n");
}
void EepromLoadScreen(benchmark::State& state) {
  image_screen(state, eeprom_load_file, "image.txt\n");
}
void EepromVerifyScreen(benchmark::State& state) {
  image_screen(state, eeprom_verify_file, "image.txt\nx");
}
BENCHMARK(EepromSaveScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(EepromLoadScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(EepromVerifyScreen)->Unit(benchmark::kMillisecond);

}  // namespace
