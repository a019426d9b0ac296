// SPDX-License-Identifier: GPL-2.0-or-later
// A file written beside its final name and renamed over it only once it is
// complete, so the named file is always either as it was or wholly new.
// Used for every file the program replaces: image files, backups, the memo,
// menuptr.usp and the simulated monitor's state.
//
// Only a regular file is replaced, through a descriptor of its real folder
// (see FilePlace). A symbolic link is followed where the protected-links rule
// allows and its target replaced in the target's folder, so that the link
// stays and reads of the name see what was written; nothing on a kernel file
// system (/proc, /sys) is ever written. The new file keeps the old one's mode and, where
// the program may, its owner. A read-only file and one with other hard links
// are kept unless forced (a replacement would break the links: the other
// names would keep the old text; writing in place would lose the all-or-
// nothing replacement).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class FilePlace;  // files/file_place.h

// The temporaries are named ".NAME.fq36tmp.PID" beside NAME, so a stale one
// from a killed run is recognised and removed by the next replacement of NAME.
inline constexpr std::string_view REPLACEMENT_MARK = ".fq36tmp.";

class FileReplacement {
 public:
  FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  // Settles the file to replace and creates the temporary beside it. False
  // with a one-line reason ("cannot write F: it is a FIFO, not a regular
  // file"); nothing is touched then. force replaces a read-only or
  // hard-linked file all the same.
  bool create(const std::string& name, std::string& error, bool force = false);
  // Writes text to the temporary, flushes it to the disk and renames it over
  // the file. False with a one-line reason; the file is then untouched.
  // before_rename, when given, runs once the new text is safe on the disk,
  // just before the old one goes (the journal keeps it); false with its
  // reason keeps the file as it was.
  bool commit(std::string_view text, std::string& error,
              const std::function<bool(std::string& error)>& before_rename = nullptr);
  // The same in steps, for a file written as it goes (the recording): write
  // as often as needed, then commit. A failed write abandons the file.
  bool write(std::string_view text, std::string& error);
  bool commit(std::string& error,
              const std::function<bool(std::string& error)>& before_rename = nullptr);
  // Removes the temporary; the file is untouched.
  void abandon();

  // The file being replaced: the name, or the target of the link it is.
  const std::string& target() const { return target_; }
  // The temporary, open for writing; -1 when none.
  int fd() const { return fd_; }

 private:
  std::string name_;
  std::string target_;
  std::string temporary_;
  std::unique_ptr<FilePlace> place_;
  int fd_ = -1;
  int slot_ = -1;  // in the list of temporaries removed at exit
};

// The whole replacement in one call: false with a one-line reason.
bool file_replace(const std::string& name, std::string_view text, std::string& error,
                  bool force = false);

// The file a write to name would replace: name, or the final target of the
// link it is (the link's own name when the target cannot be found).
std::string file_final_target(const std::string& name);

// Whether two names are one file: the same inode where it exists, else the
// same name in the same folder once links are followed ("./a", "a", a link
// to a and "d/../a" are all a).
bool files_same(const std::string& a, const std::string& b);

// Why a name cannot be written, before anything is made: empty when it may
// be (a regular file, a link to one, or a free name). For checks made before
// a run starts.
std::string file_write_refusal(const std::string& name, bool force = false);

// Removes every temporary still open. Safe in a signal handler: the exits
// that skip destructors call it.
void file_replacements_remove_all();

// A file appended to line by line (the link log): only a regular file, or a
// new one, is opened, and not a read-only one; a link is followed where the
// protected-links rule allows. -1 with a one-line reason.
int append_file_open(const std::string& name, std::string& error);
// Writes all of text; false with the system's reason (a full disk: "No space
// left on device").
bool append_file_write(int fd, std::string_view text, std::string& error);
