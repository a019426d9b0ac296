// SPDX-License-Identifier: GPL-2.0-or-later
// fq36adj-gendoc: writes the manual page's OPTIONS, settings and keys, the
// shell completions and the README's pictures from the program's own tables
// and screens at build time, so none of them can drift from the program. A
// build tool only: it is not installed.
//   fq36adj-gendoc man TEMPLATE OUTPUT VERSION
//   fq36adj-gendoc bash TEMPLATE OUTPUT
//   fq36adj-gendoc zsh OUTPUT
//   fq36adj-gendoc fish OUTPUT
//   fq36adj-gendoc svg CONSOLE_BYTES OUTPUT   a screen as the DOS console shows it
//   fq36adj-gendoc names          every option name, one a line (for the tests)
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "ports/link_backend.h"
#include "shell/config_file.h"
#include "shell/options.h"
#include "shell/pc_type.h"
#include "shell/screen_help.h"
#include "shell/version.h"
#include "terminal/dos_screen.h"

namespace {

// The PC type numbers the command line accepts, as the parser decides.
std::string pc_types() {
  std::string out;
  for (long number = 0; number <= 9; ++number) {
    if (!pc_type_numbered(number)) continue;
    if (!out.empty()) out += ' ';
    out += std::to_string(number);
  }
  return out;
}

// Text for a roff line: backslashes escaped, nothing taken as a request,
// anything beyond ASCII by its code point, and every '-' of a word that
// starts with one ("--sim-state", "-1") a minus sign, so that what a reader
// copies from the page can be typed; "read-back" keeps its hyphen.
std::string roff_text(std::string_view text) {
  std::string out;
  if (!text.empty() && (text[0] == '.' || text[0] == '\'')) out += "\\&";
  bool option_word = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool word_start = i == 0 || std::isspace(static_cast<unsigned char>(text[i - 1])) ||
                            std::strchr("([{\"'`,;", text[i - 1]) != nullptr;
    if (word_start) option_word = c == '-';
    if (std::isspace(c)) option_word = false;
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += option_word ? "\\-" : "-";
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      int extra = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : 1;
      uint32_t code = c & (0x3f >> extra);
      for (; extra > 0 && i + 1 < text.size(); --extra) {
        code = code << 6 | (static_cast<unsigned char>(text[++i]) & 0x3f);
      }
      char name[16];
      std::snprintf(name, sizeof name, "\\[u%04X]", code);
      out += name;
    }
  }
  return out;
}

// What the page says of an option beyond its --help line: the reference's
// detail, by the option's name (every name is checked against the table).
struct OptionDetail {
  std::string_view name;
  std::string_view text;
};
constexpr OptionDetail OPTION_DETAILS[] = {
    {"--link",
     "See DESCRIPTION for what each link needs. Without it the menus run against the "
     "simulated monitor and a batch operation is refused."},
    {"--device",
     "Without it the tty link takes /dev/ttyS0 for COM1 and /dev/ttyS1 for COM2 "
     "(the PC-9801 type needs it); the bridge link needs it always. The names under "
     "/dev/serial/by-id/ stay the same whichever order adapters are plugged in."},
    {"--timeout",
     "1 to 60000 milliseconds. A monitor that holds a level longer is taken as "
     "silent; the bridge board takes it as its own wait."},
    {"--probe",
     "Prints the link, the lines, how fast they read, the monitor's clock and the "
     "chassis check; exit status 0 only when an FQ36 chassis answers. The PC type "
     "comes from PCTYPE or the configuration file, COM1 without either; there is no "
     "prompt."},
    {"--sim-state",
     "Without it the simulated monitor's state is kept in "
     "$XDG_STATE_HOME/fq36adj/monitor.json (see FILES). The file is locked while "
     "the program runs and written back whole at the end."},
    {"--sim-fresh", "With --sim-state the file is written at the end but not read."},
    {"--trace",
     "The bytes sent (>) and received (<) at each attempt, then one line for each "
     "call with its outcome and the attempts it took."},
    {"--vcd",
     "The PC's data line, the monitor's clock and its data line, as PulseView, GTKWave "
     "and sigrok-cli read them."},
    {"--config",
     "Instead of the user's and the system's files (see CONFIGURATION); a missing "
     "FILE is an error."},
    {"--save", "Written beside FILE, then renamed over it: a failed save leaves FILE as it was."},
    {"--load",
     "The whole file is checked before the first write; 0a0 is written only with "
     "--all, as the service menu's load does."},
    {"--verify", "Prints one line for each differing byte; exit status 1 when any differs."},
    {"--read", "Prints \"37f: 9c\"."},
    {"--write", "Prints \"123: 3c -> 45\"; the value must read back as written."},
    {"--edid-set",
     "The serial 0 to 4294967295, the week 0 to 255, the year 1990 to 2245; "
     "fields left out keep their values."},
    {"--diff", "Prints one line for each differing byte; exit status 1 when any differs."},
    {"--backup",
     "Taken after the file to load was checked and before the first write; it may "
     "not name the file being loaded."},
    {"--retries",
     "0 to 1000. Each round is ten more attempts of the exchange that failed; then "
     "the run ends with exit status 3."},
    {"--checked",
     "A byte is taken only when two successive readings agree: for links with bit "
     "errors."},
    {"--force", "Without it a read-only file or one with more than one name is refused."},
};

