#include "shell/program.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "link/link.h"
#include "platform/console.h"
#include "platform/link_backend.h"
#include "platform/ports.h"
#include "platform/terminal_console.h"
#include "shell/data_files.h"
#include "shell/probe.h"
#include "shell/screen_help.h"
#include "shell/startup.h"

namespace {

constexpr const char* USAGE =
    "Usage: fq36adj [options] [PCTYPE]\n"
    "Align and service monitors of the FQ36 chassis.\n"
    "\n"
    "  PCTYPE            1 NEC PC-9801, 2 IBM PC on COM1, 3 IBM PC on COM2\n"
    "  --link=KIND       %s\n"  // the link backends' names
    "  --device=PATH     serial device of the tty link\n"
    "  --timeout=MS      longest wait for one clock level on tty and ioport (100)\n"
    "  --probe           check the cable and the monitor, report, and exit\n"
    "  --sim-state=FILE  simulated monitor's state: read at start, saved at the end\n"
    "  --sim-fresh       simulated monitor from its factory default, nothing kept\n"
    "  --trace=FILE      append a log of every link exchange to FILE\n"
    "  --full-menu       start with the full (engineering) main menu\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n";

struct Options {
  std::string link{link_backends().front().name};
  std::string device;
  std::string sim_state;
  std::string trace;
  bool full_menu = false;
  bool probe = false;
  bool sim_fresh = false;
  std::string timeout_ms = std::to_string(PORT_WAIT_DEFAULT_MS);
  const char* pc_type_argument = nullptr;
  BatchRequest batch;
};

int usage_error(const std::string& message) {
  std::fprintf(stderr, "fq36adj: %s\nTry 'fq36adj --help' for more information.\n",
               message.c_str());
  return 2;
}

// Returns -1 to go on, or the exit status.
int parse_options(int argc, char** argv, Options& options) {
  bool only_positional = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // "-1" may be a (wrong) PC type; "-h" and the like are options we lack.
    const bool short_option =
        arg.size() >= 2 && arg[0] == '-' && arg[1] != '-' && (arg[1] < '0' || arg[1] > '9');
    if (!only_positional && short_option) {
      return usage_error("unrecognised option '" + std::string(arg) + "'");
    }
    if (only_positional || arg.size() < 2 || arg.substr(0, 2) != "--") {
      if (!options.pc_type_argument) {
        options.pc_type_argument = argv[i];
      } else {
        return usage_error("unexpected argument '" + std::string(arg) + "'");
      }
      continue;
    }
    if (arg == "--") {
      only_positional = true;
      continue;
    }
    auto value_of = [&](std::string_view name, std::string& out) {
      if (arg.substr(0, name.size()) == name && arg.size() > name.size() &&
          arg[name.size()] == '=') {
        out = std::string(arg.substr(name.size() + 1));
        return true;
      }
      return false;
    };
    if (arg == "--help") {
      std::printf(USAGE, link_backend_names(true).c_str());
      std::fputs(BATCH_USAGE, stdout);
      screen_help_usage(stdout);
      return 0;
    }
    if (arg == "--version") {
      std::puts("fq36adj 0.28");
      return 0;
    }
    if (arg == "--full-menu") {
      options.full_menu = true;
    } else if (arg == "--probe") {
      options.probe = true;
    } else if (arg == "--sim-fresh") {
      options.sim_fresh = true;
    } else if (value_of("--timeout", options.timeout_ms)) {
      char* end = nullptr;
      long ms = std::strtol(options.timeout_ms.c_str(), &end, 10);
      if (*end || ms < 1 || ms > 60000) {
        return usage_error("--timeout takes milliseconds from 1 to 60000");
      }
    } else if (value_of("--link", options.link)) {
      if (!link_backend_named(options.link)) {
        return usage_error("unknown link '" + options.link + "' (use " + link_backend_names(false) +
                           ")");
      }
    } else if (value_of("--device", options.device) || value_of("--sim-state", options.sim_state) ||
               value_of("--trace", options.trace)) {
      // stored
    } else if (std::string error; int taken = batch_option(arg, options.batch, error)) {
      if (taken < 0) return usage_error(error);
    } else {
      return usage_error("unrecognised option '" + std::string(arg) + "'");
    }
  }
  const std::string batch_error =
      batch_check(options.batch, {options.pc_type_argument, options.probe, options.full_menu});
  if (!batch_error.empty()) return usage_error(batch_error);
  return -1;
}

