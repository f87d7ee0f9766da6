/*
 * Checks reading and writing of INI files through the PrivateProfile calls, mostly by comparing
 * returned counts, buffers and whole file contents with literals. The fixture gives every test an
 * instance root of its own with a cfg folder, and tests write test.ini there before they read it
 * or let the calls create it. Later tests bring in child processes, to show that concurrent
 * writers lose nothing, that readers see whole files, and that a forked child does not keep the
 * folder locked. Section and key names are matched without regard to case throughout.
 */
#include "PrivateProfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "OwnedFd.h"
#include "ProfileFile.h"
#include "TestRoot.h"

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

class PrivateProfile : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(folder_); }

  // A null file stands for the fixture's own file, so tests that want to pass a null path must
  // call the library directly. Results are limited to 255 characters by the buffer.
  std::string Get(const char* section, const char* key, const char* def = "default", const char* file = nullptr) {
    char buffer[256] = {};
    win::GetPrivateProfileStringA(section, key, def, buffer, sizeof buffer, file ? file : File());
    return buffer;
  }
  const char* File() const { return file_.c_str(); }

  // Members are initialised in the order they are declared: folder_ is built from root_ and file_
  // from folder_, so these three must keep their order.
  testing_support::ScopedInstanceRoot root_;
  std::filesystem::path folder_ = root_.Path() / "cfg";
  std::string file_ = (folder_ / "test.ini").string();
};

// Splits a double-terminated list into its items.
std::vector<std::string> Items(const char* list, unsigned count) {
  std::vector<std::string> items;
  // Steps over the last item and its terminator: for "One\0Two\0" pos goes 0, 4, 8. It stops at
  // count or at an empty item, whichever comes first, so a cut list is not read past its end.
  for (unsigned pos = 0; pos < count && list[pos] != '\0'; pos += static_cast<unsigned>(items.back().size()) + 1) {
    items.emplace_back(list + pos);
  }
  return items;
}

// True once the child has ended; it stays waitable for ChildProcess::Wait.
bool HasExited(pid_t pid) {
  siginfo_t info{};
  // WNOHANG leaves si_pid at 0 while the child still runs, which is why info starts zeroed. A
  // failing waitid counts as ended, so a polling loop does not spin on a child that can no longer
  // be waited for.
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

// Nearly every line stands for one parsing rule. The two General sections differ only in case, and
// the bytes of Eight are not valid UTF-8, so any conversion on the way would show.
constexpr const char* kSample[] = {
    "; leading comment",
    "orphan=before any section",
    "[General]",
    "Name =  Value with blanks  ",
    "Quoted=\"  in quotes  \"",
    "Single='x'",
    "Mismatch=\"abc'",
    "Empty=",
    "NoEquals line",
    "Dup=first",
    "Dup=second",
    "Comment=3 ;kept for the caller to cut",
    "Eight=\xE4\xF6\xFC",
    "[general]",
    "Name=second section",
    "[  Spaced  ]",
    "  key  = v ",
};

std::string SampleText(const char* lineEnd) {
  std::string text;
  for (const char* line : kSample) text += std::string(line) + lineEnd;
  return text;
}

TEST_F(PrivateProfile, ReadsValuesWithWindowsRulesFromLfAndCrlfFiles) {
  // A key with nothing after its equals sign exists and yields an empty value, while a line
  // without an equals sign is no key and yields the default. Defaults lose trailing blanks but
  // keep leading ones, and a null default reads as empty. Only a matching pair of quotes is
  // removed.
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    std::string expected;
  } cases[] = {
      {"General", "Name", "d", "Value with blanks"},
      {"GENERAL", "name", "d", "Value with blanks"},  // first of two equal sections wins
      {" General ", " Name ", "d", "Value with blanks"},
      {"General", "Quoted", "d", "  in quotes  "},
      {"General", "Single", "d", "x"},
      {"General", "Mismatch", "d", "\"abc'"},
      {"General", "Empty", "d", ""},
      {"General", "NoEquals line", "d", "d"},
      {"General", "Dup", "d", "first"},
      {"General", "Comment", "d", "3 ;kept for the caller to cut"},
      {"General", "Eight", "d", "\xE4\xF6\xFC"},
      {"Spaced", "KEY", "d", "v"},
      {"", "orphan", "d", "d"},
      {"General", "Missing", "dflt  \t ", "dflt"},
      {"General", "Missing", nullptr, ""},
      {"Nowhere", "Name", "  lead kept", "  lead kept"},
  };
  for (const char* lineEnd : {"\n", "\r\n"}) {
    WriteFile(file_, SampleText(lineEnd));
    for (const auto& c : cases) {
      char buffer[128];
      const auto count = win::GetPrivateProfileStringA(c.section, c.key, c.def, buffer, sizeof buffer, File());
      EXPECT_EQ(buffer, c.expected) << c.section << "/" << c.key << " with " << (lineEnd[1] ? "CRLF" : "LF");
      EXPECT_EQ(count, c.expected.size());
    }
  }
}