std::string_view option_detail(std::string_view name) {
  for (const OptionDetail& detail : OPTION_DETAILS) {
    if (detail.name == name) return detail.text;
  }
  return {};
}

// A detail for an option the table lacks is a mistake here.
bool option_details_named() {
  for (const OptionDetail& detail : OPTION_DETAILS) {
    if (!option_named(detail.name)) {
      std::cerr << "fq36adj-gendoc: a detail for " << detail.name << ", which is no option\n";
      return false;
    }
  }
  return true;
}

std::string man_item(const OptionRow& row) {
  std::string out = ".TP\n";
  if (row.name == option_pc_type_argument().name) {
    out += ".I " + roff_text(row.name) + "\n";
  } else if (row.argument.empty()) {
    out += ".B " + roff_text(row.name) + "\n";
  } else {
    out += ".BI " + roff_text(row.name) + "= " + roff_text(row.argument) + "\n";
  }
  out += roff_text(option_help_line(row)) + "\n";
  if (const std::string_view detail = option_detail(row.name); !detail.empty()) {
    out += ".br\n" + roff_text(detail) + "\n";
  }
  return out;
}

// The page's items of one kind of option, in the table's order; the
// program's own options follow the positional argument.
std::string man_options(OptionKind kind) {
  std::string out;
  if (kind == OptionKind::program) out += man_item(option_pc_type_argument());
  for (const OptionRow& row : option_table()) {
    if (row.kind == kind) out += man_item(row);
  }
  return out;
}

// The words --save= and --dump: what a completed option looks like.
std::string completion_options() {
  std::string out;
  for (const OptionRow& row : option_table()) {
    if (!out.empty()) out += ' ';
    out += row.name;
    if (!row.argument.empty()) out += '=';
  }
  return out;
}

// --edid-set's keys, each with its '=': "serial= week= year=".
std::string edid_keys() {
  std::string keys;
  for (std::string_view key : option_edid_fields()) {
    if (!keys.empty()) keys += ' ';
    keys += std::string(key) + "=";
  }
  return keys;
}

std::string word_list(std::string_view words) {
  return "COMPREPLY=($(compgen -W \"" + std::string(words) + "\" -- \"$cur\"))";
}

// What follows the '=' of each kind of option, as the body of a case arm.
std::string completion_of(OptionArg arg) {
  switch (arg) {
    case OptionArg::file:
      return "_fq36adj_files \"$cur\"";
    case OptionArg::files_pair:
      return "_fq36adj_file_pair \"$cur\"";
    case OptionArg::device:
      return "_fq36adj_devices \"$cur\"";
    case OptionArg::pc_type:
      return word_list(pc_types());
    case OptionArg::link: {
      std::string names;
      for (const LinkBackendRow& row : link_backends()) {
        if (!names.empty()) names += ' ';
        names += row.name;
      }
      return word_list(names);
    }
    case OptionArg::edid_fields:
      return "_fq36adj_fields \"$cur\" \"" + edid_keys() + "\"";
    case OptionArg::none:
    case OptionArg::number:
    case OptionArg::text:
      break;
  }
  return "";
}

