// The instance root is checked once and held: what the library makes, opens
// and maps under it afterwards lies in the folder that was checked, even
// when another folder is put at the root's path right after the check, and
// no symbolic link below the root leads anything it makes elsewhere.

#include <fcntl.h>
#include <sys/types.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DeviceClient.h"
#include "DeviceProtocol.h"
#include "Files.h"
#include "InstancePlace.h"
#include "InstanceRoot.h"
#include "NamedMutex.h"
#include "PipeSignal.h"
#include "PrivateProfile.h"
#include "RootTrust.h"
#include "TestRoot.h"
#include "UnixSocketAddress.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::PipeSignal;

// Ids no account uses: a group both users are in, the application's user
// and another user who squats.
constexpr gid_t kShared = 42790;
constexpr uid_t kVictim = 42791;
constexpr uid_t kSquatter = 42792;

bool IdsFree() {
  return ::getgrgid(kShared) == nullptr && ::getpwuid(kVictim) == nullptr && ::getpwuid(kSquatter) == nullptr;
}

// Runs `body` in a child as `uid`, in its own group and `kShared`.
std::optional<int> RunAs(uid_t uid, const std::function<int()>& body) {
  ChildProcess child([&] {
    const gid_t groups[] = {static_cast<gid_t>(uid), kShared};
    if (::setgroups(2, groups) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) return 90;
    return body();
  });
  return child.Wait(std::chrono::seconds(60));
}

// Every entry below `folder` with its inode, size, mode and contents: any
// change by another process shows.
std::map<std::string, std::string> StateOf(const fs::path& folder) {
  std::map<std::string, std::string> state;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != decltype(it)(); it.increment(ec)) {
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0) continue;
    std::string text = std::to_string(info.st_ino) + " " + std::to_string(info.st_size) + " " +
                       std::to_string(info.st_mode) + " " + std::to_string(info.st_mtim.tv_nsec);
    if (S_ISREG(info.st_mode)) text += " " + testing_support::ReadFile(it->path());
    state[fs::relative(it->path(), folder).string()] = text;
  }
  return state;
}

// The squatter's moves, asked for by the application's process at the
// moments a check of its root starts ('o': take the folder away, so that
// the check finds no root) and passes ('i': put it in, if the name is free).
struct Moves {
  PipeSignal asked;
  PipeSignal done;
};
Moves* g_moves = nullptr;

void SquatAroundChecks(win::RootCheckMoment moment, const fs::path&) {
  g_moves->asked.Send(moment == win::RootCheckMoment::Starting ? 'o' : 'i');
  g_moves->done.Receive(std::chrono::seconds(30));
}

