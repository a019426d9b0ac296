// SPDX-License-Identifier: GPL-2.0-or-later
// What the journal costs: a whole 896-byte load (written, then read back)
// through the simulated monitor
// and one DAC step as a key makes it, each without the journal (0) and with
// it (1), into an SQLite journal in a scratch folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "journal/journal_run.h"
#include "link/commands.h"
#include "link/eeprom.h"
#include "link/link.h"
#include "link/running_link.h"
#include "ports/ports.h"
#include "shell/journal_hook.h"
#include "shell/startup.h"
#include "sim/sim_monitor.h"

namespace {

// The simulated monitor on the link, and the journal on it when asked.
class Bench {
 public:
  explicit Bench(bool journaled) {
    char pattern[] = "/tmp/fq36adj-journal-bench-XXXXXX";
    folder_ = mkdtemp(pattern) ? pattern : "/tmp";
    ports_install(monitor_.port_ops());
    link_set_profile(PORT_PROFILES[1]);
    if (!journaled) return;
    std::string error;
    run_ = JournalRun::open(folder_ + "/journal.sqlite3", error);
    JournalRecorder& recorder =
        run_->record({"0.28", "sim", "", "bench", "bench", "bench", true}, CHASSIS_ID,
                     [this](bool& simulated, std::string&) {
                       MonitorState state;
                       const SimState& sim = monitor_.state();
                       std::copy(sim.eeprom.begin(), sim.eeprom.end(), state.eeprom.begin());
                       std::copy(sim.status.begin(), sim.status.end(), state.status.begin());
                       std::copy(sim.dacs.begin(), sim.dacs.end(), state.dacs.begin());
                       simulated = true;
                       return std::optional<MonitorState>(state);
                     });
    hook_ = std::make_unique<JournalHook>(recorder, link_current());
  }
  ~Bench() {
    hook_.reset();
    run_.reset();
    ports_uninstall();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string folder_;
  SimMonitor monitor_;
  std::unique_ptr<JournalRun> run_;
  std::unique_ptr<JournalHook> hook_;
};

void JournalLoad(benchmark::State& state) {
  Bench bench(state.range(0) != 0);
  std::vector<EepromByte> bytes(EEPROM_SIZE);
  uint8_t flip = 0;
  for (auto _ : state) {
    // Every byte changes at every load, as a load of another monitor's image.
    flip ^= 0x5A;
    for (uint16_t a = 0; a < EEPROM_SIZE; ++a) bytes[a] = {a, uint8_t(a ^ flip)};
    benchmark::DoNotOptimize(eeprom_write_bytes(bytes, [](size_t) { return true; }));
    // and read back, as --load does
    for (EepromByte& byte : bytes) byte.done = false;
    benchmark::DoNotOptimize(eeprom_read_bytes(bytes, [](size_t) { return true; }));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * EEPROM_SIZE);
}
BENCHMARK(JournalLoad)->ArgName("journal")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void JournalDacStep(benchmark::State& state) {
  Bench bench(state.range(0) != 0);
  uint16_t value = 0;
  for (auto _ : state) {
    value = static_cast<uint16_t>((value + 1) & 0xFF);
    benchmark::DoNotOptimize(monitor_write(DAC_WRITE, 0x06, value));
  }
}
BENCHMARK(JournalDacStep)->ArgName("journal")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