TEST_F(PrivateProfile, ListFormsNameSectionsKeysAndLines) {
  WriteFile(file_, SampleText("\r\n"));
  char buffer[512];
  auto count = win::GetPrivateProfileStringA(nullptr, nullptr, "ignored", buffer, sizeof buffer, File());
  EXPECT_EQ(Items(buffer, count), (std::vector<std::string>{"General", "general", "Spaced"}));
  // The count includes the terminator of each item but not the extra one that ends the list:
  // "General" and "general" take 8 bytes each and "Spaced" 7, so buffer[23] holds the final null.
  EXPECT_EQ(count, 8u + 8u + 7u);
  EXPECT_EQ(buffer[count], '\0');

  count = win::GetPrivateProfileSectionNamesA(buffer, sizeof buffer, File());
  EXPECT_EQ(Items(buffer, count), (std::vector<std::string>{"General", "general", "Spaced"}));

  count = win::GetPrivateProfileStringA("spaced", nullptr, "ignored", buffer, sizeof buffer, File());
  EXPECT_EQ(Items(buffer, count), std::vector<std::string>{"key"});

  count = win::GetPrivateProfileSectionA("SPACED", buffer, sizeof buffer, File());
  EXPECT_EQ(Items(buffer, count), std::vector<std::string>{"key=v"});
  count = win::GetPrivateProfileSectionA("General", buffer, sizeof buffer, File());
  const auto lines = Items(buffer, count);
  // Only the first General section is listed, without the lines of its lower-case twin. Both Dup
  // lines count, as does the line without an equals sign, although a lookup by key finds just the
  // first Dup.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "Name=Value with blanks");
  EXPECT_EQ(lines[1], "Quoted=\"  in quotes  \"");  // the raw line keeps its quotes
  EXPECT_EQ(lines[5], "NoEquals line");

  count = win::GetPrivateProfileStringA("Nowhere", nullptr, "ignored", buffer, sizeof buffer, File());
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(buffer[0], '\0');
}

