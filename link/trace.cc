#include "link/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "link/link.h"

namespace {
std::FILE* trace_file = nullptr;

void put_line(const char* line) {
  std::fputs(line, trace_file);
  std::fputc('\n', trace_file);
  std::fflush(trace_file);
}
}  // namespace

bool link_trace_open(const std::string& path, std::string& error) {
  link_trace_close();
  if (path.empty()) return true;
  trace_file = std::fopen(path.c_str(), "a");
  if (!trace_file) {
    error = "cannot open trace file " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void link_trace_close() {
  if (trace_file) std::fclose(trace_file);
  trace_file = nullptr;
}

void trace_sent(const uint8_t* bytes, int sent, bool timed_out) {
  if (!trace_file) return;
  char line[64] = ">";
  size_t n = 1;
  for (int i = 0; i < sent; ++i) n += std::snprintf(line + n, sizeof line - n, " %02x", bytes[i]);
  if (timed_out) std::snprintf(line + n, sizeof line - n, " timeout");
  put_line(line);
}

void trace_received(const int16_t* reply, int count) {
  if (!trace_file) return;
  char line[64] = "<";
  size_t n = 1;
  for (int i = 0; i < count; ++i) {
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
  if (!trace_file) return;
  char line[64];
  std::snprintf(line, sizeof line,
                command >= 0x100 ? "%c %04x %02x %04x %s %d" : "%c %02x %02x %04x %s %d", kind,
                command, parameter & 0xFF, value, ok ? "ok" : "gave-up", attempts);
  put_line(line);
}

void trace_bell() {
  if (trace_file) put_line("bell");
}
