// SPDX-License-Identifier: GPL-2.0-or-later
// The exchange operations every link backend offers: one exchange of packet
// bytes (send these, receive N), runs of them, a watch of the lines and what
// the backend adds to the cable probe. The defaults (link/clocked_exchange.cc)
// clock the bits over the four port operations of the running link; a
// backend that runs exchanges next to the pins (the bridge board) overrides
// them and offers no port operations at all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

inline constexpr int EXCHANGE_MAX_BYTES = 32;  // each way

struct ExchangeRequest {
  std::span<const uint8_t> send;  // 1..EXCHANGE_MAX_BYTES packet bytes
  int reply_count = 0;            // 0..EXCHANGE_MAX_BYTES bytes to receive
};

enum class ExchangeStatus : uint8_t {
  ok,
  send_timeout,     // byte `sent` did not go out; `sent` bytes did
  receive_timeout,  // byte `received` did not come; `received` bytes did
};

// An exchange that got no account at all (the board reset or fell silent)
// reads as sent whole with nothing received: a write may have been applied.
struct ExchangeResult {
  ExchangeStatus status = ExchangeStatus::receive_timeout;
  int sent = 0;
  int received = 0;
  std::array<uint8_t, EXCHANGE_MAX_BYTES> bytes{};
};

// What the lines did over a watch, counted by whoever read them.
struct LineWatch {
  uint64_t reads = 0;  // polls of the lines
  uint64_t elapsed_us = 0;
  uint64_t clock_changes = 0;
  uint64_t data_changes = 0;
  bool clock = false;  // the levels at the end, 1 asserted
  bool data = false;
};

// The monitor's whole state as the link can read it: the EEPROM, the status
// bytes and the DACs, and whether the monitor is a simulated one.
struct MonitorSnapshot {
  std::vector<uint8_t> eeprom;
  std::vector<uint8_t> status;
  std::vector<uint16_t> dacs;
  bool simulated = false;
};
// How far a reading of the whole monitor has come: values read of total.
using MonitorReadProgress = std::function<void(size_t done, size_t total)>;

class LinkExchanger {
 public:
  virtual ~LinkExchanger();
  // One attempt: the packet out, then reply_count bytes in, with interrupts
  // held off around it. The default clocks the bits over the port operations.
  virtual ExchangeResult exchange(const ExchangeRequest& request);
  // How many of the requests, from the first, one run carries (at least 1;
  // the default carries one: every exchange is its own run).
  virtual size_t run_capacity(std::span<const ExchangeRequest> requests) const;
  // Performs the requests back to back (as many as run_capacity allows),
  // stopping after the first whose status is not ok: their results in order.
  virtual std::vector<ExchangeResult> run(std::span<const ExchangeRequest> requests);
  // Watches the lines for about duration_us, the PC's data line held at
  // data_out; nothing when the backend could not. The default polls the
  // lines through the port operations and leaves the data line where the
  // caller put it.
  virtual std::optional<LineWatch> watch(uint64_t duration_us, bool data_out);
  // Whether the lines are read next to the pins rather than by this program
  // (a watch's reads are then not the program's, and a USB adapter's slow
  // reads are no concern). The default: this program reads them.
  virtual bool reads_lines_itself() const { return false; }
  // Lines the cable probe adds about the backend, each complete; default none.
  virtual std::vector<std::string> probe_lines() { return {}; }
  // The monitor's whole state, read before anything is changed (the
  // journal's copy). The default reads it over the link like any other
  // reading, telling progress as it goes; a backend that holds the monitor
  // itself (the simulated one) hands its state over instead. Nothing when
  // the link gave up on a reading.
  virtual std::optional<MonitorSnapshot> read_monitor(const MonitorReadProgress& progress = {});
};
