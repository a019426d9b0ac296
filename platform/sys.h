// SPDX-License-Identifier: GPL-2.0-or-later
// The system calls of the hardware links behind one class: the real one goes
// to the kernel, tests install a fake and so never reach a device or a port.
// Calls that fail return -1 with errno set, as the kernel's do.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <string>
#include <vector>

class Sys {
 public:
  virtual ~Sys() = default;

  // The serial device.
  virtual int open(const char* path, int flags) = 0;
  virtual int close(int fd) = 0;
  // TIOCMGET, TIOCMSET, TIOCMBIS, TIOCMBIC: the modem-control lines.
  virtual int modem_ioctl(int fd, unsigned long request, int* lines) = 0;
  // TIOCEXCL, TIOCNXCL: requests without an argument.
  virtual int plain_ioctl(int fd, unsigned long request) = 0;
  virtual int tcgetattr(int fd, termios* settings) = 0;
  virtual int tcsetattr(int fd, const termios* settings) = 0;  // at once (TCSANOW)
  virtual int flock(int fd, int operation) = 0;
  // Bytes on the serial device (the bridge board speaks frames over it) and
  // into the files the program keeps; the defaults fail with ENOSYS.
  virtual ssize_t read(int fd, void* into, size_t size);
  virtual ssize_t write(int fd, const void* bytes, size_t size);
  // Waits up to timeout_ms for bytes to read: 1 when there are, 0 when none came.
  virtual int poll_in(int fd, int timeout_ms);
  // The group that owns a path, to name it when access is denied.
  virtual int path_group(const char* path, gid_t* gid) = 0;
  virtual std::string group_name(gid_t gid) = 0;  // empty when unknown

  // Direct port I/O (x86 Linux); ioperm fails with ENOSYS elsewhere.
  virtual int ioperm(unsigned long from, unsigned long count, int on) = 0;
  // Whether this build has port I/O at all: an ENOSYS from ioperm then comes
  // from the kernel or a sandbox, not from the build.
  virtual bool port_io_built() const { return false; }
  virtual uint8_t inb(uint16_t port) = 0;
  virtual void outb(uint16_t port, uint8_t value) = 0;

  // Who runs the program, and giving up root.
  virtual uid_t getuid() = 0;
  virtual uid_t geteuid() = 0;
  virtual gid_t getgid() = 0;
  virtual gid_t getegid() = 0;
  virtual const char* getenv(const char* name) = 0;
  // The user's supplementary groups (the primary one included).
  virtual std::vector<gid_t> user_groups(uid_t uid, gid_t gid) = 0;
  virtual int setgroups(const std::vector<gid_t>& groups) = 0;
  virtual int setresgid(gid_t gid) = 0;  // real, effective and saved alike
  virtual int setresuid(uid_t uid) = 0;

  // Scheduling and memory, for the length of an exchange.
  virtual int sched_getscheduler() = 0;
  virtual int sched_setscheduler(int policy, int priority) = 0;
  virtual int mlockall(int flags) = 0;
  virtual int getrlimit(int resource, rlimit* limit) = 0;
  virtual int setrlimit(int resource, const rlimit* limit) = 0;

  // Flushing the files the program keeps (written with write above), so
  // that a full disk can be played.
  virtual int fsync(int fd) = 0;

  // A monotonic clock in microseconds.
  virtual uint64_t now_us() = 0;

  // Another program, found on PATH, run to its end with this one's standard
  // streams: its exit status, or -1 with errno when it could not be started.
  // The program's own file (to find what is installed beside it); empty
  // when unknown. The defaults fail with ENOSYS.
  virtual int run_program(const std::vector<std::string>& argv);
  virtual std::string program_path();
};

// The installed layer: the real one unless a test installed its fake.
Sys& platform_sys();
void sys_install(Sys* sys);  // nullptr puts the real one back
