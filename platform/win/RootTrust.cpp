#include "RootTrust.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <string_view>

#include "DeviceProtocol.h"
#include "ForkSafeLock.h"
#include "InstanceAccessRule.h"
#include "RootFolders.h"

namespace win {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinks = 40;  // as many as the system follows
// A name that keeps appearing and vanishing while the root is made (another
// user racing for it) ends the attempt after this many turns.
constexpr int kMakeAttempts = 8;

// The root's folders that pass the root's checks, as a refusal names them.
struct CheckedFolder {
  const char* what;
  fs::path relative;
};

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

// The root's own folders that a process notes as made here, one bit each.
constexpr std::string_view kMadeFolders[] = {"dev", "ipc", "win", "sys", "drives"};

unsigned MadeBit(std::string_view name) {
  for (unsigned i = 0; i < std::size(kMadeFolders); ++i) {
    if (kMadeFolders[i] == name) return 1u << i;
  }
  return 0;
}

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

// Whether `text` is an absolute path without "." or ".." parts and without
// doubled or trailing separators: one that Normal leaves as it is.
bool IsNormalText(std::string_view text) {
  if (text.empty() || text.front() != '/') return false;
  if (text.size() == 1) return true;
  if (text.back() == '/') return false;
  for (std::size_t at = 0; at != std::string_view::npos;) {
    const std::size_t next = text.find('/', at + 1);
    const std::string_view part = text.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
    if (part.empty() || part == "." || part == "..") return false;
    at = next;
  }
  return true;
}

// The path without a trailing separator, so that paths compare by their
// components.
fs::path Normal(const fs::path& path) {
  if (IsNormalText(path.native())) return path;
  std::error_code ec;
  fs::path normal = fs::absolute(path, ec).lexically_normal();
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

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

// Makes folder `name` in the folder open at `at` (described by `atInfo`):
// with the group's access where that folder passes its group on, as the
// host makes its folders, else with the default access. False (errno set)
// when it could not be made (EEXIST when it is there).
bool MakeFolderIn(int at, const struct stat& atInfo, const std::string& name) {
  const bool shared = (atInfo.st_mode & S_ISGID) != 0;
  if (::mkdirat(at, name.c_str(), shared ? 0770 : 0777) != 0) return false;
  if (!shared) return true;
  const OwnedFd made(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (made.Valid() && ::fstat(made.Get(), &info) == 0 && info.st_uid == ::geteuid()) {
    ::fchmod(made.Get(), vexo::kGroupFolderMode);
  }
  return true;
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

// Checks `root` and holds it when it passes.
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

// The root held for the environment that named it and the ids this process
// runs as.
struct Held {
  std::string key;
  std::shared_ptr<const TrustedRoot> root;
  std::vector<vexo::PassedOverRoot> passedOver;
};

constinit ForkSafeMutex g_heldLock(kHeldRootLock);

// Made before anything else of the library and ended after it (as the
// library is unloaded): what is ended then finds no root held any more and
// checks its own.
class HeldStore {
 public:
  constexpr HeldStore() = default;
  ~HeldStore() {
    std::lock_guard guard(g_heldLock);
    held_.reset();
    ended_ = true;
  }
  HeldStore(const HeldStore&) = delete;
  HeldStore& operator=(const HeldStore&) = delete;

  // Null once ended; only under g_heldLock.
  Held* Get() {
    if (ended_) return nullptr;
    if (!held_) held_.emplace();
    return &*held_;
  }

 private:
  std::optional<Held> held_;
  bool ended_ = false;
};

constinit HeldStore g_held;

// The ids a root was held for are taken again in a forked child (which may
// go on as another user before it uses the library), not on every call.
std::atomic<unsigned> g_forks{0};
[[maybe_unused]] const bool g_forksCounted =
    ::pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1, std::memory_order_relaxed); }) == 0;

std::atomic<std::uint64_t> g_ids{~std::uint64_t{0}};  // user, group
std::atomic<unsigned> g_idsForks{~0u};

std::uint64_t Ids() {
  const unsigned forks = g_forks.load(std::memory_order_relaxed);
  if (g_idsForks.load(std::memory_order_acquire) == forks) return g_ids.load(std::memory_order_relaxed);
  const std::uint64_t ids = (std::uint64_t{::geteuid()} << 32) | ::getegid();
  g_ids.store(ids, std::memory_order_relaxed);
  g_idsForks.store(forks, std::memory_order_release);
  return ids;
}

std::string EnvironmentKey() {
  // The ids as raw bytes: the key is only ever compared.
  const std::uint64_t ids = Ids();
  std::string key(reinterpret_cast<const char*>(&ids), sizeof ids);
  if (const char* root = std::getenv("VEXOECAT_ROOT"); root != nullptr && *root != '\0') return key + "=" + root;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return key + "~" + (runtime != nullptr ? runtime : "");
}

std::shared_ptr<const TrustedRoot> HeldFor(const std::string& key, std::vector<vexo::PassedOverRoot>* passedOver) {
  std::lock_guard guard(g_heldLock);
  const Held* held = g_held.Get();
  if (held == nullptr || held->key != key || !held->root) return nullptr;
  if (passedOver != nullptr) *passedOver = held->passedOver;
  return held->root;
}

}  // namespace

