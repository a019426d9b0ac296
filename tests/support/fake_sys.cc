// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/fake_sys.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

// Answers system calls from plain fields that a test sets, and notes the device, port and
// privilege calls as text. A call that can be made to fail is noted first and checked against the
// fail map next, so a failing call is seen too but stores no new setting. File writes and syncs
// are not noted and go to real descriptors. Two helpers tie the modem lines or the UART ports to a
// simulated monitor through callbacks that hold a reference to it, so the monitor must outlive
// their use.
std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*x", digits, value);
  return text;
}

// Names come in table order, whatever the bit values: RTS and DTR together give "DTR|RTS".
std::string line_names(int value) {
  std::string names;
  const std::pair<int, const char*> known[] = {{TIOCM_DTR, "DTR"}, {TIOCM_RTS, "RTS"},
                                               {TIOCM_CTS, "CTS"}, {TIOCM_CAR, "CD"},
                                               {TIOCM_RNG, "RI"},  {TIOCM_DSR, "DSR"}};
  for (const auto& [bit, name] : known) {
    if (value & bit) names += (names.empty() ? "" : "|") + std::string(name);
  }
  return names.empty() ? "none" : names;
}

std::string open_flags(int flags) {
  // The access mode is a field and not a set of bits, so it is masked out and compared as a whole.
  std::string text = (flags & O_ACCMODE) == O_RDWR ? "O_RDWR" : "O_other";
  if (flags & O_NOCTTY) text += "|O_NOCTTY";
  if (flags & O_NONBLOCK) text += "|O_NONBLOCK";
  if (flags & O_CLOEXEC) text += "|O_CLOEXEC";
  return text;
}

}  // namespace

void FakeSys::as_sudo_root() {
  uid = euid = 0;
  gid = egid = 0;
  env["SUDO_UID"] = "1000";
  env["SUDO_GID"] = "1000";
}

// The entry stays in the map, so the call goes on failing until the test removes it. As with real
// calls, errno is touched only on failure.
bool FakeSys::fails(const std::string& name) {
  auto it = fail.find(name);
  if (it == fail.end()) return false;
  errno = it->second;
  return true;
}

// The callback runs while calls does not yet hold this entry and before the caller looks at fail,
// so it can still make this very call fail.
void FakeSys::note(const std::string& call) {
  if (on_call) on_call(call);
  if (record) calls.push_back(call);
}

FakeSys::FakeSys() : device_fd(::memfd_create("fq36-fake-device", MFD_CLOEXEC)) {}

FakeSys::~FakeSys() { ::close(device_fd); }

int FakeSys::open(const char* path, int flags) {
  note(std::string("open ") + path + " " + open_flags(flags));
  if (fails("open")) return -1;
  device_open = true;
  return device_fd;
}

int FakeSys::close(int fd) {
  note("close");
  if (fd == device_fd) device_open = false;
  return 0;
}

int FakeSys::modem_ioctl(int, unsigned long request, int* value) {
  const int outputs = TIOCM_RTS | TIOCM_DTR;
  if (request == TIOCMGET) {
    ++tiocmget_count;
    clock_us += step_per_read_us;
    if (record || on_call) note("TIOCMGET");
    if (fails("TIOCMGET")) return -1;
    // The callback's bits replace everything but RTS and DTR, so an input it does not report reads
    // as 0. Without a callback, lines is returned as it stands.
    if (inputs) lines = (lines & outputs) | inputs();
    *value = lines;
    return 0;
  }
  const char* name = request == TIOCMSET   ? "TIOCMSET"
                     : request == TIOCMBIS ? "TIOCMBIS"
                                           : "TIOCMBIC";
  note(std::string(name) + " " + line_names(*value));
  if (fails(name)) return -1;
  const int before = lines;
  // The program can move only the two outputs; inputs keep their state. With RTS and CTS up,
  // setting DTR alone leaves DTR and CTS.
  if (request == TIOCMSET) lines = (lines & ~outputs) | (*value & outputs);
  if (request == TIOCMBIS) lines |= *value & outputs;
  if (request == TIOCMBIC) lines &= ~(*value & outputs);
  // Raising RTS when it is already up calls nothing: the callback gets changes, not every request.
  if (outputs_changed && (before & outputs) != (lines & outputs)) outputs_changed(lines);
  return 0;
}

int FakeSys::plain_ioctl(int, unsigned long request) {
  const char* name = request == TIOCEXCL ? "TIOCEXCL" : request == TIOCNXCL ? "TIOCNXCL" : "ioctl";
  note(name);
  return fails(name) ? -1 : 0;
}

int FakeSys::tcgetattr(int, termios* t) {
  note("tcgetattr");
  if (fails("tcgetattr")) return -1;
  *t = settings;
  return 0;
}

int FakeSys::tcsetattr(int, const termios* t) {
  note("tcsetattr");
  if (fails("tcsetattr")) return -1;
  settings = *t;
  return 0;
}

int FakeSys::flock(int, int operation) {
  note(operation == (LOCK_EX | LOCK_NB) ? "flock LOCK_EX|LOCK_NB" : "flock");
  return fails("flock") ? -1 : 0;
}

int FakeSys::path_group(const char*, gid_t* out) {
  *out = device_gid;
  return 0;
}

