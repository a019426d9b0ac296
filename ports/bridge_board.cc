// SPDX-License-Identifier: GPL-2.0-or-later
// The host side of the bridge protocol, over any serial device: the same on
// every platform.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "link/commands.h"
#include "ports/bridge_flash.h"
#include "ports/bridge_link.h"
#include "ports/ports.h"

namespace {

uint32_t le32(const std::vector<uint8_t>& p, size_t at) {
  return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
}

void put_le32(std::vector<uint8_t>& p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::optional<BridgeHello> hello_of(const BridgeFrame& frame) {
  if (frame.payload.size() < BRIDGE_HELLO_LENGTH) return std::nullopt;
  const auto& p = frame.payload;
  return BridgeHello{p[0], p[1], p[2], p[3], p[4], p[5]};
}

// An exchange reply's payload: status, sent, received, the bytes received.
std::optional<ExchangeResult> result_of(const BridgeFrame& frame, const ExchangeRequest& request) {
  const auto& p = frame.payload;
  if (p.size() < 3 || p[0] > BRIDGE_STATUS_RECEIVE_TIMEOUT || p[2] > request.reply_count ||
      p.size() != 3u + p[2] || p[1] > request.send.size()) {
    return std::nullopt;
  }
  ExchangeResult result;
  result.status = static_cast<ExchangeStatus>(p[0]);
  result.sent = p[1];
  result.received = p[2];
  std::copy(p.begin() + 3, p.end(), result.bytes.begin());
  return result;
}

void append_exchange(std::vector<uint8_t>& payload, const ExchangeRequest& request) {
  payload.push_back(static_cast<uint8_t>(request.send.size()));
  payload.insert(payload.end(), request.send.begin(), request.send.end());
  payload.push_back(static_cast<uint8_t>(request.reply_count));
}

std::string flash_hint(const std::string& device) {
  std::string image = bridge_firmware_image();
  if (image.empty()) image = "fq36bridge.hex";
  return bridge_flash_command(device, image, 115200) +
         " (-b 57600 for the old Nano bootloader), or fq36adj --flash-bridge --device=" + device;
}

}  // namespace

bool BridgeBoard::send(uint8_t type, std::span<const uint8_t> payload) {
  return serial_.write(bridge_frame(type, payload));
}

void BridgeBoard::board_reset() {
  ++resets_;
  settings_lost_ = true;
}

bool BridgeBoard::send_ping() {
  if (!(hello_.caps & BRIDGE_CAP_PING)) return send(BRIDGE_HELLO, {});
  ++ping_tag_;
  const uint8_t tag[2] = {static_cast<uint8_t>(ping_tag_), static_cast<uint8_t>(ping_tag_ >> 8)};
  return send(BRIDGE_PING, tag);
}

bool BridgeBoard::answers_ping(const BridgeFrame& frame) const {
  if (!(hello_.caps & BRIDGE_CAP_PING)) return frame.type == (BRIDGE_HELLO | BRIDGE_REPLY);
  return frame.type == (BRIDGE_PING | BRIDGE_REPLY) && frame.payload.size() == 2 &&
         (frame.payload[0] | frame.payload[1] << 8) == ping_tag_;
}

bool BridgeBoard::send_with_ping(uint8_t type, std::span<const uint8_t> payload, bool& pinged) {
  pinged = false;
  if (!send(type, payload)) return false;
  pinged = (hello_.caps & BRIDGE_CAP_PING) && send_ping();
  return true;
}

std::optional<BridgeFrame> BridgeBoard::await(uint8_t type, uint64_t deadline_us, bool pinged) {
  // A frame torn on the way may have been the reply: a ping then tells at
  // once, as the board answers in order.
  const uint64_t skipped_before = receiver_.skipped();
  uint64_t silent_at = silent_from_now();
  for (;;) {
    auto frame = receiver_.next(
        std::min(silent_at, pinged ? std::max(deadline_us, serial_.now_us() + BRIDGE_PING_EVERY_US)
                                   : deadline_us),
        !pinged);
    if (!frame) {
      if (!receiver_.failed() && serial_.now_us() >= silent_at) {
        stopped_answering();
        return std::nullopt;
      }
      if (pinged || receiver_.failed() || receiver_.skipped() == skipped_before) break;
      pinged = send_ping();
      if (!pinged) break;
      continue;
    }
    silent_at = silent_from_now();
    if (frame->type == type) return frame;
    if (frame->type == BRIDGE_BOOT) {
      // What was in flight is lost with the board's settings.
      board_reset();
      return std::nullopt;
    }
    if (pinged && answers_ping(*frame)) return std::nullopt;  // lost, and in step
    if (frame->type == BRIDGE_ERROR) {
      // Perhaps the answer to a frame the line made up: the real reply may follow.
      out_of_step_ = true;
      return std::nullopt;
    }
    // Anything else is the late reply to a request already given up.
  }
  // Silence: what the board may still send belongs to this request.
  out_of_step_ = true;
  return std::nullopt;
}

bool BridgeBoard::resync() {
  // The board answers in order: once a ping is answered, nothing older is to
  // come. One that answers none for a second has stopped answering.
  const uint64_t give_up = serial_.now_us() + BRIDGE_SILENT_US;
  while (serial_.now_us() < give_up) {
    if (!send_ping()) return false;
    const uint64_t until = std::min(give_up, serial_.now_us() + BRIDGE_PING_EVERY_US);
    while (auto frame = receiver_.next(until)) {
      if (frame->type == BRIDGE_BOOT) board_reset();
      if (answers_ping(*frame)) {
        out_of_step_ = false;
        return true;
      }
    }
    if (receiver_.failed()) return false;
  }
  stopped_answering();
  return false;
}

uint64_t BridgeBoard::silent_from_now() {
  if (!(hello_.caps & BRIDGE_CAP_ALIVE)) return UINT64_MAX;
  return serial_.now_us() + BRIDGE_SILENT_US;
}

void BridgeBoard::stopped_answering() {
  out_of_step_ = true;
  ports_device_failed("the bridge board on " + device_ + " stopped answering");
}

bool BridgeBoard::drain() {
  while (auto frame = receiver_.next(serial_.now_us())) {
    if (frame->type == BRIDGE_BOOT) board_reset();
  }
  if (out_of_step_ && !resync()) return false;
  if (settings_lost_ && !apply_settings()) return false;
  return true;
}

bool BridgeBoard::apply_settings() {
  std::vector<uint8_t> payload;
  put_le32(payload, level_timeout_us_);
  if (!send(BRIDGE_SETTINGS, payload)) return false;
  auto reply = await(BRIDGE_SETTINGS | BRIDGE_REPLY, serial_.now_us() + BRIDGE_REPLY_SLACK_US);
  if (!reply || reply->payload.size() != 4) return false;
  settings_lost_ = false;
  return true;
}

bool BridgeBoard::start(uint32_t level_timeout_us, std::string& error) {
  level_timeout_us_ = std::clamp<uint32_t>(level_timeout_us, 1, BRIDGE_LEVEL_TIMEOUT_MAX_US);
  const uint64_t give_up = serial_.now_us() + BRIDGE_GREETING_US;
  std::optional<BridgeHello> hello;
  while (!hello && serial_.now_us() < give_up) {
    if (!send(BRIDGE_HELLO, {})) break;
    const uint64_t until = std::min(give_up, serial_.now_us() + BRIDGE_HELLO_EVERY_US);
    while (auto frame = receiver_.next(until)) {
      // The greeting after a reset says the same as the reply to HELLO.
      if (frame->type == (BRIDGE_HELLO | BRIDGE_REPLY) || frame->type == BRIDGE_BOOT) {
        hello = hello_of(*frame);
        if (hello) break;
      }
    }
    if (receiver_.failed()) break;
  }
  if (!hello) {
    error = "no bridge board answers on " + device_ +
            " (is it plugged in and its firmware flashed? " + flash_hint(device_) + ")";
    return false;
  }
  hello_ = *hello;
  // The protocol's number says whether the two can speak; what a firmware
  // offers beyond exchanges its capability bits say, whatever its version.
  if (hello_.proto != BRIDGE_PROTO) {
    error = "the bridge board on " + device_ + " has firmware " + std::to_string(hello_.fw_major) +
            "." + std::to_string(hello_.fw_minor) + " (protocol " + std::to_string(hello_.proto) +
            "); this program speaks protocol " + std::to_string(BRIDGE_PROTO) +
            ": update it with " + flash_hint(device_);
    return false;
  }
  // A few tries: a board just out of its reset may still be settling.
  settings_lost_ = true;
  bool applied = false;
  for (int attempt = 0; attempt < 3 && !applied; ++attempt) applied = drain();
  if (!applied) {
    error = "the bridge board on " + device_ + " did not take its settings";
    return false;
  }
  return true;
}

uint64_t BridgeBoard::longest_us(const ExchangeRequest& request) const {
  const uint64_t bits = 8u * (request.send.size() + request.reply_count);
  // Both frames on the UART: ten bit times of a microsecond a byte.
  const uint64_t frames =
      10u * (2 * BRIDGE_FRAME_OVERHEAD + 5 + request.send.size() + request.reply_count);
  return bits * 1000000u / BRIDGE_SLOWEST_CLOCK_HZ + level_timeout_us_ + frames +
         BRIDGE_REPLY_MARGIN_US;
}

ExchangeResult BridgeBoard::exchange(const ExchangeRequest& request) {
  // A board out of step costs this attempt a moment, not a misread reply.
  if (!drain()) return ExchangeResult{};
  std::vector<uint8_t> payload;
  append_exchange(payload, request);
  bool pinged = false;
  if (!send_with_ping(BRIDGE_EXCHANGE, payload, pinged)) return ExchangeResult{};
  auto reply =
      await(BRIDGE_EXCHANGE | BRIDGE_REPLY, serial_.now_us() + longest_us(request), pinged);
  std::optional<ExchangeResult> result;
  if (reply) result = result_of(*reply, request);
  if (reply && recorder_ && capturing_) {
    if (auto recorded = edges()) {
      for (const Edge& e : *recorded) {
        recorder_->lines(e.ticks * (1000 / BRIDGE_TICKS_PER_US), e.levels & BRIDGE_LEVEL_DATA_OUT,
                         e.levels & BRIDGE_LEVEL_CLOCK, e.levels & BRIDGE_LEVEL_DATA_IN);
      }
    }
  }
  return result ? *result : ExchangeResult{};
}

bool BridgeBoard::capture(bool on) {
  if (!(hello_.caps & BRIDGE_CAP_CAPTURE) || !drain()) return false;
  const uint8_t payload[1] = {on ? uint8_t{1} : uint8_t{0}};
  if (!send(BRIDGE_CAPTURE, payload)) return false;
  auto reply = await(BRIDGE_CAPTURE | BRIDGE_REPLY, serial_.now_us() + BRIDGE_REPLY_SLACK_US);
  if (!reply || reply->payload.size() != 1 || reply->payload[0] != payload[0]) return false;
  capturing_ = on;
  return true;
}

std::optional<std::vector<BridgeBoard::Edge>> BridgeBoard::edges() {
  std::vector<Edge> edges;
  uint64_t ticks = 0;
  uint16_t last = 0;
  for (;;) {
    const uint16_t first = static_cast<uint16_t>(edges.size());
    const uint8_t payload[2] = {static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8)};
    if (!send(BRIDGE_EDGES, payload)) return std::nullopt;
    auto reply = await(BRIDGE_EDGES | BRIDGE_REPLY, serial_.now_us() + BRIDGE_REPLY_SLACK_US);
    if (!reply || reply->payload.size() < BRIDGE_EDGES_HEAD ||
        (reply->payload.size() - BRIDGE_EDGES_HEAD) % 3 != 0) {
      return std::nullopt;
    }
    const auto& p = reply->payload;
    const size_t count = p[0] | p[1] << 8;
    if (first == 0) {
      ticks = le32(p, 3);
      last = static_cast<uint16_t>(ticks);
    }
    // The low halves of the board's ticks, unwrapped: no two edges of an
    // exchange are 32 ms apart but at a clock under 16 Hz.
    for (size_t i = BRIDGE_EDGES_HEAD; i < p.size(); i += 3) {
      const uint16_t low = static_cast<uint16_t>(p[i] | p[i + 1] << 8);
      ticks += static_cast<uint16_t>(low - last);
      last = low;
      edges.push_back({ticks, p[i + 2]});
    }
    if (edges.size() >= count || p.size() == BRIDGE_EDGES_HEAD) return edges;
  }
}