TrustedRoot::TrustedRoot(fs::path path, OwnedFd fd, const struct stat& info, vexo::TrustedUsers users, gid_t group,
                         bool groupOfDevices, std::vector<WayStep> way)
    : path_(std::move(path)),
      normal_(Normal(path_)),
      fd_(std::move(fd)),
      info_(info),
      users_(users),
      group_(group),
      groupOfDevices_(groupOfDevices),
      way_(std::move(way)) {}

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

bool TrustedRoot::StillThere() const {
  struct stat info {};
  return ::fstat(fd_.Get(), &info) == 0 && info.st_nlink > 0;
}

std::string TrustedRoot::WhyWayUnsafe(const vexo::TrustedUsers& trusted) const {
  for (const WayStep& step : way_) {
    if (std::string why = vexo::WhyEntryCanBeReplaced(step.folder, step.folderInfo, step.entry, step.entryInfo, trusted);
        !why.empty()) {
      return why;
    }
  }
  return {};
}

FolderWalk TrustedRoot::Walk(const fs::path& relative, bool make, int flags, bool check) const {
  FolderWalk walk;
  std::vector<std::string> names;
  for (const fs::path& part : relative.lexically_normal()) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      walk.error = EACCES;  // beneath the root only
      return walk;
    }
    names.push_back(part.string());
  }
  OwnedFd at(::openat(fd_.Get(), ".", (names.empty() ? flags : O_PATH) | O_DIRECTORY | O_CLOEXEC));
  struct stat atInfo = info_;
  fs::path reached;
  gid_t group = group_;
  bool groupLooked = groupOfDevices_;
  for (std::size_t i = 0; i < names.size() && at.Valid(); ++i) {
    const std::string& name = names[i];
    const int openFlags = (i + 1 == names.size() ? flags : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    OwnedFd next(::openat(at.Get(), name.c_str(), openFlags));
    if (!next.Valid() && errno == ENOENT && make) {
      if (MakeFolderIn(at.Get(), atInfo, name)) {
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
    if (!vexo::OtherWriters(info, group).empty()) walk.onlyTheHosts = false;
    walk.infos.push_back(info);
    at = std::move(next);
    atInfo = info;
  }
  if (!at.Valid()) {
    walk.error = errno;
    return walk;
  }
  walk.fd = std::move(at);
  return walk;
}

std::string TrustedRoot::WhyNotUse(const struct stat& file, bool onlyTheHostsCanHaveMade) const {
  if (users_.Trusts(file.st_uid) || onlyTheHostsCanHaveMade) return {};
  const gid_t group = Group();
  if (IsMember(file.st_uid, group)) return {};
  return "it belongs to user " + std::to_string(file.st_uid) + ", outside the host's user and group " +
         std::to_string(group);
}

std::optional<fs::path> TrustedRoot::Relative(const fs::path& path) const {
  if (const std::string_view text = path.native(), root = normal_.native(); IsNormalText(text)) {
    if (!LiesUnderInstanceRoot(path, normal_)) return std::nullopt;
    return fs::path(text.size() > root.size() ? text.substr(root.size() == 1 ? 1 : root.size() + 1) : std::string_view());
  }
  const fs::path normal = Normal(path);
  if (std::mismatch(normal_.begin(), normal_.end(), normal.begin(), normal.end()).first != normal_.end()) {
    return std::nullopt;
  }
  fs::path relative = normal.lexically_relative(normal_);
  if (relative == ".") relative.clear();
  return relative;
}

bool TrustedRoot::MadeHere(std::string_view name) const {
  const unsigned bit = MadeBit(name);
  return bit != 0 && (made_.load() & bit) != 0;
}

namespace {

constinit ForkSafeMutex g_foldersLock(kHeldFoldersLock);
// Enough for the folders one application uses; the oldest goes first.
constexpr std::size_t kMaxHeldFolders = 16;

}  // namespace

std::shared_ptr<const TrustedRoot::HeldFolder> TrustedRoot::Folder(const fs::path& relative, bool make,
                                                                    std::string* refusal) const {
  const std::string& key = relative.native();
  {
    std::lock_guard guard(g_foldersLock);
    for (const auto& [name, folder] : folders_) {
      if (name == key) return folder;
    }
  }
  FolderWalk walk = Walk(relative, make);
  if (!walk.fd.Valid()) {
    if (refusal != nullptr) *refusal = walk.refusal;
    errno = walk.error;
    return nullptr;
  }
  auto folder = std::make_shared<const HeldFolder>(HeldFolder{std::move(walk.fd), walk.onlyTheHosts});
  std::lock_guard guard(g_foldersLock);
  if (folders_.size() >= kMaxHeldFolders) folders_.erase(folders_.begin());
  folders_.emplace_back(key, folder);
  return folder;
}

void TrustedRoot::Forget(const fs::path& relative) const {
  const std::string& key = relative.native();
  std::lock_guard guard(g_foldersLock);
  std::erase_if(folders_, [&key](const auto& entry) { return entry.first == key; });
}

void ObserveRootChecksForTests(RootCheckObserver observer) { g_observer.store(observer); }

RootCheck CheckInstanceRoot() {
  const std::string key = EnvironmentKey();
  RootCheck check;
  check.trusted = HeldFor(key, &check.passedOver);
  // A held root stays held until it is removed (which a use that fails
  // finds: ForgetRemovedRoot).
  if (check.trusted) {
    check.root = check.trusted->Path();
    return check;
  }
  vexo::RootChoice choice = vexo::ChooseInstanceRoot();
  check = CheckAndHold(choice.root);
  check.passedOver = std::move(choice.passedOver);
  if (check.trusted) {
    std::lock_guard guard(g_heldLock);
    if (Held* held = g_held.Get()) *held = Held{key, check.trusted, check.passedOver};
  }
  return check;
}

RootCheck HeldInstanceRoot() {
  RootCheck check;
  check.trusted = HeldFor(EnvironmentKey(), nullptr);
  if (check.trusted) check.root = check.trusted->Path();
  return check;
}

void ForgetRemovedRoot(const TrustedRoot& root) {
  if (root.StillThere()) return;
  std::lock_guard guard(g_heldLock);
  Held* held = g_held.Get();
  if (held != nullptr && held->root.get() == &root) *held = Held{};
}

std::filesystem::path HeldRootPath() {
  if (const auto held = HeldFor(EnvironmentKey(), nullptr)) return held->Path();
  return vexo::InstanceRootFromEnvironment();
}

bool LiesUnderInstanceRoot(const fs::path& path, const fs::path& root) {
  // Most paths come whole and plain, and compare as texts.
  if (const std::string_view text = path.native(), rootText = root.native();
      IsNormalText(text) && IsNormalText(rootText)) {
    return text.starts_with(rootText) &&
           (text.size() == rootText.size() || rootText.size() == 1 || text[rootText.size()] == '/');
  }
  const fs::path normalRoot = Normal(root);
  const fs::path normalPath = Normal(path);
  return std::mismatch(normalRoot.begin(), normalRoot.end(), normalPath.begin(), normalPath.end()).first ==
         normalRoot.end();
}

std::optional<InstancePlace> InstancePlace::Of(const fs::path& path, bool makeFolder, std::string* refusal) {
  InstancePlace place;
  place.path_ = path;
  const fs::path normal = Normal(path);
  place.name_ = normal.has_filename() ? normal.filename().string() : std::string(".");
  RootCheck check;
  check.trusted = HeldFor(EnvironmentKey(), nullptr);
  std::optional<fs::path> relative = check.trusted ? check.trusted->Relative(path) : std::nullopt;
  if (!relative && (check.trusted || !LiesUnderInstanceRoot(path, vexo::InstanceRootFromEnvironment()))) {
    // Elsewhere, as given; its folder opened only when asked for.
    if (makeFolder) {
      std::error_code ec;
      fs::create_directories(normal.parent_path(), ec);
    }
    return place;
  }
  if (!check.trusted) check = CheckInstanceRoot();
  if (!check.trusted) {
    if (refusal != nullptr) *refusal = check.refusal;
    errno = EACCES;
    return std::nullopt;
  }
  if (!relative) relative = check.trusted->Relative(path);
  if (!relative) {  // the held root is another than the one the text named
    errno = EACCES;
    return std::nullopt;
  }
  place.root_ = std::move(check.trusted);
  place.relativeFolder_ = relative->empty() ? fs::path() : relative->parent_path();
  place.held_ = place.root_->Folder(place.relativeFolder_, makeFolder, refusal);
  // A root removed meanwhile is let go, and the environment's root checked anew.
  if (!place.held_ && errno == ENOENT && !place.root_->StillThere()) {
    ForgetRemovedRoot(*place.root_);
    return Of(path, makeFolder, refusal);
  }
  if (!place.held_) return std::nullopt;
  return place;
}

int InstancePlace::Folder() const {
  if (held_) return held_->fd.Get();
  if (!folder_.Valid()) {
    const fs::path folder = Normal(path_).parent_path();
    folder_ = OwnedFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  return folder_.Get();
}

bool InstancePlace::HeldAnew() const {
  if (!held_ || errno != ENOENT) return false;
  struct stat folder {};
  if (::fstat(held_->fd.Get(), &folder) != 0 || folder.st_nlink > 0) {
    errno = ENOENT;
    return false;
  }
  root_->Forget(relativeFolder_);
  auto again = root_->Folder(relativeFolder_, /*make=*/false);
  if (!again) {
    if (!root_->StillThere()) ForgetRemovedRoot(*root_);
    errno = ENOENT;
    return false;
  }
  held_ = std::move(again);
  return true;
}

OwnedFd InstancePlace::Open(int flags, mode_t mode, struct stat* info) const {
  if (!root_) {
    OwnedFd fd(::open(path_.c_str(), flags | O_CLOEXEC, mode));
    if (fd.Valid() && info != nullptr && ::fstat(fd.Get(), info) != 0) return {};
    return fd;
  }
  // A file is emptied only once it is known to be one that may be used.
  OwnedFd fd(::openat(held_->fd.Get(), name_.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.Valid() && HeldAnew()) {
    fd = OwnedFd(::openat(held_->fd.Get(), name_.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC, mode));
  }
  if (!fd.Valid()) {
    if (errno == ELOOP) errno = EACCES;  // a symbolic link below the root is not followed
    return {};
  }
  struct stat status {};
  if (!MayUse(fd.Get(), &status)) return {};
  if ((flags & O_TRUNC) != 0 && S_ISREG(status.st_mode)) {
    if (::ftruncate(fd.Get(), 0) != 0) return {};
    status.st_size = 0;
  }
  if (info != nullptr) *info = status;
  return fd;
}

bool InstancePlace::MayUse(int fd, struct stat* info) const {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return false;
  if (info != nullptr) *info = status;
  if (!root_ || root_->WhyNotUse(status, held_->onlyTheHosts).empty()) return true;
  errno = EACCES;
  return false;
}

std::optional<struct stat> InstancePlace::Stat() const {
  struct stat info {};
  if (!root_) {
    if (::stat(path_.c_str(), &info) != 0) return std::nullopt;
    return info;
  }
  if (::fstatat(held_->fd.Get(), name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return info;
  if (HeldAnew() && ::fstatat(held_->fd.Get(), name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return info;
  return std::nullopt;
}

bool InstancePlace::MakeFolder() const {
  if (!root_) return ::mkdir(path_.c_str(), 0777) == 0;
  struct stat folder {};
  if (::fstat(held_->fd.Get(), &folder) != 0) return false;
  return MakeFolderIn(held_->fd.Get(), folder, name_) || (HeldAnew() && MakeFolderIn(held_->fd.Get(), folder, name_));
}

OwnedFd OpenInstanceFile(const fs::path& path, int flags, mode_t mode) {
  const auto place = InstancePlace::Of(path);
  if (!place) return {};
  return place->Open(flags, mode);
}

bool MakeInstanceFolders(const fs::path& path) {
  if (!LiesUnderInstanceRoot(path, HeldRootPath())) {
    std::error_code ec;
    fs::create_directories(path, ec);
    return fs::is_directory(path, ec);
  }
  const RootCheck check = CheckInstanceRoot();
  const std::optional<fs::path> relative = check.trusted ? check.trusted->Relative(path) : std::nullopt;
  if (!relative) {
    errno = EACCES;
    return false;
  }
  return check.trusted->Folder(*relative, /*make=*/true) != nullptr;
}

}  // namespace win
