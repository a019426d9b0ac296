// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/link.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link/running_link.h"
#include "link/trace.h"
#include "ports/link_exchanger.h"
#include "ports/ports.h"
#include "terminal/console.h"

const PortProfile& link_profile() { return link_current().profile; }
void link_set_profile(const PortProfile& profile) { link_current().profile = profile; }
void link_set_where(std::string where) { link_current().where = std::move(where); }
void link_set_retry_help(const ScreenHelp* help) { link_current().retry_help = help; }
void link_set_reading_pause(uint32_t ms) { link_current().reading_pause_ms = ms; }
uint32_t link_reading_pause_ms() { return link_current().reading_pause_ms; }
void link_set_unattended_retries(int rounds) { link_current().unattended_rounds = rounds; }

bool link_decode_write(uint16_t port, uint8_t value, bool& data_out) {
  const PortProfile& profile = link_current().profile;
  if (port != profile.control_port) return false;
  data_out = value == profile.data_out_high;
  return true;
}

bool link_decode_read(uint16_t port, uint8_t value, bool& clock, bool& data_in) {
  const PortProfile& profile = link_current().profile;
  if (port != profile.status_port) return false;
  const uint8_t lines = value ^ profile.level_invert;
  clock = (lines & profile.clock_mask) != 0;
  data_in = (lines & profile.data_in_mask) != 0;
  return true;
}

void link_set_poll_limit(uint32_t polls) {
  link_current().poll_limit = polls ? polls : LINK_POLL_LIMIT;
}

std::string link_give_up_reason(int attempts) {
  const std::string& device = ports_device_error();
  if (!device.empty()) return "as the device failed (" + device + ")";
  return "after " + std::to_string(attempts) + " attempts";
}

namespace {

uint8_t checksum(const uint8_t* bytes, int count) {
  unsigned sum = 0;
  for (int i = 0; i < count; ++i) sum += bytes[i];
  return static_cast<uint8_t>(sum);
}

LinkPacket build(std::initializer_list<uint8_t> head) {
  LinkPacket packet;
  for (uint8_t byte : head) packet.bytes[packet.length++] = byte;
  packet.bytes[packet.length] = checksum(packet.bytes.data(), packet.length);
  ++packet.length;
  return packet;
}

// Ten attempts at a time until one succeeds or the technician gives up;
// attempts already made (one that failed in a run) count in the first ten.
template <typename Attempt>
bool run_attempts(Attempt attempt, int& attempts) {
  const int unattended_rounds = link_current().unattended_rounds;
  for (int round = 0;; ++round) {
    for (int n = round == 0 ? attempts : 0; n < LINK_ATTEMPTS; ++n) {
      ++attempts;
      if (attempt()) return true;
      // Without a technician to plug the adapter back, a device that is
      // gone ends the call at once.
      if (unattended_rounds >= 0 && !ports_device_error().empty()) return false;
    }
    if (unattended_rounds >= 0) {
      // A signal ends the retries: whoever sent it wants the program back.
      if (round >= unattended_rounds || console_pending_signal()) return false;
      continue;
    }
    int key = link_retry_prompt();
    if (key == 'c' || key == 'C') return false;
  }
}

}  // namespace

LinkPacket link_read_request(uint16_t command, uint16_t parameter) {
  const uint8_t p = parameter & LINK_PARAMETER_MASK;
  if (command >= 0x100)
    return build({static_cast<uint8_t>(command >> 8), static_cast<uint8_t>(command), p});
  return build({static_cast<uint8_t>(command), p});
}

LinkPacket link_write_request(uint16_t command, uint16_t parameter, uint16_t value) {
  const uint8_t p = parameter & LINK_PARAMETER_MASK;
  const uint8_t hi = value >> 8;
  const uint8_t lo = value & 0xFF;
  if (command >= 0x100) {
    return build({static_cast<uint8_t>(command >> 8), static_cast<uint8_t>(command), p, hi, lo});
  }
  // Commands with bit 7 set carry neither parameter nor value.
  if (command >= 0x80) return build({static_cast<uint8_t>(command)});
  return build({static_cast<uint8_t>(command), p, hi, lo});
}

int link_exchange_ack(const LinkPacket& packet) {
  // The acknowledgement is a reply of one byte.
  int16_t reply = -1;
  const int result = link_exchange_reply(packet, 1, &reply);
  if (result != 0) return result;
  return reply == LINK_ACK ? 0 : 2;
}