bool BridgeBoard::record_to(LineRecorder* recorder) {
  if (!capture(true)) return false;
  recorder_ = recorder;
  return true;
}

size_t BridgeBoard::run_capacity(std::span<const ExchangeRequest> requests) const {
  // A recording holds one exchange: each is read back before the next.
  if (!(hello_.caps & BRIDGE_CAP_RUN) || recorder_) return 1;
  size_t payload = 1;
  size_t count = 0;
  for (const ExchangeRequest& request : requests) {
    payload += 2 + request.send.size();
    if (payload > hello_.max_payload || count == BRIDGE_RUN_MAX) break;
    ++count;
  }
  return std::max<size_t>(count, 1);
}

std::vector<ExchangeResult> BridgeBoard::run(std::span<const ExchangeRequest> requests) {
  requests = requests.first(std::min(requests.size(), run_capacity(requests)));
  if (requests.size() == 1) return {exchange(requests[0])};
  if (!drain()) return {ExchangeResult{}};
  std::vector<uint8_t> payload = {static_cast<uint8_t>(requests.size())};
  for (const ExchangeRequest& request : requests) append_exchange(payload, request);
  bool pinged = false;
  if (!send_with_ping(BRIDGE_RUN, payload, pinged)) return {ExchangeResult{}};
  // The replies stream in order, then the count of exchanges done. Replies
  // carry no number: one lost on the way would shift every later one onto
  // the wrong exchange, so the count must agree or the run is not taken.
  std::vector<ExchangeResult> results;
  std::optional<size_t> done;
  bool in_order = true;
  // Bytes passed over before a reply may have been one lost whole: replies
  // after it would be the ones before theirs.
  const uint64_t skipped_at_start = receiver_.skipped();
  bool torn_before_a_reply = false;
  while (!done) {
    const ExchangeRequest& request = requests[std::min(results.size(), requests.size() - 1)];
    const uint64_t silent_at = silent_from_now();
    auto frame = receiver_.next(std::min(silent_at, serial_.now_us() + longest_us(request)));
    if (!frame) {
      if (!receiver_.failed() && serial_.now_us() >= silent_at) {
        stopped_answering();
        return {ExchangeResult{}};
      }
      out_of_step_ = true;
      break;
    }
    if (frame->type == BRIDGE_BOOT) {
      board_reset();
      // No count comes to check them by: after a torn frame none is taken.
      if (torn_before_a_reply) return {ExchangeResult{}};
      // The replies that came are done; the one in flight is in doubt.
      results.push_back(ExchangeResult{});
      return results;
    }
    if (frame->type == BRIDGE_ERROR) break;
    // The ping behind the run answered before its count: the run, or part
    // of its answer, was lost on the way.
    if (pinged && answers_ping(*frame)) break;
    if (frame->type == (BRIDGE_RUN | BRIDGE_REPLY) && frame->payload.size() == 1) {
      done = frame->payload[0];
    } else if (frame->type == (BRIDGE_EXCHANGE | BRIDGE_REPLY)) {
      std::optional<ExchangeResult> result;
      if (results.size() < requests.size()) result = result_of(*frame, request);
      in_order =
          in_order && result && (results.empty() || results.back().status == ExchangeStatus::ok);
      if (result) results.push_back(*result);
      torn_before_a_reply = torn_before_a_reply || receiver_.skipped() != skipped_at_start;
    }
  }
  if (!done || *done != results.size() || !in_order) {
    out_of_step_ = out_of_step_ || !done;
    // No exchange of it can be told apart: the first is in doubt, the rest redone.
    return {ExchangeResult{}};
  }
  return results;
}

