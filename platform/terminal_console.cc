// Placeholder until the terminal console lands: bytes in, bytes out.
#include "platform/terminal_console.h"

#include <unistd.h>

#include <ctime>
#include <string>

namespace {
class PlainConsole : public ConsoleBackend {
 public:
  void write(std::string_view bytes) override { pending_.append(bytes); }
  void flush() override {
    if (!pending_.empty()) (void)!::write(1, pending_.data(), pending_.size());
    pending_.clear();
  }
  int getch() override { return next(); }
  bool kbhit() override { return true; }
  bool input_ended() override { return false; }
  bool wait_key_until(int64_t) override { return true; }
  int line_getc() override { return next(); }
  void discard_begun_line() override {}
  int64_t now_seconds() override { return std::time(nullptr); }

 private:
  int next() {
    unsigned char c;
    return ::read(0, &c, 1) == 1 ? c : -1;
  }
  std::string pending_;
};
}  // namespace

std::unique_ptr<ConsoleBackend> terminal_console_create(int, int) {
  return std::make_unique<PlainConsole>();
}
