// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sys.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define FQ36_HAVE_PORT_IO 1
#endif

// These defaults let a derived Sys leave out calls it does not need: one that is reached anyway
// fails with -1 and ENOSYS, like a real call.
ssize_t Sys::read(int, void*, size_t) {
  errno = ENOSYS;
  return -1;
}

ssize_t Sys::write(int, const void*, size_t) {
  errno = ENOSYS;
  return -1;
}

int Sys::poll_in(int, int) {
  errno = ENOSYS;
  return -1;
}

int Sys::run_program(const std::vector<std::string>&) {
  errno = ENOSYS;
  return -1;
}

std::string Sys::program_path() { return {}; }

namespace {

class RealSys : public Sys {
 public:
  int open(const char* path, int flags) override { return ::open(path, flags); }
  int close(int fd) override { return ::close(fd); }
  int modem_ioctl(int fd, unsigned long request, int* lines) override {
    return ::ioctl(fd, request, lines);
  }
  int plain_ioctl(int fd, unsigned long request) override { return ::ioctl(fd, request); }
  int tcgetattr(int fd, termios* settings) override { return ::tcgetattr(fd, settings); }
  int tcsetattr(int fd, const termios* settings) override {
    return ::tcsetattr(fd, TCSANOW, settings);
  }
  int flock(int fd, int operation) override { return ::flock(fd, operation); }
  ssize_t read(int fd, void* into, size_t size) override { return ::read(fd, into, size); }
  ssize_t write(int fd, const void* bytes, size_t size) override {
    return ::write(fd, bytes, size);
  }
  int poll_in(int fd, int timeout_ms) override {
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, timeout_ms);
    // poll also counts a hang-up or an error on the descriptor as ready, so 1 can come without
    // bytes; the read that follows tells which.
    return ready > 0 ? 1 : ready;
  }
  int path_group(const char* path, gid_t* gid) override {
    struct stat info;
    if (::stat(path, &info) != 0) return -1;
    *gid = info.st_gid;
    return 0;
  }
  std::string group_name(gid_t gid) override {
    const group* entry = ::getgrgid(gid);
    return entry && entry->gr_name ? entry->gr_name : "";
  }

#ifdef FQ36_HAVE_PORT_IO
  int ioperm(unsigned long from, unsigned long count, int on) override {
    return ::ioperm(from, count, on);
  }
  bool port_io_built() const override { return true; }
  uint8_t inb(uint16_t port) override { return ::inb(port); }
  // The C library's outb takes the value first and the port second, the reverse of this method's
  // order.
  void outb(uint16_t port, uint8_t value) override { ::outb(value, port); }
#else
  int ioperm(unsigned long, unsigned long, int) override {
    errno = ENOSYS;
    return -1;
  }
  uint8_t inb(uint16_t) override { return 0xFF; }
  void outb(uint16_t, uint8_t) override {}
#endif

  uid_t getuid() override { return ::getuid(); }
  uid_t geteuid() override { return ::geteuid(); }
  gid_t getgid() override { return ::getgid(); }
  gid_t getegid() override { return ::getegid(); }
  const char* getenv(const char* name) override { return std::getenv(name); }
  std::vector<gid_t> user_groups(uid_t uid, gid_t gid) override {
    const passwd* user = ::getpwuid(uid);
    // Without an account entry the list holds just gid, so passing it to setgroups still drops the
    // other groups the process had.
    if (!user || !user->pw_name) return {gid};
    // getgrouplist returns -1 when the buffer is too small and puts the needed size into count.
    // With 40 groups the first call fails and sets count to 40, the vector grows and the second
    // call fits; with 3, the last resize trims 32 entries to 3.
    int count = 32;
    std::vector<gid_t> groups(count);
    while (::getgrouplist(user->pw_name, gid, groups.data(), &count) < 0) groups.resize(count);
    groups.resize(count);
    return groups;
  }
  int setgroups(const std::vector<gid_t>& groups) override {
    return ::setgroups(groups.size(), groups.data());
  }
  int setresgid(gid_t gid) override { return ::setresgid(gid, gid, gid); }
  int setresuid(uid_t uid) override { return ::setresuid(uid, uid, uid); }

  int sched_getscheduler() override { return ::sched_getscheduler(0); }
  int sched_setscheduler(int policy, int priority) override {
    sched_param param{};
    param.sched_priority = priority;
    return ::sched_setscheduler(0, policy, &param);
  }
  int mlockall(int flags) override { return ::mlockall(flags); }
  int getrlimit(int resource, rlimit* limit) override {
    return ::getrlimit(static_cast<decltype(RLIMIT_RTPRIO)>(resource), limit);
  }
  int setrlimit(int resource, const rlimit* limit) override {
    return ::setrlimit(static_cast<decltype(RLIMIT_RTPRIO)>(resource), limit);
  }

  int fsync(int fd) override { return ::fsync(fd); }

  uint64_t now_us() override {
    using namespace std::chrono;
    // steady_clock is not moved by changes to the system time, so differences between two readings
    // hold.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
  }
  int run_program(const std::vector<std::string>& argv) override {
    std::vector<char*> args;
    // The pointers borrow argv's strings, which outlive the call; argv must hold at least the
    // program name, since args[0] is what gets looked up.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns its error number instead of setting errno, so it is copied there for
    // the caller.
    if (const int error = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ)) {
      errno = error;
      return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
    // A child ended by a signal reports 128 plus its number, as shells do: signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string program_path() override {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink adds no terminating null, so the string is built from the returned length.
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
  }
};

RealSys real;
Sys* installed = &real;

}  // namespace

Sys& platform_sys() { return *installed; }
// Only the pointer is kept: the caller owns the fake, which must stay alive until another install
// replaces it.
void sys_install(Sys* sys) { installed = sys ? sys : &real; }
