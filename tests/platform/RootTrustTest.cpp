// Nothing under an instance root is used before the root passed the checks
// a device open makes, and under a root that passed, the files the library
// opens are neither reached through symbolic links nor taken from users
// outside the host's user and group.

#include "RootTrust.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "ChildProcess.h"
#include "Files.h"
#include "InstanceRoot.h"
#include "NamedMutex.h"
#include "PrivateProfile.h"
#include "TestRoot.h"

namespace {

// Ids no account uses: a member of the host's group, an outsider, the group.
constexpr gid_t kGroup = 42780;
constexpr uid_t kMember = 42781;
constexpr uid_t kOutsider = 42782;

bool IdsFree() {
  return ::getgrgid(kGroup) == nullptr && ::getpwuid(kMember) == nullptr && ::getpwuid(kOutsider) == nullptr;
}

// Runs `body` as user `uid` of the one group `gid`; its exit code.
std::optional<int> RunAs(uid_t uid, gid_t gid, const std::function<int()>& body) {
  testing_support::ChildProcess child([&] {
    const gid_t groups[] = {gid};
    if (::setgroups(1, groups) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) return 90;
    ::umask(007);  // what a member makes stays the group's
    return body();
  });
  return child.Wait(std::chrono::seconds(60));
}

std::string Setting(const char* file) {
  std::array<char, 64> value{};
  win::GetPrivateProfileStringA("S", "K", "none", value.data(), value.size(), file);
  return value.data();
}

// A root another user made first in a folder everybody may write to: no
// folder, named object or file under it is used, and the check says why.
TEST(RootTrust, ARootAnotherUserMadeFirstIsNotUsedAtAll) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged test to act as another user";
  if (!IdsFree()) GTEST_SKIP() << "the test's user and group ids are taken on this machine";
  testing_support::ScopedInstanceRoot base;
  ASSERT_EQ(::chmod(base.Path().c_str(), 0755), 0);
  const std::filesystem::path shared = base.Path() / "tmp";  // as /tmp is
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::filesystem::path root = shared / "vexoecat";
  ASSERT_EQ(RunAs(kOutsider, kOutsider, [&] {
              std::error_code ec;
              std::filesystem::create_directories(root / "ipc", ec);
              std::filesystem::create_directories(root / "drives" / "c", ec);
              testing_support::WriteFile(root / "drives" / "c" / "planted.ini", "[S]\nK=planted\n");
              return ec ? 1 : 0;
            }),
            0);
  ::setenv("VEXOECAT_ROOT", root.c_str(), 1);  // the scoped root puts the old value back

  const win::RootCheck check = win::CheckInstanceRoot();
  EXPECT_FALSE(check.trusted);
  EXPECT_EQ(check.refusal, "the way to the instance root " + root.string() + ": " + root.string() +
                               " belongs to user " + std::to_string(kOutsider) + " and lies in " + shared.string() +
                               ", a folder everybody may write to (mode 1777): anybody may have made it there, "
                               "and that user can replace it");
  EXPECT_FALSE(win::InstanceDir("ipc"));
  win::NamedMutex mutex;
  EXPECT_EQ(mutex.Create("Squatted"), std::errc::permission_denied);
  EXPECT_FALSE(win::TranslatePath("c:\\planted.ini"));
  EXPECT_EQ(Setting("c:\\planted.ini"), "none");
  EXPECT_EQ(win::OpenFile((root / "drives" / "c" / "planted.ini").c_str(), "r"), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_FALSE(std::filesystem::exists(root / "ipc" / "Squatted.mutex-v1"));
  EXPECT_FALSE(std::filesystem::exists(root / "win")) << "nothing is made under the root";
}

// Under a root the host's group shares: a member's settings are read; a
// symbolic link a member put there is not followed, neither at the end nor
// on the way; a file of an outsider, in a folder a member opened to
// everybody, is refused.
TEST(RootTrust, UnderATrustedRootLinksAreNotFollowedNorOutsidersFilesTaken) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged test to act as other users";
  if (!IdsFree()) GTEST_SKIP() << "the test's user and group ids are taken on this machine";
  testing_support::ScopedInstanceRoot root;
  // As the superuser makes a root for a group; no host serves it yet.
  ASSERT_EQ(::chown(root.Path().c_str(), 0, kGroup), 0);
  ASSERT_EQ(::chmod(root.Path().c_str(), 0755), 0);
  const std::filesystem::path drives = root.Path() / "drives";
  const std::filesystem::path ipc = root.Path() / "ipc";
  for (const auto& folder : {drives, ipc}) {
    ASSERT_EQ(::mkdir(folder.c_str(), 0770), 0);
    ASSERT_EQ(::chown(folder.c_str(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);  // others may pass, not write
  }
  const std::filesystem::path elsewhere = root.ConfigHome() / "elsewhere";  // outside the drives
  testing_support::WriteFile(elsewhere / "linked.ini", "[S]\nK=linked\n");
  ASSERT_EQ(RunAs(kMember, kGroup, [&] {
              std::error_code ec;
              std::filesystem::create_directories(drives / "c" / "open", ec);
              testing_support::WriteFile(drives / "c" / "member.ini", "[S]\nK=member\n");
              std::filesystem::create_symlink(elsewhere / "linked.ini", drives / "c" / "linked.ini", ec);
              std::filesystem::create_directory_symlink(elsewhere, drives / "c" / "via", ec);
              std::filesystem::create_symlink(elsewhere / "linked.ini", ipc / "Linked.mutex-v1", ec);
              const bool opened = ::chmod((drives / "c").c_str(), 02775) == 0 &&
                                  ::chmod((drives / "c" / "open").c_str(), 0777) == 0;
              return ec || !opened ? 1 : 0;
            }),
            0);
  ASSERT_EQ(RunAs(kOutsider, kOutsider, [&] {
              testing_support::WriteFile(drives / "c" / "open" / "outsider.ini", "[S]\nK=outsider\n");
              return std::filesystem::exists(drives / "c" / "open" / "outsider.ini") ? 0 : 1;
            }),
            0);

  ASSERT_TRUE(win::CheckInstanceRoot().trusted) << win::CheckInstanceRoot().refusal;
  EXPECT_EQ(Setting("c:\\member.ini"), "member");
  EXPECT_EQ(Setting("c:\\linked.ini"), "none");
  EXPECT_EQ(Setting("c:\\via\\linked.ini"), "none");
  EXPECT_EQ(Setting("c:\\open\\outsider.ini"), "none");
  EXPECT_EQ(win::OpenFile("c:\\linked.ini", "a"), nullptr);
  EXPECT_EQ(win::OpenFile("c:\\open\\outsider.ini", "w"), nullptr);
  EXPECT_EQ(testing_support::ReadFile(drives / "c" / "open" / "outsider.ini"), "[S]\nK=outsider\n")
      << "a refused file is not emptied";
  EXPECT_EQ(testing_support::ReadFile(elsewhere / "linked.ini"), "[S]\nK=linked\n");
  EXPECT_FALSE(win::WritePrivateProfileStringA("S", "K", "written", "c:\\via\\new.ini"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "new.ini")) << "written through a link";
  EXPECT_TRUE(win::WritePrivateProfileStringA("S", "K", "written", "c:\\member.ini"));
  EXPECT_EQ(Setting("c:\\member.ini"), "written");
  win::NamedMutex linked;
  EXPECT_TRUE(linked.Create("Linked")) << "a link among the named objects is no object";
  EXPECT_FALSE(linked.IsOpen());
}

}  // namespace
