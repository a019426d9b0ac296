/*
 * Checks on real files that a replacement shows up only at the commit and that the paths without
 * one leave no temporary behind. Each test works in its own temporary directory under relative
 * names, and counts the directory's entries to catch leftovers.
 */
#include "platform/file_replacement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_directory.h"

namespace {

TEST(FileReplacement, TheNamedFileChangesOnlyAtTheCommit) {
  TempDirectory dir;
  dir.write("image.txt", "old");
  FileReplacement replacement;
  ASSERT_TRUE(replacement.create("image.txt"));
  EXPECT_EQ(dir.read("image.txt"), "old");
  EXPECT_EQ(dir.file_count(), 2);  // the temporary stands beside it
  std::string error;
  ASSERT_TRUE(replacement.commit("new", error)) << error;
  EXPECT_EQ(dir.read("image.txt"), "new");
  EXPECT_EQ(dir.file_count(), 1);
  struct stat info {};
  ASSERT_EQ(stat("image.txt", &info), 0);
  // Reads the mask as create does, so the expected mode follows the environment: 0644 under a mask
  // of 022.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << "the usual permissions, not private ones";
}

TEST(FileReplacement, AbandonedLeavesTheFileAndNoTemporary) {
  TempDirectory dir;
  dir.write("image.txt", "old");
  {
    FileReplacement replacement;
    ASSERT_TRUE(replacement.create("image.txt"));
  }  // dropped without a commit
  // The destructor at the end of the block did the clearing up.
  EXPECT_EQ(dir.read("image.txt"), "old");
  EXPECT_EQ(dir.file_count(), 1);
}

TEST(FileReplacement, RefusesWhatCannotBeCreatedOrReplaced) {
  TempDirectory dir;
  FileReplacement replacement;
  EXPECT_FALSE(replacement.create(""));
  // Nothing to stat here, so the refusal comes from mkstemp, which cannot make a file in a
  // directory that does not exist.
  EXPECT_FALSE(replacement.create("no/such/directory/image.txt"));
  ASSERT_EQ(mkdir("a-directory", 0755), 0);
  EXPECT_FALSE(replacement.create("a-directory"));
  dir.write("kept.img", "kept");
  ASSERT_EQ(chmod("kept.img", 0444), 0);
  if (access("kept.img", W_OK) != 0) {  // root may write it all the same
    EXPECT_FALSE(replacement.create("kept.img"));
  }
  EXPECT_EQ(dir.read("kept.img"), "kept");
  // The directory and kept.img: no refused create added an entry.
  EXPECT_EQ(dir.file_count(), 2);
}

TEST(FileReplacement, AFailedRenameLeavesNoTemporary) {
  TempDirectory dir;
  FileReplacement replacement;
  ASSERT_TRUE(replacement.create("image.txt"));
  // A file cannot be renamed over a directory, so the commit gets through its writing and fails at
  // the rename.
  ASSERT_EQ(mkdir("image.txt", 0755), 0);  // the name is taken away meanwhile
  std::string error;
  EXPECT_FALSE(replacement.commit("text", error));
  EXPECT_NE(error.find("image.txt"), std::string::npos);
  // The one entry left is the directory made above.
  EXPECT_EQ(dir.file_count(), 1);
}

}  // namespace