TEST_F(PrivateProfile, CutResultsSignalTruncationBySize) {
  WriteFile(file_, "[One]\nv=abcdefghij\n[Two]\n[Three]\n");
  // The value has 10 characters. A cut result returns size - 1, as with size 10 and count 9, but
  // so does an exact fit: size 11 returns 10. Only a count below size - 1, as with size 12, proves
  // that nothing is missing.
  struct Case {
    unsigned size;
    unsigned count;
    std::string text;
  } values[] = {{1, 0, ""}, {5, 4, "abcd"}, {10, 9, "abcdefghi"}, {11, 10, "abcdefghij"}, {12, 10, "abcdefghij"}};
  for (const auto& c : values) {
    std::vector<char> buffer(c.size, 'X');
    EXPECT_EQ(win::GetPrivateProfileStringA("One", "v", "", buffer.data(), c.size, File()), c.count) << c.size;
    EXPECT_EQ(std::string(buffer.data()), c.text) << c.size;
  }
  char small[4];
  EXPECT_EQ(win::GetPrivateProfileStringA("One", "none", "long default", small, sizeof small, File()), 3u);
  EXPECT_STREQ(small, "lon");

  // Lists: "One\0Two\0Three\0\0" needs 15 bytes.
  struct ListCase {
    // A cut list returns size - 2, because two nulls must still fit. With size 14 that leaves 12
    // bytes, "One\0Two\0Thre", so the last item may be a fragment. With size 10 the cut falls
    // right after "Two" and its terminator, and the list looks complete except for its count.
    unsigned size;
    unsigned count;
    std::vector<std::string> items;
  } lists[] = {{16, 14, {"One", "Two", "Three"}},
               {15, 14, {"One", "Two", "Three"}},
               {14, 12, {"One", "Two", "Thre"}},
               {10, 8, {"One", "Two"}},
               {6, 4, {"One"}},
               {5, 3, {"One"}},
               {4, 2, {"On"}},
               {2, 0, {}}};
  for (const auto& c : lists) {
    std::vector<char> buffer(c.size, 'X');
    const auto count = win::GetPrivateProfileSectionNamesA(buffer.data(), c.size, File());
    EXPECT_EQ(count, c.count) << c.size;
    EXPECT_EQ(Items(buffer.data(), count), c.items) << c.size;
    // The needle needs its explicit length, since a plain literal would end at its first null. The
    // buffer was filled with 'X', so both nulls must come from the call.
    EXPECT_NE(std::string_view(buffer.data(), c.size).find(std::string_view("\0\0", 2)), std::string_view::npos)
        << "double terminator within size " << c.size;
    EXPECT_EQ(buffer[count], '\0') << c.size;
  }
}

TEST_F(PrivateProfile, MissingFileReadsDefaultsAndIsNeverCreatedByReads) {
  // Both the file and its folder are absent, so the last check also catches a read that creates
  // the folder on its way.
  const std::string missing = (folder_ / "sub" / "none.ini").string();
  EXPECT_EQ(Get("S", "k", "fallback ", missing.c_str()), "fallback");
  EXPECT_EQ(win::GetPrivateProfileIntA("S", "k", -5, missing.c_str()), static_cast<win::UINT>(-5));
  char buffer[8] = "XXXXXXX";
  EXPECT_EQ(win::GetPrivateProfileSectionA("S", buffer, sizeof buffer, missing.c_str()), 0u);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(win::GetPrivateProfileSectionNamesA(buffer, sizeof buffer, missing.c_str()), 0u);
  EXPECT_EQ(win::GetPrivateProfileStringA(nullptr, nullptr, "d", buffer, sizeof buffer, missing.c_str()), 0u);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "sub"));
}

TEST_F(PrivateProfile, ReadsIntegersAsLeadingDecimalNumbers) {
  WriteFile(file_,
            "[N]\na=42\nb= -7 \nc=12abc\nd=abc\ne=\nf=99999999999\ng=-99999999999\nh=+3\ni=0x10\nj=\"8\"\n");
  // The default of 77 applies when the key is missing or its value is empty; text without leading
  // digits gives 0 instead. Parsing stops at the first character that is no digit, so 0x10 gives 0
  // and 12abc gives 12. Numbers out of range are clamped to the limits of int, and quotes are
  // removed before the number is read.
  struct Case {
    const char* key;
    int expected;
  } cases[] = {{"a", 42},      {"b", -7},      {"c", 12}, {"d", 0}, {"e", 77}, {"f", INT_MAX},
               {"g", INT_MIN}, {"h", 3},       {"i", 0},  {"j", 8}, {"missing", 77}};
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(win::GetPrivateProfileIntA("n", c.key, 77, File())), c.expected) << c.key;
  }
}