std::string FakeSys::group_name(gid_t g) {
  // An unknown group gives an empty name, not an error.
  auto it = group_names.find(g);
  return it == group_names.end() ? "" : it->second;
}

int FakeSys::ioperm(unsigned long from, unsigned long count, int on) {
  note("ioperm " + hex(from, 3) + " " + std::to_string(count) + " " + std::to_string(on));
  return fails("ioperm") ? -1 : 0;
}

uint8_t FakeSys::inb(uint16_t port) {
  // The clock moves before the port is read, so the callback already sees the new time.
  clock_us += step_per_read_us;
  if (record || on_call) note("inb " + hex(port, 3));
  return in ? in(port) : 0xFF;
}

void FakeSys::outb(uint16_t port, uint8_t value) {
  // Noted before the value goes out, so on_call sees the device as it was before this write.
  if (record || on_call) note("outb " + hex(port, 3) + " " + hex(value, 2));
  if (out) out(port, value);
}

const char* FakeSys::getenv(const char* name) {
  // The pointer leads into the env map and holds only until that entry is changed or removed.
  auto it = env.find(name);
  return it == env.end() ? nullptr : it->second.c_str();
}

std::vector<gid_t> FakeSys::user_groups(uid_t, gid_t) { return groups_of_user; }

int FakeSys::setgroups(const std::vector<gid_t>& groups) {
  std::string text = "setgroups";
  for (gid_t g : groups) text += " " + std::to_string(g);
  note(text);
  return fails("setgroups") ? -1 : 0;
}

int FakeSys::setresgid(gid_t g) {
  note("setresgid " + std::to_string(g));
  if (fails("setresgid")) return -1;
  gid = egid = g;
  return 0;
}

int FakeSys::setresuid(uid_t u) {
  note("setresuid " + std::to_string(u));
  if (fails("setresuid")) return -1;
  uid = euid = u;
  return 0;
}

int FakeSys::sched_getscheduler() { return policy; }

int FakeSys::sched_setscheduler(int p, int prio) {
  note(std::string("sched_setscheduler ") + (p == SCHED_FIFO ? "SCHED_FIFO" : "SCHED_OTHER") + " " +
       std::to_string(prio));
  if (fails("sched_setscheduler")) return -1;
  policy = p;
  priority = prio;
  return 0;
}

int FakeSys::mlockall(int) {
  note("mlockall");
  return fails("mlockall") ? -1 : 0;
}

int FakeSys::getrlimit(int, rlimit* limit) {
  *limit = rtprio;
  return 0;
}

int FakeSys::setrlimit(int, const rlimit* limit) {
  note("setrlimit RTPRIO " + std::to_string(limit->rlim_cur));
  if (fails("setrlimit")) return -1;
  rtprio = *limit;
  return 0;
}

// The step is added before the time is returned: with a step of 10 the first look gives 1000010.
// With a step of 0 a loop that only looks at the time never reaches its deadline.
uint64_t FakeSys::now_us() {
  ++looks;
  clock_us += step_per_look_us;
  return clock_us;
}

void fake_cable_tty(FakeSys& sys, SimMonitor& monitor, const PortProfile& profile) {
  const bool pc98 = profile.control_port == 0x32;
  const int clock_line = pc98 ? TIOCM_CAR : TIOCM_DSR;
  const int data_line = pc98 ? TIOCM_RNG : TIOCM_CTS;
  // The profile is copied into the callback, so the caller's may go away. A change of DTR alone
  // also comes here and writes the value for the unchanged RTS again.
  sys.outputs_changed = [&monitor, profile](int lines) {
    monitor.port_out(profile.control_port,
                     (lines & TIOCM_RTS) ? profile.data_out_high : profile.data_out_low);
  };
  sys.inputs = [&monitor, profile, clock_line, data_line] {
    // After the flip a set bit means an asserted line. With 0x20 in both clock_mask and
    // level_invert, a status of 0x00 reports the clock line as set and 0x20 as clear.
    const uint8_t asserted = monitor.port_in(profile.status_port) ^ profile.level_invert;
    return ((asserted & profile.clock_mask) ? clock_line : 0) |
           ((asserted & profile.data_in_mask) ? data_line : 0);
  };
}

void fake_cable_ioport(FakeSys& sys, SimMonitor& monitor) {
  sys.in = [&monitor](uint16_t port) { return monitor.port_in(port); };
  sys.out = [&monitor](uint16_t port, uint8_t value) { monitor.port_out(port, value); };
}

// The budget counts only while "write" is in fail. With a budget of 10, two writes of 8 bytes
// return 8 and 2, and the third fails with the errno from the map.
ssize_t FakeSys::write(int fd, const void* data, size_t size) {
  if (fail.count("write")) {
    if (write_budget == 0 && fails("write")) return -1;
    size = std::min(size, write_budget);
  }
  const ssize_t n = ::write(fd, data, size);
  // Charged with what really went out, which can be less than was asked for.
  if (n > 0 && fail.count("write")) write_budget -= static_cast<size_t>(n);
  return n;
}

int FakeSys::fsync(int fd) {
  if (fails("fsync")) return -1;
  return ::fsync(fd);
}
