// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/config_file.h"

#include "files/text_files.h"
#include "platform/environment.h"

namespace {

// A settings file is a few lines; the cap keeps a wrong name from being read whole.
constexpr size_t CONFIG_FILE_LIMIT = 64 * 1024;

// Fills a CommandLine from configuration files. config_files_read chooses the paths and reads them
// in order, config_text_read splits a file's text into lines, and option_setting_read takes the
// trimmed key and value. The first error stops the reading.
std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  // The end position is inclusive, hence the + 1: for "  a b " first is 2 and last is 4, which
  // gives the three characters "a b".
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::string_view config_file_system_path() { return FQ36_SYSCONFDIR "/fq36adj.conf"; }

std::vector<std::string> config_file_paths(const std::optional<std::string>& xdg_config_home,
                                           const std::optional<std::string>& home) {
  std::vector<std::string> paths;
  // A relative folder would mean another file in every working directory.
  if (xdg_config_home && xdg_config_home->starts_with('/')) {
    paths.push_back(*xdg_config_home + "/fq36adj/config");
  } else if (home && home->starts_with('/')) {
    // HOME also serves when XDG_CONFIG_HOME is set but relative.
    paths.push_back(*home + "/.config/fq36adj/config");
  }
  paths.emplace_back(config_file_system_path());
  return paths;
}

bool config_text_read(std::string_view text, const std::string& name, CommandLine& line,
                      std::string& error) {
  // Settings go into a copy, so a bad line leaves the caller's line untouched by this file;
  // settings from a file read earlier remain.
  CommandLine next = line;
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    const std::string_view content = trimmed(raw);
    if (content.empty() || content.front() == '#') continue;
    const std::string where = name + ":" + std::to_string(number) + ": ";
    // The first '=' splits the line, so a value may hold more of them: "k=a=b" gives the value
    // "a=b".
    const size_t equals = content.find('=');
    if (equals == std::string_view::npos) {
      error = where + "not a 'key = value' line";
      return false;
    }
    std::string why;
    if (!option_setting_read(trimmed(content.substr(0, equals)),
                             trimmed(content.substr(equals + 1)), next, why)) {
      error = where + why;
      return false;
    }
  }
  line = std::move(next);
  return true;
}

bool config_files_read(CommandLine& line, std::string& error) {
  if (line.no_config) return true;
  std::vector<std::string> paths = {line.config};
  if (line.config.empty()) {
    paths = config_file_paths(platform_getenv("XDG_CONFIG_HOME"), platform_getenv("HOME"));
  }
  for (const std::string& path : paths) {
    std::string text;
    switch (regular_file_read(path, CONFIG_FILE_LIMIT, text, error)) {
      case FileRead::read:
        if (!config_text_read(text, path, line, error)) return false;
        break;
      case FileRead::missing:
        if (!line.config.empty()) return false;
        // A skipped file is no failure, so no message may stay behind a true result.
        error.clear();
        break;
      case FileRead::refused:
        return false;
    }
  }
  return true;
}
