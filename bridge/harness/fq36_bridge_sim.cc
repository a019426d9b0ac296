// SPDX-License-Identifier: GPL-2.0-or-later
// fq36-bridge-sim: the bridge board without a board. Runs the real firmware
// under simavr, wires its pins to the simulated monitor clocked in simulated
// time and its UART to a pseudo-terminal, whose path is the first line of
// standard output. Simulated time is held to wall-clock time, so the host's
// time-outs mean what they say.
#include <avr_extint.h>
#include <avr_ioport.h>
#include <avr_uart.h>
#include <fcntl.h>
#include <poll.h>
#include <sim_avr.h>
#include <sim_core.h>
#include <sim_elf.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>

#include "bridge/protocol.h"
#include "sim/sim_clocked_monitor.h"
#include "sim/sim_monitor.h"
#include "sim/sim_state.h"

#ifndef FQ36_BRIDGE_ELF
#define FQ36_BRIDGE_ELF "fq36bridge.elf"
#endif

namespace {

constexpr uint32_t F_CPU_HZ = 16'000'000;
// One byte at 1 Mbaud, 8N1: ten bit times.
constexpr uint64_t UART_BYTE_NS = 10'000;
// How often the harness looks at the UART queues and the pseudo-terminal.
constexpr uint64_t IO_PERIOD_NS = UART_BYTE_NS;
// Received bytes the UART holds unread before the next is lost.
constexpr unsigned UART_HELD = 3;
// Simulated time may run this far ahead of, or behind, the wall clock.
constexpr uint64_t PACE_SLACK_NS = 1'000'000;

// A fake sync and a half frame, so the host has to resynchronise.
constexpr uint8_t GARBAGE[] = {0xFF, 0x00, BRIDGE_SYNC, BRIDGE_EXCHANGE | BRIDGE_REPLY, 0x03};

struct Options {
  std::string firmware = FQ36_BRIDGE_ELF;
  std::string sim_state;
  uint32_t clock_hz = 10'000;
  uint64_t usb_delay_ns = 0;
  bool unresponsive = false;
  uint64_t reset_after = 0;    // exchanges; 0: never
  uint64_t garbage_every = 0;  // frames; 0: never
  uint64_t hang_after = 0;     // replies; 0: never
  int fw_major = -1;           // -1: as the firmware says
  int fw_minor = 0;
  int proto = -1;                // -1: as the firmware says
  uint64_t corrupt_frame = 0;    // frame to the host with a byte flipped; 0: none
  uint64_t corrupt_request = 0;  // EXCHANGE or RUN request with a byte flipped; 0: none
};

const char USAGE[] =
    "usage: fq36-bridge-sim [options]\n"
    "  --sim-state=FILE      simulated monitor's state: read at start, saved at the end\n"
    "  --clock-hz=N          the monitor's clock rate (10000)\n"
    "  --usb-delay-us=N      round trip added to the USB serial link, half each way (0)\n"
    "  --unresponsive        the monitor never clocks\n"
    "  --reset-after=N       reset the board once, a byte into the exchange after its Nth reply\n"
    "  --garbage-every=N     garbage and a half frame before every Nth frame to the host\n"
    "  --firmware-version=M.N  the board greets with firmware M.N (another board's)\n"
    "  --protocol=N          the board greets with protocol number N\n"
    "  --corrupt-frame=N     a byte of the Nth frame to the host flipped on the way\n"
    "  --corrupt-request=N   a byte of the Nth EXCHANGE or RUN request to the board flipped\n"
    "  --hang-after=N        the firmware hangs once after its Nth exchange reply (its\n"
    "                        watchdog must reset the board)\n"
    "  --firmware=ELF        the firmware to run (the one built beside this program)\n";

bool number_of(const char* arg, const char* name, uint64_t& out) {
  const size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(arg + n + 1, &end, 10);
  if (errno || end == arg + n + 1 || *end) {
    std::fprintf(stderr, "fq36-bridge-sim: %s wants a number\n", name);
    std::exit(2);
  }
  out = value;
  return true;
}

bool text_of(const char* arg, const char* name, std::string& out) {
  const size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
  out = arg + n + 1;
  return true;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    uint64_t n = 0;
    if (!std::strcmp(a, "--help")) {
      std::fputs(USAGE, stdout);
      std::exit(0);
    } else if (text_of(a, "--sim-state", o.sim_state) || text_of(a, "--firmware", o.firmware)) {
    } else if (number_of(a, "--clock-hz", n)) {
      if (n < 1 || n > 1'000'000) {
        std::fputs("fq36-bridge-sim: --clock-hz must be 1..1000000\n", stderr);
        std::exit(2);
      }
      o.clock_hz = static_cast<uint32_t>(n);
    } else if (number_of(a, "--usb-delay-us", n)) {
      o.usb_delay_ns = n * 1000;
    } else if (!std::strcmp(a, "--unresponsive")) {
      o.unresponsive = true;
    } else if (std::strncmp(a, "--firmware-version=", 19) == 0) {
      unsigned major = 0, minor = 0;
      char end = 0;
      if (std::sscanf(a + 19, "%u.%u%c", &major, &minor, &end) != 2 || major > 255 || minor > 255) {
        std::fputs("fq36-bridge-sim: --firmware-version wants MAJOR.MINOR\n", stderr);
        std::exit(2);
      }
      o.fw_major = static_cast<int>(major);
      o.fw_minor = static_cast<int>(minor);
    } else if (number_of(a, "--protocol", n)) {
      if (n > 255) {
        std::fputs("fq36-bridge-sim: --protocol must be 0..255\n", stderr);
        std::exit(2);
      }
      o.proto = static_cast<int>(n);
    } else if (number_of(a, "--corrupt-frame", o.corrupt_frame) ||
               number_of(a, "--corrupt-request", o.corrupt_request) ||
               number_of(a, "--reset-after", o.reset_after) ||
               number_of(a, "--hang-after", o.hang_after) ||
               number_of(a, "--garbage-every", o.garbage_every)) {
    } else {
      std::fprintf(stderr, "fq36-bridge-sim: unknown option %s (see --help)\n", a);
      std::exit(2);
    }
  }
  return o;
}

