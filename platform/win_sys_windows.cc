// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win_sys.h"

namespace {

// Passes port, priority and clock calls to Windows, and keeps the pointer through which callers
// reach either this object or an installed replacement. The pointer starts at the real object, so
// no install is needed first. Ports open without overlapped I/O, so reads and writes pass no
// OVERLAPPED and block until done or timed out.
class RealWinSys : public WinSys {
 public:
  HANDLE open_port(const wchar_t* path) override {
    return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  BOOL close(HANDLE port) override { return CloseHandle(port); }
  BOOL get_state(HANDLE port, DCB* settings) override {
    settings->DCBlength = sizeof *settings;
    return GetCommState(port, settings);
  }
  BOOL set_state(HANDLE port, const DCB* settings) override {
    DCB copy = *settings;
    return SetCommState(port, &copy);
  }
  BOOL get_timeouts(HANDLE port, COMMTIMEOUTS* timeouts) override {
    return GetCommTimeouts(port, timeouts);
  }
  BOOL set_timeouts(HANDLE port, const COMMTIMEOUTS* timeouts) override {
    COMMTIMEOUTS copy = *timeouts;
    return SetCommTimeouts(port, &copy);
  }
  BOOL escape(HANDLE port, DWORD function) override { return EscapeCommFunction(port, function); }
  BOOL modem_status(HANDLE port, DWORD* lines) override { return GetCommModemStatus(port, lines); }
  BOOL read(HANDLE port, void* into, DWORD size, DWORD* got) override {
    return ReadFile(port, into, size, got, nullptr);
  }
  BOOL write(HANDLE port, const void* bytes, DWORD size, DWORD* done) override {
    return WriteFile(port, bytes, size, done, nullptr);
  }
  DWORD last_error() override { return GetLastError(); }
  // Going back sets normal priority, not whatever the thread had before.
  void exchange_priority(bool high) override {
    SetThreadPriority(GetCurrentThread(),
                      high ? THREAD_PRIORITY_TIME_CRITICAL : THREAD_PRIORITY_NORMAL);
  }
  uint64_t now_us() override {
    static const LONGLONG frequency = [] {
      LARGE_INTEGER f{};
      QueryPerformanceFrequency(&f);
      return f.QuadPart;
    }();
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    // Whole seconds and the remainder are scaled apart to keep the products from overflowing: at
    // 10,000,000 ticks a second, 25,000,000 ticks give 2,000,000 + 500,000 us.
    return static_cast<uint64_t>(now.QuadPart / frequency * 1000000 +
                                 now.QuadPart % frequency * 1000000 / frequency);
  }
};

RealWinSys real;
WinSys* installed = &real;

}  // namespace

WinSys& win_sys() { return *installed; }
// Ownership stays with the caller: a fake must outlive its installation.
void win_sys_install(WinSys* sys) { installed = sys ? sys : &real; }
