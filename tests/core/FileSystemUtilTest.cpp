/*
 * Checks the file-exists test and the folder maker with both Windows-style and Linux paths. Each
 * case makes its own instance root, and a path on drive c: is expected under drives/c of that
 * root, which is where the tests place files and look for new folders. The root must therefore
 * exist before the functions are called.
 */
#include "FileSystemUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestRoot.h"

namespace {

using testing_support::ScopedInstanceRoot;
using testing_support::WriteFile;
using vexo::_ecUtl_FileExists;
using vexo::_ecUtl_MakeDirTree;
namespace fs = std::filesystem;

TEST(FileExists, FindsFilesFoldersAndWildcardMatches) {
  ScopedInstanceRoot root;
  const fs::path drive = root.Path() / "drives" / "c";
  WriteFile(drive / "logs" / "trace.txt", "x");
  WriteFile(drive / "logs" / "[odd].log", "x");
  // A wildcard needs a matching entry, not just an existing folder: *.xml fails in logs. Read as a
  // character set, [odd].* would want a single letter before the dot and miss the file
  // "[odd].log".
  struct Case {
    const char* path;
    bool exists;
  } cases[] = {
      {"c:\\logs\\trace.txt", true},
      {"c:\\logs", true},
      {"c:/logs/trace.txt", true},
      {"c:\\logs\\*.txt", true},
      {"c:\\logs\\tr?ce.*", true},
      {"c:\\logs\\*.xml", false},
      {"c:\\logs\\[odd].*", true},  // '[' is an ordinary character
      {"c:\\logs\\[o].*", false},
      {"c:\\logs\\missing.txt", false},
      {"c:\\nofolder\\*.txt", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(_ecUtl_FileExists(c.path), c.exists) << c.path;
  EXPECT_TRUE(_ecUtl_FileExists((drive / "logs" / "trace.txt").c_str()));
  EXPECT_FALSE(_ecUtl_FileExists(nullptr));
  // 5000 characters are more than Linux allows for a path or for one name in it, and the answer
  // must be a plain false.
  const std::string tooLong = "c:\\" + std::string(5000, 'n');
  EXPECT_FALSE(_ecUtl_FileExists(tooLong.c_str()));
}

TEST(MakeDirTree, CreatesEveryMissingFolderTopDown) {
  ScopedInstanceRoot root;
  const fs::path drive = root.Path() / "drives" / "c";
  EXPECT_TRUE(_ecUtl_MakeDirTree("c:\\a\\b"));
  EXPECT_TRUE(fs::is_directory(drive / "a" / "b"));
  EXPECT_TRUE(_ecUtl_MakeDirTree("c:\\a\\b\\c\\"));  // existing part and a closing separator
  EXPECT_TRUE(fs::is_directory(drive / "a" / "b" / "c"));

  const fs::path linuxTree = root.Path() / "x" / "y";
  // A Linux path is used as it stands, without the drive folder.
  EXPECT_TRUE(_ecUtl_MakeDirTree(linuxTree.c_str()));
  EXPECT_TRUE(fs::is_directory(linuxTree));
}

TEST(MakeDirTree, MakesNothingForABareDriveOrBadInput) {
  ScopedInstanceRoot root;
  EXPECT_FALSE(_ecUtl_MakeDirTree("d:"));
  EXPECT_FALSE(_ecUtl_MakeDirTree("d:\\"));
  // The false result alone would not show that the drive's folder was left unmade.
  EXPECT_FALSE(fs::exists(root.Path() / "drives" / "d"));
  EXPECT_FALSE(_ecUtl_MakeDirTree(nullptr));
  EXPECT_FALSE(_ecUtl_MakeDirTree(""));

  // A file in the way: the folders below it cannot be made, and that is all.
  WriteFile(root.Path() / "drives" / "c" / "file", "x");
  EXPECT_FALSE(_ecUtl_MakeDirTree("c:\\file\\sub"));
  const std::string tooLong = "c:\\" + std::string(5000, 'n') + "\\sub";
  EXPECT_FALSE(_ecUtl_MakeDirTree(tooLong.c_str()));
}

}  // namespace
