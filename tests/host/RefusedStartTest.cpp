// A vexoecatd that refuses to start says why and what to do in one line of
// its own words, ends with status 1 and leaves the folders as it found them:
// what it made in that start is gone, what was there before keeps its
// entries and access. The host runs as a plain user: as itself where the
// test is one, else as a user of the test's own.

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "HostFixture.h"
#include "InstanceRootRule.h"
#include "ProgramForOtherUsers.h"
#include "ProgramRun.h"
#include "TestRoot.h"

namespace hosttest {
namespace {

// The plain user a superuser's test runs the host as, in a group of its own.
constexpr uid_t kPlainUser = 42773;
constexpr gid_t kPlainGroup = 42774;

bool BecomePlainUser() {
  const gid_t groups[] = {kPlainGroup};
  return ::setgroups(1, groups) == 0 && ::setgid(kPlainGroup) == 0 && ::setuid(kPlainUser) == 0;
}

// Runs the host as a plain user.
class PlainHost {
 public:
  PlainHost() {
    if (!AsOtherUser()) return;
    if (::getpwuid(kPlainUser) != nullptr || ::getgrgid(kPlainGroup) != nullptr) {
      problem_ = "the test's user and group ids are taken on this machine";
    } else if (!copy_.Problem().empty()) {
      problem_ = copy_.Problem();
    }
  }
  static bool AsOtherUser() { return ::geteuid() == 0; }
  const std::string& Problem() const { return problem_; }
  bool InGroup(gid_t group) const { return AsOtherUser() ? group == kPlainGroup : vexo::InGroup(group); }

  ProgramRun Run(std::vector<std::string> arguments, const std::filesystem::path& reports) const {
    arguments.insert(arguments.begin(), AsOtherUser() ? copy_.Path().string() : std::string(VEXOECATD_PATH));
    return RunProgram(std::move(arguments), reports, AsOtherUser() ? &BecomePlainUser : nullptr);
  }

 private:
  testing_support::ProgramForOtherUsers copy_{VEXOECATD_PATH};
  std::string problem_;
};

// Every entry below `base`, with its kind, owner, group and access.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& base) {
  std::map<std::string, std::string> entries;
  std::error_code ec;
  const auto options = std::filesystem::directory_options::skip_permission_denied;
  for (auto it = std::filesystem::recursive_directory_iterator(base, options, ec); !ec && it != decltype(it)();
       it.increment(ec)) {
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0) continue;
    std::ostringstream text;
    text << (S_ISDIR(info.st_mode) ? "folder" : S_ISSOCK(info.st_mode) ? "socket" : "file") << " user " << info.st_uid
         << " group " << info.st_gid << " mode " << std::oct << (info.st_mode & 07777);
    entries[it->path().string()] = text.str();
  }
  return entries;
}

// A group the host's user is not a member of.
std::optional<std::string> GroupNotOf(const PlainHost& host) {
  std::optional<std::string> found;
  ::setgrent();
  while (const group* entry = ::getgrent()) {
    if (!host.InGroup(entry->gr_gid)) {
      found = entry->gr_name;
      break;
    }
  }
  ::endgrent();
  return found;
}

// Gives what a case made beforehand to the plain user the host runs as.
void HandOver(const std::filesystem::path& base) {
  if (!PlainHost::AsOtherUser()) return;
  ASSERT_EQ(::lchown(base.c_str(), kPlainUser, kPlainGroup), 0);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(base)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), kPlainUser, kPlainGroup), 0) << entry.path();
  }
}

void MakeFolder(const std::filesystem::path& folder, mode_t mode) {
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder;
  ASSERT_EQ(::chmod(folder.c_str(), mode), 0) << folder;
}

// The last line of what the host wrote: the refusal.
std::string LastLine(const std::string& text) {
  const std::string trimmed = text.substr(0, text.find_last_not_of('\n') + 1);
  return trimmed.substr(trimmed.find_last_of('\n') + 1);
}

