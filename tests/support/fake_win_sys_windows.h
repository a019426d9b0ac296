// SPDX-License-Identifier: GPL-2.0-or-later
// A COM port that is not there: the Win32 calls of the COM-port links answer
// from this fake, which notes every call, holds the port's settings and
// lines, and fails the calls a test names. Windows only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/win_sys.h"

class FakeWinSys : public WinSys {
 public:
  FakeWinSys();
  ~FakeWinSys() override;

  HANDLE open_port(const wchar_t* path) override;
  BOOL close(HANDLE port) override;
  BOOL get_state(HANDLE port, DCB* settings) override;
  BOOL set_state(HANDLE port, const DCB* settings) override;
  BOOL get_timeouts(HANDLE port, COMMTIMEOUTS* timeouts) override;
  BOOL set_timeouts(HANDLE port, const COMMTIMEOUTS* timeouts) override;
  BOOL escape(HANDLE port, DWORD function) override;
  BOOL modem_status(HANDLE port, DWORD* lines) override;
  BOOL read(HANDLE port, void* into, DWORD size, DWORD* got) override;
  BOOL write(HANDLE port, const void* bytes, DWORD size, DWORD* done) override;
  DWORD last_error() override { return error_; }
  void exchange_priority(bool high) override;
  uint64_t now_us() override { return clock_us += 1; }

  // "open \\.\COM3", "GetCommState", "SetCommState", "GetCommTimeouts",
  // "SetCommTimeouts", "SETRTS", "CLRRTS", "GetCommModemStatus", ...
  std::vector<std::string> calls;
  std::map<std::string, DWORD> fail;  // call name -> the error it fails with
  DCB settings{};                     // the port's, as SetCommState left them
  COMMTIMEOUTS timeouts{};
  bool rts = false;
  bool port_open = false;
  std::function<DWORD()> inputs = [] { return DWORD{0}; };  // MS_*_ON lines
  uint64_t clock_us = 0;

 private:
  bool failed(const std::string& call);
  DWORD error_ = 0;
};

// The fake installed as the Win32 layer for the length of a test.
struct FakeWinSysInstalled {
  explicit FakeWinSysInstalled(FakeWinSys& sys) { win_sys_install(&sys); }
  ~FakeWinSysInstalled() { win_sys_install(nullptr); }
};