// Everything that must happen however the session ends.
struct Session {
  std::unique_ptr<ConsoleBackend> console;
  std::unique_ptr<LinkBackend> backend;

  ~Session() { finish(); }

  void finish() {
    if (console) {
      console->flush();
      console->restore();
    }
    ports_uninstall();
    if (backend) {
      std::string error;
      if (!backend->finish(error)) std::fprintf(stderr, "fq36adj: %s\n", error.c_str());
      backend.reset();
    }
    link_trace_close();
  }
};

// Exit status 1 when the chassis is refused, 0 when the technician leaves.
int run_interactive(const Options& options, const ProgramScreens& screens, Session& session) {
  pc_type = options.pc_type_argument ? leading_decimal(options.pc_type_argument) : 0;
  // Which monitor this is, and where its state is kept, from the start.
  if (const std::string note = session.backend->start_note(); !note.empty()) console_status(note);
  pc_type_select();
  std::string error;
  if (!session.backend->attach(link_profile.control_port, link_profile.status_port, error)) {
    console_flush();
    session.console->restore();
    std::fprintf(stderr, "fq36adj: %s\n", error.c_str());
    return 2;
  }
  link_set_where(std::string(link_profile.name) + " (" + session.backend->where() + ")");
  link_set_reading_pause(session.backend->reading_pause_ms());
  bool never_answered = false;
  if (!chassis_check(&never_answered)) {
    chassis_refuse(never_answered);
    return 1;
  }
  menu_cursors_bind(screens.cursor_menus);
  colour_names_bind(screens.video_menu1, screens.video_menu2);
  main_menu_bind(screens.main_menu);
  main_menu_run(options.full_menu ? 0 : 1);
  return 0;
}

}  // namespace

int program_main(int argc, char** argv, const ProgramScreens& screens) {
  Options options;
  if (int status = parse_options(argc, argv, options); status >= 0) return status;

  // Comparing files needs no monitor: no link is opened for it.
  if (options.batch.active() && !options.batch.needs_monitor()) {
    return batch_run(options.batch, screens.batch, options.pc_type_argument, nullptr);
  }

  Session session;
  std::string error;
  auto fail = [&] {
    std::fprintf(stderr, "fq36adj: %s\n", error.c_str());
    return 2;
  };
  // Port access, and giving up root with it, comes before any file is opened.
  session.backend =
      link_backend_start(*link_backend_named(options.link),
                         {options.device, options.sim_state,
                          static_cast<uint32_t>(std::stoul(options.timeout_ms)), options.sim_fresh},
                         error);
  if (!session.backend) return fail();
  if (!link_trace_open(options.trace, error)) return fail();

  if (options.probe) {
    // The PC type from the argument alone (COM1 without one): no prompt, no countdown.
    pc_type = static_cast<int16_t>(
        options.pc_type_argument ? std::atoi(options.pc_type_argument) - 1 : 1);
    link_set_profile(port_profile_for(pc_type));
    if (!session.backend->attach(link_profile.control_port, link_profile.status_port, error)) {
      return fail();
    }
    return probe_run(stdout, session.backend->describe());
  }

  if (options.batch.active()) {
    return batch_run(options.batch, screens.batch, options.pc_type_argument,
                     [&](std::string& attach_error) {
                       return session.backend->attach(link_profile.control_port,
                                                      link_profile.status_port, attach_error);
                     });
  }

  session.console = terminal_console_create();
  console_install(session.console.get());
  console_signals_install();

  int status = 0;
  try {
    status = run_interactive(options, screens, session);
  } catch (const InputEnded&) {
    status = 0;
  } catch (const ProgramSignalled& signalled) {
    status = 128 + signalled.signal_number;
  }
  session.finish();
  return status;
}
