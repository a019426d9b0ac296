// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/program.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "files/standard_output.h"
#include "link/commands.h"
#include "link/link.h"
#include "link/running_link.h"
#include "ports/bridge_flash.h"
#include "ports/link_backend.h"
#include "shell/config_file.h"
#include "shell/data_files.h"
#include "shell/file_roles.h"
#include "shell/journal_hook.h"
#include "shell/options.h"
#include "shell/pc_type.h"
#include "shell/probe.h"
#include "shell/screen_help.h"
#include "shell/startup.h"
#include "shell/version.h"
#include "terminal/console.h"
#include "terminal/terminal_console.h"

namespace {

int usage_error(const std::string& message) {
  error_line_print(message);
  std::fputs("Try 'fq36adj --help' for more information.\n", stderr);
  return 2;
}

// Whether the run names its monitor: a link, or the simulated monitor's state.
bool simulated_monitor_named(const CommandLine& options) {
  return !options.link.empty() || !options.sim_state.empty() || options.sim_fresh;
}

// Returns -1 to go on, or the exit status.
int parse_options(int argc, char** argv, CommandLine& options) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  std::string error;
  if (!command_line_read(args, options, error)) return usage_error(error);
  if (error = file_roles_check(options); !error.empty()) return usage_error(error);
  file_roles_keep(options);
  if (options.show_help) {
    std::fputs(option_help().c_str(), stdout);
    screen_help_usage(stdout);
    std::printf("\nReport bugs to: <%s>\n", std::string(program_bug_address()).c_str());
    return 0;
  }
  if (options.show_version) {
    std::fputs(program_version_text().c_str(), stdout);
    return 0;
  }
  if (!config_files_read(options, error)) {
    error_line_print(error);
    return 2;
  }
  // A production run against the simulated monitor would record a monitor
  // that is not there: batch mode takes it only when it is named.
  if (options.batch.active() && options.batch.needs_monitor() &&
      !simulated_monitor_named(options)) {
    error_line_print(
        "no link given: name the monitor with --link=tty, --link=bridge or --link=ioport "
        "(and --device), or the simulated one with --link=sim");
    return 2;
  }
  return -1;
}

// Everything that must happen however the session ends.
struct Session {
  std::unique_ptr<StandardConsole> console;
  std::unique_ptr<Link> link;
  // The journal hangs on the link: its session ends before the link does.
  std::unique_ptr<JournalRun> journal;
  std::unique_ptr<JournalHook> journal_hook;

  ~Session() { finish(); }

  // False, with a line on standard error each, when the state or the link
  // log was not kept whole. The files come first, the terminal last: one
  // that stopped taking output must not cost the state. Their lines wait
  // until the terminal's own screen is back, where they stay readable.
  bool finish() {
    std::vector<std::string> errors;
    // The journal hangs on the link: its session ends before the link does.
    bool kept = true;
    journal_hook.reset();
    if (std::string error; journal && !journal->finish(error)) {
      errors.push_back(error);
      kept = false;
    }
    journal.reset();
    if (link && !link->finish(errors)) kept = false;
    if (console) {
      console->flush();
      console->restore();
    }
    for (const std::string& error : errors) error_line_print(error);
    return kept;
  }

  // The run's status, an error when it kept less than it said: a run that
  // failed already keeps its own status.
  int end(int status) {
    if (!finish() && status == 0) status = 2;
    if (!after_screen.empty()) error_text_print(after_screen);
    return status;
  }

  // Lines for standard error once the terminal's own screen is back: what
  // the drawn screen said last would otherwise vanish with it.
  std::string after_screen;
};

// Exit status 1 when the chassis is refused, 0 when the technician leaves.
int run_interactive(const CommandLine& options, const ProgramScreens& screens, Session& session) {
  LinkBackend& backend = *session.link->backend();
  // Which monitor this is, and where its state is kept, from the start.
  // Without --link the simulated monitor stands in, and the note says so.
  if (const std::string note = backend.start_note(); !note.empty()) {
    console_status(options.link.empty() ? "default: " + note : note);
  }
  wait_any_key_set_help(&screen_help(HelpScreen::key_wait));
  // A configuration file's PC type stands where PCTYPE would.
  pc_type_select(options.pc_type ? options.pc_type : options.batch.pc_type);
  std::string error;
  if (!backend.attach(link_profile().control_port, link_profile().status_port, error)) {
    console_flush();
    session.console->restore();
    error_line_print(error);
    return 2;
  }
  link_set_where(std::string(link_profile().name) + " (" + backend.where() + ")");
  link_set_retry_help(&screen_help(HelpScreen::retry_prompt));
  link_set_reading_pause(backend.reading_pause_ms());
  bool never_answered = false;
  if (!chassis_check(&never_answered)) {
    chassis_refuse(never_answered);
    if (console_on_terminal()) {
      session.after_screen = "fq36adj: this monitor is not an FQ36 chassis\n";
      if (never_answered)
        session.after_screen += std::string("fq36adj: ") + SILENT_MONITOR_HINT + "\n";
    }
    return 1;
  }
  menu_cursors_bind(screens.cursor_menus);
  colour_names_bind(screens.video_menu1, screens.video_menu2);
  main_menu_bind(screens.main_menu);
  main_menu_run(options.full_menu ? 0 : 1);
  return 0;
}

}  // namespace