uint64_t wall_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(t.tv_nsec);
}

volatile std::sig_atomic_t stop_signal = 0;
void on_signal(int signal) { stop_signal = signal; }

// simavr's own messages go to standard error, errors only: standard output
// carries the path alone.
void log_to_stderr(avr_t* avr, const int level, const char* format, va_list ap) {
  const int shown = avr ? static_cast<int>(avr->log) : static_cast<int>(LOG_ERROR);
  if (level <= shown) std::vfprintf(stderr, format, ap);
}

struct TimedByte {
  uint64_t due_ns;
  uint8_t byte;
};

class BridgeSim {
 public:
  BridgeSim(const Options& options, SimState state)
      : options_(options),
        monitor_(std::move(state)),
        clocked_(monitor_, 500'000'000u / options.clock_hz) {}

  ~BridgeSim() {
    if (avr_) {
      avr_terminate(avr_);
      std::free(avr_);
    }
  }
  BridgeSim(const BridgeSim&) = delete;
  BridgeSim& operator=(const BridgeSim&) = delete;

  bool open_pty(std::string& path);
  bool load(std::string& error);
  int run();
  const SimState& state() const { return monitor_.state(); }

 private:
  uint64_t now_ns() const { return base_ns_ + avr_->cycle * 1000 / (F_CPU_HZ / 1'000'000); }
  avr_cycle_count_t cycles_at(uint64_t ns) const {
    // Rounded up, so a step is never run early.
    return ((ns - base_ns_) * (F_CPU_HZ / 1'000'000) + 999) / 1000;
  }
  void start_timers();
  void drive_lines();
  void after_reset();
  void from_board(uint8_t byte);
  uint8_t from_host(uint8_t byte);
  void io();

  static avr_cycle_count_t monitor_timer(avr_t*, avr_cycle_count_t, void* p);
  static avr_cycle_count_t io_timer(avr_t*, avr_cycle_count_t, void* p);
  static void data_out_changed(avr_irq_t*, uint32_t value, void* p);
  static void uart_output(avr_irq_t*, uint32_t value, void* p);

