// SPDX-License-Identifier: GPL-2.0-or-later
// fq36adj-gendoc: writes the manual page's OPTIONS and the bash completion
// from the program's option table at build time, so neither can drift from
// --help. A build tool only: it is not installed.
//   fq36adj-gendoc man TEMPLATE OUTPUT VERSION
//   fq36adj-gendoc bash TEMPLATE OUTPUT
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
#include "shell/options.h"
#include "shell/pc_type.h"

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

std::string man_item(const OptionRow& row) {
  std::string out = ".TP\n";
  if (row.name == option_pc_type_argument().name) {
    out += ".I " + roff_text(row.name) + "\n";
  } else if (row.argument.empty()) {
    out += ".B " + roff_text(row.name) + "\n";
  } else {
    out += ".BI " + roff_text(row.name) + "= " + roff_text(row.argument) + "\n";
  }
  return out + roff_text(option_help_line(row)) + "\n";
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
  std::cerr << "usage: fq36adj-gendoc man TEMPLATE OUTPUT VERSION | bash TEMPLATE OUTPUT | names\n";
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
  const bool man = what == "man" && argc == 5;
  if (!man && !(what == "bash" && argc == 4)) return usage();
  std::string text;
  if (!read_file(argv[2], text)) {
    std::cerr << "fq36adj-gendoc: cannot read " << argv[2] << "\n";
    return 1;
  }
  // The page's marks stand on lines of their own and take the line's newline.
  const bool filled =
      man ? fill(text, "@PROGRAM_OPTIONS@\n", man_options(OptionKind::program)) &&
                fill(text, "@BATCH_OPERATIONS@\n", man_options(OptionKind::operation)) &&
                fill(text, "@BATCH_MODIFIERS@\n", man_options(OptionKind::modifier)) &&
                fill(text, "@VERSION@", argv[4])
          : fill(text, "@OPTIONS@", completion_options()) &&
                fill(text, "@ARGUMENT_CASES@", completion_cases()) &&
                fill(text, "@PC_TYPES@", pc_types());
  return filled && write_file(argv[3], text) ? 0 : 1;
}
