// SPDX-License-Identifier: GPL-2.0-or-later
// Whole exchanges run by the backend itself (the USB bridge board runs the
// byte routines next to the pins): the link hands them over instead of
// clocking bits through the port operations. Backends without it offer none.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

// What the lines did over a watch, counted by the backend.
struct LineWatch {
  uint64_t reads = 0;  // polls of the lines
  uint64_t elapsed_us = 0;
  uint64_t clock_changes = 0;
  uint64_t data_changes = 0;
  bool clock = false;  // the levels at the end, 1 asserted
  bool data = false;
};

class LinkExchanger {
 public:
  virtual ~LinkExchanger() = default;
  virtual ExchangeResult exchange(const ExchangeRequest& request) = 0;
  // How many of the requests, from the first, one run carries (at least 1).
  virtual size_t run_capacity(std::span<const ExchangeRequest> requests) const = 0;
  // Performs the requests back to back (as many as run_capacity allows),
  // stopping after the first whose status is not ok: their results in order.
  virtual std::vector<ExchangeResult> run(std::span<const ExchangeRequest> requests) = 0;
  // Watches the lines for about duration_us, the PC's data line held at
  // data_out; nothing when the backend could not.
  virtual std::optional<LineWatch> watch(uint64_t duration_us, bool data_out) = 0;
  // Lines the cable probe adds about the backend, each complete.
  virtual std::vector<std::string> probe_lines() = 0;
};

// The installed one, or nullptr: the link clocks bits itself.
void link_exchanger_install(LinkExchanger* exchanger);
LinkExchanger* link_exchanger();