  Options options_;
  SimMonitor monitor_;
  SimClockedMonitor clocked_;
  avr_t* avr_ = nullptr;
  avr_irq_t* clock_pin_ = nullptr;
  avr_irq_t* data_in_pin_ = nullptr;
  avr_irq_t* uart_in_ = nullptr;
  avr_uart_t* uart_ = nullptr;
  int master_ = -1;
  int slave_ = -1;
  // Simulated time before the last reset (simavr counts cycles from zero again).
  uint64_t base_ns_ = 0;
  avr_cycle_count_t last_cycle_ = 0;
  uint64_t wall_start_ = 0;
  std::deque<TimedByte> to_board_;
  std::deque<TimedByte> to_host_;
  uint64_t last_fed_ns_ = 0;
  unsigned io_ticks_ = 0;
  // Where the board's output stands in its frame, for the fault options.
  int frame_left_ = -1;  // bytes still to come of the present frame; -1 between frames
  int frame_position_ = 0;
  int frame_length_ = 0;
  uint8_t frame_type_ = 0;
  uint16_t frame_crc_ = 0;
  uint64_t frames_ = 0;
  uint64_t exchanges_ = 0;
  // Where the host's output stands in its frame, for --corrupt-request.
  int request_left_ = -1;  // as frame_left_
  int request_position_ = 0;
  bool request_clocks_ = false;  // an EXCHANGE or a RUN
  uint64_t exchange_requests_ = 0;
  // --reset-after: armed by the Nth reply, then counting the next exchange's
  // clock pulses; the reset comes a byte into it.
  bool reset_armed_ = false;
  int reset_pulses_ = -1;  // -1: the exchange has not begun
  bool reset_due_ = false;
  bool reset_seen_ = false;
  // Told of every reset: a peripheral of our own, with nothing but its reset.
  struct ResetWatch {
    avr_io_t io;  // first, so simavr's pointer to it is one to the whole
    BridgeSim* sim;
  } reset_watch_{};
  bool hang_due_ = false;
  uint32_t spin_address_ = 0;
  bool reset_done_ = false;
};

bool BridgeSim::open_pty(std::string& path) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) || unlockpt(master_)) return false;
  const char* name = ptsname(master_);
  if (!name) return false;
  path = name;
  // Held open by us too: the host may close and reopen it, and nothing we
  // write is echoed back while no one has it.
  slave_ = open(name, O_RDWR | O_NOCTTY);
  if (slave_ < 0) return false;
  termios t;
  if (tcgetattr(slave_, &t)) return false;
  cfmakeraw(&t);
  cfsetispeed(&t, B1000000);
  cfsetospeed(&t, B1000000);
  if (tcsetattr(slave_, TCSANOW, &t)) return false;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  return true;
}

