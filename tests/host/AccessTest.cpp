// Who may open the devices: the host's user and one group. The instance
// root's folders and the device sockets are created that way; a process of
// another user outside the group cannot connect, a member of the group can
// and is served with its own memory. An instance root that others can change
// is refused.

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "ChildProcess.h"
#include "HostFixture.h"
#include "HostRoot.h"
#include "RawClient.h"
#include "TestRoot.h"

namespace hosttest {
namespace {

struct Access {
  mode_t mode = 0;
  gid_t group = 0;
};

Access AccessOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  return {info.st_mode & 07777, info.st_gid};
}

// A group to hand the files to: any group serves a privileged host, an
// unprivileged one may only use its own.
gid_t TestGroup() { return ::geteuid() == 0 ? 4242 : ::getegid(); }

class AccessRights : public ::testing::Test {
 protected:
  void SetUp() override {
    // Anybody may pass through the root, as through /run/vexoecat.
    ::chmod(root_.Path().c_str(), 0755);
    host_.Serve(device_);
  }
  std::string DevicePath() const { return (host_.InterfaceFolder() / device_.Name()).string(); }

  testing_support::ScopedInstanceRoot root_;
  FakeDevice device_{"VexoECATMaster0"};
  host::DeviceHost host_{root_.Path(), {}, TestGroup()};
};

TEST_F(AccessRights, FoldersAndSocketsAreForTheUserAndTheGroupOnly) {
  const gid_t group = TestGroup();
  for (const auto& folder : {root_.Path() / "dev", host_.InterfaceFolder(), root_.Path() / "ipc",
                             root_.Path() / "win", root_.Path() / "sys", root_.Path() / "drives"}) {
    SCOPED_TRACE(folder.string());
    const Access access = AccessOf(folder);
    EXPECT_EQ(access.mode, static_cast<mode_t>(S_ISGID | 0770));
    EXPECT_EQ(access.group, group);
  }
  const Access socket = AccessOf(DevicePath());
  EXPECT_EQ(socket.mode, static_cast<mode_t>(0660));
  EXPECT_EQ(socket.group, group);
}

TEST_F(AccessRights, AnotherUserConnectsOnlyAsAMemberOfTheGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged test to act as another user";
  constexpr uid_t kOtherUser = 65534;
  constexpr gid_t kOtherGroup = 65534;
  const auto runAs = [&](gid_t group) {
    testing_support::ChildProcess child([&, group] {
      const gid_t groups[] = {group};
      if (::setgroups(1, groups) != 0 || ::setgid(group) != 0 || ::setuid(kOtherUser) != 0) return 90;
      // As an ordinary process of that user would be.
      ::prctl(PR_SET_DUMPABLE, 1);
      win::DWORD error = 0;
      auto handle = win::DeviceHandle::Open(DevicePath(), error);
      if (!handle) return error == EACCES ? 10 : 20;
      // Served with its own memory.
      char source[8] = "member";
      struct {
        std::uint64_t address;
        std::uint32_t length;
      } __attribute__((packed)) copyIn{reinterpret_cast<std::uintptr_t>(source), sizeof source};
      char copied[8] = {};
      const auto done = handle->IoControl(kCopyIn, &copyIn, 12, copied, sizeof copied);
      return done.error == win::IoError::kSuccess && std::strcmp(copied, "member") == 0 ? 0 : 30;
    });
    return child.Wait();
  };
  EXPECT_EQ(runAs(kOtherGroup), 10);  // refused by the folders
  EXPECT_EQ(runAs(TestGroup()), 0);
}

// An instance root that exists already keeps its own access, unless others
// than the host's user and group can change it (and so move "dev" away
// under the host): then the host refuses to serve from it, saying why and
// how to put it right. So too a "dev" folder of another user.
TEST(InstanceRootAccess, ARootOthersCanChangeIsRefusedWithTheReasonAndTheRemedy) {
  const gid_t group = TestGroup();
  const bool privileged = ::geteuid() == 0;
  constexpr uid_t kSelf = static_cast<uid_t>(-1);
  constexpr uid_t kOtherUser = 65534;
  const struct {
    const char* what;
    mode_t mode;
    uid_t owner;
    gid_t folderGroup;
    const char* devOwnedBy;  // "dev" made beforehand by that user (null: none)
    const char* refusedBecause;  // null: served
  } cases[] = {
      {"writable by everybody", 0777, kSelf, group, nullptr, "everybody may write to it (mode 0777)"},
      {"writable by everybody, sticky", 01777, kSelf, group, nullptr, "everybody may write to it (mode 1777)"},
      {"writable by another group", 0775, kSelf, 4243, nullptr, "group 4243 may write to it"},
      {"another user's", 0755, kOtherUser, group, nullptr, "belongs to user 65534"},
      {"a dev folder of another user", 0755, kSelf, group, "other", "belongs to user 65534"},
      {"readable by everybody", 0755, kSelf, group, nullptr, nullptr},
      {"writable by the host's group", 02770, kSelf, group, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool needsPrivilege = c.owner != kSelf || c.folderGroup != group || c.devOwnedBy != nullptr;
    if (needsPrivilege && !privileged) continue;  // only a privileged test can make such a folder
    testing_support::ScopedInstanceRoot root;
    if (c.devOwnedBy != nullptr) {
      ASSERT_EQ(::mkdir((root.Path() / "dev").c_str(), 0755), 0);
      ASSERT_EQ(::chown((root.Path() / "dev").c_str(), kOtherUser, group), 0);
    }
    ASSERT_EQ(::chown(root.Path().c_str(), c.owner, c.folderGroup), 0);
    ASSERT_EQ(::chmod(root.Path().c_str(), c.mode), 0);
    std::string message;
    try {
      host::DeviceHost host(root.Path(), {}, group);
    } catch (const std::system_error& error) {
      message = error.what();
    }
    if (c.refusedBecause == nullptr) {
      EXPECT_EQ(message, "");
      // Served for a named group, a root its members could not use gets
      // the group's access; one they can use keeps its own.
      const mode_t served = (c.mode & S_IRWXG) == S_IRWXG ? c.mode : (S_ISGID | 0770);
      EXPECT_EQ(AccessOf(root.Path()).mode, served) << "the root's access, served for the group";
      continue;
    }
    EXPECT_NE(message.find(c.refusedBecause), std::string::npos) << message;
    EXPECT_NE(message.find("move the device sockets away"), std::string::npos) << message;
    EXPECT_NE(message.find("chmod 0770"), std::string::npos) << message;
    EXPECT_NE(message.find("--root"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(host::DeviceInterfaceFolder(root.Path()))) << "nothing made in it";
  }
}

// A root whose way others can change is refused as well: a folder above it
// that others may write to and that is not sticky (they could rename the
// root away and put theirs in its place while the host serves it), one of
// another user, or another user's symbolic link in a sticky folder (the
// /tmp case: that user decides where it leads).
TEST(InstanceRootAccess, ARootWhoseWayOthersCanChangeIsRefusedWithTheReason) {
  const bool privileged = ::geteuid() == 0;
  constexpr uid_t kSelf = static_cast<uid_t>(-1);
  constexpr uid_t kOtherUser = 65534;
  const struct {
    const char* what;
    mode_t parentMode;
    uid_t parentOwner;
    gid_t parentGroup;           // kSelf: this user's group
    uid_t linkOwner;             // the root is reached through a symbolic link of this user (0: no link)
    const char* refusedBecause;  // null: served
  } cases[] = {
      {"in a folder everybody may write to", 0777, kSelf, kSelf, 0,
       "a folder everybody may write to (mode 0777) that is not sticky"},
      {"in a folder another group may write to", 0775, kSelf, 4243, 0,
       "a folder group 4243 may write to (mode 0775) that is not sticky"},
      {"in a folder of another user", 0755, kOtherUser, kSelf, 0, "belongs to user 65534, who can move"},
      {"through another user's link in a sticky folder", 01777, kSelf, kSelf, kOtherUser,
       "the symbolic link", },
      {"in a sticky folder everybody may write to", 01777, kSelf, kSelf, 0, nullptr},
      {"through this user's link in a sticky folder", 01777, kSelf, kSelf, kSelf, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool needsPrivilege = c.parentOwner != kSelf || c.parentGroup != kSelf || c.linkOwner == kOtherUser;
    if (needsPrivilege && !privileged) continue;  // only a privileged test can make such a folder
    testing_support::ScopedInstanceRoot base;
    const std::filesystem::path parent = base.Path() / "parent";
    ASSERT_EQ(::mkdir(parent.c_str(), 0700), 0);
    ASSERT_EQ(::chown(parent.c_str(), c.parentOwner, c.parentGroup), 0);
    ASSERT_EQ(::chmod(parent.c_str(), c.parentMode), 0);
    std::filesystem::path root = parent / "root";
    std::filesystem::path served = root;
    if (c.linkOwner != 0) {
      served = base.Path() / "elsewhere";
      ASSERT_EQ(::mkdir(served.c_str(), 0755), 0);
      ASSERT_EQ(::symlink(served.c_str(), root.c_str()), 0);
      ASSERT_EQ(::lchown(root.c_str(), c.linkOwner, static_cast<gid_t>(-1)), 0);
    }
    std::string message;
    try {
      host::DeviceHost host(root, {}, TestGroup());
    } catch (const std::system_error& error) {
      message = error.what();
    }
    if (c.refusedBecause == nullptr) {
      EXPECT_EQ(message, "");
      EXPECT_TRUE(std::filesystem::exists(host::DeviceInterfaceFolder(served)));
      continue;
    }
    EXPECT_NE(message.find("refusing to serve from " + root.string()), std::string::npos) << message;
    EXPECT_NE(message.find(c.refusedBecause), std::string::npos) << message;
    if (c.linkOwner != 0) {
      EXPECT_NE(message.find("belongs to user 65534"), std::string::npos) << message;
    }
    EXPECT_NE(message.find("--root"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(host::DeviceInterfaceFolder(served))) << "nothing made in it";
  }
}

// A root the superuser's application made before any host (rwxr-xr-x,
// the superuser's): a host of the superuser serving a named group gives it
// and its folders the group's access; a host of another user, who may not
// change it, refuses to serve, naming the root and the fix.
TEST(InstanceRootAccess, ARootMadeBeforeAnyHostIsGivenToTheNamedGroupOrRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged test: a root of the superuser's and a host of another user";
  constexpr uid_t kHostUser = 42771;
  constexpr gid_t kGroup = 42772;
  if (::getpwuid(kHostUser) != nullptr || ::getgrgid(kGroup) != nullptr) {
    GTEST_SKIP() << "the test's user and group ids are taken on this machine";
  }
  testing_support::ScopedInstanceRoot base;
  ASSERT_EQ(::chmod(base.Path().c_str(), 0755), 0);
  const auto madeByAnApplication = [&](const std::filesystem::path& root) {
    for (const auto& folder : {root, root / "ipc", root / "win", root / "sys"}) ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  };

  const std::filesystem::path refused = base.Path() / "refused";
  madeByAnApplication(refused);
  const std::filesystem::path reports = base.Path() / "reports";
  ASSERT_EQ(::mkdir(reports.c_str(), 0700), 0);
  ASSERT_EQ(::chown(reports.c_str(), kHostUser, kGroup), 0);
  const std::filesystem::path said = reports / "said";
  testing_support::ChildProcess otherHost([&] {
    const gid_t groups[] = {kGroup};
    if (::setgroups(1, groups) != 0 || ::setgid(kGroup) != 0 || ::setuid(kHostUser) != 0) return 90;
    std::string message;
    try {
      host::DeviceHost host(refused, {}, kGroup);
    } catch (const std::system_error& error) {
      message = error.what();
    }
    testing_support::WriteFile(said, message);
    return 0;
  });
  ASSERT_EQ(otherHost.Wait(std::chrono::seconds(60)), 0);
  const std::string message = testing_support::ReadFile(said);
  EXPECT_NE(message.find("refusing to serve from " + refused.string() + " for group " + std::to_string(kGroup) +
                         ": its members may not use it (owner user 0, group "),
            std::string::npos)
      << message;
  EXPECT_NE(message.find("chgrp " + std::to_string(kGroup) + " " + refused.string() + "; chmod 2770 " + refused.string()),
            std::string::npos)
      << message;
  EXPECT_EQ(AccessOf(refused).mode, 0755u) << "changed all the same";
  EXPECT_FALSE(std::filesystem::exists(refused / "dev")) << "made something in it all the same";

  const std::filesystem::path given = base.Path() / "given";
  madeByAnApplication(given);
  {
    host::DeviceHost host(given, {}, kGroup);
    for (const auto& folder : {given, given / "dev", given / "ipc", given / "win", given / "sys", given / "drives"}) {
      SCOPED_TRACE(folder.string());
      EXPECT_EQ(AccessOf(folder).mode, static_cast<mode_t>(S_ISGID | 0770));
      EXPECT_EQ(AccessOf(folder).group, kGroup);
    }
  }
}

}  // namespace
}  // namespace hosttest
