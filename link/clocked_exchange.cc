// SPDX-License-Identifier: GPL-2.0-or-later
// The exchange every backend has by default: the bits clocked one by one
// over the running link's four port operations, the monitor giving the clock.
#include <algorithm>

#include "link/commands.h"
#include "link/eeprom.h"
#include "link/running_link.h"
#include "ports/link_exchanger.h"
#include "ports/port_wait.h"
#include "ports/ports.h"

namespace {

// One status reading with the levels made uniform: 1 means asserted.
uint8_t read_lines(const PortProfile& profile) {
  // XOR flips exactly the lines whose bit is set in level_invert, so the masks applied later can
  // treat a set bit as asserted on any port profile.
  return port_in(profile.status_port) ^ profile.level_invert;
}

bool clock_of(const PortProfile& profile, uint8_t lines) {
  return (lines & profile.clock_mask) != 0;
}

// Polls until the clock shows the wanted level; the reading that showed it,
// or -1 after LINK_POLL_LIMIT polls (or the limit set). On hardware the wait
// also ends when its wall-clock bound has passed, looked at every few polls only.
int wait_clock(bool level) {
  // The deadline stays 0 when port_wait_limit_us() gives 0, and the poll count alone then bounds
  // the wait.
  const Link& link = link_current();
  const uint32_t limit_us = port_wait_limit_us();
  const uint64_t deadline = limit_us ? port_wait_now_us() + limit_us : 0;
  for (uint32_t polls = 0; polls < link.poll_limit; ++polls) {
    uint8_t lines = read_lines(link.profile);
    // A reading is 0 to 255, so it can't be mistaken for the -1 of a timeout. The whole reading is
    // returned so that the caller can take the data bit from the same instant as the clock level.
    if (clock_of(link.profile, lines) == level) return lines;
    // The remainder test holds on the last poll of each group of PORT_WAIT_CHECK_EVERY, which
    // keeps the cost of asking for the time out of the other polls.
    if (deadline && polls % PORT_WAIT_CHECK_EVERY == PORT_WAIT_CHECK_EVERY - 1 &&
        port_wait_now_us() >= deadline) {
      return -1;
    }
  }
  return -1;
}

void put_data(bool high) {
  const PortProfile& profile = link_current().profile;
  port_out(profile.control_port, high ? profile.data_out_high : profile.data_out_low);
}

}  // namespace

// Sends the lowest bit first: 0x05 goes out as 1, 0, 1 and then five zeros. The data line is
// pulled low before the first clock wait, and each bit is set once the clock is low and held until
// it is seen high. Every way out leaves the line high again.
int link_send_byte(uint8_t byte) {
  put_data(false);
  for (int bit = 0; bit < 8; ++bit) {
    if (wait_clock(false) < 0) {
      put_data(true);
      return -1;
    }
    put_data((byte >> bit) & 1);
    if (wait_clock(true) < 0) {
      put_data(true);
      return -1;
    }
  }
  put_data(true);
  return 0;
}

// Each bit is taken from the reading that showed the clock high, after a low has been seen, so one
// high phase can't be counted as two bits.
int link_receive_byte() {
  const uint8_t data_in_mask = link_current().profile.data_in_mask;
  unsigned byte = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (wait_clock(false) < 0) return -1;
    int lines = wait_clock(true);
    if (lines < 0) return -1;
    // Bits arrive lowest first, so each enters at bit 7 and moves down as later ones follow: a 1
    // received first enters as 0x80 and has reached 0x01 after seven more shifts.
    byte = (byte >> 1) | ((lines & data_in_mask) ? 0x80 : 0);
  }
  return static_cast<int>(byte);
}

LinkExchanger::~LinkExchanger() = default;

// Sends the whole request before reading the reply, with interrupts off throughout because the
// monitor sets the pace of the bits. Each return must therefore turn them on again. On a timeout,
// sent and received hold the number of complete bytes, without the one that failed.
ExchangeResult LinkExchanger::exchange(const ExchangeRequest& request) {
  ExchangeResult result;
  interrupts_disable();
  for (; result.sent < static_cast<int>(request.send.size()); ++result.sent) {
    if (link_send_byte(request.send[result.sent]) < 0) {
      interrupts_enable();
      result.status = ExchangeStatus::send_timeout;
      return result;
    }
  }
  for (; result.received < request.reply_count; ++result.received) {
    const int byte = link_receive_byte();
    if (byte < 0) {
      interrupts_enable();
      result.status = ExchangeStatus::receive_timeout;
      return result;
    }
    result.bytes[result.received] = static_cast<uint8_t>(byte);
  }
  interrupts_enable();
  result.status = ExchangeStatus::ok;
  return result;
}

