/*
 * Checks the INI reader in two parts: picking an item out of a list of zero-terminated strings,
 * and scanning a file line by line. A scan keeps a position that OpenScan puts at the start and
 * each read moves on, so the order of calls within a case matters. The fixture writes one file
 * with mixed line ends, comments, stray spaces and a broken section line, and opens it before each
 * case.
 */
#include "IniExt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestRoot.h"

namespace {

using testing_support::ScopedInstanceRoot;
using testing_support::WriteFile;
using vexo::CIniExt;

TEST(IniExtGetItem, WalksTheListAndStopsAtItsEnd) {
  const char list[] = "first\0second\0third\0";  // the literal adds the closing empty item
  char buffer[16];
  struct Case {
    int index;
    bool found;
    const char* item;
  } cases[] = {{0, true, "first"}, {2, true, "third"}, {3, false, ""}, {-1, false, ""}};
  for (const auto& c : cases) {
    // Cleared each round, so that an item left by the round before cannot pass for this one's.
    std::memset(buffer, 0, sizeof buffer);
    EXPECT_EQ(CIniExt::GetItem(list, c.index, buffer, sizeof buffer), c.found) << c.index;
    EXPECT_STREQ(buffer, c.item) << c.index;
  }
  // Holds no terminator, so the one that the comparison relies on must come from GetItem: "second"
  // becomes "sec" and a zero.
  char small[4] = {'#', '#', '#', '#'};
  EXPECT_TRUE(CIniExt::GetItem(list, 1, small, 4));
  EXPECT_STREQ(small, "sec");  // cut to fit, terminated
  EXPECT_FALSE(CIniExt::GetItem("\0", 0, buffer, sizeof buffer));
  EXPECT_FALSE(CIniExt::GetItem(nullptr, 0, buffer, sizeof buffer));
  EXPECT_FALSE(CIniExt::GetItem(list, 0, nullptr, 4));
  EXPECT_FALSE(CIniExt::GetItem(list, 0, buffer, 0));
}

class IniScan : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(path_,
              "; leading comment\n"
              "[First]\r\n"
              "a=1 ; trailing comment\r\n"
              "\n"
              "   ; only a comment\n"
              "  b = two  \n"
              "  [ Second ]  \n"
              "c=3\n"
              "[Broken\n"
              "d=4\n"
              "[Last]\n");
    ASSERT_TRUE(scan_.OpenScan());
  }

  // Collects lines until a read fails, which happens at the next section line or the end of the
  // file.
  std::vector<std::string> KeyLines() {
    std::vector<std::string> lines;
    char line[2048];
    while (scan_.ReadNextKeyLine(line, sizeof line)) lines.emplace_back(line);
    return lines;
  }

  // Members are built in this order and each uses the one before: the path needs the root, the
  // scan needs the path. They go in reverse, so the scan ends before its folder is removed.
  ScopedInstanceRoot root_;
  std::string path_ = (root_.Path() / "scan.ini").string();
  CIniExt scan_{path_.c_str()};
};

TEST_F(IniScan, ReadsSectionNamesInFileOrder) {
  char name[64];
  ASSERT_TRUE(scan_.ReadNextSectionName(name, sizeof name));
  EXPECT_STREQ(name, "First");
  ASSERT_TRUE(scan_.ReadNextSectionName(name, sizeof name));
  // Spaces outside the brackets are dropped, those inside are kept.
  EXPECT_STREQ(name, " Second ");
  // The failed read still moves past the broken line, so the next one finds "Last".
  EXPECT_FALSE(scan_.ReadNextSectionName(name, sizeof name));  // "[Broken" has no ']'
  ASSERT_TRUE(scan_.ReadNextSectionName(name, sizeof name));
  EXPECT_STREQ(name, "Last");
  EXPECT_FALSE(scan_.ReadNextSectionName(name, sizeof name));  // end of file

  char small[3];
  ASSERT_TRUE(scan_.SeekSection("First"));
  // Closing and opening again returns to the top, so the name read is "First" and not the section
  // after it. Three bytes hold two letters and the terminator.
  scan_.CloseScan();
  ASSERT_TRUE(scan_.OpenScan());
  ASSERT_TRUE(scan_.ReadNextSectionName(small, sizeof small));
  EXPECT_STREQ(small, "Fi");
}

TEST_F(IniScan, ReadsTheKeyLinesOfASection) {
  ASSERT_TRUE(scan_.SeekSection("First"));
  // The trailing comment, the carriage return and the outer spaces are gone, while the spaces
  // around '=' stay.
  EXPECT_EQ(KeyLines(), (std::vector<std::string>{"a=1", "b = two"}));
  // The section line that ended the walk is read again next.
  char name[64];
  ASSERT_TRUE(scan_.ReadNextSectionName(name, sizeof name));
  EXPECT_STREQ(name, " Second ");

  // The line of this section was already read above, so the search has to start again from the top
  // of the file.
  ASSERT_TRUE(scan_.SeekSection("Second"));  // both sides trimmed
  EXPECT_EQ(KeyLines(), (std::vector<std::string>{"c=3"}));
  // A section line without ']' ends the search, as it ends a name read.
  EXPECT_FALSE(scan_.SeekSection("Last"));
  EXPECT_FALSE(scan_.SeekSection("first"));  // case-sensitive
  EXPECT_FALSE(scan_.SeekSection(nullptr));
}

TEST_F(IniScan, LongLinesAreCutToTheCallersBuffer) {
  WriteFile(path_, "[S]\nk=" + std::string(3000, 'x') + "\nnext=1\n");
  // SetUp opened a scan of the earlier text, so the new text needs a fresh one.
  ASSERT_TRUE(scan_.OpenScan());
  ASSERT_TRUE(scan_.SeekSection("S"));
  char line[16];
  ASSERT_TRUE(scan_.ReadNextKeyLine(line, sizeof line));
  // 16 bytes leave room for 15 characters: "k=" and 13 of the x's.
  EXPECT_EQ(std::string(line), "k=" + std::string(13, 'x'));
  ASSERT_TRUE(scan_.ReadNextKeyLine(line, sizeof line));
  EXPECT_STREQ(line, "next=1");  // the long line's tail is not taken for a line
}

TEST(IniScanWithoutFile, FailsCleanly) {
  ScopedInstanceRoot root;
  CIniExt scan((root.Path() / "missing.ini").string().c_str());
  EXPECT_FALSE(scan.OpenScan());
  char buffer[32];
  // Reads and searches after a failed open report failure as well.
  EXPECT_FALSE(scan.ReadNextSectionName(buffer, sizeof buffer));
  EXPECT_FALSE(scan.ReadNextKeyLine(buffer, sizeof buffer));
  EXPECT_FALSE(scan.SeekSection("S"));
  CIniExt pathless;
  EXPECT_FALSE(pathless.OpenScan());
}

}  // namespace
