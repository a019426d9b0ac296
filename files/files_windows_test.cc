// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows rows of the file layer: replacement, the lock, reading, and
// the kept state's folder, on real files in a scratch folder.
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "files/file_lock.h"
#include "files/file_replacement.h"
#include "files/state_folder.h"
#include "files/text_files.h"
#include "platform/win32_text.h"
#include "tests/support/temp_directory.h"

namespace {

// Runs the Windows file layer on real files and checks the outcome together with the wording of
// refusals. The tests give bare names, so the scratch folder that TempDirectory sets up has to be
// the current directory while they run. What the tests share is the process itself: its number
// appears in temporary names and in the lock's message, and its LOCALAPPDATA is changed by the
// last test and put back at the end.
void make_read_only(const std::string& name) {
  // A failed ASSERT returns from this helper only; the calling test runs on with the failure
  // recorded.
  ASSERT_TRUE(SetFileAttributesW(win32_wide(name).c_str(), FILE_ATTRIBUTE_READONLY));
}

TEST(WindowsFiles, TheNamedFileChangesOnlyAtTheCommit) {
  TempDirectory dir;
  dir.write("image.txt", "old");
  FileReplacement replacement;
  std::string error;
  ASSERT_TRUE(replacement.create("image.txt", error)) << error;
  EXPECT_EQ(dir.read("image.txt"), "old");
  // Until the commit the new text has a file of its own beside the target, tagged with the
  // writer's process number: process 1234 would show .image.txt.fq36tmp.1234 here.
  EXPECT_EQ(dir.listing(),
            ".image.txt.fq36tmp." + std::to_string(GetCurrentProcessId()) + "\nimage.txt\n");
  ASSERT_TRUE(replacement.commit("new\n", error)) << error;
  EXPECT_EQ(dir.read("image.txt"), "new\n");  // the bytes as given: no CR added
  EXPECT_EQ(dir.listing(), "image.txt\n");
}

TEST(WindowsFiles, WritesAndRefusals) {
  struct Case {
    const char* name;
    const char* prepare;  // "folder", "read-only" or ""
    bool force;
    const char* refusal;  // nullptr: written
  };
  const Case cases[] = {
      {"new.img", "", false, nullptr},
      {"caf\xc3\xa9 \xe2\x86\x92 unit.img", "", false, nullptr},  // UTF-8 names, as typed
      {"sub\\inner.img", "folder-of", false, nullptr},            // Windows' separator
      {"folder", "folder", false, "cannot write folder: it is a directory, not a regular file"},
      {"kept.img", "read-only", false, "cannot write kept.img: it is read-only, so it is kept"},
      {"forced.img", "read-only", true, nullptr},
      {"", "", false, "cannot write a file without a name"},
  };
  for (const Case& c : cases) {
    // A fresh folder for each row, so that no file or attribute of one case reaches the next.
    TempDirectory dir;
    // Made a std::string because == between two const char* would compare addresses, not the
    // words.
    const std::string prepare = c.prepare;
    if (prepare == "folder") {
      ASSERT_TRUE(CreateDirectoryW(win32_wide(c.name).c_str(), nullptr));
    }
    if (prepare == "folder-of") {
      ASSERT_TRUE(CreateDirectoryW(L"sub", nullptr));
    }
    if (prepare == "read-only") {
      dir.write(c.name, "old");
      make_read_only(c.name);
    }
    std::string error;
    const bool written = file_replace(c.name, "text", error, c.force);
    if (!c.refusal) {
      EXPECT_TRUE(written) << c.name << ": " << error;
      std::string text;
      EXPECT_EQ(regular_file_read(c.name, 100, text, error), FileRead::read) << error;
      EXPECT_EQ(text, "text") << c.name;
    } else {
      EXPECT_FALSE(written) << c.name;
      // Searching backwards from position 0 can match only at the start, so this is a prefix test:
      // the message may go on after the expected words, but the next check holds it to one line.
      EXPECT_EQ(error.rfind(c.refusal, 0), 0u) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    if (prepare == "read-only") {
      // Kept, or replaced and read-only still.
      EXPECT_TRUE(GetFileAttributesW(win32_wide(c.name).c_str()) & FILE_ATTRIBUTE_READONLY);
      // Windows does not delete a file that is read-only, so the attribute has to go before the
      // scratch folder can be emptied.
      SetFileAttributesW(win32_wide(c.name).c_str(), FILE_ATTRIBUTE_NORMAL);
      EXPECT_EQ(dir.read(c.name), c.force ? "text" : "old") << c.name;
    }
  }
}

TEST(WindowsFiles, AStaleTemporaryOfAGoneRunIsRemoved) {
  TempDirectory dir;
  // No process has a number this high: Windows' are multiples of four below it.
  dir.write(".image.txt.fq36tmp.4294967293", "half");
  // Same prefix, but the ending is not a process number: the clean-up has to leave this one alone.
  dir.write(".image.txt.fq36tmp.x", "not one of ours");
  std::string error;
  ASSERT_TRUE(file_replace("image.txt", "new", error)) << error;
  EXPECT_EQ(dir.listing(), ".image.txt.fq36tmp.x\nimage.txt\n");
}

TEST(WindowsFiles, ReadingRefusesFoldersAndBigFilesAndTellsMissingOnes) {
  TempDirectory dir;
  ASSERT_TRUE(CreateDirectoryW(L"folder", nullptr));
  // Twice the limit of 100 given below, so the size alone is the reason for the refusal.
  dir.write("big.dat", std::string(200, 'x'));
  std::string text;
  std::string error;
  EXPECT_EQ(regular_file_read("folder", 100, text, error), FileRead::refused);
  EXPECT_EQ(error, "cannot read folder: it is a directory, not a regular file");
  EXPECT_EQ(regular_file_read("big.dat", 100, text, error), FileRead::refused);
  EXPECT_EQ(error, "cannot read big.dat: it holds more than 100 bytes");
  EXPECT_EQ(regular_file_read("missing.dat", 100, text, error), FileRead::missing);
  // Only the start is compared, as what follows the colon is the system's own text and can differ
  // with its language.
  EXPECT_EQ(error.rfind("cannot read missing.dat: ", 0), 0u);
}

TEST(WindowsFiles, AppendsAndAFileWrittenInSteps) {
  TempDirectory dir;
  dir.write("log.txt", "one\n");
  std::string error;
  const int fd = append_file_open("log.txt", error);
  ASSERT_GE(fd, 0) << error;
  ASSERT_TRUE(append_file_write(fd, "two\n", error)) << error;
  close(fd);
  EXPECT_EQ(dir.read("log.txt"), "one\ntwo\n");
  ASSERT_TRUE(CreateDirectoryW(L"folder", nullptr));
  EXPECT_LT(append_file_open("folder", error), 0);
  EXPECT_EQ(error, "cannot write folder: it is a directory, not a regular file");

  dir.write("lines.vcd", "old");
  FileReplacement recording;
  ASSERT_TRUE(recording.create("lines.vcd", error)) << error;
  ASSERT_TRUE(recording.write("#0\n", error)) << error;
  ASSERT_TRUE(recording.write("#1\n", error)) << error;
  EXPECT_EQ(dir.read("lines.vcd"), "old");  // the old one until the end
  // This form of commit takes no text: the file becomes what the two writes gathered, in their
  // order.
  ASSERT_TRUE(recording.commit(error)) << error;
  EXPECT_EQ(dir.read("lines.vcd"), "#0\n#1\n");
}

TEST(WindowsFiles, ASecondClaimIsRefusedWithTheHoldersNumber) {
  TempDirectory dir;
  dir.write("state.json", "{}");
  FileLock first;
  FileLock second;
  std::string error;
  long holder = 0;
  ASSERT_TRUE(first.claim("state.json", error, holder)) << error;
  // Both locks belong to this one process, so the claim must be refused between two objects too,
  // not just between two programs; the holder reported is then our own number.
  EXPECT_FALSE(second.claim("state.json", error, holder));
  EXPECT_EQ(holder, static_cast<long>(GetCurrentProcessId()));
  EXPECT_EQ(error, "in use by process " + std::to_string(GetCurrentProcessId()));
  // The second claim below can succeed only after this, which shows that a refused lock object can
  // be used again.
  first.release();
  EXPECT_TRUE(second.claim("state.json", error, holder)) << error;
}

TEST(WindowsFiles, TheKeptStateLivesInLocalAppData) {
  TempDirectory dir;
  wchar_t before[32768];
  // 32768 characters hold the longest value Windows allows, its end mark included. The length
  // returned is 0 when the variable is not set, which the last line relies on.
  const DWORD had = GetEnvironmentVariableW(L"LOCALAPPDATA", before, 32768);
  SetEnvironmentVariableW(L"LOCALAPPDATA", win32_wide(dir.path() + "\\local").c_str());
  const std::string base = dir.path() + "\\local";
  const std::string path = state_file_path({}, {}, "monitor.json");
  EXPECT_EQ(state_folder_base({}, {}), base);
  EXPECT_EQ(path, base + "\\fq36adj\\monitor.json");
  // The variable names a folder that does not exist yet, so the first call must fail; the second
  // follows once the test has made it.
  EXPECT_EQ(make_folders_below(base, path), base + " is not a folder");  // never made for the user
  ASSERT_TRUE(CreateDirectoryW(win32_wide(base).c_str(), nullptr));
  EXPECT_EQ(make_folders_below(base, path), "");
  const DWORD attributes = GetFileAttributesW(win32_wide(base + "\\fq36adj").c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so the directory test below would pass for a
  // missing folder without this check.
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  // The environment outlasts the test, so it is put back; a null value deletes the variable.
  SetEnvironmentVariableW(L"LOCALAPPDATA", had ? before : nullptr);
}

}  // namespace
