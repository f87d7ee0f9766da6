/*
 * Runs the folder, search, copy and time functions on real files beneath a temporary root. The
 * fixture hands each test a folder path that does not exist yet; the first test creates it step by
 * step, the others fill it through WriteFile. SetModified gives files known times down to the
 * nanosecond, so that search results, copies and change stamps can be compared with exact values.
 */
#include "Files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "TestRoot.h"

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

// Sorted because a folder lists its entries in no fixed order. The sort goes by character code, so
// expected lists have dots first, then capitals, then small letters.
std::vector<std::string> Names(const std::vector<win::FoundFile>& found) {
  std::vector<std::string> names;
  for (const auto& f : found) names.push_back(f.name);
  std::sort(names.begin(), names.end());
  return names;
}

// The two entries are the access and the modification time, both set to the same value. A failed
// ASSERT leaves only this helper, not the calling test.
void SetModified(const std::filesystem::path& path, std::time_t seconds, long ns = 0) {
  const timespec times[2] = {{seconds, ns}, {seconds, ns}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class Files : public ::testing::Test {
 protected:
  // Has to stay before dir_, which is initialized from it.
  testing_support::ScopedInstanceRoot root_;
  std::filesystem::path dir_ = root_.Path() / "f";
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
};

TEST_F(Files, CreateDirectoryMakesOneLevelAndFailsWhenPresent) {
  // Neither the test folder nor a exists yet, and only the last level of a path is ever made.
  EXPECT_FALSE(win::CreateDirectoryA(Path("a/b").c_str()));  // parent missing
  EXPECT_TRUE(win::CreateDirectoryA(dir_.c_str()));
  EXPECT_FALSE(win::CreateDirectoryA(dir_.c_str()));
  EXPECT_TRUE(win::CreateDirectoryA(Path("a").c_str()));
  EXPECT_TRUE(win::FolderExists(Path("a").c_str()));
  EXPECT_FALSE(win::FileExists(Path("a").c_str()));
  EXPECT_FALSE(win::CreateDirectoryA(nullptr));
  EXPECT_FALSE(win::CreateDirectoryA(""));
  // 5000 characters are more than Linux takes for a file name (255 bytes) or a path (4096).
  EXPECT_FALSE(win::CreateDirectoryA(Path(std::string(5000, 'x')).c_str()));

  std::filesystem::create_directories(root_.Path() / "drives" / "c");
  EXPECT_TRUE(win::CreateDirectoryA("C:\\Made"));
  EXPECT_TRUE(std::filesystem::is_directory(root_.Path() / "drives" / "c" / "Made"));
}

TEST_F(Files, FindFilesMatchesWildcardsAsAWindowsSearchDoes) {
  WriteFile(dir_ / "VEcatNetCfg_0_1.vxc", "12345");
  WriteFile(dir_ / "VEcatNetCfg_10_0.vxc", "");
  WriteFile(dir_ / "other.ini", "");
  WriteFile(dir_ / "noext", "");
  std::filesystem::create_directories(dir_ / "sub");
  std::filesystem::create_directories(dir_ / "empty");
  SetModified(dir_ / "VEcatNetCfg_0_1.vxc", 1'600'000'000, 123456789);

  // A question mark stands for exactly one character, so _?_? leaves out _10_0. *.* also finds
  // names without a dot, such as noext, as well as . and .., which even an empty folder yields.
  // Case counts, so OTHER.INI finds nothing, and a path that ends in a slash has no name to search
  // for.
  struct Case {
    std::string pattern;
    std::vector<std::string> names;
  } cases[] = {
      {Path("VEcatNetCfg_?_?.vxc"), {"VEcatNetCfg_0_1.vxc"}},
      {Path("VEcatNetCfg_*.vxc"), {"VEcatNetCfg_0_1.vxc", "VEcatNetCfg_10_0.vxc"}},
      {Path("*.*"), {".", "..", "VEcatNetCfg_0_1.vxc", "VEcatNetCfg_10_0.vxc", "empty", "noext", "other.ini", "sub"}},
      {Path("*x*"), {"VEcatNetCfg_0_1.vxc", "VEcatNetCfg_10_0.vxc", "noext"}},
      {Path("empty/*.*"), {".", ".."}},
      {Path("other.ini"), {"other.ini"}},
      {Path("sub"), {"sub"}},
      {Path("missing/*"), {}},
      {Path("OTHER.INI"), {}},
      {Path("sub/"), {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Names(win::FindFiles(c.pattern.c_str())), c.names) << c.pattern;
  EXPECT_TRUE(win::FindFiles(nullptr).empty());

  const auto found = win::FindFiles(Path("*_0_1.vxc").c_str());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FALSE(found[0].isDirectory);
  EXPECT_EQ(found[0].size, 5u);
  // Seconds times 1'000'000'000 plus the 123456789 nanoseconds set above.
  EXPECT_EQ(found[0].lastWriteNs, 1'600'000'000'123'456'789);
  const auto sub = win::FindFiles(Path("su?").c_str());
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_TRUE(sub[0].isDirectory);
}

TEST_F(Files, CopyKeepsContentsAndTimeAndHonoursFailIfExists) {
  WriteFile(dir_ / "src.ini", "new contents");
  // The 5 nanoseconds return as the last digit of the copy's time below; a copy that kept only
  // microseconds would lose them.
  SetModified(dir_ / "src.ini", 1'700'000'000, 5);
  WriteFile(dir_ / "dst.ini", "old");

  // With kTrue an existing target makes the copy fail, and the old contents must stay.
  EXPECT_FALSE(win::CopyFileA(Path("src.ini").c_str(), Path("dst.ini").c_str(), win::kTrue));
  EXPECT_EQ(ReadFile(dir_ / "dst.ini"), "old");

  EXPECT_TRUE(win::CopyFileA(Path("src.ini").c_str(), Path("dst.ini").c_str(), win::kFalse));
  EXPECT_EQ(ReadFile(dir_ / "dst.ini"), "new contents");
  EXPECT_EQ(win::GetLastWriteTimeNs(Path("dst.ini").c_str()), 1'700'000'000'000'000'005);

  EXPECT_TRUE(win::CopyFileA(Path("src.ini").c_str(), Path("fresh.ini").c_str(), win::kTrue));
  EXPECT_EQ(ReadFile(dir_ / "fresh.ini"), "new contents");

  // In order: a missing source, a folder as source, a target in a missing folder, a folder as
  // target, an empty source, an empty target and a target name that is too long.
  struct Bad {
    std::string from, to;
  } bad[] = {{Path("missing"), Path("x")},   {Path(""), Path("x")},      {Path("src.ini"), Path("nodir/x")},
             {Path("src.ini"), Path("")},    {"", Path("x")},            {Path("src.ini"), ""},
             {Path("src.ini"), Path(std::string(5000, 'l'))}};
  for (const auto& b : bad) EXPECT_FALSE(win::CopyFileA(b.from.c_str(), b.to.c_str(), win::kFalse)) << b.from << "->" << b.to;
  EXPECT_FALSE(win::CopyFileA(nullptr, Path("x").c_str(), win::kFalse));
  EXPECT_FALSE(win::CopyFileA(Path("src.ini").c_str(), nullptr, win::kFalse));
  // Only the files written above remain: failed copies leave no temporary files.
  EXPECT_EQ(Names(win::FindFiles(Path("*").c_str())),
            (std::vector<std::string>{".", "..", "dst.ini", "fresh.ini", "src.ini"}));
}

TEST_F(Files, ChangeStampSeesARewriteThatKeepsTheModificationTime) {
  WriteFile(dir_ / "a.ini", "one");
  SetModified(dir_ / "a.ini", 1'650'000'000);
  const auto before = win::GetFileChangeStamp(Path("a.ini").c_str());
  ASSERT_TRUE(before);
  WriteFile(dir_ / "b.ini", "two");
  // The rename puts a different file under the old name, and the next line sets the old
  // modification time again. The time alone therefore shows no change, while the stamp has to
  // differ.
  std::filesystem::rename(dir_ / "b.ini", dir_ / "a.ini");
  SetModified(dir_ / "a.ini", 1'650'000'000);
  EXPECT_EQ(win::GetLastWriteTimeNs(Path("a.ini").c_str()), 1'650'000'000'000'000'000);
  EXPECT_NE(win::GetFileChangeStamp(Path("a.ini").c_str()), before);
  // A missing file or a null path gives an empty result, not a time of zero.
  EXPECT_FALSE(win::GetLastWriteTimeNs(Path("none").c_str()));
  EXPECT_FALSE(win::GetFileChangeStamp(nullptr));
  EXPECT_FALSE(win::FileExists(nullptr));
  EXPECT_FALSE(win::FolderExists(""));
}

}  // namespace