size_t LinkExchanger::run_capacity(std::span<const ExchangeRequest>) const { return 1; }

// Performs no more requests than run_capacity allows, so the caller must go by the size of the
// result and come back for the rest. A failed exchange ends the run and is its last result.
std::vector<ExchangeResult> LinkExchanger::run(std::span<const ExchangeRequest> requests) {
  std::vector<ExchangeResult> results;
  const size_t count = std::min(requests.size(), run_capacity(requests));
  for (size_t k = 0; k < count; ++k) {
    results.push_back(exchange(requests[k]));
    if (results.back().status != ExchangeStatus::ok) break;
  }
  return results;
}

// Reads the lines for at least duration_us, looking at the clock every few reads.
std::optional<LineWatch> LinkExchanger::watch(uint64_t duration_us, bool) {
  const PortProfile& profile = link_current().profile;
  auto data_of = [&](uint8_t lines) { return (lines & profile.data_in_mask) != 0; };
  LineWatch watch;
  const uint64_t start = port_wait_now_us();
  uint8_t lines = read_lines(profile);
  // The first reading only sets the levels to compare with, and it counts as a read but not as a
  // change.
  watch.reads = 1;
  watch.clock = clock_of(profile, lines);
  watch.data = data_of(lines);
  for (;;) {
    for (uint32_t i = 0; i < PORT_WAIT_CHECK_EVERY; ++i) {
      lines = read_lines(profile);
      ++watch.reads;
      // Compared with the previous reading before that is replaced: clock levels 0, 1, 1, 0 count
      // as two changes.
      if (clock_of(profile, lines) != watch.clock) ++watch.clock_changes;
      if (data_of(lines) != watch.data) ++watch.data_changes;
      watch.clock = clock_of(profile, lines);
      watch.data = data_of(lines);
    }
    // Time is looked at after each full group, so even a duration of 0 takes 1 +
    // PORT_WAIT_CHECK_EVERY reads.
    watch.elapsed_us = port_wait_now_us() - start;
    if (watch.elapsed_us >= duration_us) return watch;
  }
}

// Reads the EEPROM, then the status bytes, then the DACs, and gives nothing at all if one read
// fails. Progress counts all three as one sequence of 896 + 5 + 29 = 930 steps.
std::optional<MonitorSnapshot> LinkExchanger::read_monitor(const MonitorReadProgress& progress) {
  constexpr size_t STATUS_BYTES = 5;
  constexpr size_t DACS = 29;
  const size_t total = EEPROM_SIZE + STATUS_BYTES + DACS;
  auto tell = [&](size_t done) {
    if (progress) progress(done, total);
  };
  MonitorSnapshot snapshot;
  std::vector<EepromByte> bytes(EEPROM_SIZE);
  for (uint16_t a = 0; a < EEPROM_SIZE; ++a) bytes[a].address = a;
  // In the backend's runs, as any reading of the EEPROM.
  const size_t read = eeprom_read_bytes(bytes, [&](size_t n) {
    tell(n);
    return true;
  });
  // The callback above always says to go on, so a short count means that the link gave up on a
  // byte.
  if (read < bytes.size()) return std::nullopt;
  for (const EepromByte& byte : bytes) snapshot.eeprom.push_back(byte.value);
  for (uint16_t i = 0; i < STATUS_BYTES; ++i) {
    uint16_t value = 0;
    if (monitor_read(STATUS_READ, i, value) != 0) return std::nullopt;
    snapshot.status.push_back(static_cast<uint8_t>(value));
    tell(EEPROM_SIZE + i + 1);
  }
  for (uint16_t dac = 0; dac < DACS; ++dac) {
    uint16_t value = 0;
    if (monitor_read(DAC_READ, dac, value) != 0) return std::nullopt;
    snapshot.dacs.push_back(value);
    tell(EEPROM_SIZE + STATUS_BYTES + dac + 1);
  }
  return snapshot;
}
