// The link through the bit-level simulated monitor: a whole 896-byte EEPROM
// read, as an image save does it, for each kind of PC's port row.
#include <benchmark/benchmark.h>

#include "link/eeprom.h"
#include "link/link.h"
#include "platform/ports.h"
#include "sim/sim_monitor.h"

namespace {

// Each byte read is a 3-byte request and a 4-byte reply.
constexpr double BITS_PER_EEPROM_BYTE = (3 + 4) * 8;

void eeprom_read_all(benchmark::State& state) {
  const int16_t pc_type = static_cast<int16_t>(state.range(0));
  SimMonitor monitor;
  ports_install(monitor.port_ops());
  link_set_profile(port_profile_for(pc_type));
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

// 0 the PC-9801 row, 1 COM1, 2 COM2.
BENCHMARK(eeprom_read_all)
    ->ArgName("pc_type")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);