namespace {

// One attempt that the backend ran whole, logged and coded as the link's own.
int account(const LinkPacket& packet, int count, const ExchangeResult& result, int16_t* reply) {
  if (result.status == ExchangeStatus::send_timeout) {
    trace_sent(packet.bytes.data(), result.sent, true);
    return 1;
  }
  for (int i = 0; i < count; ++i) reply[i] = i < result.received ? result.bytes[i] : -1;
  trace_sent(packet.bytes.data(), packet.length, false);
  trace_received(reply, count);
  if (result.status == ExchangeStatus::ok) return 0;
  return reply[0] == LINK_ACK ? 2 : 3;
}

ExchangeRequest request_of(const LinkPacket& packet, int count) {
  return {std::span<const uint8_t>(packet.bytes.data(), packet.length), count};
}

}  // namespace

// The log is written only once the attempt is over: the monitor clocks its
// reply without waiting for the PC, so no file is touched in between.
int link_exchange_reply(const LinkPacket& packet, int count, int16_t* reply) {
  return account(packet, count, link_current().exchanger().exchange(request_of(packet, count)),
                 reply);
}

int link_retry_prompt() {
  trace_bell();
  console_putc('\a');
  // A bell alone on a blank screen explains nothing: on a terminal the
  // status row says what the bell means and what the keys do.
  const Link& link = link_current();
  const ScreenHelp* retry_help = link.retry_help;
  const std::string where = link.where.empty() ? "the link" : link.where;
  console_status("monitor not answering on " + where + ": Enter tries " +
                 std::to_string(LINK_ATTEMPTS) + " more, c gives up");
  const ScreenHelp* screen_help = console_screen_help_shown();
  if (retry_help) console_screen_help(retry_help);
  // The bell must sound before a key is taken, even one typed ahead.
  console_flush();
  for (;;) {
    int key = console_getch();
    if (key == 'c' || key == 'C' || key == '\r' || key == '\n') {
      console_status("");
      if (retry_help) console_screen_help(screen_help);
      return key;
    }
  }
}

namespace {

LinkPacket packet_of(const MonitorCall& call) {
  return call.write ? link_write_request(call.command, call.parameter, call.value)
                    : link_read_request(call.command, call.parameter);
}

int reply_count_of(const MonitorCall& call) { return call.write ? 1 : 4; }

// Whether an attempt's reply answers the call; a read's value goes to got.
bool answered(const MonitorCall& call, int result, const int16_t* reply, uint16_t& got) {
  if (result != 0) return false;
  if (call.write) return reply[0] == LINK_ACK;
  // The first byte enters the sum but is not compared with LINK_ACK alone.
  if (((reply[0] + reply[1] + reply[2] - reply[3]) & 0xFF) != 0) return false;
  got = static_cast<uint16_t>(reply[1] * 256 + reply[2]);
  return true;
}

// A write's observer hears of it before it goes out and once it is over.
void announce(const MonitorCall& call) {
  LinkWriteObserver* observer = link_current().write_observer;
  if (call.write && observer) observer->before_write(call.command, call.parameter, call.value);
}

void conclude(const MonitorCall& call) {
  LinkWriteObserver* observer = link_current().write_observer;
  if (call.write && observer) {
    observer->after_write(call.command, call.parameter, call.value, call.done);
  }
}

void summarize(const MonitorCall& call, bool ok, int attempts) {
  trace_summary(call.write ? 'W' : 'R', call.command, call.parameter, call.value, ok, attempts);
}

// The call with its attempts, the prompt and its summary line; attempts
// counts those already made.
bool perform(MonitorCall& call, int attempts, bool announced = false) {
  if (!announced) announce(call);
  const LinkPacket packet = packet_of(call);
  uint16_t got = 0xFFFF;
  const bool ok = run_attempts(
      [&] {
        int16_t reply[4] = {-1, -1, -1, -1};
        const int result = link_exchange_reply(packet, reply_count_of(call), reply);
        return answered(call, result, reply, got);
      },
      attempts);
  if (!call.write) call.value = ok ? got : 0xFFFF;
  call.done = ok;
  call.given_up = !ok;
  summarize(call, ok, attempts);
  conclude(call);
  return ok;
}

// Calls from `first` that the backend ran as one run. The calls up to the
// first that failed are done; that one is given its further attempts one by
// one. Those the board performed past it are logged as they went and, when
// answered, done: their summaries follow in order. False when one was given up.
// The packets and requests are the calls', built once for the whole list.
bool perform_run(LinkExchanger& exchanger, std::span<MonitorCall> calls,
                 std::span<const LinkPacket> packets, std::span<const ExchangeRequest> all,
                 size_t& next) {
  // A run ends before a call already performed ahead of an earlier failure.
  size_t count = std::min(all.size(), exchanger.run_capacity(all));
  for (size_t k = 0; k < count; ++k) {
    if (calls[k].done) count = k;
  }
  const std::span<const ExchangeRequest> requests = all.first(count);
  for (size_t k = 0; k < count; ++k) announce(calls[k]);
  const std::vector<ExchangeResult> results = exchanger.run(requests);
  std::optional<size_t> failed;
  for (size_t k = 0; k < results.size() && k < requests.size(); ++k) {
    MonitorCall& call = calls[k];
    int16_t reply[4] = {-1, -1, -1, -1};
    uint16_t got = 0xFFFF;
    const int count = reply_count_of(call);
    const int result = account(packets[k], count, results[k], reply);
    if (!answered(call, result, reply, got)) {
      if (failed) conclude(call);
      if (!failed) failed = k;
      continue;
    }
    if (!call.write) call.value = got;
    call.done = true;
    if (!failed) summarize(call, true, 1);
    conclude(call);
  }
  if (results.empty()) failed = 0;
  if (!failed) {
    next += std::min(results.size(), requests.size());
    return true;
  }
  next += *failed;
  // Calls of the run that got no account are over all the same.
  for (size_t k = results.size(); k < count; ++k) {
    if (k != *failed) conclude(calls[k]);
  }
  // A run that gave no account at all made no attempt (it was announced).
  const bool ok = perform(calls[*failed], results.empty() ? 0 : 1, true);
  if (ok) ++next;
  return ok;
}

}  // namespace

