// SPDX-License-Identifier: GPL-2.0-or-later
// The Win32 calls of the COM-port links behind one class: the real one goes
// to Windows, tests install a fake and so never reach a port. Calls that fail
// return FALSE (or INVALID_HANDLE_VALUE) and leave their reason in
// last_error(), as Windows' do. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>

class WinSys {
 public:
  virtual ~WinSys() = default;

  // The port, opened for this program alone (no sharing) and synchronously.
  virtual HANDLE open_port(const wchar_t* path) = 0;
  virtual BOOL close(HANDLE port) = 0;
  virtual BOOL get_state(HANDLE port, DCB* settings) = 0;
  virtual BOOL set_state(HANDLE port, const DCB* settings) = 0;
  virtual BOOL get_timeouts(HANDLE port, COMMTIMEOUTS* timeouts) = 0;
  virtual BOOL set_timeouts(HANDLE port, const COMMTIMEOUTS* timeouts) = 0;
  // EscapeCommFunction: SETRTS, CLRRTS, SETDTR, CLRDTR.
  virtual BOOL escape(HANDLE port, DWORD function) = 0;
  // GetCommModemStatus: MS_CTS_ON, MS_DSR_ON, MS_RING_ON, MS_RLSD_ON.
  virtual BOOL modem_status(HANDLE port, DWORD* lines) = 0;
  // Bytes on the port (the bridge board's frames); reads return what came
  // within the port's time-outs, possibly nothing.
  virtual BOOL read(HANDLE port, void* into, DWORD size, DWORD* got) = 0;
  virtual BOOL write(HANDLE port, const void* bytes, DWORD size, DWORD* done) = 0;
  virtual DWORD last_error() = 0;
  // The calling thread above every ordinary one for an exchange, and back.
  virtual void exchange_priority(bool high) = 0;
  // A monotonic clock in microseconds.
  virtual uint64_t now_us() = 0;
};

// The installed layer: the real one unless a test installed its fake.
WinSys& win_sys();
void win_sys_install(WinSys* sys);  // nullptr puts the real one back