std::string completion_cases() {
  std::string out;
  for (const OptionRow& row : option_table()) {
    const std::string body = completion_of(row.arg);
    if (!body.empty()) out += "      " + std::string(row.name) + ") " + body + " ;;\n";
  }
  if (!out.empty()) out.pop_back();  // the template's line brings its own
  return out;
}

// The configuration file's keys, as items of the page.
std::string man_settings() {
  std::string out;
  for (const OptionRow& row : option_table()) {
    if (!row.bench) continue;
    out += ".TP\n.BI \"" + roff_text(row.name.substr(2)) + " = \" " + roff_text(row.argument) +
           "\nas\n.BR " + roff_text(row.name) + " :\n" + roff_text(option_help_line(row)) + "\n";
  }
  return out;
}

// Every screen's keys and what they do there, from the screens' own help.
std::string man_screen_keys() {
  std::string out;
  for (const ScreenHelpRow& row : screen_help_rows()) {
    out += ".TP\n.B " + roff_text(row.name) + "\n" + roff_text(row.help.keys) + "\n";
    std::string_view text = row.help.text;
    if (!text.empty()) out += ".br\n";
    while (!text.empty()) {
      const size_t end = text.find('\n');
      out += roff_text(text.substr(0, end)) + "\n";
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
  }
  return out;
}

std::string link_names() {
  std::string names;
  for (const LinkBackendRow& row : link_backends()) {
    if (!names.empty()) names += ' ';
    names += row.name;
  }
  return names;
}

// A help line inside a single-quoted word of zsh or fish: ' closes it.
std::string quoted_help(std::string_view help, bool zsh) {
  std::string out;
  for (char c : help) {
    if (c == '\'') {
      out += "'\\''";
    } else if (zsh && (c == '[' || c == ']' || c == ':')) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

std::string zsh_action(OptionArg arg) {
  switch (arg) {
    case OptionArg::file:
      return "_files";
    case OptionArg::files_pair:
      return "_sequence -s , _files";
    case OptionArg::device:
      return "_fq36adj_devices";
    case OptionArg::pc_type:
      return "(" + pc_types() + ")";
    case OptionArg::link:
      return "(" + link_names() + ")";
    case OptionArg::edid_fields:
      return "(" + edid_keys() + ")";
    case OptionArg::none:
    case OptionArg::number:
    case OptionArg::text:
      break;
  }
  return " ";
}

std::string zsh_completion() {
  std::string out =
      "#compdef fq36adj\n"
      "# zsh completion of fq36adj, written by fq36adj-gendoc from the program's\n"
      "# option table.\n"
      "\n"
      "_fq36adj_devices() {\n"
      "  local -a devices\n"
      "  devices=(/dev/serial/by-id/*(N) /dev/ttyUSB*(N) /dev/ttyACM*(N) /dev/ttyS*(N))\n"
      "  _alternative 'devices:serial device:compadd -a devices' 'files:path:_files'\n"
      "}\n"
      "\n"
      "_fq36adj() {\n"
      "  _arguments -S \\\n";
  for (const OptionRow& row : option_table()) {
    const std::string help = quoted_help(option_help_line(row), true);
    out += "    '" + std::string(row.name);
    if (row.argument.empty()) {
      out += "[" + help + "]' \\\n";
      continue;
    }
    out += "=[" + help + "]:" + std::string(row.argument) + ":" + zsh_action(row.arg) + "' \\\n";
  }
  const OptionRow& positional = option_pc_type_argument();
  out += "    '1:" + std::string(positional.name) + ":(" + pc_types() + ")'\n}\n\n";
  return out + "_fq36adj \"$@\"\n";
}

std::string fish_completion() {
  std::string out =
      "# fish completion of fq36adj, written by fq36adj-gendoc from the program's\n"
      "# option table.\n"
      "\n"
      "function __fq36adj_devices\n"
      "    for device in /dev/serial/by-id/* /dev/ttyUSB* /dev/ttyACM* /dev/ttyS*\n"
      "        echo $device\n"
      "    end\n"
      "    __fish_complete_path (commandline -ct)\n"
      "end\n"
      "\n"
      "complete -c fq36adj -f\n"
      "complete -c fq36adj -n 'not string match -q -- \"-*\" (commandline -ct)' -a '" +
      pc_types() + "' -d '" + quoted_help(option_pc_type_argument().help, false) + "'\n";
  for (const OptionRow& row : option_table()) {
    out += "complete -c fq36adj -l " + std::string(row.name.substr(2));
    if (row.name == "--help") out += " -s h";
    if (row.name == "--version") out += " -s V";
    switch (row.arg) {
      case OptionArg::file:
      case OptionArg::files_pair:
        out += " -r -F";
        break;
      case OptionArg::device:
        out += " -x -a '(__fq36adj_devices)'";
        break;
      case OptionArg::pc_type:
        out += " -x -a '" + pc_types() + "'";
        break;
      case OptionArg::link:
        out += " -x -a '" + link_names() + "'";
        break;
      case OptionArg::edid_fields:
        out += " -x -a '" + edid_keys() + "'";
        break;
      case OptionArg::number:
      case OptionArg::text:
        out += " -x";
        break;
      case OptionArg::none:
        break;
    }
    out += " -d '" + quoted_help(option_help_line(row), false) + "'\n";
  }
  return out;
}

// The DOS console's colours as the screens' pictures show them: 0 the
// console's own (light grey on black), 1 to 8 the ANSI colours 0 to 7.
constexpr const char* SVG_COLOURS[] = {"#aaaaaa", "#000000", "#aa0000", "#00aa00", "#aa5500",
                                       "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa"};
constexpr const char* SVG_BRIGHT[] = {"#ffffff", "#555555", "#ff5555", "#55ff55", "#ffff55",
                                      "#5555ff", "#ff55ff", "#55ffff", "#ffffff"};
constexpr int SVG_CELL_WIDTH = 9;
constexpr int SVG_CELL_HEIGHT = 18;

std::string xml_text(char32_t c) {
  switch (c) {
    case U'&':
      return "&amp;";
    case U'<':
      return "&lt;";
    case U'>':
      return "&gt;";
    default:
      break;
  }
  if (c >= 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
  char code[16];
  std::snprintf(code, sizeof code, "&#x%X;", static_cast<unsigned>(c));
  return code;
}

// The screen the console's bytes leave, as an SVG picture: the program's
// own screen model, so the picture is what a technician sees.
std::string svg_of(std::string_view console) {
  // The clear a run leaves when its input ends is no part of the picture.
  constexpr std::string_view ENDING = "\x1b[2J\x1b[>5l\x1b[0m";
  if (console.ends_with(ENDING)) console.remove_suffix(ENDING.size());
  DosScreen screen;
  screen.feed(console);
  const int width = DOS_COLUMNS * SVG_CELL_WIDTH;
  const int height = DOS_ROWS * SVG_CELL_HEIGHT;
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                    "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                    std::to_string(width) + " " + std::to_string(height) +
                    "\" font-family=\"DejaVu Sans Mono, monospace\" font-size=\"15\">\n"
                    "<rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>\n";
  for (int r = 0; r < DOS_ROWS; ++r) {
    const DosRow& row = screen.row(r);
    for (int c = 0; c < DOS_COLUMNS;) {
      int end = c + 1;
      while (end < DOS_COLUMNS && row[end].same_look(row[c])) ++end;
      const Cell& look = row[c];
      const bool bold = look.attr & ATTR_BOLD;
      std::string fg = (bold ? SVG_BRIGHT : SVG_COLOURS)[look.fg];
      std::string bg = look.bg ? SVG_COLOURS[look.bg] : "#000000";
      if (look.attr & ATTR_REVERSE) std::swap(fg, bg);
      const std::string x = std::to_string(c * SVG_CELL_WIDTH);
      const std::string y = std::to_string(r * SVG_CELL_HEIGHT);
      const std::string run_width = std::to_string((end - c) * SVG_CELL_WIDTH);
      if (bg != "#000000") {
        out += "<rect x=\"" + x + "\" y=\"" + y + "\" width=\"" + run_width + "\" height=\"" +
               std::to_string(SVG_CELL_HEIGHT) + "\" fill=\"" + bg + "\"/>\n";
      }
      // The text without its trailing blanks, stretched to its cells.
      int last = end;
      while (last > c && row[last - 1].ch == U' ') --last;
      std::string text;
      for (int i = c; i < last; ++i) text += xml_text(row[i].ch);
      if (last > c && !(look.attr & ATTR_HIDDEN)) {
        out += "<text x=\"" + x + "\" y=\"" + std::to_string(r * SVG_CELL_HEIGHT + 14) +
               "\" textLength=\"" + std::to_string((last - c) * SVG_CELL_WIDTH) +
               "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" + fg + "\"" +
               (look.attr & ATTR_UNDERLINE ? " text-decoration=\"underline\"" : "") +
               " xml:space=\"preserve\">" + text + "</text>\n";
      }
      c = end;
    }
  }
  return out + "</svg>\n";
}

bool read_file(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return static_cast<bool>(in);
}

// Replaces every mark; a mark the template lacks is a mistake in it.
bool fill(std::string& text, std::string_view mark, const std::string& value) {
  size_t at = text.find(mark);
  if (at == std::string::npos) {
    std::cerr << "fq36adj-gendoc: the template has no " << mark.substr(0, mark.find('\n')) << "\n";
    return false;
  }
  for (; at != std::string::npos; at = text.find(mark, at + value.size())) {
    text.replace(at, mark.size(), value);
  }
  return true;
}

bool write_file(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::cerr << "fq36adj-gendoc: cannot write " << path << "\n";
  return static_cast<bool>(out);
}

int usage() {
  std::cerr << "usage: fq36adj-gendoc man TEMPLATE OUTPUT VERSION | bash TEMPLATE OUTPUT |\n"
               "       zsh OUTPUT | fish OUTPUT | svg CONSOLE_BYTES OUTPUT | names\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view what = argv[1];
  if (what == "names" && argc == 2) {
    for (const OptionRow& row : option_table()) std::cout << row.name << "\n";
    return 0;
  }
  if ((what == "zsh" || what == "fish") && argc == 3) {
    return write_file(argv[2], what == "zsh" ? zsh_completion() : fish_completion()) ? 0 : 1;
  }
  std::string text;
  if (what == "svg" && argc == 4) {
    if (!read_file(argv[2], text)) {
      std::cerr << "fq36adj-gendoc: cannot read " << argv[2] << "\n";
      return 1;
    }
    return write_file(argv[3], svg_of(text)) ? 0 : 1;
  }
  const bool man = what == "man" && argc == 5;
  if (!man && !(what == "bash" && argc == 4)) return usage();
  if (!read_file(argv[2], text)) {
    std::cerr << "fq36adj-gendoc: cannot read " << argv[2] << "\n";
    return 1;
  }
  // The page's marks stand on lines of their own and take the line's newline.
  const bool filled =
      man ? option_details_named() &&
                fill(text, "@PROGRAM_OPTIONS@\n", man_options(OptionKind::program)) &&
                fill(text, "@BATCH_OPERATIONS@\n", man_options(OptionKind::operation)) &&
                fill(text, "@BATCH_MODIFIERS@\n", man_options(OptionKind::modifier)) &&
                fill(text, "@SETTINGS@\n", man_settings()) &&
                fill(text, "@SETTING_KEYS@", option_setting_keys()) &&
                fill(text, "@SYSTEM_CONFIG@", std::string(config_file_system_path())) &&
                fill(text, "@SCREEN_KEYS@\n", man_screen_keys()) &&
                fill(text, "@BUG_ADDRESS@", std::string(program_bug_address())) &&
                fill(text, "@VERSION@", argv[4])
          : fill(text, "@OPTIONS@", completion_options()) &&
                fill(text, "@ARGUMENT_CASES@", completion_cases()) &&
                fill(text, "@PC_TYPES@", pc_types());
  return filled && write_file(argv[3], text) ? 0 : 1;
}
