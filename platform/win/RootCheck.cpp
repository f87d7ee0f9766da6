// The check an instance root passes before it is held (RootTrust.h): the
// way to it walked one entry at a time through what was opened, the root
// made when missing, then the root and its folders judged.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "DeviceProtocol.h"
#include "InstancePathRule.h"
#include "InstanceRootRule.h"
#include "OwnedFd.h"
#include "RootFolders.h"
#include "RootTrust.h"
#include "RootTrustInternal.h"

namespace win {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinks = 40;  // as many as the system follows
// A name that keeps appearing and vanishing while the root is made (another
// user racing for it) ends the attempt after this many turns.
constexpr int kMakeAttempts = 8;

std::string Text(int error) { return std::strerror(error); }

// Why an entry of the root refuses this user: a root that shuts out those
// outside its group names the group.
std::string WhyRefused(const std::string& what, const fs::path& path, int error, const struct stat& root) {
  std::string why = what + " " + path.string() + ": " + Text(error);
  if (error == EACCES && root.st_uid != ::geteuid() && !vexo::InGroup(root.st_gid)) {
    why += "; the instance root is open to " + vexo::GroupText(root.st_gid) + ", and this user is not in it";
  }
  return why;
}

struct RootWalk {
  OwnedFd fd;
  struct stat info {};
  std::vector<WayStep> way;
  std::string error;
};

// Walks from "/" to `root` one entry at a time, each opened beneath the
// folder before it without following it; a symbolic link on the way is
// read through what was opened and its target walked the same way. A part
// that is missing is made as this process's (the root with `rootMode`),
// once the folder it would lie in passes for this process alone.
RootWalk WalkToRootAndOpen(const fs::path& root, mode_t rootMode) {
  RootWalk walk;
  std::error_code ec;
  const fs::path absolute = fs::absolute(root, ec);
  if (ec) {
    walk.error = "it cannot be found: " + ec.message();
    return walk;
  }
  const fs::path parts = absolute.relative_path();
  std::deque<fs::path> ahead(parts.begin(), parts.end());
  fs::path atPath = "/";
  OwnedFd at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat atInfo {};
  if (!at.Valid() || ::fstat(at.Get(), &atInfo) != 0) {
    walk.error = "/: " + Text(errno);
    return walk;
  }
  int links = 0;
  while (!ahead.empty()) {
    const fs::path name = ahead.front();
    ahead.pop_front();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      OwnedFd up(::openat(at.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!up.Valid() || ::fstat(up.Get(), &atInfo) != 0) {
        walk.error = atPath.string() + "/..: " + Text(errno);
        return walk;
      }
      at = std::move(up);
      atPath = atPath.parent_path();
      continue;
    }
    const fs::path next = atPath / name;
    OwnedFd entry;
    for (int attempt = 0; !entry.Valid(); ++attempt) {
      entry = OwnedFd(::openat(at.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      if (entry.Valid()) break;
      if (errno != ENOENT || attempt >= kMakeAttempts) {
        walk.error = next.string() + ": " + Text(errno);
        return walk;
      }
      // Made here, it will be this process's: the folder it lies in must
      // let nobody else move it away.
      struct stat own {};
      own.st_uid = ::geteuid();
      own.st_mode = S_IFDIR;
      if (std::string why = vexo::WhyEntryCanBeReplaced(atPath, atInfo, next, own, vexo::TrustedUsers{});
          !why.empty()) {
        walk.error = why;
        return walk;
      }
      const bool last = ahead.empty();
      if (::mkdirat(at.Get(), name.c_str(), last ? rootMode : 0777) != 0 && errno != EEXIST) {
        walk.error = "cannot make " + next.string() + ": " + Text(errno);
        return walk;
      }
    }
    struct stat entryInfo {};
    if (::fstat(entry.Get(), &entryInfo) != 0) {
      walk.error = next.string() + ": " + Text(errno);
      return walk;
    }
    walk.way.push_back({atPath, atInfo, next, entryInfo});
    if (S_ISLNK(entryInfo.st_mode)) {
      if (++links > kMaxLinks) {
        walk.error = "too many symbolic links on the way";
        return walk;
      }
      std::vector<char> target(PATH_MAX + 1);
      const ssize_t length = ::readlinkat(entry.Get(), "", target.data(), target.size() - 1);
      if (length < 0) {
        walk.error = next.string() + ": " + Text(errno);
        return walk;
      }
      const fs::path targetPath(std::string(target.data(), static_cast<std::size_t>(length)));
      const fs::path targetParts = targetPath.relative_path();
      ahead.insert(ahead.begin(), targetParts.begin(), targetParts.end());
      if (targetPath.is_absolute()) {
        at = OwnedFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        atPath = "/";
        if (!at.Valid() || ::fstat(at.Get(), &atInfo) != 0) {
          walk.error = "/: " + Text(errno);
          return walk;
        }
      }
      continue;
    }
    if (!S_ISDIR(entryInfo.st_mode)) {
      walk.error = next.string() + " is no folder";
      return walk;
    }
    at = std::move(entry);
    atInfo = entryInfo;
    atPath = next;
  }
  walk.fd = std::move(at);
  walk.info = atInfo;
  return walk;
}

std::atomic<RootCheckObserver> g_observer{nullptr};

void Observe(RootCheckMoment moment, const fs::path& root) {
  if (const RootCheckObserver observer = g_observer.load()) observer(moment, root);
}

}  // namespace

const std::vector<CheckedFolder>& CheckedFolders() {
  static const std::vector<CheckedFolder> folders{
      {"its dev folder", "dev"},
      {"its device folder", fs::path("dev") / std::string(devproto::kInterfaceFolder)},
      {"its ipc folder", "ipc"},
      {"its win folder", "win"},
      {"its sys folder", "sys"},
      {"its drives folder", "drives"}};
  return folders;
}

const CheckedFolder* CheckedAs(const fs::path& relative) {
  for (const CheckedFolder& folder : CheckedFolders()) {
    if (folder.relative == relative) return &folder;
  }
  return nullptr;
}

RootCheck CheckAndHold(const fs::path& root) {
  RootCheck check;
  check.root = root;
  Observe(RootCheckMoment::Starting, root);
  const auto refuse = [&check](std::string why) {
    check.refusal = std::move(why);
    return check;
  };
  // The fallback under /tmp, when made here, is this user's alone.
  const mode_t mode = root == vexo::PrivateFallbackRoot() ? S_IRWXU : 0777;
  RootWalk walk = WalkToRootAndOpen(root, mode);
  if (!walk.error.empty()) return refuse("the way to the instance root " + root.string() + ": " + walk.error);
  // Before a host serves, its user is the one a device open would take:
  // the superuser or the root's owner.
  const vexo::TrustedUsers users{::geteuid(), walk.info.st_uid};
  for (const WayStep& step : walk.way) {
    if (std::string why = vexo::WhyEntryCanBeReplaced(step.folder, step.folderInfo, step.entry, step.entryInfo, users);
        !why.empty()) {
      return refuse("the way to the instance root " + root.string() + ": " + why);
    }
  }
  if (!S_ISDIR(walk.info.st_mode)) return refuse("the instance root " + root.string() + " is no folder");

  // The root's folders as they are now; one missing now is checked when it
  // is made or opened.
  std::vector<RootFolder> folders{{"the instance root", root, walk.info, true}};
  OwnedFd dev;
  for (const CheckedFolder& checked : CheckedFolders()) {
    RootFolder folder{checked.what, root / checked.relative};
    const bool inDev = checked.relative.has_parent_path();
    if (inDev && !dev.Valid()) continue;
    const int in = inDev ? dev.Get() : walk.fd.Get();
    const std::string name = checked.relative.filename();
    OwnedFd fd(::openat(in, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid() && errno != ENOENT) return refuse(WhyRefused(checked.what, folder.path, errno, walk.info));
    if (fd.Valid()) {
      if (::fstat(fd.Get(), &folder.info) != 0) return refuse(WhyRefused(checked.what, folder.path, errno, walk.info));
      if (!S_ISDIR(folder.info.st_mode)) return refuse(std::string(checked.what) + " " + folder.path.string() + " is no folder");
      folder.exists = true;
      if (checked.relative == "dev") dev = std::move(fd);
    }
    folders.push_back(folder);
  }
  // The group the host serves: the one it gives the folder of its sockets;
  // before it made that, the root's.
  const auto devices = std::find_if(folders.begin(), folders.end(), [](const RootFolder& folder) {
    return folder.exists && std::string_view(folder.what) == "its device folder";
  });
  const bool groupOfDevices = devices != folders.end();
  const gid_t group = groupOfDevices ? devices->info.st_gid : walk.info.st_gid;
  if (std::string why = WhyOthersCanChangeAny(folders, users, group, "(the host's group is " + std::to_string(group) + ")");
      !why.empty()) {
    return refuse(why);
  }
  check.trusted = std::make_shared<const TrustedRoot>(root, std::move(walk.fd), walk.info, users, group, groupOfDevices,
                                                      std::move(walk.way));
  Observe(RootCheckMoment::Passed, root);
  return check;
}

void ObserveRootChecksForTests(RootCheckObserver observer) { g_observer.store(observer); }

}  // namespace win
