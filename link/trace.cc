// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/trace.h"

#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "files/file_replacement.h"
#include "link/link.h"
#include "link/running_link.h"

namespace {

// Looked up anew on each call, so the lines follow whichever link is current: an inner link logs
// to its own file, and the outer link's log goes on once the inner one has ended.
LinkTraceFile& log_file() { return link_current().trace; }

// Each line goes out whole at once, so a log cut by a kill ends on a line end.
void put_line(const char* line) {
  LinkTraceFile& log = log_file();
  int& trace_fd = log.fd;
  if (log_file().fd < 0) return;
  const std::string& trace_path = log.path;
  std::string& trace_error = log.error;
  std::string text = line;
  text += '\n';
  std::string why;
  if (!append_file_write(trace_fd, text, why)) {
    // The reason is kept for link_trace_close to hand over. Setting the descriptor to -1 turns the
    // log off, so later lines return early and the first failure stays the one told.
    trace_error = "trace file " + trace_path + " cut short: " + why;
    close(trace_fd);
    trace_fd = -1;
  }
}
}  // namespace

bool link_trace_open(const std::string& path, std::string& error) {
  // Ends a log the current link still has open, whose descriptor would otherwise be lost when the
  // new one is stored.
  link_trace_close();
  LinkTraceFile& log = log_file();
  int& trace_fd = log.fd;
  std::string& trace_error = log.error;
  trace_error.clear();
  if (path.empty()) return true;
  trace_fd = append_file_open(path, error);
  if (trace_fd < 0) {
    // "cannot write F: why" from the check, as this option's line.
    error = "cannot open trace file " + path + error.substr(error.find(path) + path.size());
    return false;
  }
  log.path = path;
  return true;
}

bool link_trace_close(std::string* error) {
  LinkTraceFile& log = log_file();
  int& trace_fd = log.fd;
  const std::string& trace_path = log.path;
  std::string& trace_error = log.error;
  // The close comes before the test of the error, so an open descriptor is closed whatever the
  // error holds; an error already kept is not overwritten.
  if (trace_fd >= 0 && close(trace_fd) != 0 && trace_error.empty()) {
    trace_error = "trace file " + trace_path + " cut short: could not be closed";
  }
  trace_fd = -1;
  // Handed over before it is cleared below: empty when the log is whole. A second close finds no
  // descriptor and no error, and returns true.
  if (error) *error = trace_error;
  const bool whole = trace_error.empty();
  trace_error.clear();
  return whole;
}

void trace_sent(const uint8_t* bytes, int sent, bool timed_out) {
  if (log_file().fd < 0) return;
  char line[64] = ">";
  size_t n = 1;
  // n is where the next text goes: the mark makes it 1 and each byte adds a space and two digits,
  // so three bytes bring it to 10.
  for (int i = 0; i < sent; ++i) n += std::snprintf(line + n, sizeof line - n, " %02x", bytes[i]);
  if (timed_out) std::snprintf(line + n, sizeof line - n, " timeout");
  put_line(line);
}

void trace_received(const int16_t* reply, int count) {
  if (log_file().fd < 0) return;
  char line[64] = "<";
  size_t n = 1;
  for (int i = 0; i < count; ++i) {
    // A negative entry stands for a byte that did not come; the signed 16-bit type keeps it apart
    // from a real 0xFF.
    if (reply[i] < 0) {
      n += std::snprintf(line + n, sizeof line - n, " --");
    } else {
      n += std::snprintf(line + n, sizeof line - n, " %02x", reply[i]);
    }
  }
  put_line(line);
}

void trace_summary(char kind, uint16_t command, uint16_t parameter, uint16_t value, bool ok,
                   int attempts) {
  if (log_file().fd < 0) return;
  char line[64];
  // Commands from 0x100 up take four digits: 0x56 prints as 56, 0x156 as 0156. Only the
  // parameter's low byte is shown.
  std::snprintf(line, sizeof line,
                command >= 0x100 ? "%c %04x %02x %04x %s %d" : "%c %02x %02x %04x %s %d", kind,
                command, parameter & 0xFF, value, ok ? "ok" : "gave-up", attempts);
  put_line(line);
}

void trace_bell() {
  if (log_file().fd >= 0) put_line("bell");
}
