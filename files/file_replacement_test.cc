// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/file_replacement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/fake_sys.h"
#include "tests/support/temp_directory.h"

namespace {

// The mask 07777 drops the file type bits and keeps the permissions with the set-id and sticky
// bits, so a result compares directly with a chmod value. A failed stat is reported with the name,
// and the zeroed info then gives 0.
mode_t mode_of(const char* name) {
  struct stat info {};
  EXPECT_EQ(stat(name, &info), 0) << name;
  return info.st_mode & 07777;
}

// Looks at the folder between create and commit, when the old text and the temporary must both be
// there. The count of 1 at the end shows the temporary became image.txt and left no second file.
TEST(FileReplacement, TheNamedFileChangesOnlyAtTheCommit) {
  TempDirectory dir;
  dir.write("image.txt", "old");
  FileReplacement replacement;
  std::string error;
  ASSERT_TRUE(replacement.create("image.txt", error)) << error;
  EXPECT_EQ(dir.read("image.txt"), "old");
  EXPECT_EQ(dir.listing(), ".image.txt.fq36tmp." + std::to_string(getpid()) + "\nimage.txt\n");
  ASSERT_TRUE(replacement.commit("new", error)) << error;
  EXPECT_EQ(dir.read("image.txt"), "new");
  EXPECT_EQ(dir.file_count(), 1);
}

TEST(FileReplacement, ANewFileGetsTheUsualPermissionsAnOldOneKeepsItsOwn) {
  TempDirectory dir;
  std::string error;
  ASSERT_TRUE(file_replace("new.txt", "text", error)) << error;
  // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the new file is expected at 0666 & ~022 = 0644.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(mode_of("new.txt"), 0666 & ~mask) << "not the temporary's private ones";
  dir.write("private.txt", "old");
  ASSERT_EQ(chmod("private.txt", 0600), 0);
  ASSERT_TRUE(file_replace("private.txt", "new", error)) << error;
  EXPECT_EQ(mode_of("private.txt"), 0600u);
  EXPECT_EQ(dir.read("private.txt"), "new");
}

// Owner, group and mode are checked together, since a replacement is a new inode and takes over
// none of them by itself.
TEST(FileReplacement, RootKeepsAnotherUsersFileTheirs) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  TempDirectory dir;
  dir.write("theirs.txt", "old");
  ASSERT_EQ(chown("theirs.txt", 65534, 65534), 0);
  ASSERT_EQ(chmod("theirs.txt", 0640), 0);
  std::string error;
  ASSERT_TRUE(file_replace("theirs.txt", "new", error)) << error;
  struct stat info {};
  ASSERT_EQ(stat("theirs.txt", &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(FileReplacement, ALinkIsFollowedAndKept) {
  TempDirectory dir;
  ASSERT_EQ(mkdir("elsewhere", 0755), 0);
  dir.write("elsewhere/image.txt", "old");
  ASSERT_EQ(symlink("elsewhere/image.txt", "link.txt"), 0);
  FileReplacement replacement;
  std::string error;
  ASSERT_TRUE(replacement.create("link.txt", error)) << error;
  // The link was made with a relative target, but the slash before elsewhere is expected too, so
  // target() must hold more than the link's own text.
  EXPECT_NE(replacement.target().find("/elsewhere/image.txt"), std::string::npos);
  EXPECT_TRUE(dir.exists("elsewhere/.image.txt.fq36tmp." + std::to_string(getpid())))
      << "the temporary stands beside the target";
  ASSERT_TRUE(replacement.commit("new", error)) << error;
  struct stat info {};
  // lstat looks at the link itself. stat would follow it and could not tell a kept link from a
  // regular file put in its place.
  ASSERT_EQ(lstat("link.txt", &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(dir.read("elsewhere/image.txt"), "new");
}

TEST(FileReplacement, AbandonedLeavesTheFileAndNoTemporary) {
  TempDirectory dir;
  dir.write("image.txt", "old");
  {
    // The inner scope ends before the checks, so the destructor is what has to remove the
    // temporary.
    FileReplacement replacement;
    std::string error;
    ASSERT_TRUE(replacement.create("image.txt", error)) << error;
  }  // dropped without a commit
  EXPECT_EQ(dir.read("image.txt"), "old");
  EXPECT_EQ(dir.file_count(), 1);
}

TEST(FileReplacement, AKilledRunsTemporaryGoesAtTheNextReplacement) {
  TempDirectory dir;
  // No process has a number this large (pid_max is at most 2^22).
  dir.write(".image.txt.fq36tmp.999999999", "half");
  // The stale search must match the whole name before the mark: this number is just as dead, but
  // the file belongs to replacements of other.txt.
  dir.write(".other.txt.fq36tmp.999999999", "another file's");
  dir.write(".image.txt.fq36tmp.1", "init lives: not stale");
  std::string error;
  ASSERT_TRUE(file_replace("image.txt", "new", error)) << error;
  EXPECT_EQ(dir.listing(), ".image.txt.fq36tmp.1\n.other.txt.fq36tmp.999999999\nimage.txt\n");
}

// A temporary named after a process that began after it last changed was
// left by an earlier process of that number; one another program is still
// writing (it holds its lock) stays.
TEST(FileReplacement, ATemporaryOfANumberNowTakenGoesOneBeingWrittenStays) {
  TempDirectory dir;
  dir.write(".image.txt.fq36tmp.1", "left in 2000, before init began");
  const timespec long_ago[2] = {{946684800, 0}, {946684800, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, ".image.txt.fq36tmp.1", long_ago, 0), 0);
  // The child reports on ready that its temporary exists, then waits on done. That keeps it alive,
  // with its temporary open, while the parent replaces the same file.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    FileReplacement replacement;
    std::string error;
    const bool created = replacement.create("image.txt", error);
    char byte = created ? 'y' : 'n';
    (void)!write(ready[1], &byte, 1);
    (void)!read(done[0], &byte, 1);
    // _exit skips destructors and the test runner's own exit work, so the child neither removes
    // its temporary nor cleans up the directory it shares with the parent.
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  std::string error;
  ASSERT_TRUE(file_replace("image.txt", "new", error)) << error;
  const std::string held = ".image.txt.fq36tmp." + std::to_string(writer);
  // The old file numbered 1 is gone although process 1 lives, while the child's temporary stays.
  EXPECT_EQ(dir.listing(), held + "\nimage.txt\n");
  // This byte must come before waitpid. The child inherited the write end of done as well, so its
  // read would see no end of file and both processes would wait for ever.
  ASSERT_EQ(write(done[1], "x", 1), 1);
  waitpid(writer, nullptr, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

TEST(FileReplacement, RefusesWhatCannotBeCreated) {
  TempDirectory dir;
  FileReplacement replacement;
  std::string error;
  EXPECT_FALSE(replacement.create("", error));
  EXPECT_FALSE(replacement.create("no/such/directory/image.txt", error));
  // The message gives the name as the caller wrote it, followed by the system's reason.
  EXPECT_EQ(error, "cannot write no/such/directory/image.txt: No such file or directory");
  EXPECT_EQ(dir.file_count(), 0);
}

TEST(FileReplacement, AFailedRenameLeavesNoTemporary) {
  TempDirectory dir;
  FileReplacement replacement;
  std::string error;
  ASSERT_TRUE(replacement.create("image.txt", error)) << error;
  ASSERT_EQ(mkdir("image.txt", 0755), 0);  // the name is taken away meanwhile
  EXPECT_FALSE(replacement.commit("text", error));
  EXPECT_NE(error.find("image.txt"), std::string::npos);
  // The one entry left is the directory made above; a file cannot be renamed over it, and the
  // failed commit removes its temporary.
  EXPECT_EQ(dir.file_count(), 1);
}

// A full disk in the middle of the text, or at the flush: the old file stays
// whole and the temporary goes.
TEST(FileReplacement, AFullDiskKeepsTheOldFile) {
  for (const char* call : {"write", "fsync"}) {
    SCOPED_TRACE(call);
    TempDirectory dir;
    dir.write("image.txt", "old");
    FakeSys sys;
    sys.fail[call] = ENOSPC;
    sys.write_budget = 2;
    // Installed after the old file is written, so the failures reach only the replacement and not
    // the test's own setup.
    FakeSysInstalled installed(sys);
    std::string error;
    EXPECT_FALSE(file_replace("image.txt", "new text", error));
    EXPECT_EQ(error, "cannot write image.txt: No space left on device");
    EXPECT_EQ(dir.read("image.txt"), "old");
    EXPECT_EQ(dir.file_count(), 1);
  }
}

TEST(FileReplacement, TheExitRemovesTemporariesLeftOpen) {
  TempDirectory dir;
  // The object is still in scope at the count below, so its destructor cannot be what emptied the
  // folder.
  FileReplacement replacement;
  std::string error;
  ASSERT_TRUE(replacement.create("image.txt", error)) << error;
  file_replacements_remove_all();  // what an exit that skips destructors runs
  EXPECT_EQ(dir.file_count(), 0);
}

TEST(AppendFile, ALogOnAFullDiskSaysSo) {
  TempDirectory dir;
  std::string error;
  // Opened before the fake calls are installed, so the write is the only step that fails.
  const int fd = append_file_open("trace.log", error);
  ASSERT_GE(fd, 0) << error;
  FakeSys sys;
  sys.fail["write"] = ENOSPC;
  sys.write_budget = 3;
  FakeSysInstalled installed(sys);
  EXPECT_FALSE(append_file_write(fd, "line one\n", error));
  EXPECT_EQ(error, "No space left on device");
  close(fd);
  // An append is not all-or-nothing: of the 9 bytes in the line, the 3 that fitted stay in the
  // log.
  EXPECT_EQ(dir.read("trace.log"), "lin");
}

}  // namespace