std::optional<LineWatch> BridgeBoard::watch(uint64_t duration_us, bool data_out) {
  if (!(hello_.caps & BRIDGE_CAP_WATCH) || !drain()) return std::nullopt;
  const uint32_t window_ms =
      static_cast<uint32_t>(std::clamp<uint64_t>(duration_us / 1000, 1, BRIDGE_WATCH_MAX_MS));
  const std::vector<uint8_t> payload = {static_cast<uint8_t>(window_ms),
                                        static_cast<uint8_t>(window_ms >> 8),
                                        data_out ? uint8_t{1} : uint8_t{0}};
  if (!send(BRIDGE_WATCH, payload)) return std::nullopt;
  auto reply = await(BRIDGE_WATCH | BRIDGE_REPLY,
                     serial_.now_us() + window_ms * 1000u + BRIDGE_REPLY_SLACK_US);
  if (!reply || reply->payload.size() != BRIDGE_WATCH_REPLY_LENGTH) return std::nullopt;
  const auto& p = reply->payload;
  LineWatch watch;
  watch.clock = (p[0] & BRIDGE_LEVEL_CLOCK) != 0;
  watch.data = (p[0] & BRIDGE_LEVEL_DATA_IN) != 0;
  watch.clock_changes = le32(p, 1);
  watch.data_changes = le32(p, 5);
  watch.reads = le32(p, 9);
  watch.elapsed_us = le32(p, 13);
  return watch;
}

