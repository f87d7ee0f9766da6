// The held instance root: the folders beneath it walked, made and held,
// and who may have made a file under it (TrustedRoot.h).

#include "TrustedRoot.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "ForkSafeLock.h"
#include "InstanceAccessRule.h"
#include "PathUnderRoot.h"
#include "RootTrustInternal.h"

namespace win {
namespace {

namespace fs = std::filesystem;

// The root's own folders that a process notes as made here, one bit each.
constexpr std::string_view kMadeFolders[] = {"dev", "ipc", "win", "sys", "drives"};

// The bit is the name's index in kMadeFolders: "dev" gives 1, "win" gives 4. Other names give 0,
// which leaves made_ unchanged.
unsigned MadeBit(std::string_view name) {
  for (unsigned i = 0; i < std::size(kMadeFolders); ++i) {
    if (kMadeFolders[i] == name) return 1u << i;
  }
  return 0;
}

// Whether `user` belongs to `group`, as its primary group or as a listed member.
bool IsMember(uid_t user, gid_t group) {
  ForkSafeMutex lookups{kAccountLookupLock};
  std::lock_guard guard(lookups);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
  passwd account{};
  passwd* found = nullptr;
  if (::getpwuid_r(user, &account, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
  // The group's own member list often omits those who have it as their primary group, so the
  // account has to be asked first.
  if (account.pw_gid == group) return true;
  // Copied because pw_name points into `buffer`, which the group lookup overwrites.
  const std::string name = account.pw_name;
  size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
  buffer.assign(static_cast<std::size_t>(size > 0 ? size : 16384), '\0');
  for (;;) {
    struct group entry {};
    struct group* groupFound = nullptr;
    const int error = ::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &groupFound);
    // ERANGE means the group's entry did not fit: the buffer doubles, say from 16384 to 32768,
    // until it holds 1 MiB. After that the error counts as no member.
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

}  // namespace

// The parent's setgid bit decides. The folder starts as 0770, closed to others from its first
// moment, and fchmod then sets the group's mode whatever the umask took away.
bool MakeFolderIn(int at, const struct stat& atInfo, const std::string& name) {
  const bool shared = (atInfo.st_mode & S_ISGID) != 0;
  if (::mkdirat(at, name.c_str(), shared ? 0770 : 0777) != 0) return false;
  if (!shared) return true;
  const OwnedFd made(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  // Only a folder of this user's own has its mode changed, through the descriptor rather than the
  // name. O_RDONLY above is needed, as fchmod refuses an O_PATH descriptor.
  if (made.Valid() && ::fstat(made.Get(), &info) == 0 && info.st_uid == ::geteuid()) {
    ::fchmod(made.Get(), vexo::kGroupFolderMode);
  }
  return true;
}

// `path` is moved from, so normal_ is built from path_. Members are initialised in the order of
// their declaration, so path_ must stay declared before normal_, and normal_ before normalIsText_.
TrustedRoot::TrustedRoot(fs::path path, OwnedFd fd, const struct stat& info, vexo::TrustedUsers users, gid_t group,
                         bool groupOfDevices, std::vector<WayStep> way)
    : path_(std::move(path)),
      normal_(Normal(path_)),
      normalIsText_(IsNormalText(normal_.native())),
      fd_(std::move(fd), info),
      info_(info),
      users_(users),
      group_(group),
      groupOfDevices_(groupOfDevices),
      way_(std::move(way)) {}

// Index 1 relies on the device folder staying second in CheckedFolders(). The answer is not
// stored, so while the group is still the root's each call looks again.
gid_t TrustedRoot::Group() const {
  if (groupOfDevices_) return group_;
  // A host that began to serve since the check gave its device folder its group.
  const fs::path devices = CheckedFolders()[1].relative;
  OwnedFd dev(::openat(fd_.Get(), "dev", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dev.Valid()) return group_;
  const OwnedFd folder(::openat(dev.Get(), devices.filename().c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  return folder.Valid() && ::fstat(folder.Get(), &info) == 0 ? info.st_gid : group_;
}

// A removed folder that is still open has a link count of 0. A renamed one keeps its links and is
// found by PathNamesAnother instead.
bool TrustedRoot::StillThere() const {
  struct stat info {};
  return fd_.Get(&info) >= 0 && info.st_nlink > 0;
}

// Inode numbers are unique only within one device, so both are compared. When nothing can be
// reached at the path the answer is false, as no other folder was found there.
bool TrustedRoot::PathNamesAnother() const {
  struct stat now {};
  return ::stat(path_.c_str(), &now) == 0 && (now.st_dev != info_.st_dev || now.st_ino != info_.st_ino);
}

// Judges the steps recorded when the root was checked, not the disk as it is now, against the
// users the caller trusts.
std::string TrustedRoot::WhyWayUnsafe(const vexo::TrustedUsers& trusted) const {
  for (const WayStep& step : way_) {
    if (std::string why = vexo::WhyEntryCanBeReplaced(step.folder, step.folderInfo, step.entry, step.entryInfo, trusted);
        !why.empty()) {
      return why;
    }
  }
  return {};
}

// Opens each part beneath the one before it. On failure `error` is set and `fd` stays invalid;
// `refusal` is filled only when a folder fails the trust check.
FolderWalk TrustedRoot::Walk(const fs::path& relative, bool make, int flags, bool check) const {
  FolderWalk walk;
  std::vector<std::string> names;
  // Normalising first lets "a/../b" pass as "b", while "../b" keeps its ".." and is refused.
  for (const fs::path& part : relative.lexically_normal()) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      walk.error = EACCES;  // beneath the root only
      return walk;
    }
    names.push_back(part.string());
  }
  const int root = fd_.Get();
  if (root < 0) {
    walk.error = ENOENT;  // the root is no longer held: it is checked again
    return walk;
  }
  // Opening "." gives a descriptor of its own, so moving `at` onward never closes the held root.
  // An empty path ends here, with `infos` empty.
  OwnedFd at(::openat(root, ".", (names.empty() ? flags : O_PATH) | O_DIRECTORY | O_CLOEXEC));
  struct stat atInfo = info_;
  fs::path reached;
  gid_t group = group_;
  bool groupLooked = groupOfDevices_;
  for (std::size_t i = 0; i < names.size() && at.Valid(); ++i) {
    const std::string& name = names[i];
    // For "dev/x", "dev" is opened with O_PATH just to pass through, and "x" gets the caller's
    // flags.
    const int openFlags = (i + 1 == names.size() ? flags : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    OwnedFd next(::openat(at.Get(), name.c_str(), openFlags));
    if (!next.Valid() && errno == ENOENT && make) {
      if (MakeFolderIn(at.Get(), atInfo, name)) {
        // Noted only when this process made the folder directly under the root; after EEXIST
        // somebody else did, and it is merely opened.
        if (i == 0) made_.fetch_or(MadeBit(name));
      } else if (errno != EEXIST) {
        walk.error = errno;
        return walk;
      }
      next = OwnedFd(::openat(at.Get(), name.c_str(), openFlags));
    }
    struct stat info {};
    if (!next.Valid() || ::fstat(next.Get(), &info) != 0) {
      // A symbolic link, opened without following it, is no folder.
      walk.error = errno == ELOOP ? ENOTDIR : errno;
      return walk;
    }
    reached /= name;
    if (const CheckedFolder* checked = check ? CheckedAs(reached) : nullptr) {
      // A folder given to a group other than the one known at the check:
      // the host may have begun to serve since.
      if (!groupLooked && info.st_gid != group) {
        group = Group();
        groupLooked = true;
      }
      if (std::string why = vexo::WhyOthersCanChange(info, users_, group); !why.empty()) {
        walk.refusal = std::string(checked->what) + " " + (path_ / reached).string() + ": " + why +
                       " (the host's group is " + std::to_string(group) + ")";
        walk.error = EACCES;
        return walk;
      }
    }
    // One such folder clears the flag for the whole walk, since whoever can write there could have
    // put the later parts in place.
    if (!vexo::OtherWriters(info, group).empty()) walk.onlyTheHosts = false;
    walk.infos.push_back(info);
    at = std::move(next);
    atInfo = info;
  }
  // Only a failure to open the root itself gets here; the loop returns on its own failures.
  if (!at.Valid()) {
    walk.error = errno;
    return walk;
  }
  walk.fd = std::move(at);
  return walk;
}

// The account lookup comes last, as it is the costly test. A user whose account cannot be found
// counts as no member and is refused.
std::string TrustedRoot::WhyNotUse(const struct stat& file, bool onlyTheHostsCanHaveMade) const {
  if (users_.Trusts(file.st_uid) || onlyTheHostsCanHaveMade) return {};
  const gid_t group = Group();
  if (IsMember(file.st_uid, group)) return {};
  return "it belongs to user " + std::to_string(file.st_uid) + ", outside the host's user and group " +
         std::to_string(group);
}

std::optional<std::string> TrustedRoot::Relative(std::string_view path) const {
  // Two normal texts are compared without building paths. With root "/run/x", "/run/x/dev/a" gives
  // "dev/a" and the root itself gives ""; for root "/" only one character is cut.
  if (const std::string_view root = normal_.native(); normalIsText_ && IsNormalText(path)) {
    if (!NormalTextLiesUnder(path, root)) return std::nullopt;
    return std::string(path.size() > root.size() ? path.substr(root.size() == 1 ? 1 : root.size() + 1) : "");
  }
  const fs::path normal = Normal(path);
  // Compares whole parts, so "/run/xy" does not lie under "/run/x".
  if (std::mismatch(normal_.begin(), normal_.end(), normal.begin(), normal.end()).first != normal_.end()) {
    return std::nullopt;
  }
  fs::path relative = normal.lexically_relative(normal_);
  if (relative == ".") relative.clear();
  return relative.native();
}

bool TrustedRoot::MadeHere(std::string_view name) const {
  const unsigned bit = MadeBit(name);
  return bit != 0 && (made_.load() & bit) != 0;
}

namespace {

// Guards folders_ in all roots alike. Folder releases it during the walk, so slow file access
// holds up nobody.
constinit ForkSafeMutex g_foldersLock(kHeldFoldersLock);
// Enough for the folders one application uses; the oldest goes first.
constexpr std::size_t kMaxHeldFolders = 16;

}  // namespace

std::shared_ptr<const TrustedRoot::HeldFolder> TrustedRoot::Folder(std::string_view relative, bool make,
                                                                    std::string* refusal) const {
  std::shared_ptr<const HeldFolder> held;
  {
    std::lock_guard guard(g_foldersLock);
    const auto found = std::find_if(folders_.begin(), folders_.end(),
                                    [relative](const auto& entry) { return entry.first == relative; });
    if (found != folders_.end()) held = found->second;
  }
  if (held && held->fd.Get() >= 0) return held;
  // A number closed or taken by another file since: the folder is let go
  // (unclosed) and walked to again from the root, which is checked too.
  if (held) {
    std::lock_guard guard(g_foldersLock);
    // Matched by pointer, not name, so a fresh entry another thread has added meanwhile stays.
    std::erase_if(folders_, [&held](const auto& entry) { return entry.second == held; });
  }
  FolderWalk walk = Walk(relative, make);
  if (!walk.fd.Valid()) {
    if (refusal != nullptr) *refusal = walk.refusal;
    // Set after the string is assigned, which could itself change errno.
    errno = walk.error;
    return nullptr;
  }
  HeldFd fd = walk.infos.empty() ? HeldFd(std::move(walk.fd)) : HeldFd(std::move(walk.fd), walk.infos.back());
  if (!fd.Holds()) return nullptr;
  auto folder = std::make_shared<const HeldFolder>(HeldFolder{std::move(fd), walk.onlyTheHosts});
  std::lock_guard guard(g_foldersLock);
  // Entries are added at the end and a hit does not move them, so the first is the oldest made,
  // not the least used. Callers that still share it keep it open.
  if (folders_.size() >= kMaxHeldFolders) folders_.erase(folders_.begin());
  folders_.emplace_back(relative, folder);
  return folder;
}

// Removes every entry of that name, as two threads walking at once may each have added one. The
// text must match exactly: "win/" does not forget "win".
void TrustedRoot::Forget(std::string_view relative) const {
  std::lock_guard guard(g_foldersLock);
  std::erase_if(folders_, [relative](const auto& entry) { return entry.first == relative; });
}

}  // namespace win
