// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/terminal_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

namespace {

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Without CAP_SYS_ADMIN, TIOCSTI works only on the caller's controlling
// terminal, which the test's pseudo-terminal is not.
void drop_privilege_to_push_keys() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return;
  const unsigned bit = 1u << (CAP_SYS_ADMIN % 32);
  data[CAP_SYS_ADMIN / 32].effective &= ~bit;
  data[CAP_SYS_ADMIN / 32].permitted &= ~bit;
  syscall(SYS_capset, &header, data);
}

void write_fd(int fd, const std::string& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// What is readable on fd within timeout_ms, then whatever follows at once.
std::string read_available(int fd, int timeout_ms) {
  std::string text;
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, text.empty() ? timeout_ms : 50) > 0) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// A pseudo-terminal pair: the console reads the slave side, the test types on
// the master side. Output goes to a packet socket, so that each write() the
// console makes arrives as one packet.
class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    ASSERT_EQ(tcgetattr(slave_, &found_), 0);
    ASSERT_TRUE(found_.c_lflag & ICANON) << "a fresh pseudo-terminal starts cooked";
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, out_), 0);
  }
  void TearDown() override {
    console_.reset();
    if (master_ >= 0) close(master_);
    close(slave_);
    close(out_[0]);
    close(out_[1]);
  }

  StandardConsole& console() {
    if (!console_) console_ = terminal_console_create(slave_, out_[0]);
    return *console_;
  }
  termios modes() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
  }
  void type(const std::string& keys) { write_fd(master_, keys); }
  // Types once the console has put the terminal in line mode.
  std::thread type_in_line_mode(const std::string& keys) {
    return std::thread([this, keys] {
      for (int i = 0; i < 500 && !(modes().c_lflag & ICANON); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      type(keys);
    });
  }
  std::vector<std::string> packets() {
    std::vector<std::string> got;
    char buffer[65536];
    ssize_t n;
    while ((n = recv(out_[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
      got.emplace_back(buffer, n);
    return got;
  }

  int master_ = -1;
  int slave_ = -1;
  int out_[2] = {-1, -1};
  termios found_{};
  std::unique_ptr<StandardConsole> console_;
};

TEST_F(PtyTest, KeysAreReadRawWithoutEchoAndDecoded) {
  console();
  const termios raw = modes();
  EXPECT_FALSE(raw.c_lflag & ICANON);
  EXPECT_FALSE(raw.c_lflag & ECHO);
  EXPECT_TRUE(raw.c_lflag & ISIG) << "Ctrl-C must still raise SIGINT";
  EXPECT_FALSE(raw.c_iflag & ICRNL) << "Enter must arrive as 0x0D";
  EXPECT_FALSE(raw.c_iflag & IXON);
  EXPECT_EQ(raw.c_oflag, found_.c_oflag) << "output keeps its line ends";

  type("\x1b[Aq\x7f\r\x1bOD\x1b[6~H");
  std::vector<int> keys;
  for (int i = 0; i < 10; ++i) keys.push_back(console().getch());
  EXPECT_EQ(keys, (std::vector<int>{0, 0x48, 'q', 0x08, 0x0D, 0, 0x4B, 0, 0x51, 'H'}));
  EXPECT_EQ(read_available(master_, 20), "") << "keys are not echoed";
}

TEST_F(PtyTest, LoneEscapeIsAKeyOnceTheShortWaitHasPassed) {
  type("\x1b");
  EXPECT_EQ(console().getch(), 0x1B);
  // What comes after the wait is a key of its own, not the end of a sequence.
  type("[A");
  EXPECT_EQ(console().getch(), '[');
  EXPECT_EQ(console().getch(), 'A');
  type("\x1b");
  EXPECT_EQ(console().getch(), 0x1B);
  type("x");
  EXPECT_EQ(console().getch(), 'x');
}

TEST_F(PtyTest, KeyTestNeverTakesTheKey) {
  EXPECT_FALSE(console().kbhit());
  type("k");
  EXPECT_TRUE(console().wait_key_until(console().now_seconds() + 10));
  EXPECT_TRUE(console().kbhit());
  EXPECT_TRUE(console().kbhit());
  EXPECT_FALSE(console().input_ended());
  EXPECT_EQ(console().getch(), 'k');
  EXPECT_FALSE(console().kbhit());
}

TEST_F(PtyTest, TimedWaitWithoutAKeyEndsAtItsDeadline) {
  const int64_t deadline = console().now_seconds() + 1;
  EXPECT_FALSE(console().wait_key_until(deadline));
  EXPECT_GE(console().now_seconds(), deadline);
}

TEST_F(PtyTest, LinesAreReadCookedAndEchoed) {
  console();
  std::thread typist = type_in_line_mode(
      "ab\x7f"
      "c\r");
  std::string line;
  int c;
  while ((c = console().line_getc()) != '\n' && c >= 0) line.push_back(static_cast<char>(c));
  typist.join();
  EXPECT_EQ(c, '\n') << "Return ends the line as a newline";
  EXPECT_EQ(line, "ac") << "the terminal's own line editing applies";
  EXPECT_NE(read_available(master_, 200).find("a"), std::string::npos) << "the line is echoed";
  EXPECT_FALSE(modes().c_lflag & ICANON) << "back to key mode once the line is read";
}

TEST_F(PtyTest, KeysTypedAheadStartTheLine) {
  console();
  type("x");
  EXPECT_TRUE(console().wait_key_until(console().now_seconds() + 10));  // a countdown saw it
  std::thread typist = type_in_line_mode("2\r");
  std::string line;
  int c;
  while ((c = console().line_getc()) != '\n' && c >= 0) line.push_back(static_cast<char>(c));
  typist.join();
  EXPECT_EQ(line, "x2");
}

TEST_F(PtyTest, TypedAheadLineNeedsNoMoreTyping) {
  console();
  type("\x1b[Ayz\r");
  EXPECT_EQ(console().getch(), 0);  // the scan code is left half taken
  std::string line;
  int c;
  while ((c = console().line_getc()) != '\n' && c >= 0) line.push_back(static_cast<char>(c));
  EXPECT_EQ(line, "yz") << "the half-taken key means nothing in a line";
}

TEST_F(PtyTest, DiscardDropsTheRestOfABegunLineOnly) {
  console();
  std::thread typist = type_in_line_mode("abc\r");
  EXPECT_EQ(console().line_getc(), 'a');
  typist.join();
  console().discard_begun_line();
  type("k");
  console().discard_begun_line();  // nothing begun: the key stays
  EXPECT_EQ(console().getch(), 'k');
}

TEST_F(PtyTest, EndOfFileAtTheStartOfALineEndsInput) {
  console();
  std::thread typist = type_in_line_mode("\x04");
  EXPECT_EQ(console().line_getc(), -1);
  typist.join();
  EXPECT_TRUE(console().input_ended());
  EXPECT_EQ(console().getch(), -1);
}

TEST_F(PtyTest, HangupEndsInput) {
  console();
  close(master_);
  master_ = -1;
  EXPECT_EQ(console().getch(), -1);
  EXPECT_FALSE(console().kbhit());
  EXPECT_TRUE(console().input_ended());
}

// A terminal not the controlling one sends no SIGHUP of its own: the
// hangup seen on input ends the program as the signal would, where it is
// handled, and leaves an ignored SIGHUP ignored (an end of input then).
TEST_F(PtyTest, AHangupSeenOnInputEndsAsItsSignal) {
  const struct {
    bool ignored;
    int pending;  // the signal the program then ends by; 0: none
  } cases[] = {{false, SIGHUP}, {true, 0}};
  for (const auto& c : cases) {
    // A pair of the child's own: the test's copy of its master would keep
    // the terminal up.
    EXPECT_EXIT(
        {
          console_signals_install();
          if (c.ignored) signal(SIGHUP, SIG_IGN);
          const int master = posix_openpt(O_RDWR | O_NOCTTY);
          if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::_Exit(98);
          const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
          const auto console = terminal_console_create(slave, out_[0]);
          close(master);
          const int key = console->getch();
          std::_Exit(key == -1 ? console_pending_signal() : 99);
        },
        ::testing::ExitedWithCode(c.pending), "")
        << (c.ignored ? "SIGHUP ignored" : "SIGHUP handled");
  }
}

TEST_F(PtyTest, RestorePutsTheFoundModesBackOnceAndForAll) {
  console();
  EXPECT_FALSE(same_modes(modes(), found_));
  console().restore();
  EXPECT_TRUE(same_modes(modes(), found_));
  console().restore();
  EXPECT_TRUE(same_modes(modes(), found_));

  type("k");
  EXPECT_EQ(console().getch(), 'k');  // a key read takes key mode again
  console_.reset();
  EXPECT_TRUE(same_modes(modes(), found_)) << "destroying the console restores too";
}

TEST_F(PtyTest, EachFlushIsOneWrite) {
  console().write("\x1b[2J");
  console().write("\x1b[3;41H");
  console().write(std::string(3000, 'x'));
  console().flush();
  console().flush();  // nothing left: no write
  console().write("ab");
  console().flush();
  const std::vector<std::string> got = packets();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "\x1b[2J\x1b[3;41H" + std::string(3000, 'x'));
  EXPECT_EQ(got[1], "ab");
}

// Output to a pipe that takes it a little at a time still arrives whole and in order.
TEST(TerminalConsoleOutput, PartialWritesAreCompleted) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[1], F_SETPIPE_SZ, 4096);
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  std::string sent;
  for (int i = 0; i < 50000; ++i) sent += static_cast<char>('a' + i % 26);
  std::string received;
  std::thread reader([&] {
    char buffer[1000];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
      received.append(buffer, static_cast<size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  {
    auto console = terminal_console_create(in[0], fds[1]);
    console->write(sent);
    console->flush();
  }
  close(fds[1]);
  reader.join();
  close(fds[0]);
  close(in[0]);
  close(in[1]);
  EXPECT_EQ(received, sent);
}

// Standard input from a pipe: keys and lines are bytes of one stream.
class PipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(in_), 0);
    // Output goes to a scratch file that is gone once closed: no device node.
    out_ = std::tmpfile();
    ASSERT_NE(out_, nullptr);
    console_ = terminal_console_create(in_[0], fileno(out_));
  }
  void TearDown() override {
    console_install(nullptr);
    console_.reset();
    close(in_[0]);
    if (in_[1] >= 0) close(in_[1]);
    if (out_ != nullptr) std::fclose(out_);
  }
  void feed(const std::string& bytes) { write_fd(in_[1], bytes); }
  void end() {
    close(in_[1]);
    in_[1] = -1;
  }
  std::string line() {
    std::string text;
    int c;
    while ((c = console_->line_getc()) >= 0) {
      text.push_back(static_cast<char>(c));
      if (c == '\n') break;
    }
    return text;
  }

  int in_[2] = {-1, -1};
  std::FILE* out_ = nullptr;
  std::unique_ptr<StandardConsole> console_;
};

TEST_F(PipeTest, KeysAndLinesComeInOrder) {
  feed("a\x1b[Bline\nz\r");
  end();
  EXPECT_EQ(console_->getch(), 'a');
  EXPECT_EQ(console_->getch(), 0);
  EXPECT_EQ(console_->getch(), 0x50);
  EXPECT_EQ(line(), "line\n");
  EXPECT_EQ(console_->getch(), 'z');
  EXPECT_EQ(console_->getch(), '\r') << "no line-end translation on a pipe";
  EXPECT_EQ(console_->getch(), -1);
  EXPECT_TRUE(console_->input_ended());
}

TEST_F(PipeTest, EscapeNeedsNoWaitOnAPipe) {
  feed("\x1b");
  EXPECT_EQ(console_->getch(), 0x1B);  // the pipe stays open: nothing more is there
  feed("\x1bq\x1b\x1b[C");
  EXPECT_EQ(console_->getch(), 0x1B);
  EXPECT_EQ(console_->getch(), 'q');
  EXPECT_EQ(console_->getch(), 0x1B);
  EXPECT_EQ(console_->getch(), 0);
  EXPECT_EQ(console_->getch(), 0x4D);
}

TEST_F(PipeTest, KeyTestSeesUnreadInputAndTheEnd) {
  EXPECT_FALSE(console_->kbhit());
  EXPECT_FALSE(console_->input_ended()) << "an open pipe without data has not ended";
  feed("k");
  EXPECT_TRUE(console_->kbhit());
  EXPECT_TRUE(console_->kbhit());
  end();
  EXPECT_FALSE(console_->input_ended());
  EXPECT_EQ(console_->getch(), 'k');
  EXPECT_FALSE(console_->kbhit());
  EXPECT_TRUE(console_->input_ended());
}

TEST_F(PipeTest, PollingAtEndOfInputEndsTheProgram) {
  console_install(console_.get());
  feed("k");
  end();
  EXPECT_TRUE(console_kbhit());
  EXPECT_EQ(console_getch(), 'k');
  auto poll_for_a_key = [] {
    while (!console_kbhit()) {
    }
  };
  EXPECT_THROW(poll_for_a_key(), InputEnded);
  EXPECT_THROW(console_line_getc(), InputEnded);
}

TEST_F(PipeTest, TimedWaitAtEndOfInputRunsToItsDeadline) {
  end();
  const int64_t deadline = console_->now_seconds() + 1;
  EXPECT_FALSE(console_->wait_key_until(deadline));
  EXPECT_GE(console_->now_seconds(), deadline);
}

TEST_F(PipeTest, DiscardDropsTheRestOfABegunLineOnly) {
  feed("ab\ncd\nx\ny");
  end();
  EXPECT_EQ(console_->line_getc(), 'a');
  console_->discard_begun_line();
  EXPECT_EQ(line(), "cd\n");
  console_->discard_begun_line();  // the line was read whole: nothing to drop
  EXPECT_EQ(console_->getch(), 'x');
  EXPECT_EQ(line(), "\n");
  console_->discard_begun_line();
  EXPECT_EQ(console_->getch(), 'y');
}

// The rest run in a child process: they raise signals or end the process, and
// the pseudo-terminal they share with the test shows what was left behind.
class PtyExitTest : public PtyTest {};

using PtyExitDeathTest = PtyExitTest;

void send_later(int signal_number) {
  if (fork() == 0) {
    usleep(100000);
    kill(getppid(), signal_number);
    _exit(0);
  }
}

TEST_F(PtyExitDeathTest, SignalWakesEveryKindOfWait) {
  using Wait = void (*)();
  const Wait waits[] = {
      [] { console_getch(); },
      [] { console_wait_key_until(console_now_seconds() + 3600); },
      [] { console_line_getc(); },
      [] {
        while (!console_kbhit()) console_wait_key_until(console_now_seconds() + 3600);
      },
  };
  for (Wait wait : waits) {
    EXPECT_EXIT(
        {
          console_signals_install();
          auto backend = terminal_console_create(slave_, out_[0]);
          console_install(backend.get());
          send_later(SIGTERM);
          try {
            wait();
          } catch (const ProgramSignalled& signalled) {
            backend->restore();
            _exit(signalled.signal_number == SIGTERM && same_modes(modes(), found_) ? 0 : 1);
          }
          _exit(2);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST_F(PtyExitDeathTest, SignalBeforeTheWaitIsNotLost) {
  EXPECT_EXIT(
      {
        console_signals_install();
        auto backend = terminal_console_create(slave_, out_[0]);
        console_install(backend.get());
        raise(SIGINT);
        try {
          console_getch();
        } catch (const ProgramSignalled& signalled) {
          _exit(signalled.signal_number == SIGINT ? 0 : 1);
        }
        _exit(2);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(PtyExitDeathTest, FatalEndsRestoreTheTerminal) {
  struct Case {
    void (*end)();
    int signal_number;  // 0: an exit with status 3
  };
  const Case cases[] = {
      {[] { std::terminate(); }, SIGABRT}, {[] { std::abort(); }, SIGABRT},
      {[] { raise(SIGSEGV); }, SIGSEGV},   {[] { raise(SIGQUIT); }, SIGQUIT},
      {[] { std::exit(3); }, 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(same_modes(modes(), found_));
    auto run = [&] {
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      static std::unique_ptr<StandardConsole> backend;  // never destroyed: no unwinding
      backend = terminal_console_create(slave_, out_[0]);
      if (!(modes().c_lflag & ICANON)) c.end();
      _exit(9);
    };
    if (c.signal_number) {
      // Killed by the signal, or ended by a handler installed before ours (a
      // sanitizer's report, which may abort); status 9 would mean the end
      // did not happen.
      const int expected = c.signal_number;
      auto ended = [expected](int status) {
        if (WIFSIGNALED(status)) return WTERMSIG(status) == expected || WTERMSIG(status) == SIGABRT;
        return WIFEXITED(status) && WEXITSTATUS(status) != 9;
      };
      EXPECT_EXIT(run(), ended, "");
    } else {
      EXPECT_EXIT(run(), ::testing::ExitedWithCode(3), "");
    }
    EXPECT_TRUE(same_modes(modes(), found_)) << "after signal " << c.signal_number;
  }
}

// Where the system refuses to put typed keys back into the terminal (as it
// does for a terminal that is not the caller's own, without privilege), the
// console keeps them and echoes them itself.
TEST_F(PtyExitDeathTest, KeysTypedAheadStartTheLineWhereTheyCannotBePutBack) {
  EXPECT_EXIT(
      {
        drop_privilege_to_push_keys();
        char probe = 'p';
        if (ioctl(slave_, TIOCSTI, &probe) == 0) _exit(3);  // still allowed: nothing to test
        auto backend = terminal_console_create(slave_, out_[0]);
        type("xy\x7f");
        if (!backend->wait_key_until(backend->now_seconds() + 10)) _exit(4);
        std::thread typist = type_in_line_mode("2\r");
        std::string line;
        int c;
        while ((c = backend->line_getc()) != '\n' && c >= 0) line.push_back(static_cast<char>(c));
        typist.join();
        const std::vector<std::string> echoed = packets();
        _exit(line == "x2" && echoed.size() == 1 && echoed[0] == "x" ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// The console drawing onto a pseudo-terminal of rows x 80 (TERM=xterm); the
// test reads what reaches the terminal on the master side.
class DrawnTest : public PtyTest {
 protected:
  StandardConsole& drawn(int rows) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = 80;
    ioctl(slave_, TIOCSWINSZ, &size);
    setenv("TERM", "xterm", 1);
    console_ = terminal_console_create(slave_, slave_);
    return *console_;
  }
  std::string shown() { return read_available(master_, 200); }
};

constexpr ScreenHelp HELP{"Up/Down item  Enter edit  Q quit", "Moves the bar.\nEnter opens it."};

TEST_F(DrawnTest, StatusRowAndKeyLineStandUnderTheDosScreen) {
  ConsoleBackend& console = drawn(30);
  console.write("\x1b[2Jmenu");
  console.status("saved 896 bytes");
  console.screen_help(&HELP);
  console.flush();
  const std::string out = shown();
  const size_t status = out.find("\x1b[26;1H\x1b[7msaved 896 bytes");
  ASSERT_NE(status, std::string::npos) << out;
  // The next row down, in normal video.
  EXPECT_NE(out.find("\r\n\x1b(B\x1b[mUp/Down item  Enter edit  Q quit", status), std::string::npos)
      << out;
}

TEST_F(DrawnTest, OnAn80x25TerminalTheStatusCoversRow25UntilTheNextKey) {
  ConsoleBackend& console = drawn(25);
  console.write("\x1b[25;1Hlast row");
  console.status("saved");
  console.flush();
  EXPECT_NE(shown().find("\x1b[25;1H\x1b[7msaved"), std::string::npos);
  type("k");
  EXPECT_EQ(console.getch(), 'k');
  console.flush();
  EXPECT_NE(shown().find("last row"), std::string::npos) << "row 25 drawn again from the model";
}

TEST_F(DrawnTest, F1OpensTheHelpPanelAndNeverReachesTheScreens) {
  ConsoleBackend& console = drawn(25);
  console.write("\x1b[2J\x1b[10;1Hscreen text");
  console.screen_help(&HELP);
  console.flush();
  shown();
  type("\x1bOP");
  EXPECT_FALSE(console.kbhit()) << "F1 is no key for the screen";
  const std::string panel = shown();
  EXPECT_NE(panel.find("Moves the bar."), std::string::npos) << panel;
  EXPECT_NE(panel.find("Enter opens it."), std::string::npos) << panel;
  type("x");  // closes the panel, and is taken with it
  EXPECT_FALSE(console.kbhit());
  // The panel stood from column 3 on.
  EXPECT_NE(shown().find("reen text"), std::string::npos) << "the screen restored";
  type("\x0c");  // Ctrl-L redraws, and is no key either
  EXPECT_FALSE(console.kbhit());
  EXPECT_NE(shown().find("\x1b[H\x1b[2J"), std::string::npos);
  type("y");
  EXPECT_EQ(console.getch(), 'y');
}

}  // namespace

namespace {

using DrawnDeathTest = DrawnTest;

TEST_F(DrawnDeathTest, AFatalEndGivesTheScreenBack) {
  auto run = [this] {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    drawn(25).write("screen");
    console_->flush();
    raise(SIGSEGV);
    _exit(9);
  };
  auto ended = [](int status) { return WIFSIGNALED(status) || WEXITSTATUS(status) != 9; };
  EXPECT_EXIT(run(), ended, "");
  const std::string out = shown();
  const size_t entered = out.find("\x1b[?1049h");
  ASSERT_NE(entered, std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[?1049l", entered), std::string::npos) << "the shell's screen is back";
  EXPECT_TRUE(same_modes(modes(), found_));
}

}  // namespace
