// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/temp_directory.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

// Makes a scratch folder the working directory and remembers the previous one for the destructor.
// The helpers join names to the stored path, so they still reach the folder after a test changes
// directory.
TempDirectory::TempDirectory() {
  path_ = scratch_folder_make("fq36adj-dir-");
  previous_ = fs::current_path().string();
  fs::current_path(path_);
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  // Leaving comes first because Windows will not remove a current directory; the error code keeps
  // a failure from throwing out of the destructor.
  fs::current_path(previous_, ignored);
  fs::remove_all(path_, ignored);
}

void TempDirectory::write(const std::string& name, const std::string& text) const {
  // Binary mode keeps "\n" from becoming "\r\n" on Windows.
  std::ofstream out(fs::path(path_) / name, std::ios::binary);
  out << text;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string TempDirectory::read(const std::string& name) const {
  return file_text((fs::path(path_) / name).string());
}

bool TempDirectory::exists(const std::string& name) const {
  return fs::exists(fs::path(path_) / name);
}

int TempDirectory::file_count() const {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(path_)) ++count;
  return count;
}

std::string TempDirectory::listing() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // The iterator's order is unspecified; sorted, files b and a always give "a\nb\n".
  std::sort(names.begin(), names.end());
  std::string text;
  for (const auto& name : names) text += name + "\n";
  return text;
}
