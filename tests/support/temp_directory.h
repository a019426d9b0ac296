// SPDX-License-Identifier: GPL-2.0-or-later
// A fresh directory that the test works in: created and entered on
// construction, left and removed with everything in it on destruction.
#pragma once

#include <string>

// The whole of a file, its bytes as they are; empty when it cannot be read.
std::string file_text(const std::string& path);

class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::string& path() const { return path_; }
  void write(const std::string& name, const std::string& text) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  int file_count() const;
  // Names of the files there, sorted, one a line.
  std::string listing() const;

 private:
  std::string path_;
  std::string previous_;
};