namespace {

// Tells the write observer of a list with writes before it and, however it
// ends, after it.
class ListTold {
 public:
  explicit ListTold(std::span<MonitorCall> calls)
      : calls_(calls), observer_(link_current().write_observer) {
    const bool writes =
        std::any_of(calls.begin(), calls.end(), [](const MonitorCall& call) { return call.write; });
    if (!writes) observer_ = nullptr;
    if (observer_) observer_->before_list(calls_);
  }
  ~ListTold() {
    if (observer_) observer_->after_list(calls_);
  }
  ListTold(const ListTold&) = delete;
  ListTold& operator=(const ListTold&) = delete;

 private:
  std::span<MonitorCall> calls_;
  LinkWriteObserver* observer_;
};

}  // namespace

size_t monitor_calls(std::span<MonitorCall> calls, const std::function<bool(size_t)>& proceed) {
  const ListTold told(calls);
  LinkExchanger& exchanger = link_current().exchanger();
  std::vector<LinkPacket> packets;
  std::vector<ExchangeRequest> requests;
  // Reserved whole: the requests point into the packets.
  packets.reserve(calls.size());
  requests.reserve(calls.size());
  for (const MonitorCall& call : calls) {
    packets.push_back(packet_of(call));
    requests.push_back(request_of(packets.back(), reply_count_of(call)));
  }
  size_t next = 0;
  bool going = true;
  while (going && next < calls.size()) {
    if (calls[next].done) {
      // Performed ahead of a call that needed more attempts.
      summarize(calls[next++], true, 1);
      continue;
    }
    if (!proceed(next)) break;
    going = perform_run(exchanger, calls.subspan(next), std::span(packets).subspan(next),
                        std::span(requests).subspan(next), next);
  }
  // Calls performed past where it stopped get their summaries all the same.
  for (size_t i = next; i < calls.size(); ++i) {
    if (calls[i].done) summarize(calls[i], true, 1);
  }
  return next;
}

int16_t monitor_read(uint16_t command, uint16_t parameter, uint16_t& value) {
  MonitorCall call{false, command, parameter, 0, false};
  const bool ok = perform(call, 0);
  value = call.value;
  return ok ? 0 : 1;
}

int16_t monitor_write(uint16_t command, uint16_t parameter, uint16_t value) {
  MonitorCall call{true, command, parameter, value, false};
  return perform(call, 0) ? 0 : 1;
}