std::optional<std::string> BridgeBoard::timing_line() {
  const bool was_capturing = capturing_;
  if (!capturing_ && !capture(true)) return std::nullopt;
  // A chassis check of the board's own (it reads only): recorded, not
  // handed to the waveform file, which holds the link's exchanges.
  const uint8_t check[3] = {static_cast<uint8_t>(IDENTITY_READ), CHASSIS_WORD,
                            static_cast<uint8_t>(IDENTITY_READ + CHASSIS_WORD)};
  LineRecorder* const recorder = recorder_;
  recorder_ = nullptr;
  const ExchangeResult result = exchange({check, 4});
  recorder_ = recorder;
  std::optional<std::vector<Edge>> recorded;
  if (result.status == ExchangeStatus::ok) recorded = edges();
  if (!was_capturing) capture(false);
  if (!recorded) return std::nullopt;
  std::vector<uint64_t> changes;  // the clock's edges, in ticks
  std::vector<uint64_t> rises;
  bool clock = true;
  for (const Edge& e : *recorded) {
    const bool now = e.levels & BRIDGE_LEVEL_CLOCK;
    if (now != clock) changes.push_back(e.ticks);
    if (now && !clock) rises.push_back(e.ticks);
    clock = now;
  }
  if (rises.size() < 3) return std::nullopt;
  uint64_t shortest = UINT64_MAX;
  for (size_t i = 1; i < changes.size(); ++i) {
    shortest = std::min(shortest, changes[i] - changes[i - 1]);
  }
  std::vector<uint64_t> periods;
  for (size_t i = 1; i < rises.size(); ++i) periods.push_back(rises[i] - rises[i - 1]);
  std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
  const double period_us = periods[periods.size() / 2] / double(BRIDGE_TICKS_PER_US);
  const double shortest_us = shortest / double(BRIDGE_TICKS_PER_US);
  char line[240];
  std::snprintf(line, sizeof line,
                "Timing:   the monitor clocks a bit every %.1f us (about %.0f Hz), its shortest "
                "level %.1f us; the board follows levels down to %.2f us, a margin of %.1f times",
                period_us, 1e6 / period_us, shortest_us, BRIDGE_SHORTEST_LEVEL_US,
                shortest_us / BRIDGE_SHORTEST_LEVEL_US);
  return line;
}

