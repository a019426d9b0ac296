// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sim_monitor.h"

#include <array>
#include <deque>
#include <optional>
#include <random>

namespace {

// How the monitor's cable meets each kind of PC: the register through which
// the PC drives its data line (RTS), the register it reads the monitor's clock
// and data lines from, and whether those inputs read 0 when asserted.
struct Connection {
  const char* name;
  uint16_t control_port;
  uint16_t status_port;
  uint8_t pc_data_bit;
  uint8_t clock_bit;
  uint8_t data_bit;
  bool inverted;
};

constexpr std::array<Connection, 3> CONNECTIONS = {{
    {"com1", 0x3FC, 0x3FE, 0x02, 0x20, 0x10, false},  // MCR RTS; MSR DSR clock, CTS data
    {"com2", 0x2FC, 0x2FE, 0x02, 0x20, 0x10, false},
    {"pc98", 0x32, 0x33, 0x20, 0x20, 0x80, true},  // 8251 RTS; 8255 port B CD clock, CI data
}};

// The connection whose control_port or status_port (as field says) is port.
const Connection* connection_with(uint16_t Connection::*field, uint16_t port) {
  for (const Connection& c : CONNECTIONS) {
    if (c.*field == port) return &c;
  }
  return nullptr;
}

// Bit timing, in status polls: the clock stays low, then high, this long.
constexpr int CLOCK_LOW_POLLS = SIM_CLOCK_LEVEL_STEPS;
constexpr int CLOCK_HIGH_POLLS = SIM_CLOCK_LEVEL_STEPS;
// A request is complete once the PC has polled this often after a byte
// without beginning another: its data line rests and it waits for the reply.
constexpr int REQUEST_END_POLLS = 4;
constexpr size_t REQUEST_MAX = 6;
constexpr uint8_t ACK = 0x06;
constexpr uint8_t NAK = 0x15;

struct Request {
  bool write = false;
  uint16_t command = 0;
  uint8_t parameter = 0;
  uint16_t value = 0;
  bool checksum_ok = false;
};

uint16_t word(uint8_t high, uint8_t low) { return static_cast<uint16_t>(high << 8 | low); }

// The request formats, told apart by their length: 2 a short write (command
// 0x80-0xFF, no parameter or value), 3 a read, 4 a read of a two-byte command,
// 5 a write, 6 a write of a two-byte command. Anything else is no request.
bool decode(const uint8_t* b, size_t n, Request& r) {
  switch (n) {
    case 2:
      if (b[0] < 0x80) return false;
      r = {true, b[0], 0, 0};
      break;
    case 3:
      r = {false, b[0], b[1], 0};
      break;
    case 4:
      if (b[0] == 0) return false;
      r = {false, word(b[0], b[1]), b[2], 0};
      break;
    case 5:
      if (b[0] >= 0x80) return false;
      r = {true, b[0], b[1], word(b[2], b[3])};
      break;
    case 6:
      if (b[0] == 0) return false;
      r = {true, word(b[0], b[1]), b[2], word(b[3], b[4])};
      break;
    default:
      return false;
  }
  unsigned sum = 0;
  for (size_t i = 0; i + 1 < n; ++i) sum += b[i];
  r.checksum_ok = (sum & 0xFF) == b[n - 1];
  return true;
}

// The present entry of a reading list; a read moves on unless it is the last.
uint16_t take(std::vector<uint16_t>& list, bool consume) {
  if (list.empty()) return 0;
  const uint16_t value = list.front();
  if (consume && list.size() > 1) list.erase(list.begin());
  return value;
}

uint16_t read_value(SimState& s, const Request& r, bool consume) {
  const uint8_t p = r.parameter;
  switch (r.command) {
    case 0x50:
      return p < SIM_DAC_COUNT ? s.dacs[p] : 0;
    case 0x51:
    case 0x52:
    case 0x53:
    case 0x54: {
      // Cells past the end of page 3 read as an erased byte.
      const unsigned address = (r.command - 0x51) * 0x100u + p;
      return address < SIM_EEPROM_SIZE ? s.eeprom[address] : 0xFF;
    }
    case 0x55:
      return p < SIM_STATUS_COUNT ? s.status[p] : 0;
    case 0x56:
      if (p == 0) return s.id_word;
      if (p == 1) return s.power_state;
      if (p == 2) return s.chassis_id;
      return 0;
    case 0x57:
      return take(s.timing_number, consume);
    case 0x58:
      return take(s.fh_count, consume);
    case 0x59:
      return take(s.fv_count, consume);
    case 0x5A:
      return s.sync_status;
    default:
      return 0;  // a command the controller does not know reads as 0
  }
}

// Command 0x17: the geometry DACs become the data of the present timing.
void store_preset(SimState& s) {
  const uint16_t timing = s.timing_number.empty() ? 255 : s.timing_number.front();
  const std::optional<uint16_t> address = sim_preset_address(timing);
  if (!address) return;  // no preset timing on the input: nothing to store
  std::array<uint16_t, SIM_PRESET_DACS.size()> values{};
  for (size_t i = 0; i < values.size(); ++i) values[i] = s.dacs[SIM_PRESET_DACS[i]];
  sim_preset_store(s.eeprom, *address, take(s.fh_count, false), take(s.fv_count, false), values);
}

void apply_write(SimState& s, const Request& r) {
  const uint8_t p = r.parameter;
  switch (r.command) {
    case 0x10:
      if (p < SIM_DAC_COUNT) s.dacs[p] = sim_dac_reduce(p, r.value);
      break;
    case 0x11:
    case 0x12:
    case 0x13:
    case 0x14: {
      const unsigned address = (r.command - 0x11) * 0x100u + p;
      if (address < SIM_EEPROM_SIZE) s.eeprom[address] = r.value & 0xFF;
      break;
    }
    case 0x15:
      if (p < SIM_STATUS_COUNT) s.status[p] = r.value & 0xFF;
      break;
    case 0x16:
      // A bounded record: the oldest press goes first.
      if (s.key_presses.size() >= SIM_KEY_PRESSES_KEPT) {
        s.key_presses.erase(s.key_presses.begin(),
                            s.key_presses.end() - (SIM_KEY_PRESSES_KEPT - 1));
      }
      s.key_presses.push_back(p);
      break;
    case 0x17:
      store_preset(s);
      break;
    default:
      break;  // acknowledged and ignored
  }
}

}  // namespace

