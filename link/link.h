// SPDX-License-Identifier: GPL-2.0-or-later
// The monitor link: checksummed packets over the RS-232 handshake lines,
// clocked by the monitor, with ten attempts and the bell prompt. Everything
// above talks to the monitor through monitor_read and monitor_write only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

struct ScreenHelp;  // terminal/console.h

struct PortProfile {
  uint8_t data_out_low;
  uint8_t data_out_high;
  uint8_t clock_mask;
  uint8_t data_in_mask;
  uint8_t level_invert;
  uint16_t status_port;
  uint16_t control_port;
  const char* name;  // for messages: "COM1"
};

// One row per kind of PC: index 0 NEC PC-9801, 1 IBM PC COM1, 2 IBM PC COM2.
inline constexpr std::array<PortProfile, 3> PORT_PROFILES = {{
    {0x05, 0x25, 0x20, 0x80, 0xFF, 0x33, 0x32, "the PC-9801 port"},
    {0x00, 0x02, 0x20, 0x10, 0x00, 0x3FE, 0x3FC, "COM1"},
    {0x00, 0x02, 0x20, 0x10, 0x00, 0x2FE, 0x2FC, "COM2"},
}};

inline constexpr uint8_t LINK_ACK = 0x06;
inline constexpr int LINK_ATTEMPTS = 10;
inline constexpr uint32_t LINK_POLL_LIMIT = 65535;

// The profile every transfer of the running link uses; set once at start-up.
const PortProfile& link_profile();
void link_set_profile(const PortProfile& profile);
// What the retry prompt's status line names as the link, "COM1 (/dev/ttyS0)";
// set at start once the PC type and the backend are known.
void link_set_where(std::string where);
// The retry prompt's key line and F1 panel (the shell's table holds the words);
// the screen's own come back once a key is taken.
void link_set_retry_help(const ScreenHelp* help);
// The pause a screen that reads the monitor over and over leaves between two
// readings (the backend's; 0 on hardware, whose exchanges take their own time).
void link_set_reading_pause(uint32_t ms);
uint32_t link_reading_pause_ms();

struct LinkPacket {
  std::array<uint8_t, 6> bytes{};
  uint8_t length = 0;
};

// What an access to the profile's ports says about the lines (1 asserted):
// the PC's data line from a write, the monitor's clock and data from a read.
// False for another port. For recordings of the lines.
bool link_decode_write(uint16_t port, uint8_t value, bool& data_out);
bool link_decode_read(uint16_t port, uint8_t value, bool& clock, bool& data_in);

// Only a parameter's low byte goes out on the wire.
inline constexpr uint16_t LINK_PARAMETER_MASK = 0xFF;
// Packet builders (the wire formats): checksum is the sum of the bytes before it.
LinkPacket link_read_request(uint16_t command, uint16_t parameter);
LinkPacket link_write_request(uint16_t command, uint16_t parameter, uint16_t value);

int link_send_byte(uint8_t byte);  // 0, or -1 on a time-out
int link_receive_byte();           // 0..255, or -1 on a time-out
// 0 ack, 1 a byte did not go out, 3 no byte came, 2 another byte than LINK_ACK.
int link_exchange_ack(const LinkPacket& packet);
// 0 all came, 1 send failed, 2 stopped early after a first byte 0x06, 3 stopped early.
int link_exchange_reply(const LinkPacket& packet, int count, int16_t* reply);
int link_retry_prompt();  // sounds the bell; returns c, C, CR or LF

// Without a technician (batch use) nobody answers the prompt: after each ten
// failed attempts the call retries by itself, rounds times in all, then gives
// up, or sooner when an ending signal is pending (console_pending_signal).
// A negative count restores the prompt.
void link_set_unattended_retries(int rounds);

// Why a call was given up, for a message: "after 30 attempts", or the device
// error that ended the retries ("as the device failed (/dev/ttyUSB0:
// Input/output error)").
std::string link_give_up_reason(int attempts);

// The polls a wait for a clock level takes before it gives up; 0 puts back
// LINK_POLL_LIMIT. For the fuzzers: the simulated monitor clocks every few
// polls while it talks, so a wait of a few hundred polls has failed already,
// and the other 65,000 would only cost time.
void link_set_poll_limit(uint32_t polls);

// 0 on success; 1 when the technician gave up (value is then 0xFFFF).
int16_t monitor_read(uint16_t command, uint16_t parameter, uint16_t& value);
int16_t monitor_write(uint16_t command, uint16_t parameter, uint16_t value);

// One read or write of a list handed to monitor_calls.
struct MonitorCall {
  bool write = false;
  uint16_t command = 0;
  uint16_t parameter = 0;
  uint16_t value = 0;     // to write, or the one read (0xFFFF when given up)
  bool done = false;      // answered
  bool given_up = false;  // its attempts ended without an answer
};

// The calls in order, each with the attempts, prompt and log of monitor_read
// and monitor_write, until one is given up or `proceed` (asked with the number
// done before each call) says stop. They go out in the backend's runs (one
// exchange each by default): proceed is asked before each run, and a call the
// backend performed past one that failed may be done beyond the count returned.
// Returns how many calls from the first are done.
size_t monitor_calls(std::span<MonitorCall> calls, const std::function<bool(size_t)>& proceed);

// The link log (--trace): appended line by line. Empty path: off. A write
// that fails (a full disk) ends the log; the close then says so: false, with
// the one-line reason in error when given.
bool link_trace_open(const std::string& path, std::string& error);
bool link_trace_close(std::string* error = nullptr);
