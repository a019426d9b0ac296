// A file written beside its final name and renamed over it only once it is
// complete, so the named file is always either as it was or wholly new.
// Used for every file the program writes: image files, menuptr.usp and the
// simulated monitor's state.
#pragma once

#include <string>
#include <string_view>

class FileReplacement {
 public:
  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement() { abandon(); }

  // Creates the temporary file beside name; false (errno kept) when it cannot.
  bool create(const std::string& name);
  // Writes text to the temporary, flushes it to the disk and renames it over
  // the name. False with a one-line reason; the named file is then untouched.
  bool commit(std::string_view text, std::string& error);
  // Removes the temporary; the named file is untouched.
  void abandon();

 private:
  std::string name_;
  std::string temporary_;
  int fd_ = -1;
};

// The whole replacement in one call: false with a one-line reason.
bool file_replace(const std::string& name, std::string_view text, std::string& error);