TEST_F(PrivateProfile, WritesReplaceInPlaceAndAppendWhereWindowsDoes) {
  WriteFile(file_, "; settings\r\n[A]\r\nx = 1\r\n\r\n[B]\r\ny=2\r\n");
  // Every step works on the file the one before it left, so their order matters. The first write
  // also turns all CRLF line ends into LF, and a replaced key keeps the file's spelling: writing
  // "X" yields "x=5". A new key goes before the blank line that closes its section. A null value
  // deletes the key, a null key the whole section, and deleting what is not there succeeds.
  struct Step {
    const char* section;
    const char* key;
    const char* value;
    std::string after;
  } steps[] = {
      {"a", "X", "5", "; settings\n[A]\nx=5\n\n[B]\ny=2\n"},
      {"A", "z", "6", "; settings\n[A]\nx=5\nz=6\n\n[B]\ny=2\n"},
      {"C", "k", "v w", "; settings\n[A]\nx=5\nz=6\n\n[B]\ny=2\n[C]\nk=v w\n"},
      {"b", "Y", nullptr, "; settings\n[A]\nx=5\nz=6\n\n[B]\n[C]\nk=v w\n"},
      {"B", "gone", nullptr, "; settings\n[A]\nx=5\nz=6\n\n[B]\n[C]\nk=v w\n"},
      {"B", "y", "\xE4", "; settings\n[A]\nx=5\nz=6\n\n[B]\ny=\xE4\n[C]\nk=v w\n"},
      {"a", nullptr, nullptr, "; settings\n[B]\ny=\xE4\n[C]\nk=v w\n"},
      {"nothing", nullptr, nullptr, "; settings\n[B]\ny=\xE4\n[C]\nk=v w\n"},
  };
  for (const auto& s : steps) {
    EXPECT_TRUE(win::WritePrivateProfileStringA(s.section, s.key, s.value, File()))
        << s.section << "/" << (s.key ? s.key : "(null)");
    EXPECT_EQ(ReadFile(file_), s.after) << s.section << "/" << (s.key ? s.key : "(null)");
  }
  EXPECT_EQ(Get("b", "y"), "\xE4");
}

TEST_F(PrivateProfile, WriteCreatesTheFileButNotTheFolder) {
  const auto inMissingFolder = (folder_ / "absent" / "x.ini").string();
  EXPECT_FALSE(win::WritePrivateProfileStringA("S", "k", "v", inMissingFolder.c_str()));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "absent"));

  EXPECT_TRUE(win::WritePrivateProfileStringA("S", "k", "v", File()));
  EXPECT_EQ(ReadFile(file_), "[S]\nk=v\n");
  // Deleting from a missing file succeeds and creates nothing.
  const auto other = (folder_ / "other.ini").string();
  EXPECT_TRUE(win::WritePrivateProfileStringA("S", nullptr, nullptr, other.c_str()));
  EXPECT_FALSE(std::filesystem::exists(other));
  // Nothing but the file itself is left in the folder (no temporary files).
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

TEST_F(PrivateProfile, WindowsPathsAndBareNamesFindTheirFolders) {
  // The folder is made by hand because a write does not create the folder of its file. Upper and
  // lower case drive letters lead to the same place below drives.
  std::filesystem::create_directories(root_.Path() / "drives" / "c" / "Cfg");
  EXPECT_TRUE(win::WritePrivateProfileStringA("S", "k", "drive", "C:\\Cfg\\x.ini"));
  EXPECT_EQ(ReadFile(root_.Path() / "drives" / "c" / "Cfg" / "x.ini"), "[S]\nk=drive\n");
  EXPECT_EQ(Get("S", "k", "d", "c:\\Cfg\\x.ini"), "drive");

  EXPECT_TRUE(win::WritePrivateProfileStringA("S", "k", "bare", "plain.ini"));
  EXPECT_EQ(ReadFile(root_.Path() / "win" / "plain.ini"), "[S]\nk=bare\n");
}

