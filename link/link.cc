#include "link/link.h"

#include <string>
#include <utility>

#include "link/trace.h"
#include "platform/console.h"
#include "platform/port_wait.h"
#include "platform/ports.h"

PortProfile link_profile = PORT_PROFILES[1];

namespace {
int unattended_rounds = -1;  // negative: ask the technician
std::string link_where;
uint32_t reading_pause_ms = 0;
}  // namespace

void link_set_where(std::string where) { link_where = std::move(where); }
void link_set_reading_pause(uint32_t ms) { reading_pause_ms = ms; }
uint32_t link_reading_pause_ms() { return reading_pause_ms; }

const PortProfile& port_profile_for(int16_t pc_type) {
  if (pc_type == 1) return PORT_PROFILES[1];
  if (pc_type == 2) return PORT_PROFILES[2];
  return PORT_PROFILES[0];
}

void link_set_profile(const PortProfile& profile) { link_profile = profile; }

void link_set_unattended_retries(int rounds) { unattended_rounds = rounds; }

namespace {

// One status reading with the levels made uniform: 1 means asserted.
uint8_t read_lines() { return port_in(link_profile.status_port) ^ link_profile.level_invert; }

bool clock_of(uint8_t lines) { return (lines & link_profile.clock_mask) != 0; }

// Polls until the clock shows the wanted level; the reading that showed it,
// or -1 after LINK_POLL_LIMIT polls. On hardware the wait also ends when its
// wall-clock bound has passed, looked at every few polls only.
int wait_clock(bool level) {
  const uint32_t limit_us = port_wait_limit_us();
  const uint64_t deadline = limit_us ? port_wait_now_us() + limit_us : 0;
  for (uint32_t polls = 0; polls < LINK_POLL_LIMIT; ++polls) {
    uint8_t lines = read_lines();
    if (clock_of(lines) == level) return lines;
    if (deadline && polls % PORT_WAIT_CHECK_EVERY == PORT_WAIT_CHECK_EVERY - 1 &&
        port_wait_now_us() >= deadline) {
      return -1;
    }
  }
  return -1;
}

void put_data(bool high) {
  port_out(link_profile.control_port,
           high ? link_profile.data_out_high : link_profile.data_out_low);
}

// Sends the packet byte by byte; the number of bytes that went out completely.
int send_packet(const LinkPacket& packet) {
  for (int i = 0; i < packet.length; ++i) {
    if (link_send_byte(packet.bytes[i]) < 0) return i;
  }
  return packet.length;
}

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

// Ten attempts at a time until one succeeds or the technician gives up.
template <typename Attempt>
bool run_attempts(Attempt attempt, int& attempts) {
  for (int round = 0;; ++round) {
    for (int n = 0; n < LINK_ATTEMPTS; ++n) {
      ++attempts;
      if (attempt()) return true;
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
  const uint8_t p = parameter & 0xFF;
  if (command >= 0x100)
    return build({static_cast<uint8_t>(command >> 8), static_cast<uint8_t>(command), p});
  return build({static_cast<uint8_t>(command), p});
}

LinkPacket link_write_request(uint16_t command, uint16_t parameter, uint16_t value) {
  const uint8_t p = parameter & 0xFF;
  const uint8_t hi = value >> 8;
  const uint8_t lo = value & 0xFF;
  if (command >= 0x100) {
    return build({static_cast<uint8_t>(command >> 8), static_cast<uint8_t>(command), p, hi, lo});
  }
  // Commands with bit 7 set carry neither parameter nor value.
  if (command >= 0x80) return build({static_cast<uint8_t>(command)});
  return build({static_cast<uint8_t>(command), p, hi, lo});
}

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

int link_receive_byte() {
  unsigned byte = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (wait_clock(false) < 0) return -1;
    int lines = wait_clock(true);
    if (lines < 0) return -1;
    byte = (byte >> 1) | ((lines & link_profile.data_in_mask) ? 0x80 : 0);
  }
  return static_cast<int>(byte);
}

int link_exchange_ack(const LinkPacket& packet) {
  // The acknowledgement is a reply of one byte.
  int16_t reply = -1;
  const int result = link_exchange_reply(packet, 1, &reply);
  if (result != 0) return result;
  return reply == LINK_ACK ? 0 : 2;
}

// The log is written only once the attempt is over: the monitor clocks its
// reply without waiting for the PC, so no file is touched in between.
int link_exchange_reply(const LinkPacket& packet, int count, int16_t* reply) {
  interrupts_disable();
  int sent = send_packet(packet);
  if (sent < packet.length) {
    interrupts_enable();
    trace_sent(packet.bytes.data(), sent, true);
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    reply[i] = static_cast<int16_t>(link_receive_byte());
    if (reply[i] < 0) {
      interrupts_enable();
      trace_sent(packet.bytes.data(), sent, false);
      trace_received(reply, count);
      return reply[0] == LINK_ACK ? 2 : 3;
    }
  }
  interrupts_enable();
  trace_sent(packet.bytes.data(), sent, false);
  trace_received(reply, count);
  return 0;
}

int link_retry_prompt() {
  trace_bell();
  console_putc('\a');
  // A bell alone on a blank screen explains nothing: on a terminal the
  // status row says what the bell means and what the keys do.
  const std::string where = link_where.empty() ? "the link" : link_where;
  console_status("monitor not answering on " + where + ": Enter tries " +
                 std::to_string(LINK_ATTEMPTS) + " more, c gives up");
  // The bell must sound before a key is taken, even one typed ahead.
  console_flush();
  for (;;) {
    int key = console_getch();
    if (key == 'c' || key == 'C' || key == '\r' || key == '\n') {
      console_status("");
      return key;
    }
  }
}

int16_t monitor_read(uint16_t command, uint16_t parameter, uint16_t& value) {
  const LinkPacket request = link_read_request(command, parameter);
  int attempts = 0;
  uint16_t got = 0xFFFF;
  bool ok = run_attempts(
      [&] {
        int16_t reply[4] = {-1, -1, -1, -1};
        if (link_exchange_reply(request, 4, reply) != 0) return false;
        // The first byte enters the sum but is not compared with LINK_ACK alone.
        if (((reply[0] + reply[1] + reply[2] - reply[3]) & 0xFF) != 0) return false;
        got = static_cast<uint16_t>(reply[1] * 256 + reply[2]);
        return true;
      },
      attempts);
  value = ok ? got : 0xFFFF;
  trace_summary('R', command, parameter, value, ok, attempts);
  return ok ? 0 : 1;
}

int16_t monitor_write(uint16_t command, uint16_t parameter, uint16_t value) {
  const LinkPacket request = link_write_request(command, parameter, value);
  int attempts = 0;
  bool ok = run_attempts([&] { return link_exchange_ack(request) == 0; }, attempts);
  trace_summary('W', command, parameter, value, ok, attempts);
  return ok ? 0 : 1;
}
