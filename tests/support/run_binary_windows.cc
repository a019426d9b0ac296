// SPDX-License-Identifier: GPL-2.0-or-later
// run_binary on Windows: the program started with CreateProcessW, its
// standard streams on pipes, in a fresh folder with an environment of its own.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/win32_text.h"
#include "tests/support/run_binary.h"
#include "tests/support/run_binary_steps.h"
#include "tests/support/temp_directory.h"

namespace fs = std::filesystem;

namespace {

std::string drain(HANDLE handle) {
  std::string text;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(handle, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
  CloseHandle(handle);
  return text;
}

// A pipe whose end for the program is inherited and whose end here is not.
void pipe_for_child(HANDLE& ours, HANDLE& theirs, bool child_reads) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) throw std::runtime_error("CreatePipe");
  ours = child_reads ? write_end : read_end;
  theirs = child_reads ? read_end : write_end;
  SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
}

// The command line as the C runtime splits it again: quoted, with the
// backslashes before a quote doubled.
std::wstring quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

}  // namespace

BinaryRun run_binary(const BinaryOptions& options) {
  BinaryRun run;
  std::vector<std::string> args = run_binary_prepare(options, run);
  std::wstring command;
  for (const std::string& arg : args)
    command += (command.empty() ? L"" : L" ") + quoted(win32_wide(arg));

  // The program's environment: this one's, with no ADJPC, no configuration
  // folder, and a home and a local application folder of its own, never the
  // real ones.
  std::map<std::wstring, std::wstring> environment;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
      const std::wstring text = entry;
      const size_t equals = text.find(L'=', 1);
      if (equals != std::wstring::npos)
        environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    FreeEnvironmentStringsW(block);
  }
  environment.erase(L"ADJPC");
  environment.erase(L"XDG_CONFIG_HOME");
  environment[L"HOME"] = win32_wide(run.directory);
  environment[L"LOCALAPPDATA"] = win32_wide(run.directory + "\\state");
  for (const auto& [name, value] : options.env) environment[win32_wide(name)] = win32_wide(value);
  std::wstring block;
  for (const auto& [name, value] : environment) block += name + L"=" + value + L'\0';
  block += L'\0';

  HANDLE in_ours, in_theirs, out_ours, out_theirs, err_ours, err_theirs;
  pipe_for_child(in_ours, in_theirs, true);
  pipe_for_child(out_ours, out_theirs, false);
  pipe_for_child(err_ours, err_theirs, false);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_theirs;
  startup.hStdOutput = out_theirs;
  startup.hStdError = err_theirs;
  PROCESS_INFORMATION process{};
  const std::wstring folder = win32_wide(run.directory);
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                      block.data(), folder.c_str(), &startup, &process)) {
    throw std::runtime_error("CreateProcessW failed: " + win32_last_error_text());
  }
  CloseHandle(process.hThread);
  CloseHandle(in_theirs);
  CloseHandle(out_theirs);
  CloseHandle(err_theirs);
  std::string errors;
  std::thread err_reader([&] { errors = drain(err_ours); });
  std::thread writer([&] {
    const std::string& input = options.input;
    size_t done = 0;
    while (done < input.size()) {
      DWORD n = 0;
      if (!WriteFile(in_ours, input.data() + done, static_cast<DWORD>(input.size() - done), &n,
                     nullptr) ||
          n == 0) {
        break;
      }
      done += n;
    }
    CloseHandle(in_ours);
  });
  run.screen = drain(out_ours);
  writer.join();
  err_reader.join();
  run.errors = errors;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  run.exit_status = static_cast<int>(status);
  run_binary_collect(run);
  return run;
}