struct SimMonitor::Engine {
  enum class Phase { idle, receive, between, reply };
  Phase phase = Phase::idle;
  bool pc_data = true;  // the PC's data line, at rest high
  bool clock = true;    // the monitor idles with its clock high
  bool data = true;
  int bit = 0;
  int tick = 0;  // polls spent in the present bit
  unsigned shift = 0;
  std::array<uint8_t, REQUEST_MAX> request{};
  size_t request_length = 0;  // REQUEST_MAX + 1 marks an overlong request
  int rest_polls = 0;
  std::vector<uint8_t> reply;
  size_t reply_index = 0;
  std::deque<std::vector<uint8_t>> scripted;
  std::mt19937_64 noise;
  std::optional<uint64_t> noise_seed;

  static bool faults_active(const SimState& s) { return s.faults.after == 0; }

  // True when this bit on the wire is to be flipped.
  bool flip(const SimState& s) {
    const SimFaults& f = s.faults;
    if (!faults_active(s) || f.bit_error_rate <= 0.0) return false;
    if (noise_seed != f.seed) {
      noise.seed(f.seed);
      noise_seed = f.seed;
    }
    // 53 random bits as a fraction in [0, 1), the same on every platform.
    return static_cast<double>(noise() >> 11) * 0x1.0p-53 < f.bit_error_rate;
  }

  void start_byte() {
    phase = Phase::receive;
    bit = 0;
    tick = 0;
    shift = 0;
  }

  void start_reply(std::vector<uint8_t> bytes) {
    reply = std::move(bytes);
    reply_index = 0;
    bit = 0;
    tick = 0;
    phase = reply.empty() ? Phase::idle : Phase::reply;
  }

  // The PC's data line went from 1 to 0.
  void data_fell(SimMonitor& m) {
    if (phase == Phase::between) {
      start_byte();
      return;
    }
    if (phase != Phase::idle) return;  // a data bit, or the PC talking over a reply
    ++m.attempts_seen_;
    SimFaults& f = m.state_.faults;
    if (faults_active(m.state_)) {
      if (f.unresponsive) return;
      if (f.unresponsive_for > 0) {
        --f.unresponsive_for;
        return;
      }
    }
    request_length = 0;
    start_byte();
  }

  void byte_received() {
    if (request_length < REQUEST_MAX) request[request_length] = static_cast<uint8_t>(shift);
    if (request_length <= REQUEST_MAX) ++request_length;
    phase = Phase::between;
    rest_polls = 0;
  }

