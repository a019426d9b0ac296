// SPDX-License-Identifier: GPL-2.0-or-later
// A fake of the hardware links' system calls: it records every call, plays a
// serial device (modem lines, settings) and the UART ports, a user, and a
// clock that moves only when told. Optionally a simulated monitor sits at the
// end of a virtual cable, so that the hardware links run whole sessions;
// InstalledLink opens a backend on it for the length of a test.
#pragma once

#include <sched.h>
#include <sys/ioctl.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "link/link.h"
#include "platform/sys.h"
#include "ports/link_backend.h"
#include "ports/ports.h"
#include "sim/sim_monitor.h"

class FakeSys : public Sys {
 public:
  FakeSys();
  ~FakeSys() override;
  FakeSys(const FakeSys&) = delete;
  FakeSys& operator=(const FakeSys&) = delete;
  // The descriptor open() gives for the device: a real one the fake holds, so
  // that no file the program opens meanwhile (its link log, an image) shares
  // its number. Every other descriptor is a real file.
  const int device_fd;

  // Every call in order: "open /dev/ttyS0 O_RDWR|O_NOCTTY|O_NONBLOCK|O_CLOEXEC",
  // "TIOCMGET", "TIOCMBIS RTS", "inb 0x3fe", "outb 0x3fc 0x02", "setresuid 1000".
  std::vector<std::string> calls;
  bool record = true;  // off for long sessions
  // Called with each call's text, recorded or not (to look around at that moment).
  std::function<void(const std::string&)> on_call;
  uint64_t tiocmget_count = 0;
  // Calls that fail, by name ("open", "tcgetattr", "TIOCMGET", "ioperm",
  // "setresuid", "sched_setscheduler", ...), with the errno they set.
  std::map<std::string, int> fail;

  // The device: its lines (outputs and inputs), settings and owner group.
  int lines = TIOCM_DTR | TIOCM_RTS;
  termios settings{};
  bool device_open = false;
  gid_t device_gid = 20;
  std::map<gid_t, std::string> group_names = {{20, "dialout"}};
  // When set, gives the input lines for each TIOCMGET.
  std::function<int()> inputs;
  // Called with the new lines when an output line changed.
  std::function<void(int)> outputs_changed;

  // The UART ports.
  std::function<uint8_t(uint16_t)> in;
  std::function<void(uint16_t, uint8_t)> out;

  // The user.
  uid_t uid = 1000, euid = 1000;
  gid_t gid = 1000, egid = 1000;
  std::map<std::string, std::string> env;
  std::vector<gid_t> groups_of_user = {1000, 20};

  int policy = SCHED_OTHER;
  int priority = 0;
  rlimit rtprio{0, 0};

  // The clock: moves by these steps on each look and on each line read.
  uint64_t clock_us = 1'000'000;
  uint64_t step_per_look_us = 0;
  uint64_t step_per_read_us = 0;
  uint64_t looks = 0;

  // Runs as root started through sudo by user 1000.
  void as_sudo_root();

  int open(const char* path, int flags) override;
  int close(int fd) override;
  int modem_ioctl(int fd, unsigned long request, int* value) override;
  int plain_ioctl(int fd, unsigned long request) override;
  int tcgetattr(int fd, termios* t) override;
  int tcsetattr(int fd, const termios* t) override;
  int flock(int fd, int operation) override;
  int path_group(const char* path, gid_t* gid) override;
  std::string group_name(gid_t gid) override;
  int ioperm(unsigned long from, unsigned long count, int on) override;
  uint8_t inb(uint16_t port) override;
  void outb(uint16_t port, uint8_t value) override;
  uid_t getuid() override { return uid; }
  uid_t geteuid() override { return euid; }
  gid_t getgid() override { return gid; }
  gid_t getegid() override { return egid; }
  const char* getenv(const char* name) override;
  std::vector<gid_t> user_groups(uid_t uid, gid_t gid) override;
  int setgroups(const std::vector<gid_t>& groups) override;
  int setresgid(gid_t gid) override;
  int setresuid(uid_t uid) override;
  int sched_getscheduler() override;
  int sched_setscheduler(int policy, int priority) override;
  int mlockall(int flags) override;
  int getrlimit(int resource, rlimit* limit) override;
  int setrlimit(int resource, const rlimit* limit) override;
  // The files go to the real ones, unless "write" or "fsync" is in fail (a
  // full disk: ENOSPC). A failing write first lets write_budget bytes
  // through, in a short write as a filling disk does.
  ssize_t write(int fd, const void* data, size_t size) override;
  int fsync(int fd) override;
  size_t write_budget = 0;
  uint64_t now_us() override;

 private:
  bool fails(const std::string& name);
  void note(const std::string& call);
};

// Installs the fake as the system layer for its lifetime.
class FakeSysInstalled {
 public:
  explicit FakeSysInstalled(FakeSys& sys) { sys_install(&sys); }
  ~FakeSysInstalled() { sys_install(nullptr); }
};

// A hardware backend opened on the fake, with the given profile (or the one
// in force) and its port operations installed for the length of a test; the
// calls of opening it are forgotten.
struct InstalledLink {
  std::string error;
  std::unique_ptr<LinkBackend> link;
  bool installed = false;
  InstalledLink(std::unique_ptr<LinkBackend> (*open)(const LinkOptions&, std::string&),
                const LinkOptions& options, FakeSys& sys, const PortProfile* profile = nullptr)
      : link(open(options, error)) {
    if (link && profile) link_set_profile(*profile);
    installed = link && ports_install(link->port_ops());
    sys.calls.clear();
  }
  ~InstalledLink() {
    if (installed) ports_uninstall();
  }
};

// The cable to a simulated monitor. tty: the device's RTS reaches the
// monitor as the profile's register value on the control port, and the
// monitor's status register comes back as the lines (DSR/CTS, or CD/RI on
// the PC-9801). ioport: the UART's ports go straight to the monitor.
void fake_cable_tty(FakeSys& sys, SimMonitor& monitor, const PortProfile& profile);
void fake_cable_ioport(FakeSys& sys, SimMonitor& monitor);
