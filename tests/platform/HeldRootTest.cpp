// The instance root is checked once and held: what the library makes, opens
// and maps under it afterwards lies in the folder that was checked, even
// when another folder is put at the root's path right after the check, and
// no symbolic link below the root leads anything it makes elsewhere.

#include <fcntl.h>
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
#include "Files.h"
#include "NamedMutex.h"
#include "PipeSignal.h"
#include "PrivateProfile.h"
#include "RootTrust.h"
#include "TestRoot.h"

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
