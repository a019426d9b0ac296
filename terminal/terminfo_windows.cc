// SPDX-License-Identifier: GPL-2.0-or-later
// Windows has no terminfo database: its console, with virtual-terminal
// processing on, understands the sequences of the one entry below (xterm's
// subset that Windows 10's console documents). The renderer looks it up
// through the same calls as on Linux. It has no carriage return and no line
// feed: the cursor is always placed (Wine's console loses its place after a
// carriage return in virtual-terminal mode, and it costs a few bytes only).
#include <cstdarg>
#include <cstring>
#include <string>

extern "C" {
int setupterm(const char* term, int fd, int* error);
char* tigetstr(const char* name);
int tigetnum(const char* name);
int tigetflag(const char* name);
char* tiparm(const char* pattern, ...);
struct term;
term* set_curterm(term* terminal);
int del_curterm(term* terminal);
}

namespace {

struct Capability {
  const char* name;
  const char* value;
};

constexpr Capability STRINGS[] = {
    {"clear", "\x1b[H\x1b[2J"},
    {"cup", "\x1b[%i%p1%d;%p2%dH"},
    {"civis", "\x1b[?25l"},
    {"cnorm", "\x1b[?25h"},
    {"sgr0", "\x1b[0m"},
    {"bold", "\x1b[1m"},
    {"rev", "\x1b[7m"},
    {"smso", "\x1b[7m"},
    {"smul", "\x1b[4m"},
    {"invis", "\x1b[8m"},
    {"setaf", "\x1b[3%p1%dm"},
    {"setab", "\x1b[4%p1%dm"},
    {"smcup", "\x1b[?1049h"},
    {"rmcup", "\x1b[?1049l"},
    {"bel", "\a"},
};

}  // namespace

int setupterm(const char*, int, int* error) {
  if (error) *error = 1;
  return 0;
}

// The one entry is no loaded object: nothing to make current or free.
term* set_curterm(term*) { return nullptr; }
int del_curterm(term*) { return 0; }

char* tigetstr(const char* name) {
  for (const Capability& capability : STRINGS) {
    if (std::strcmp(capability.name, name) == 0) return const_cast<char*>(capability.value);
  }
  return nullptr;
}

int tigetnum(const char* name) { return std::strcmp(name, "colors") == 0 ? 8 : -1; }

// Writing the last column wraps only at the next character, as xterm does.
int tigetflag(const char* name) {
  return std::strcmp(name, "am") == 0 || std::strcmp(name, "xenl") == 0 ? 1 : 0;
}

// The part of terminfo's parameter language the entry above uses: %i, %p1,
// %p2, %d and %%.
char* tiparm(const char* pattern, ...) {
  static thread_local std::string out;
  va_list args;
  va_start(args, pattern);
  const int first = va_arg(args, int);
  const int second = va_arg(args, int);
  va_end(args);
  int params[2] = {first, second};
  int pushed = 0;
  out.clear();
  for (const char* p = pattern; *p; ++p) {
    if (*p != '%') {
      out.push_back(*p);
      continue;
    }
    switch (*++p) {
      case 'i':
        ++params[0];
        ++params[1];
        break;
      case 'p':
        pushed = *++p == '2' ? params[1] : params[0];
        break;
      case 'd':
        out += std::to_string(pushed);
        break;
      case '%':
        out.push_back('%');
        break;
      default:
        return nullptr;
    }
  }
  return out.data();
}
