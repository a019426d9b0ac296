// SPDX-License-Identifier: GPL-2.0-or-later
// What the link's 8-bit additive checksum lets through when bits flip on the
// wire: exchanges it accepts with wrong data, per million exchanges, for
// reads (a wrong value taken for the monitor's) and writes (the monitor
// storing something else than was sent), at a few bit error rates. Then the
// same for whole images, plain as the screens move them and checked
// (service/eeprom_checked.h). The truth is known: the simulated monitor's own
// state. Run with --benchmark_filter=Integrity; each runs once, for seconds.
#include <benchmark/benchmark.h>

#include <random>

#include "link/eeprom.h"
#include "link/link.h"
#include "ports/ports.h"
#include "service/eeprom_checked.h"
#include "sim/sim_monitor.h"

namespace {

// Bit error rates in parts per million of bits.
constexpr int64_t RATES_PPM[] = {1000, 3000, 10000};

struct NoisyLink {
  SimMonitor monitor;
  explicit NoisyLink(int64_t rate_ppm, uint64_t seed) : monitor(noisy(rate_ppm, seed)) {
    ports_install(monitor.port_ops());
    link_set_profile(PORT_PROFILES[1]);
    // Nobody at the bell: ten attempts, then nine more rounds, then a give-up.
    link_set_unattended_retries(9);
  }
  ~NoisyLink() {
    link_set_unattended_retries(-1);
    ports_uninstall();
  }
  static SimState noisy(int64_t rate_ppm, uint64_t seed) {
    SimState state = sim_factory_default();
    state.faults.bit_error_rate = static_cast<double>(rate_ppm) / 1e6;
    state.faults.seed = seed;
    return state;
  }
};

struct Tally {
  double calls = 0;
  double wrong = 0;     // accepted with wrong data
  double gave_up = 0;   // calls that ended without success
  double attempts = 0;  // exchanges the PC began
};

void report(benchmark::State& state, const Tally& t) {
  state.counters["exchanges"] = t.attempts;
  state.counters["wrong_per_million"] = t.wrong * 1e6 / t.attempts;
  state.counters["failed_exchanges_%"] = (t.attempts - t.calls) * 100 / t.attempts;
  state.counters["gave_up"] = t.gave_up;
  state.counters["wrong"] = t.wrong;
}

// Reads of every EEPROM byte in turn, each compared with the monitor's own.
void IntegrityReads(benchmark::State& state) {
  NoisyLink link(state.range(0), 1);
  const int calls = static_cast<int>(state.range(1));
  Tally t;
  for (auto _ : state) {
    for (int i = 0; i < calls; ++i) {
      const uint16_t a = static_cast<uint16_t>(i % EEPROM_SIZE);
      uint16_t value = 0;
      ++t.calls;
      if (monitor_read(eeprom_read_command(a), a & 0xFF, value) != 0) {
        ++t.gave_up;
      } else if (value != link.monitor.state().eeprom[a]) {
        ++t.wrong;
      }
    }
  }
  t.attempts = static_cast<double>(link.monitor.attempts_seen());
  report(state, t);
}

// Writes of random bytes to random addresses. After each acknowledged one the
// monitor must hold exactly what was sent and nothing else must have moved.
void IntegrityWrites(benchmark::State& state) {
  NoisyLink link(state.range(0), 2);
  const int calls = static_cast<int>(state.range(1));
  std::mt19937 random(3);
  SimState expected = link.monitor.state();
  Tally t;
  for (auto _ : state) {
    for (int i = 0; i < calls; ++i) {
      const uint16_t a = static_cast<uint16_t>(random() % EEPROM_SIZE);
      const uint8_t v = static_cast<uint8_t>(random());
      ++t.calls;
      const bool ok = monitor_write(eeprom_write_command(a), a & 0xFF, v) == 0;
      const SimState& now = link.monitor.state();
      expected.eeprom[a] = v;
      if (!ok) {
        ++t.gave_up;
      } else if (now.eeprom != expected.eeprom || now.dacs != expected.dacs ||
                 now.status != expected.status) {
        ++t.wrong;
      }
      expected.eeprom = now.eeprom;
      expected.dacs = now.dacs;
      expected.status = now.status;
    }
  }
  t.attempts = static_cast<double>(link.monitor.attempts_seen());
  report(state, t);
}

// Calls per rate: enough for a few dozen misses at the lowest rate. A read
// whose request the monitor refuses waits out the missing reply bytes, so
// noisy reads cost far more time than writes.
void reads_per_rate(benchmark::internal::Benchmark* b) {
  b->Args({1000, 1000000})->Args({3000, 300000})->Args({10000, 100000});
  b->ArgNames({"ber_ppm", "calls"})->Iterations(1)->Unit(benchmark::kSecond);
}
void writes_per_rate(benchmark::internal::Benchmark* b) {
  for (int64_t rate : RATES_PPM) b->Args({rate, 1000000});
  b->ArgNames({"ber_ppm", "calls"})->Iterations(1)->Unit(benchmark::kSecond);
}

BENCHMARK(IntegrityReads)->Apply(reads_per_rate);
BENCHMARK(IntegrityWrites)->Apply(writes_per_rate);

// -- whole images: wrong bytes per million bytes moved

constexpr int IMAGES = 40;

void image_report(benchmark::State& state, double wrong, double exchanges) {
  const double bytes = static_cast<double>(IMAGES) * EEPROM_SIZE;
  state.counters["bytes"] = bytes;
  state.counters["wrong_bytes_per_million"] = wrong * 1e6 / bytes;
  state.counters["exchanges_per_byte"] = exchanges / bytes;
}

// range(1): 0 plain (one reading per byte, as the save screen reads), 1 checked.
// A wrong byte is one taken for the monitor's that is not, and not reported.
void IntegrityImageSave(benchmark::State& state) {
  NoisyLink link(state.range(0), 4);
  const bool checked = state.range(1) != 0;
  double wrong = 0;
  for (auto _ : state) {
    for (int n = 0; n < IMAGES; ++n) {
      EepromImage image{};
      std::bitset<EEPROM_SIZE> unread;
      if (checked) {
        unread = eeprom_image_read_checked(image);
      } else {
        EepromFailures given_up;
        for (uint16_t a = 0; a < EEPROM_SIZE; ++a) {
          const EepromRead read = eeprom_read_result(a, 0xFF);
          image[a] = read.value & 0xFF;
          given_up += read.result;
        }
        unread = given_up.reads;
      }
      for (uint16_t a = 0; a < EEPROM_SIZE; ++a) {
        wrong += !unread[a] && image[a] != link.monitor.state().eeprom[a];
      }
    }
  }
  image_report(state, wrong, static_cast<double>(link.monitor.attempts_seen()));
}

// range(1): 0 plain (one write per byte, as the load screen writes), 1 checked.
// A wrong byte is one the EEPROM ends with that is not the image's, and that
// the load did not report as given up.
void IntegrityImageLoad(benchmark::State& state) {
  NoisyLink link(state.range(0), 5);
  const bool checked = state.range(1) != 0;
  std::mt19937 random(6);
  std::bitset<EEPROM_SIZE> all;
  all.set();
  double wrong = 0;
  for (auto _ : state) {
    for (int n = 0; n < IMAGES; ++n) {
      EepromImage image{};
      for (auto& b : image) b = static_cast<uint8_t>(random());
      std::bitset<EEPROM_SIZE> reported;
      if (checked) {
        reported = eeprom_image_write_checked(image, all);
      } else {
        EepromFailures given_up;
        for (uint16_t a = 0; a < EEPROM_SIZE; ++a) given_up += eeprom_write(a, 0xFF, image[a]);
        reported = given_up.writes;
      }
      for (uint16_t a = 0; a < EEPROM_SIZE; ++a) {
        wrong += !reported[a] && image[a] != link.monitor.state().eeprom[a];
      }
    }
  }
  image_report(state, wrong, static_cast<double>(link.monitor.attempts_seen()));
}

void image_cases(benchmark::internal::Benchmark* b) {
  for (int64_t rate : RATES_PPM) {
    for (int checked : {0, 1}) b->Args({rate, checked});
  }
  b->ArgNames({"ber_ppm", "checked"})->Iterations(1)->Unit(benchmark::kSecond);
}

BENCHMARK(IntegrityImageSave)->Apply(image_cases);
BENCHMARK(IntegrityImageLoad)->Apply(image_cases);

}  // namespace