TEST_F(PrivateProfile, SectionsAreWrittenWholeOrDeleted) {
  WriteFile(file_, "[A]\nold=1\nolder=2\n\n[B]\nb=1\n");
  // The literal's implicit terminator supplies the second null that ends the list. Lines are
  // stored as given, so "n2 = v2" keeps its blanks in the file, and they are trimmed only when the
  // key is read. The blank line before the next section survives the replacement.
  EXPECT_TRUE(win::WritePrivateProfileSectionA("a", "n1=v1\0n2 = v2\0", File()));
  EXPECT_EQ(ReadFile(file_), "[A]\nn1=v1\nn2 = v2\n\n[B]\nb=1\n");
  EXPECT_EQ(Get("A", "N2"), "v2");
  EXPECT_TRUE(win::WritePrivateProfileSectionA("New", "k=v\0", File()));
  EXPECT_EQ(ReadFile(file_), "[A]\nn1=v1\nn2 = v2\n\n[B]\nb=1\n[New]\nk=v\n");
  EXPECT_TRUE(win::WritePrivateProfileSectionA("B", nullptr, File()));
  EXPECT_EQ(ReadFile(file_), "[A]\nn1=v1\nn2 = v2\n\n[New]\nk=v\n");
  EXPECT_TRUE(win::WritePrivateProfileSectionA("A", "", File()));
  EXPECT_EQ(ReadFile(file_), "[A]\n\n[New]\nk=v\n");
}

TEST_F(PrivateProfile, BadInputGivesDefaultsOrFailsWithoutTouchingTheFile) {
  WriteFile(file_, "[S]\nk=v\n");
  // 5000 characters are more than Linux accepts as a path or as a single file name, so opening
  // must fail whatever the folder holds.
  const std::string longPath = (folder_ / std::string(5000, 'n')).string();
  char buffer[16] = "unchanged";
  EXPECT_EQ(win::GetPrivateProfileStringA("S", "k", "d", nullptr, 16, File()), 0u);
  // With no room even for a terminator the call must leave the buffer alone, which the next line
  // checks. An unusable path still delivers the default, as long as there is a buffer to put it
  // in.
  EXPECT_EQ(win::GetPrivateProfileStringA("S", "k", "d", buffer, 0, File()), 0u);
  EXPECT_STREQ(buffer, "unchanged");
  EXPECT_EQ(win::GetPrivateProfileStringA("S", "k", "d", buffer, sizeof buffer, nullptr), 1u);
  EXPECT_STREQ(buffer, "d");
  EXPECT_EQ(Get("S", "k", "d", ""), "d");
  EXPECT_EQ(Get("S", "k", "d", longPath.c_str()), "d");
  EXPECT_EQ(Get("S", "k", "d", folder_.c_str()), "d");
  EXPECT_EQ(win::GetPrivateProfileIntA(nullptr, "k", 3, File()), 3u);
  EXPECT_EQ(win::GetPrivateProfileSectionA(nullptr, buffer, sizeof buffer, File()), 0u);
  EXPECT_EQ(win::GetPrivateProfileSectionNamesA(nullptr, 10, File()), 0u);

  // Besides missing names and unusable paths, these are texts that would read back as something
  // else: "two\nlines" would add a line to the section, "S\n[T" would open another section, and
  // the key "a=b" would be split at its equals sign.
  struct Write {
    const char* section;
    const char* key;
    const char* value;
    const char* file;
  } writes[] = {
      {nullptr, "k", "v", File()},      {"S", "k", "v", nullptr},         {"S", "k", "v", ""},
      {"S", "k", "v", longPath.c_str()}, {"S", "k", "v", folder_.c_str()}, {"S", "a=b", "v", File()},
      {"S", "k", "two\nlines", File()},  {"S]x", "k", "v", File()},         {"S\n[T", "k", "v", File()},
      {"S", "", "v", File()},
  };
  for (const auto& w : writes) {
    EXPECT_FALSE(win::WritePrivateProfileStringA(w.section, w.key, w.value, w.file))
        << (w.section ? w.section : "(null)") << "/" << (w.key ? w.key : "(null)");
  }
  EXPECT_FALSE(win::WritePrivateProfileSectionA(nullptr, "a=b\0", File()));
  EXPECT_FALSE(win::WritePrivateProfileSectionA("S", "a\nb\0", File()));
  EXPECT_EQ(ReadFile(file_), "[S]\nk=v\n");
}