  void end_request(SimMonitor& m) {
    phase = Phase::idle;
    Request r;
    if (!decode(request.data(), request_length, r)) return;  // not a request: let it time out
    if (!scripted.empty()) {
      std::vector<uint8_t> bytes = std::move(scripted.front());
      scripted.pop_front();
      start_reply(std::move(bytes));
      return;
    }
    if (!r.checksum_ok) {
      start_reply({NAK});
      return;
    }
    SimState& s = m.state_;
    SimFaults& f = s.faults;
    bool fail = false;
    if (f.after > 0) {
      --f.after;
    } else {
      if (f.fail_exchanges > 0) {
        --f.fail_exchanges;
        fail = true;
      }
      for (SimFailOn& rule : f.fail_on) {
        if (rule.count > 0 && rule.command == r.command &&
            (!rule.parameter || (*rule.parameter & 0xFF) == r.parameter)) {
          --rule.count;
          fail = true;
        }
      }
    }
    if (r.write) {
      if (fail) {
        start_reply({NAK});  // rejected, so not applied
        return;
      }
      apply_write(s, r);
      start_reply({ACK});
      return;
    }
    const uint16_t value = read_value(s, r, !fail);
    const uint8_t high = value >> 8;
    const uint8_t low = value & 0xFF;
    const uint8_t sum = static_cast<uint8_t>(ACK + high + low);
    start_reply({ACK, high, low, static_cast<uint8_t>(fail ? sum + 1 : sum)});
  }

  // One status poll: sets the lines this reading shows, then moves on.
  void poll(SimMonitor& m) {
    switch (phase) {
      case Phase::idle:
        clock = true;
        data = true;
        return;
      case Phase::receive:
        if (tick < CLOCK_LOW_POLLS) {
          clock = false;
          ++tick;
          return;
        }
        clock = true;
        if (tick == CLOCK_LOW_POLLS) {
          // Sampled as the clock rises; the PC set the bit while it was low.
          if (pc_data != flip(m.state_)) shift |= 1u << bit;
          if (bit == 7) {
            byte_received();
            return;
          }
        }
        if (++tick == CLOCK_LOW_POLLS + CLOCK_HIGH_POLLS) {
          tick = 0;
          ++bit;
        }
        return;
      case Phase::between:
        clock = true;
        if (++rest_polls >= REQUEST_END_POLLS) end_request(m);
        return;
      case Phase::reply:
        if (tick == 0) data = (((reply[reply_index] >> bit) & 1) != 0) != flip(m.state_);
        if (tick < CLOCK_LOW_POLLS) {
          clock = false;
          ++tick;
          return;
        }
        clock = true;
        if (tick == CLOCK_LOW_POLLS && bit == 7) {
          // The PC takes the last bit from this reading.
          if (++reply_index == reply.size()) {
            phase = Phase::idle;
          } else {
            bit = 0;
            tick = 0;
          }
          return;
        }
        if (++tick == CLOCK_LOW_POLLS + CLOCK_HIGH_POLLS) {
          tick = 0;
          ++bit;
        }
        return;
    }
  }
};

void SimMonitor::EngineDeleter::operator()(Engine* e) const { delete e; }

SimMonitor::SimMonitor(SimState state) : state_(std::move(state)), engine_(new Engine) {}

PortOps SimMonitor::port_ops() {
  PortOps ops;
  ops.context = this;
  ops.port_out = [](void* c, uint16_t p, uint8_t v) {
    static_cast<SimMonitor*>(c)->port_out(p, v);
  };
  ops.port_in = [](void* c, uint16_t p) { return static_cast<SimMonitor*>(c)->port_in(p); };
  // Nothing interrupts the simulated monitor.
  ops.interrupts_disable = [](void*) {};
  ops.interrupts_enable = [](void*) {};
  return ops;
}

void SimMonitor::queue_reply(std::vector<uint8_t> bytes) {
  engine_->scripted.push_back(std::move(bytes));
}

namespace {
bool plugged_into(const SimState& s, const Connection& c) {
  return s.connected_to.empty() || s.connected_to == c.name;
}
}  // namespace

void SimMonitor::port_out(uint16_t port, uint8_t value) {
  ++port_out_count_;
  const Connection* c = connection_with(&Connection::control_port, port);
  if (!c || !plugged_into(state_, *c)) return;
  set_pc_data((value & c->pc_data_bit) != 0);
}

uint8_t SimMonitor::port_in(uint16_t port) {
  ++port_in_count_;
  const Connection* c = connection_with(&Connection::status_port, port);
  if (!c) return 0xFF;  // nothing answers on this port
  // No cable on this port: its input lines rest deasserted.
  if (!plugged_into(state_, *c)) return c->inverted ? 0xFF : 0x00;
  step();
  const uint8_t lines = (clock_line() ? c->clock_bit : 0) | (data_line() ? c->data_bit : 0);
  return c->inverted ? static_cast<uint8_t>(~lines) : lines;
}

void SimMonitor::set_pc_data(bool level) {
  const bool fell = engine_->pc_data && !level;
  engine_->pc_data = level;
  if (fell) engine_->data_fell(*this);
}

void SimMonitor::step() { engine_->poll(*this); }

bool SimMonitor::clock_line() const { return engine_->clock; }

bool SimMonitor::data_line() const { return engine_->data; }