// An outsider's folder that arrives at the root's path right after a check
// found none there (and is gone again whenever a check starts) is never
// used: no object is made in it, no planted object opened, no file read.
TEST(HeldRoot, AFolderSwappedInRightAfterTheCheckIsNeverUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged test to act as two users";
  if (!IdsFree()) GTEST_SKIP() << "the test's user and group ids are taken on this machine";
  testing_support::ScopedInstanceRoot base;
  ASSERT_EQ(::chmod(base.Path().c_str(), 0755), 0);
  const fs::path shared = base.Path() / "tmp";  // as /tmp is
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const fs::path root = shared / "vexoecat-victim";
  const fs::path stage = shared / "prepared";

  // The squatter's folder: its ipc passes on a group the victim is in, with
  // a planted named object; a settings file under its drives.
  ASSERT_EQ(RunAs(kSquatter, [&] {
              std::error_code ec;
              fs::create_directories(stage / "ipc", ec);
              fs::create_directories(stage / "drives" / "c", ec);
              if (ec || ::chown((stage / "ipc").c_str(), kSquatter, kShared) != 0) return 1;
              testing_support::WriteFile(stage / "ipc" / "Planted.mutex-v1", std::string(64, 'P'));
              testing_support::WriteFile(stage / "drives" / "c" / "settings.ini", "[S]\nK=planted\n");
              const bool opened = ::chmod(stage.c_str(), 0777) == 0 && ::chmod((stage / "ipc").c_str(), 02777) == 0 &&
                                  ::chmod((stage / "ipc" / "Planted.mutex-v1").c_str(), 0666) == 0 &&
                                  ::chmod((stage / "drives").c_str(), 0777) == 0 &&
                                  ::chmod((stage / "drives" / "c").c_str(), 0777) == 0;
              return opened ? 0 : 2;
            }),
            0);
  const auto planted = StateOf(stage);

  Moves moves;
  PipeSignal stop;
  ChildProcess squatter([&] {
    const gid_t groups[] = {kSquatter, kShared};
    if (::setgroups(2, groups) != 0 || ::setgid(kSquatter) != 0 || ::setuid(kSquatter) != 0) return 90;
    for (;;) {
      const auto asked = moves.asked.Receive(std::chrono::seconds(60));
      if (!asked) return 0;
      struct stat at {};
      const bool ours = ::lstat(root.c_str(), &at) == 0 && at.st_uid == kSquatter;
      if (*asked == 'o' && ours) ::rename(root.c_str(), stage.c_str());
      if (*asked == 'i' && !ours) ::rename(stage.c_str(), root.c_str());  // fails where the victim's root is
      moves.done.Send();
    }
  });

  const auto victim = RunAs(kVictim, [&] {
    ::setenv("VEXOECAT_ROOT", root.c_str(), 1);
    g_moves = &moves;
    win::ObserveRootChecksForTests(&SquatAroundChecks);
    win::NamedMutex fresh, existing;
    (void)fresh.Create("Fresh");
    (void)existing.Create("Planted");
    std::array<char, 32> value{};
    win::GetPrivateProfileStringA("S", "K", "none", value.data(), value.size(), "c:\\settings.ini");
    win::WritePrivateProfileStringA("S", "K", "victim", "victim.ini");
    win::ObserveRootChecksForTests(nullptr);
    return std::string(value.data()) == "planted" ? 3 : 0;
  });
  squatter.Kill();
  EXPECT_EQ(victim, 0) << "the application read the squatter's settings";
  // Wherever the squatter's folder ended, nothing in it changed.
  struct stat at {};
  const fs::path squatted = ::lstat(root.c_str(), &at) == 0 && at.st_uid == kSquatter ? root : stage;
  EXPECT_EQ(StateOf(squatted), planted) << "the application made or changed something in the squatter's folder";
  // The application's own root is where its settings went.
  ASSERT_EQ(::lstat(root.c_str(), &at), 0);
  EXPECT_EQ(at.st_uid, kVictim);
  EXPECT_EQ(testing_support::ReadFile(root / "win" / "victim.ini"), "[S]\nK=victim\n");
}

}  // namespace

namespace {

// A root the superuser made for the group: members may make entries in its
// drives folder.
void MakeGroupRoot(const fs::path& root) {
  ASSERT_EQ(::chown(root.c_str(), 0, kShared), 0);
  ASSERT_EQ(::chmod(root.c_str(), 02770), 0);
  const fs::path drives = root / "drives";
  ASSERT_EQ(::mkdir(drives.c_str(), 0770), 0);
  ASSERT_EQ(::chown(drives.c_str(), 0, kShared), 0);
  ASSERT_EQ(::chmod(drives.c_str(), 02770), 0);
}

// A member's symbolic link in the middle of a path under the drives leads
// none of the superuser's folders, files or copies elsewhere.
TEST(HeldRoot, AMembersLinkInTheMiddleOfAPathLeadsNothingElsewhere) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged test to act as a member";
  if (!IdsFree()) GTEST_SKIP() << "the test's user and group ids are taken on this machine";
  testing_support::ScopedInstanceRoot root;
  MakeGroupRoot(root.Path());
  const fs::path elsewhere = root.ConfigHome() / "elsewhere";
  fs::create_directories(elsewhere);
  ASSERT_EQ(RunAs(kVictim, [&] {
              std::error_code ec;
              fs::create_directories(root.Path() / "drives" / "c", ec);
              fs::create_directory_symlink(elsewhere, root.Path() / "drives" / "c" / "logs", ec);
              testing_support::WriteFile(root.Path() / "drives" / "c" / "source.ini", "[S]\nK=v\n");
              return ec ? 1 : 0;
            }),
            0);
  ASSERT_TRUE(win::CheckInstanceRoot().trusted) << win::CheckInstanceRoot().refusal;
  const struct {
    const char* what;
    std::function<bool()> act;
  } cases[] = {
      {"a folder", [] { return win::CreateDirectoryA("c:\\logs\\sub") != win::kFalse; }},
      {"folders", [&] { return win::MakeInstanceFolders(root.Path() / "drives" / "c" / "logs" / "deep" / "er"); }},
      {"a file", [] {
         std::FILE* file = win::OpenFile("c:\\logs\\trace.log", "a");
         if (file != nullptr) std::fclose(file);
         return file != nullptr;
       }},
      {"a copy", [] { return win::CopyFileA("c:\\source.ini", "c:\\logs\\copy.ini", win::kFalse) != win::kFalse; }},
      {"settings", [] { return win::WritePrivateProfileStringA("S", "K", "w", "c:\\logs\\new.ini") != win::kFalse; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.act());
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "made where the member's link points";
  }
}

// A user outside the group of a root that is the group's alone is told so.
TEST(HeldRoot, AUserOutsideTheRootsGroupIsToldWhichGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged test to act as a user outside the group";
  if (!IdsFree()) GTEST_SKIP() << "the test's user and group ids are taken on this machine";
  testing_support::ScopedInstanceRoot base;
  ASSERT_EQ(::chmod(base.Path().c_str(), 0755), 0);
  const fs::path root = base.Path() / "root";
  ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
  MakeGroupRoot(root);
  ChildProcess outsider([&] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kSquatter) != 0 || ::setuid(kSquatter) != 0) return 90;
    ::setenv("VEXOECAT_ROOT", root.c_str(), 1);
    const win::RootCheck check = win::CheckInstanceRoot();
    const std::string said = "the instance root is open to group " + std::to_string(kShared) + ", and this user is not in it";
    if (check.trusted) return 1;
    return check.refusal.find(said) != std::string::npos ? 0 : 2;
  });
  EXPECT_EQ(outsider.Wait(std::chrono::seconds(60)), 0);
}

