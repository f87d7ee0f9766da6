#include "RootTrust.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "DeviceProtocol.h"
#include "InstanceRoot.h"
#include "RootFolders.h"

namespace win {
namespace {

RootCheck Refuse(std::string why) { return {std::nullopt, std::move(why)}; }

// Whether `user` belongs to `group`, as its primary group or as a listed member.
bool IsMember(uid_t user, gid_t group) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
  passwd account{};
  passwd* found = nullptr;
  if (::getpwuid_r(user, &account, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
  if (account.pw_gid == group) return true;
  const std::string name = account.pw_name;
  size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
  buffer.assign(static_cast<std::size_t>(size > 0 ? size : 16384), '\0');
  for (;;) {
    struct group entry {};
    struct group* groupFound = nullptr;
    const int error = ::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &groupFound);
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || groupFound == nullptr) return false;
    for (char** member = entry.gr_mem; *member != nullptr; ++member) {
      if (name == *member) return true;
    }
    return false;
  }
}

// The root without a trailing separator, so that paths under it compare by
// their components.
std::filesystem::path Normal(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path normal = std::filesystem::absolute(path, ec).lexically_normal();
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

// Opens `relative` below the folder open at `rootFd` without following any
// symbolic link on the way or at its end, and without leaving the folder.
// Where the kernel cannot, at least the last part is not followed.
OwnedFd OpenBeneath(int rootFd, const std::filesystem::path& relative, const std::filesystem::path& whole, int flags,
                    mode_t mode) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  // EAGAIN: a rename elsewhere raced the walk; tried again a few times.
  constexpr int kAttempts = 16;
  long fd = -1;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    fd = ::syscall(SYS_openat2, rootFd, relative.c_str(), &how, sizeof how);
    if (fd >= 0 || (errno != EINTR && errno != EAGAIN)) break;
  }
  if (fd < 0 && errno == ENOSYS) fd = ::open(whole.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
  return OwnedFd(static_cast<int>(fd));
}

// Whether only the host's user and group (and the superuser) can have made
// what lies in `folder`: neither it nor any folder between it and the root
// lets anybody else write to it. A folder's owner made it in a folder they
// could write to, so by the same rule that owner is one of them too.
bool OnlyTheHostsCanHaveMade(const std::filesystem::path& folder, const std::filesystem::path& root, gid_t group) {
  const std::filesystem::path normalRoot = Normal(root);
  for (std::filesystem::path at = Normal(folder); LiesUnderInstanceRoot(at, normalRoot); at = at.parent_path()) {
    // The root may be named through a link, which its check judged already.
    struct stat info {};
    const int found = at == normalRoot ? ::stat(at.c_str(), &info) : ::lstat(at.c_str(), &info);
    if (found != 0 || !S_ISDIR(info.st_mode) || !vexo::OtherWriters(info, group).empty()) {
      return false;
    }
    if (at == normalRoot) return true;
  }
  return false;
}

}  // namespace

std::string TrustedRoot::WhyNotUse(const struct stat& file, const std::filesystem::path& folder) const {
  if (users.Trusts(file.st_uid) || OnlyTheHostsCanHaveMade(folder, path, group) || IsMember(file.st_uid, group)) {
    return {};
  }
  return "it belongs to user " + std::to_string(file.st_uid) + ", outside the host's user and group " +
         std::to_string(group);
}

namespace {

std::atomic<RootCheckObserver> g_observer{nullptr};

void Observe(RootCheckMoment moment, const std::filesystem::path& root) {
  if (const RootCheckObserver observer = g_observer.load()) observer(moment, root);
}

}  // namespace

void ObserveRootChecksForTests(RootCheckObserver observer) { g_observer.store(observer); }

RootCheck CheckInstanceRoot() {
  const std::filesystem::path root = InstanceRoot();
  Observe(RootCheckMoment::Starting, root);
  // Before a host serves, its user is the one a device open would take: the
  // superuser or the root's owner.
  vexo::TrustedUsers users{::geteuid(), std::nullopt};
  if (struct stat rootInfo {}; ::stat(root.c_str(), &rootInfo) == 0) users.host = rootInfo.st_uid;
  const vexo::WayToRoot way = vexo::WalkToRoot(root, users);
  if (!way.unsafe.empty()) return Refuse("the way to the instance root " + root.string() + ": " + way.unsafe);

  const std::filesystem::path dev = way.root / "dev";
  RootFolder folders[] = {{"the instance root", way.root},
                          {"its dev folder", dev},
                          {"its device folder", dev / devproto::kInterfaceFolder},
                          {"its ipc folder", way.root / "ipc"},
                          {"its win folder", way.root / "win"},
                          {"its sys folder", way.root / "sys"},
                          {"its drives folder", way.root / "drives"}};
  if (std::string why = ReadRootFolders(folders, /*missingIsLeftOut=*/true); !why.empty()) return Refuse(why);
  // The group the host serves: the one it gives the folder of its sockets;
  // before it made that, the root's.
  const RootFolder& deviceFolder = folders[2];
  const gid_t group = deviceFolder.exists ? deviceFolder.info.st_gid
                      : folders[0].exists ? folders[0].info.st_gid
                                          : ::getegid();
  if (std::string why = WhyOthersCanChangeAny(folders, users, group, "(the host's group is " + std::to_string(group) + ")");
      !why.empty()) {
    return Refuse(why);
  }
  Observe(RootCheckMoment::Passed, root);
  return {TrustedRoot{root, users, group}, {}};
}

bool LiesUnderInstanceRoot(const std::filesystem::path& path, const std::filesystem::path& root) {
  const std::filesystem::path normalRoot = Normal(root);
  const std::filesystem::path normalPath = Normal(path);
  return std::mismatch(normalRoot.begin(), normalRoot.end(), normalPath.begin(), normalPath.end()).first ==
         normalRoot.end();
}

OwnedFd OpenInstanceFile(const std::filesystem::path& path, int flags, mode_t mode) {
  const std::filesystem::path root = InstanceRoot();
  if (!LiesUnderInstanceRoot(path, root)) return OwnedFd(::open(path.c_str(), flags | O_CLOEXEC, mode));
  const RootCheck check = CheckInstanceRoot();
  if (!check.trusted) {
    errno = EACCES;
    return {};
  }
  const OwnedFd rootFd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!rootFd.Valid()) return {};
  std::filesystem::path relative = Normal(path).lexically_relative(Normal(root));
  if (relative.empty()) relative = ".";
  // A file is emptied only once it is known to be one that may be used.
  OwnedFd fd = OpenBeneath(rootFd.Get(), relative, path, flags & ~O_TRUNC, mode);
  struct stat info {};
  if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) return {};
  if (!check.trusted->WhyNotUse(info, Normal(path).parent_path()).empty()) {
    errno = EACCES;
    return {};
  }
  if ((flags & O_TRUNC) != 0 && S_ISREG(info.st_mode) && ::ftruncate(fd.Get(), 0) != 0) return {};
  return fd;
}

bool MayUseInstanceFile(int fd, const std::filesystem::path& path) {
  const RootCheck check = CheckInstanceRoot();
  struct stat info {};
  if (!check.trusted || ::fstat(fd, &info) != 0 || !check.trusted->WhyNotUse(info, path.parent_path()).empty()) {
    errno = EACCES;
    return false;
  }
  return true;
}

}  // namespace win