bool BridgeSim::load(std::string& error) {
  elf_firmware_t firmware;
  std::memset(&firmware, 0, sizeof firmware);
  if (elf_read_firmware(options_.firmware.c_str(), &firmware) != 0) {
    error = "cannot read the firmware " + options_.firmware;
    return false;
  }
  avr_ = avr_make_mcu_by_name("atmega328p");
  if (!avr_) {
    error = "simavr does not know the atmega328p";
    return false;
  }
  avr_init(avr_);
  std::strcpy(firmware.mmcu, "atmega328p");
  firmware.frequency = F_CPU_HZ;
  avr_load_firmware(avr_, &firmware);
  // simavr copied what it needs; the reader's buffers are ours to free.
  for (uint8_t* buffer : {firmware.flash, firmware.eeprom, firmware.fuse, firmware.lockbits}) {
    std::free(buffer);
  }
  for (uint32_t i = 0; i < firmware.symbolcount; ++i) {
    // The C library's _exit is a cli, then an endless loop: --hang-after
    // sends the firmware into that loop past the cli.
    if (!std::strcmp(firmware.symbol[i]->symbol, "_exit"))
      spin_address_ = firmware.symbol[i]->addr + 2;
    std::free(firmware.symbol[i]);
  }
  std::free(firmware.symbol);
  avr_->frequency = F_CPU_HZ;

  // We pace simulated time ourselves; simavr's sleep would wait in real time.
  avr_->sleep = [](avr_t*, avr_cycle_count_t) {};
  // INT0 and INT1 share D2 and D3, which rest low; the firmware leaves them
  // off, but simavr would poll their low-level trigger every cycle.
  avr_extint_set_strict_lvl_trig(avr_, 0, 0);
  avr_extint_set_strict_lvl_trig(avr_, 1, 0);
  // No console echo, and no pause on every poll of the UART's flags.
  uint32_t flags = 0;
  avr_ioctl(avr_, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);

  clock_pin_ = avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ('D'), 3);
  data_in_pin_ = avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ('D'), 4);
  avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ('D'), 2), data_out_changed,
                          this);
  reset_watch_.io.kind = "fq36-bridge-sim";
  reset_watch_.sim = this;
  reset_watch_.io.reset = [](avr_io_t* io) {
    reinterpret_cast<ResetWatch*>(io)->sim->reset_seen_ = true;
  };
  avr_register_io(avr_, &reset_watch_.io);
  uart_in_ = avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
  for (avr_io_t* io = avr_->io_port; io; io = io->next) {
    if (io->kind && !std::strcmp(io->kind, "uart")) uart_ = reinterpret_cast<avr_uart_t*>(io);
  }
  avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT),
                          uart_output, this);
  after_reset();
  return true;
}

// The level shifter inverts: an asserted line is a low pin.
void BridgeSim::drive_lines() {
  avr_raise_irq(clock_pin_, clocked_.clock_line() ? 0 : 1);
  avr_raise_irq(data_in_pin_, clocked_.data_line() ? 0 : 1);
}

// After power-up or any reset: simavr dropped our timers and the pins'
// register contents, so both are set up again.
void BridgeSim::after_reset() {
  for (avr_irq_t* pin : {clock_pin_, data_in_pin_}) {
    // The pin interrupts pass changes only; a reset cleared the register behind them.
    avr_raise_irq(pin, pin->value ? 0 : 1);
  }
  drive_lines();
  start_timers();
}

void BridgeSim::start_timers() {
  clocked_.advance_to(now_ns());
  avr_cycle_timer_register(avr_, cycles_at(clocked_.next_step_ns()) - avr_->cycle, monitor_timer,
                           this);
  avr_cycle_timer_register(avr_, IO_PERIOD_NS * (F_CPU_HZ / 1'000'000) / 1000, io_timer, this);
}

avr_cycle_count_t BridgeSim::monitor_timer(avr_t*, avr_cycle_count_t, void* p) {
  auto* sim = static_cast<BridgeSim*>(p);
  const bool clock_before = sim->clocked_.clock_line();
  sim->clocked_.advance_to(sim->now_ns());
  sim->drive_lines();
  if (sim->reset_pulses_ >= 0 && !clock_before && sim->clocked_.clock_line() &&
      ++sim->reset_pulses_ == 8) {
    sim->reset_due_ = true;
    sim->reset_pulses_ = -1;
  }
  return sim->cycles_at(sim->clocked_.next_step_ns());
}

avr_cycle_count_t BridgeSim::io_timer(avr_t* avr, avr_cycle_count_t when, void* p) {
  static_cast<BridgeSim*>(p)->io();
  (void)avr;
  return when + IO_PERIOD_NS * (F_CPU_HZ / 1'000'000) / 1000;
}

void BridgeSim::data_out_changed(avr_irq_t*, uint32_t value, void* p) {
  auto* sim = static_cast<BridgeSim*>(p);
  const bool level = value == 0;
  if (sim->reset_armed_ && !level) {
    sim->reset_armed_ = false;
    sim->reset_pulses_ = 0;
  }
  sim->clocked_.set_pc_data(sim->now_ns(), level);
  sim->drive_lines();
}

void BridgeSim::uart_output(avr_irq_t*, uint32_t value, void* p) {
  static_cast<BridgeSim*>(p)->from_board(static_cast<uint8_t>(value));
}

