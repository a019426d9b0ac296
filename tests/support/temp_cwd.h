// A fresh temporary directory made the working directory for one test, and
// put back (and removed) afterwards: the home of in-process data-file tests.
#pragma once

#include <string>

class TempCwd {
 public:
  TempCwd();
  ~TempCwd();
  TempCwd(const TempCwd&) = delete;
  TempCwd& operator=(const TempCwd&) = delete;

  void write(const std::string& name, const std::string& text) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Names of the files there, sorted.
  std::string listing() const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};
