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
#include "tests/support/scratch_folder.h"
#include "tests/support/temp_directory.h"

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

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

std::string BinaryRun::file(const std::string& name) const {
  return file_text((fs::path(directory) / name).string());
}

BinaryRun run_binary(const BinaryOptions& options) {
  BinaryRun run;
  run.directory = scratch_folder_make("fq36adj-test-");
  const fs::path dir = run.directory;
  if (options.sample_data) {
    for (const auto& entry : fs::directory_iterator(fs::path(FQ36ADJ_SOURCE_DIR) / "data")) {
      const std::string name = entry.path().filename().string();
      if (name == "menuptr.usp" || name == "FQ36adj.usp") continue;
      fs::copy_file(entry.path(), dir / name);
    }
  }
  for (const auto& [name, text] : options.files) write_file(dir / name, text);
  if (options.prepare) options.prepare(run.directory);
  std::vector<std::string> args = {FQ36ADJ_BINARY};
  if (options.with_state_and_trace) {
    if (!options.state.empty()) write_file(dir / "state.json", options.state.dump());
    args.push_back("--sim-state=state.json");
    args.push_back("--trace=trace.log");
  }
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::wstring command;
  for (const std::string& arg : args)
    command += (command.empty() ? L"" : L" ") + quoted(win32_wide(arg));

  // The program's environment: this one's, with no ADJPC and a home and a
  // local application folder of its own, never the real ones.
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
  if (fs::exists(dir / "trace.log")) run.trace = file_text((dir / "trace.log").string());
  if (fs::exists(dir / "state.json")) {
    run.state = nlohmann::json::parse(file_text((dir / "state.json").string()), nullptr, false);
  }
  return run;
}