// A byte the board's UART sends: it reaches the host once it is on the wire
// and half the USB round trip has passed.
void BridgeSim::from_board(uint8_t byte) {
  const uint64_t due = now_ns() + UART_BYTE_NS + options_.usb_delay_ns / 2;
  if (frame_left_ < 0 && byte == BRIDGE_SYNC) {
    ++frames_;
    if (options_.garbage_every && frames_ % options_.garbage_every == 0) {
      for (uint8_t g : GARBAGE) to_host_.push_back({due, g});
    }
    frame_left_ = 2;  // type and length, then we know the rest
    frame_position_ = 0;
    frame_length_ = 0;
    frame_crc_ = BRIDGE_CRC_INIT;
  } else if (frame_left_ > 0) {
    ++frame_position_;
    --frame_left_;
    if (frame_position_ == 1) frame_type_ = byte;
    if (frame_position_ == 2) {
      frame_length_ = byte;
      frame_left_ = byte + 2;
    }
    // --firmware-version, --protocol: the greetings say another version,
    // under a CRC made anew.
    const bool greeting =
        frame_type_ == BRIDGE_BOOT || frame_type_ == (BRIDGE_HELLO | BRIDGE_REPLY);
    if ((options_.fw_major >= 0 || options_.proto >= 0) && greeting) {
      if (frame_position_ == 3 && options_.proto >= 0) byte = static_cast<uint8_t>(options_.proto);
      if (frame_position_ == 4 && options_.fw_major >= 0)
        byte = static_cast<uint8_t>(options_.fw_major);
      if (frame_position_ == 5 && options_.fw_major >= 0)
        byte = static_cast<uint8_t>(options_.fw_minor);
      if (frame_position_ == frame_length_ + 3) byte = static_cast<uint8_t>(frame_crc_ >> 8);
      if (frame_position_ == frame_length_ + 4) byte = static_cast<uint8_t>(frame_crc_);
    }
    if (frame_position_ < frame_length_ + 3) frame_crc_ = bridge_crc_update(frame_crc_, byte);
    // --corrupt-frame: its last byte (the CRC's low half) flipped, after the CRC is made.
    if (frames_ == options_.corrupt_frame && frame_position_ == frame_length_ + 4) byte ^= 0x01;
    if (frame_left_ == 0) {
      frame_left_ = -1;
      if (frame_type_ == (BRIDGE_EXCHANGE | BRIDGE_REPLY)) {
        ++exchanges_;
        if (exchanges_ == options_.reset_after && !reset_done_) reset_armed_ = true;
        if (exchanges_ == options_.hang_after) hang_due_ = true;
      }
    }
  }
  to_host_.push_back({due, byte});
}

// A byte from the host on its way to the board: the last byte (the CRC's low
// half) of the --corrupt-request exchange or run request is flipped.
uint8_t BridgeSim::from_host(uint8_t byte) {
  if (request_left_ < 0) {
    if (byte == BRIDGE_SYNC) {
      request_left_ = 2;
      request_position_ = 0;
    }
    return byte;
  }
  ++request_position_;
  --request_left_;
  if (request_position_ == 1) {
    request_clocks_ = byte == BRIDGE_EXCHANGE || byte == BRIDGE_RUN;
    if (request_clocks_) ++exchange_requests_;
  }
  if (request_position_ == 2) request_left_ = byte + 2;
  if (request_left_ == 0) {
    request_left_ = -1;
    if (request_clocks_ && exchange_requests_ == options_.corrupt_request) byte ^= 0x01;
  }
  return byte;
}

