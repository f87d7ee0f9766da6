/*
 * Checks where the roaming, Windows and system folders lie and how their paths are handed back.
 * Each of the first two tests sets up its own instance root, and the roaming lookup is steered
 * further by changing XDG_CONFIG_HOME and HOME for a scope. The last test clears both variables,
 * so that the lookup falls to the user's account, and forks children while other threads are busy
 * with the same lookup.
 */
#include "KnownFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"

#include "TestRoot.h"

namespace {

// Sets or clears an environment variable for one scope.
class ScopedEnv {
 public:
  // A null `value` clears the variable. `name` is kept as a pointer, so it must outlive this
  // object; the literals used here do.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  // An empty `saved_` means the variable was not set before, so it is cleared again rather than
  // set to an empty string. Nested objects on one name unwind in reverse order, each putting back
  // what it found.
  ~ScopedEnv() {
    if (saved_) ::setenv(name_, saved_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(KnownFolders, RoamingFolderFollowsXdgThenHome) {
  testing_support::ScopedInstanceRoot root;
  std::string folder;
  ASSERT_TRUE(win::GetRoamingAppDataFolder(folder));
  EXPECT_EQ(folder, root.ConfigHome().string());

  ScopedEnv home("HOME", "/home/someone/");
  for (const char* ignored : {"", "relative/cfg"}) {
    ScopedEnv config("XDG_CONFIG_HOME", ignored);
    ASSERT_TRUE(win::GetRoamingAppDataFolder(folder));
    EXPECT_EQ(folder, "/home/someone/.config") << ignored;
  }
  ScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
  ScopedEnv noHome("HOME", nullptr);
  folder.clear();
  if (win::GetRoamingAppDataFolder(folder)) {  // from the passwd entry
    EXPECT_EQ(folder.front(), '/');
    EXPECT_TRUE(folder.ends_with("/.config"));
  }
}

TEST(KnownFolders, WindowsAndSystemFoldersUseWindowsBufferRules) {
  testing_support::ScopedInstanceRoot root;
  struct Case {
    win::UINT (*get)(char*, win::UINT);
    std::string expected;
  } cases[] = {{win::GetWindowsDirectoryA, (root.Path() / "win").string()},
               {win::GetSystemDirectoryA, (root.Path() / "sys").string()}};
  for (const auto& c : cases) {
    const auto length = static_cast<win::UINT>(c.expected.size());
    // A buffer that is too small yields the size needed with the terminator, a large enough one
    // the length without it. For a path of 20 characters, sizes 0 and 20 both return 21 and leave
    // the buffer alone, while 512 returns 20.
    EXPECT_EQ(c.get(nullptr, 0), length + 1);
    std::string small(length, 'X');
    EXPECT_EQ(c.get(small.data(), length), length + 1);
    EXPECT_EQ(small, std::string(length, 'X'));
    char buffer[512];
    EXPECT_EQ(c.get(buffer, sizeof buffer), length);
    EXPECT_EQ(buffer, c.expected);
    EXPECT_FALSE(std::filesystem::exists(c.expected)) << "made by only asking for it";
  }
}

// Without HOME the folder comes from the user's account: children forked
// while other threads look it up there look it up too.
TEST(KnownFolders, ChildrenForkedWhileThreadsLookUpTheAccountLookItUpToo) {
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  std::string expected;
  ASSERT_TRUE(win::GetRoamingAppDataFolder(expected));
  std::atomic<bool> stop{false};
  // The threads watch `stop` alone, not the token of jthread, whose destructor joins: leaving the
  // scope before `stop` is set would block for good.
  std::vector<std::jthread> lookers;
  for (int t = 0; t < 3; ++t) {
    lookers.emplace_back([&stop] {
      std::string folder;
      while (!stop.load(std::memory_order_relaxed)) win::GetRoamingAppDataFolder(folder);
    });
  }
  constexpr int kChildren = 40;
  int ended = 0;
  for (int c = 0; c < kChildren; ++c) {
    testing_support::ChildProcess child([&expected] {
      std::string folder;
      return win::GetRoamingAppDataFolder(folder) && folder == expected ? 0 : 1;
    });
    const std::optional<int> code = child.Wait(std::chrono::seconds(30));
    // No exit code within 30 seconds counts as a hang. `ended` then equals the index of that
    // child: if the fourth hangs, it is 3.
    if (!code) break;  // killed with the child object
    EXPECT_EQ(code, 0);
    ++ended;
  }
  stop = true;
  EXPECT_EQ(ended, kChildren) << "child " << ended << " hung looking up its account";
}

}  // namespace
