// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/fake_win_sys_windows.h"

#include "platform/win32_text.h"

namespace {
// Any value but INVALID_HANDLE_VALUE: nothing behind it is ever touched.
const HANDLE PORT = reinterpret_cast<HANDLE>(0x5E5);
}  // namespace

// The port starts out unlike what a link needs, so a test can see whether the link changes these
// settings and later puts them back. The rts flag is kept apart from the DCB and starts false.
FakeWinSys::FakeWinSys() {
  settings.DCBlength = sizeof settings;
  settings.BaudRate = CBR_9600;
  settings.fBinary = TRUE;
  // As many ports are left by other programs: handshaking on.
  settings.fOutxCtsFlow = TRUE;
  settings.fRtsControl = RTS_CONTROL_HANDSHAKE;
  settings.fDtrControl = DTR_CONTROL_ENABLE;
  settings.ByteSize = 8;
  timeouts.ReadTotalTimeoutConstant = 500;
}

FakeWinSys::~FakeWinSys() = default;

// Notes the call before looking it up, so a failing call shows in calls too. The whole text must
// match: an open fails only under a key with its path, such as "open \\.\COM3". The entry stays in
// fail, so the same call keeps failing until the test removes it, and error_ keeps the last
// failure's code through later successes.
bool FakeWinSys::failed(const std::string& call) {
  calls.push_back(call);
  const auto it = fail.find(call);
  if (it == fail.end()) return false;
  error_ = it->second;
  return true;
}

HANDLE FakeWinSys::open_port(const wchar_t* path) {
  if (failed("open " + win32_narrow(path))) return INVALID_HANDLE_VALUE;
  port_open = true;
  return PORT;
}

BOOL FakeWinSys::close(HANDLE) {
  // Bypasses failed(), so an entry in fail has no effect on closing.
  calls.push_back("CloseHandle");
  port_open = false;
  return TRUE;
}

BOOL FakeWinSys::get_state(HANDLE, DCB* into) {
  if (failed("GetCommState")) return FALSE;
  *into = settings;
  return TRUE;
}

BOOL FakeWinSys::set_state(HANDLE, const DCB* from) {
  if (failed("SetCommState")) return FALSE;
  settings = *from;
  // Only RTS_CONTROL_ENABLE counts as a raised line; handshake or disable leaves rts false.
  rts = from->fRtsControl == RTS_CONTROL_ENABLE;
  return TRUE;
}

BOOL FakeWinSys::get_timeouts(HANDLE, COMMTIMEOUTS* into) {
  if (failed("GetCommTimeouts")) return FALSE;
  *into = timeouts;
  return TRUE;
}

BOOL FakeWinSys::set_timeouts(HANDLE, const COMMTIMEOUTS* from) {
  if (failed("SetCommTimeouts")) return FALSE;
  timeouts = *from;
  return TRUE;
}

BOOL FakeWinSys::escape(HANDLE, DWORD function) {
  const char* name = function == SETRTS   ? "SETRTS"
                     : function == CLRRTS ? "CLRRTS"
                     : function == SETDTR ? "SETDTR"
                                          : "CLRDTR";
  if (failed(name)) return FALSE;
  // Reached only when the call succeeds, and the DTR functions leave rts as it was.
  if (function == SETRTS || function == CLRRTS) rts = function == SETRTS;
  return TRUE;
}

BOOL FakeWinSys::modem_status(HANDLE, DWORD* lines) {
  // inputs runs anew for each successful query, so a test can change the lines between two looks.
  if (failed("GetCommModemStatus")) return FALSE;
  *lines = inputs();
  return TRUE;
}

BOOL FakeWinSys::read(HANDLE, void*, DWORD, DWORD* got) {
  *got = 0;
  // Success with zero bytes is what a read that timed out looks like.
  return !failed("ReadFile");
}

BOOL FakeWinSys::write(HANDLE, const void*, DWORD size, DWORD* done) {
  *done = size;
  return !failed("WriteFile");
}

void FakeWinSys::exchange_priority(bool high) {
  calls.push_back(high ? "priority high" : "priority normal");
}