namespace {

int run_program(int argc, char** argv, const ProgramScreens& screens) {
  CommandLine options;
  if (int status = parse_options(argc, argv, options); status >= 0) return status;
  // From the first step on, so that an ending signal is met by the
  // program's own end (the state saved), and a signal the caller ignored
  // stays ignored.
  console_signals_install();
  if (options.history) return journal_history_run(options);

  // The bridge board's bootloader has the device: no link is opened.
  if (options.flash_bridge) {
    std::string error;
    const int status = bridge_flash(stdout, options.device, error);
    if (status != 0) error_line_print(error);
    return status;
  }

  // Comparing files needs no monitor: no link is opened for it; a kept image
  // needs the journal.
  if (options.batch.active() && !options.batch.needs_monitor()) {
    std::unique_ptr<JournalRun> journal;
    std::string error;
    if (options.batch.uses_journal()) journal = journal_start(options, error);
    if (!error.empty()) {
      error_line_print(error);
      return 2;
    }
    return batch_run(options.batch, screens.batch, options.pc_type, nullptr);
  }

  Session session;
  std::string error;
  auto fail = [&] {
    error_line_print(error);
    return 2;
  };
  // Port access, and giving up root with it, comes before any file is opened.
  session.link = Link::start(
      options.link.empty() ? link_backends().front() : *link_backend_named(options.link),
      {options.device, options.sim_state, static_cast<uint32_t>(std::stoul(options.timeout_ms)),
       options.sim_fresh, options.batch.active() || options.probe},
      error);
  if (!session.link) return fail();
  LinkBackend& backend = *session.link->backend();
  // Where the monitor is kept is known now; no other file may be it either.
  if (const std::string kept = backend.kept_file(); !kept.empty()) {
    if (error = file_roles_check(options, kept); !error.empty()) return usage_error(error);
    file_roles_keep(options, kept);
  }
  if (!session.link->record(options.trace, options.vcd, error)) return fail();
  if (!options.probe) {
    session.journal = journal_start(options, error);
    if (!error.empty()) return fail();
  }
  if (session.journal) {
    const std::string link_name =
        options.link.empty() ? std::string(link_backends().front().name) : options.link;
    JournalRecorder& recorder = session.journal->record(
        journal_session_facts(options, link_name, options.device), CHASSIS_ID,
        [&session](bool& simulated, std::string& read_error) {
          return journal_read_monitor(*session.link, session.console && console_on_terminal(),
                                      simulated, read_error);
        });
    recorder.on_first_contact = [&session](const JournalRecorder& r) {
      if (!session.console) return;
      console_status("first contact with FQ36 #" + std::to_string(r.identity().serial) +
                     ": copy kept");
      // Drawn now: the store under way says what it did once it is over.
      console_flush();
    };
    session.journal_hook = std::make_unique<JournalHook>(recorder, *session.link);
  }

  if (options.probe) {
    // The PC type from the argument alone (COM1 without one): no prompt, no countdown.
    pc_type_settle(options.pc_type.value_or(options.batch.pc_type.value_or(PcType::com1)));
    if (!backend.attach(link_profile().control_port, link_profile().status_port, error)) {
      return fail();
    }
    return session.end(probe_run(stdout, backend.describe()));
  }

  if (options.batch.active()) {
    try {
      return session.end(
          batch_run(options.batch, screens.batch, options.pc_type, [&](std::string& attach_error) {
            return backend.attach(link_profile().control_port, link_profile().status_port,
                                  attach_error);
          }));
    } catch (const JournalFailed& failed) {
      standard_output_flush();
      error_line_print(failed.error + "; the write was not sent");
      return session.end(failed.status);
    }
  }

  session.console = terminal_console_create();
  console_install(session.console.get());

  int status = 0;
  try {
    status = run_interactive(options, screens, session);
  } catch (const InputEnded&) {
    status = 0;
  } catch (const JournalFailed& failed) {
    status = 2;
    session.after_screen += "fq36adj: " + failed.error + "; the write was not sent\n";
  } catch (const ProgramSignalled& signalled) {
    status = 128 + signalled.signal_number;
    // A signal is taken only while the program waits: no exchange and no
    // file write was under way.
    session.after_screen += "fq36adj: stopped by signal " +
                            std::to_string(signalled.signal_number) +
                            " while waiting; the monitor keeps every write it acknowledged, "
                            "and no file was being written\n";
  }
  return session.end(status);
}

}  // namespace

int program_main(int argc, char** argv, const ProgramScreens& screens) {
  standard_streams_hold();
  const int status = run_program(argc, argv, screens);
  // A result that did not reach standard output is not a success.
  std::string error;
  if (!standard_output_check(error)) {
    error_line_print(error);
    return status ? status : 2;
  }
  return status;
}