TEST(RefusedStart, NamesTheCauseAndTheFixAndLeavesTheRootAsItWas) {
  const PlainHost host;
  if (!host.Problem().empty()) GTEST_SKIP() << host.Problem();
  const std::optional<std::string> foreignGroup = GroupNotOf(host);
  testing_support::ScopedInstanceRoot reports;
  ASSERT_EQ(::chmod(reports.Path().c_str(), 0777), 0);
  std::optional<pid_t> firstHost;  // of the case with two hosts
  struct Case {
    const char* what;
    // Makes what the case needs under `base` (as the test's user) and
    // returns the root to serve.
    std::function<std::filesystem::path(const std::filesystem::path& base)> arrange;
    std::vector<std::string> arguments;  // beyond --root ROOT
    std::string cause;                   // in the refusal
    std::string fix;                     // in the refusal
  };
  std::vector<Case> cases = {
      {"a root this user may not reach",
       [](const std::filesystem::path& base) {
         MakeFolder(base / "closed", 0);
         return base / "closed" / "root";
       },
       {}, "this user may not pass through a folder on the way to it", "--root DIR"},
      {"a root in a folder this user may not write to",
       [](const std::filesystem::path& base) {
         MakeFolder(base / "read-only", 0555);
         return base / "read-only" / "a" / "root";
       },
       {}, "it is not there, and this user may not make it in", "--root DIR"},
      {"a root that is no folder",
       [](const std::filesystem::path& base) {
         testing_support::WriteFile(base / "file", "x");
         return base / "file";
       },
       {}, "it is no folder", "--root DIR"},
      {"a root everybody may change",
       [](const std::filesystem::path& base) {
         MakeFolder(base / "root", 0777);
         testing_support::WriteFile(base / "root" / "kept", "x");
         return base / "root";
       },
       {}, "everybody may write to it (mode 0777)", "chmod 0770"},
      {"a root of this user's that it may not make folders in",
       [](const std::filesystem::path& base) {
         MakeFolder(base / "root", 0555);
         return base / "root";
       },
       {}, "this user may not make ", "give this user write access to it"},
      {"a folder in the place of a socket",
       [](const std::filesystem::path& base) {
         MakeFolder(base / "root", 0755);
         MakeFolder(base / "root" / "dev", 0755);
         MakeFolder(base / "root" / "dev" / "vexoecat-sim", 0755);
         return base / "root";
       },
       {}, "a folder is in its place", "Remove it"},
  };
  // A root another host serves, short or deeper than a socket's address
  // holds: the refusal names the serving process either way.
  for (const std::size_t length : {std::size_t{0}, std::size_t{200}}) {
    cases.push_back({length == 0 ? "a root another host serves" : "a root of 200 characters another host serves",
                     [&, length](const std::filesystem::path& base) {
                       const std::filesystem::path root =
                           length == 0 ? base / "root" : testing_support::DeepPathIn(base, length);
                       // The first host serves until the case's end, as the test's plain user.
                       const ProgramRun first =
                           host.Run({"--root", root.string(), "--no-realtime", "--background"}, reports.Path());
                       EXPECT_EQ(first.status, 0) << first.err;
                       if (first.status == 0) firstHost = std::stoi(first.out);
                       return root;
                     },
                     {}, "another host serves it already (process ", "stop it first (kill "});
  }
  if (foreignGroup) {
    cases.push_back({"a group this user is not a member of",
                     [](const std::filesystem::path& base) { return base / "new" / "root"; },
                     {"--group", *foreignGroup},
                     "is not a member of that group",
                     "Start the host as a member of " + *foreignGroup});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::ScopedInstanceRoot base;
    // The case's folder, and what the case makes in it beforehand, belong to the host's user.
    HandOver(base.Path());
    const std::filesystem::path root = c.arrange(base.Path());
    HandOver(base.Path());
    const auto before = Snapshot(base.Path());
    std::vector<std::string> arguments = {"--root", root.string(), "--no-realtime", "--background"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramRun run = host.Run(arguments, reports.Path());
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string refusal = LastLine(run.err);
    EXPECT_TRUE(refusal.starts_with("vexoecatd: ")) << run.err;
    EXPECT_NE(refusal.find(c.cause), std::string::npos) << run.err;
    EXPECT_NE(refusal.find(c.fix), std::string::npos) << run.err;
    for (const int error : {EPERM, EACCES, EADDRINUSE, EISDIR, ENOTDIR, ENOENT, EEXIST, ENOTEMPTY}) {
      EXPECT_EQ(refusal.find(std::strerror(error)), std::string::npos) << "the system's text in: " << run.err;
    }
    EXPECT_EQ(Snapshot(base.Path()), before) << "the folders as they were before";
    // What the case closed is opened again for the clean-up.
    for (const char* closed : {"closed", "read-only", "root"}) ::chmod((base.Path() / closed).c_str(), 0700);
    if (const std::optional<pid_t> pid = std::exchange(firstHost, std::nullopt)) {
      ASSERT_EQ(::kill(*pid, SIGTERM), 0);
      EXPECT_TRUE(Eventually(
          [&] {
            const std::string status = testing_support::ReadFile("/proc/" + std::to_string(*pid) + "/status");
            return status.empty() || status.find("zombie") != std::string::npos;
          },
          std::chrono::seconds(60)));
    }
  }
}

}  // namespace
}  // namespace hosttest