void BridgeSim::io() {
  const uint64_t now = now_ns();
  // The host's bytes enter the UART no faster than the line carries them.
  if (!to_board_.empty() && to_board_.front().due_ns <= now && now - last_fed_ns_ >= UART_BYTE_NS) {
    // The real UART holds two received bytes and a third in its shift
    // register; one more while the firmware has read none of them is lost (a
    // data overrun), where simavr would queue it.
    const unsigned unread =
        uart_ ? (uart_->input.write - uart_->input.read) & (uart_fifo_fifo_size - 1) : 0;
    if (unread < UART_HELD) avr_raise_irq(uart_in_, to_board_.front().byte);
    to_board_.pop_front();
    last_fed_ns_ = now;
  }
  uint8_t out[256];
  size_t n = 0;
  while (!to_host_.empty() && to_host_.front().due_ns <= now && n < sizeof out) {
    out[n++] = to_host_.front().byte;
    to_host_.pop_front();
  }
  if (n) {
    // A host that reads nothing for long enough loses bytes, as with a real adapter.
    if (write(master_, out, n) < 0 && errno != EAGAIN) stop_signal = SIGHUP;
  }
  if (++io_ticks_ % 10) return;
  uint8_t in[256];
  const ssize_t got = read(master_, in, sizeof in);
  for (ssize_t i = 0; i < got; ++i) {
    to_board_.push_back({now + options_.usb_delay_ns / 2, from_host(in[i])});
  }
}

int BridgeSim::run() {
  wall_start_ = wall_ns();
  for (;;) {
    const int state = avr_run(avr_);
    if (state == cpu_Done || state == cpu_Crashed) {
      std::fprintf(stderr, "fq36-bridge-sim: the firmware stopped (simavr state %d)\n", state);
      return 1;
    }
    if (reset_due_) {
      reset_due_ = false;
      reset_done_ = true;
      avr_reset(avr_);
    }
    if (reset_seen_) {
      // A reset (the watchdog's or ours) dropped our timers; some versions of
      // simavr also count cycles from zero again.
      reset_seen_ = false;
      if (avr_->cycle < last_cycle_) base_ns_ += last_cycle_ * 1000 / (F_CPU_HZ / 1'000'000);
      after_reset();
    }
    last_cycle_ = avr_->cycle;
    if (hang_due_) {
      // A firmware stuck in a loop, its interrupts still served: only the
      // watchdog gets it out.
      hang_due_ = false;
      avr_->pc = spin_address_;
      avr_sreg_set(avr_, S_I, 1);
    }
    if (stop_signal) return 0;
    // Simulated time keeps within a millisecond of the wall clock: ahead,
    // we wait; behind (simavr was slow or not scheduled), the lost time is
    // let go rather than caught up at a faster pace, which would shorten
    // every delay the host sees.
    const uint64_t sim = now_ns();
    const uint64_t wall = wall_ns() - wall_start_;
    if (wall > sim + PACE_SLACK_NS) wall_start_ += wall - sim - PACE_SLACK_NS;
    if (sim > wall + PACE_SLACK_NS) {
      pollfd p = {master_, POLLIN, 0};
      poll(&p, 1, static_cast<int>((sim - wall) / 1'000'000));
    }
  }
}

}  // namespace

// simavr keeps some of its allocations past avr_terminate; in sanitizer
// builds they are its business, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsimavr\n"; }

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  SimState state = sim_factory_default();
  std::string error;
  if (!options.sim_state.empty() && !sim_state_load(options.sim_state, state, error)) {
    std::fprintf(stderr, "fq36-bridge-sim: %s\n", error.c_str());
    return 2;
  }
  if (options.unresponsive) state.faults.unresponsive = true;
  avr_global_logger_set(log_to_stderr);

  BridgeSim sim(options, std::move(state));
  std::string path;
  if (!sim.open_pty(path)) {
    std::fprintf(stderr, "fq36-bridge-sim: cannot make a pseudo-terminal: %s\n",
                 std::strerror(errno));
    return 2;
  }
  if (!sim.load(error)) {
    std::fprintf(stderr, "fq36-bridge-sim: %s\n", error.c_str());
    return 2;
  }
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  std::signal(SIGHUP, on_signal);
  std::printf("%s\n", path.c_str());
  std::fflush(stdout);

  const int status = sim.run();
  if (!options.sim_state.empty() && !sim_state_save(options.sim_state, sim.state(), error)) {
    std::fprintf(stderr, "fq36-bridge-sim: %s\n", error.c_str());
    return 2;
  }
  return status;
}