std::vector<std::string> BridgeBoard::probe_lines() {
  char line[160];
  std::snprintf(line, sizeof line,
                "Bridge:   board firmware %u.%u (protocol %u), %u MHz; exchanges run on the "
                "board%s",
                hello_.fw_major, hello_.fw_minor, hello_.proto, hello_.f_cpu_mhz,
                (hello_.caps & BRIDGE_CAP_RUN) ? ", in runs" : "");
  std::vector<std::string> lines = {line};
  if (hello_.caps & BRIDGE_CAP_CAPTURE) {
    lines.push_back(timing_line().value_or(
        "Timing:   the board could not record a chassis check (no monitor clocking?)"));
  }
  return lines;
}

ExchangeResult BridgeBackend::exchange(const ExchangeRequest& request) {
  return board_ ? board_->exchange(request) : ExchangeResult{};
}

size_t BridgeBackend::run_capacity(std::span<const ExchangeRequest> requests) const {
  return board_ ? board_->run_capacity(requests) : 1;
}

std::vector<ExchangeResult> BridgeBackend::run(std::span<const ExchangeRequest> requests) {
  return board_ ? board_->run(requests) : std::vector<ExchangeResult>{};
}

std::optional<LineWatch> BridgeBackend::watch(uint64_t duration_us, bool data_out) {
  return board_ ? board_->watch(duration_us, data_out) : std::nullopt;
}

std::vector<std::string> BridgeBackend::probe_lines() {
  return board_ ? board_->probe_lines() : std::vector<std::string>{};
}

bool BridgeBackend::record_lines(LineRecorder* recorder) {
  return board_ && board_->record_to(recorder);
}