// A device socket open to a group this user is not in: the open says which.
TEST(HeldRoot, ADeviceOfAGroupThisUserIsNotInSaysWhichGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged test to act as a user outside the group";
  if (!IdsFree()) GTEST_SKIP() << "the test's user and group ids are taken on this machine";
  testing_support::ScopedInstanceRoot root;
  ASSERT_EQ(::chmod(root.Path().c_str(), 0755), 0);
  const fs::path devices = root.Path() / "dev" / std::string(devproto::kInterfaceFolder);
  fs::create_directories(devices);
  const fs::path device = devices / "VexoECATMaster0";
  const win::OwnedFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const auto address = win::UnixSocketAddress(device);
  ASSERT_TRUE(address);
  ASSERT_EQ(::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
  ASSERT_EQ(::listen(listener.Get(), 4), 0);
  ASSERT_EQ(::chown(device.c_str(), 0, kShared), 0);
  ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
  ChildProcess outsider([&] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kSquatter) != 0 || ::setuid(kSquatter) != 0) return 90;
    win::DWORD error = 0;
    std::string refusal;
    if (win::DeviceHandle::Open(device.string(), error, &refusal) || error != EACCES) return 1;
    return refusal.find("open to its host's user and group " + std::to_string(kShared) + " only, and this user is not in it") !=
                   std::string::npos
               ? 0
               : 2;
  });
  EXPECT_EQ(outsider.Wait(std::chrono::seconds(60)), 0);
}

// What a forked child makes under the root lies in the root its parent
// held, even once another folder stands at the root's path; the held root
// is closed on exec.
TEST(HeldRoot, AForkedChildUsesTheRootItsParentHeld) {
  testing_support::ScopedInstanceRoot root;
  win::NamedMutex parents;
  ASSERT_FALSE(parents.Create("Parents"));
  const auto held = win::CheckInstanceRoot().trusted;
  ASSERT_TRUE(held);
  EXPECT_NE(::fcntl(held->Fd(), F_GETFD) & FD_CLOEXEC, 0) << "the held root is handed on to programs run";
  const fs::path moved = root.Path().string() + ".moved";
  ASSERT_EQ(::rename(root.Path().c_str(), moved.c_str()), 0);
  ASSERT_EQ(::mkdir(root.Path().c_str(), 0700), 0);
  ChildProcess child([&] {
    win::NamedMutex childs;
    if (childs.Create("Childs")) return 1;
    if (fs::exists(root.Path() / "ipc")) return 2;                  // made in the folder now at the root's path
    if (!fs::exists(moved / "ipc" / "Childs.mutex-v1")) return 3;  // not made in the held root
    return 0;
  });
  EXPECT_EQ(child.Wait(std::chrono::seconds(30)), 0);
  std::error_code ec;
  fs::remove_all(moved, ec);
}

}  // namespace