TEST_F(PrivateProfile, WritersInTwoProcessesNeverLoseOrTearTheFile) {
  constexpr int kKeys = 150;
  // The marker is written before the writers start, so every read should find it. The default
  // "torn" can then only come from a file that was absent or incomplete at that moment.
  ASSERT_TRUE(win::WritePrivateProfileStringA("Fixed", "marker", "present", File()));
  // The inner lambda copies id, because the outer parameter is gone by the time the child runs it.
  // Both writers use sections of their own in the same file, so an update based on an outdated
  // copy would drop the other's keys.
  auto writer = [this](int id) {
    return [this, id] {
      const std::string section = "P" + std::to_string(id);
      for (int i = 0; i < kKeys; ++i) {
        const std::string key = "k" + std::to_string(i);
        if (!win::WritePrivateProfileStringA(section.c_str(), key.c_str(), std::to_string(i * id).c_str(), File())) {
          return 1;
        }
      }
      return 0;
    };
  };
  testing_support::ChildProcess first(writer(1));
  testing_support::ChildProcess second(writer(2));
  // Readers in this process see a whole file on every read while both write.
  int reads = 0;
  // Reading goes on until both writers have ended, with 20 seconds and 100000 reads as upper
  // limits. HasExited leaves the children waitable, so their exit codes can still be collected
  // below.
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       std::chrono::steady_clock::now() < deadline && reads < 100000; ++reads) {
    ASSERT_EQ(Get("Fixed", "marker", "torn"), "present");
    if (HasExited(first.Pid()) && HasExited(second.Pid())) break;
  }
  EXPECT_GT(reads, 1);
  ASSERT_EQ(first.Wait(std::chrono::seconds(30)), 0);
  ASSERT_EQ(second.Wait(std::chrono::seconds(30)), 0);
  for (int id = 1; id <= 2; ++id) {
    const std::string section = "P" + std::to_string(id);
    for (int i = 0; i < kKeys; ++i) {
      // The default of -1, read as unsigned, differs from every written value, the largest being
      // 149 * 2 = 298, so a lost key cannot pass as a stored one.
      EXPECT_EQ(win::GetPrivateProfileIntA(section.c_str(), ("k" + std::to_string(i)).c_str(), -1, File()),
                static_cast<win::UINT>(i * id));
    }
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

// A process forked while a writer holds the folder's lock (here from inside
// the edit, a child that stops at once) has a copy of the lock's descriptor.
// Once the edit is done the lock is free for every other writer all the
// same, the stopped child alive.
TEST_F(PrivateProfile, AChildForkedDuringAWriteKeepsNoLockOnTheFolder) {
  // Declared outside the edit so that the child outlives it and still has its inherited
  // descriptors when the lock is tested.
  std::unique_ptr<testing_support::ChildProcess> stopped;
  ASSERT_TRUE(win::EditProfileFile(file_, [&](win::ProfileDocument&) {
    // An flock lock belongs to the open file description, which a fork shares. Closing the
    // writer's descriptor alone would therefore leave the lock in place through the child's copy;
    // it takes an explicit unlock to free it. Close-on-exec does not help here, since the child
    // does not call exec.
    stopped = std::make_unique<testing_support::ChildProcess>([] {
      ::raise(SIGSTOP);
      return 0;
    });
    return true;
  }));
  ASSERT_TRUE(stopped);
  // A separate open has its own file description, so its lock request competes with the writer's
  // lock instead of sharing it.
  const win::OwnedFd folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder.Valid());
  // Asked without waiting: a writer would wait for the stopped child.
  ASSERT_EQ(::flock(folder.Get(), LOCK_EX | LOCK_NB), 0) << "the stopped child keeps the writers' lock";
  ::flock(folder.Get(), LOCK_UN);
  // The test's own lock had to be dropped first: the write locks the folder through another
  // descriptor and would wait for this one, even within the same process.
  EXPECT_TRUE(win::WritePrivateProfileStringA("S", "k", "v", File()));
  EXPECT_EQ(Get("S", "k"), "v");
}

}  // namespace
