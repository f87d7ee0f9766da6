#pragma once
// Who can change an instance root and the way to it. Whoever can move the
// root, or a folder on the way to it, away can put folders of their own in
// its place, with device sockets that a process of theirs serves: the
// applications that open them would hand that process their memory. The
// driver host refuses to serve from such a root, and an application refuses
// to open a device there; both judge by the rules below.
//
// Trusted are the superuser and the process's own user, and on the
// application's side the host's user as well. A folder on the way may be
// one that others may write to only when it is sticky (as /tmp is) and the
// entry taken from it belongs to the superuser or the process's own user:
// in such a folder anybody may have made an entry first, so another user's
// entry there says nothing of whom the root belongs to.

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace vexo {

struct TrustedUsers {
  uid_t self = ::geteuid();
  std::optional<uid_t> host;  // the host's user, on the application's side

  bool Trusts(uid_t user) const { return user == 0 || user == self || (host && user == *host); }
  // Who may own an entry of a folder that others may write to.
  bool Made(uid_t user) const { return user == 0 || user == self; }
};

// A folder's mode as chmod takes it ("2770").
inline std::string ModeText(const struct stat& info) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return text;
}

// Who besides its owner may write to a folder: "everybody", "group <gid>"
// (a group other than `group`), or empty when nobody.
inline std::string OtherWriters(const struct stat& info, std::optional<gid_t> group) {
  if ((info.st_mode & S_IWOTH) != 0) return "everybody";
  if ((info.st_mode & S_IWGRP) != 0 && (!group || info.st_gid != *group)) return "group " + std::to_string(info.st_gid);
  return {};
}

// Why others than the trusted users (and the members of `group`, when
// given) can change what a folder holds: "it belongs to user N, who can
// change it", "everybody may write to it (mode 0777)", "group N may write
// to it (mode 0775)". Empty when nobody else can.
inline std::string WhyOthersCanChange(const struct stat& info, const TrustedUsers& trusted,
                                      std::optional<gid_t> group) {
  if (!trusted.Trusts(info.st_uid)) return "it belongs to user " + std::to_string(info.st_uid) + ", who can change it";
  const std::string writers = OtherWriters(info, group);
  if (writers.empty()) return {};
  return writers + " may write to it (mode " + ModeText(info) + ")";
}

// Why others can replace `entry` (described by `entryInfo`) of `folder`:
// the folder is another user's, or others may write to it and it is not
// sticky, or it is sticky and the entry belongs to another user. Empty when
// they cannot.
inline std::string WhyEntryCanBeReplaced(const std::filesystem::path& folder, const struct stat& folderInfo,
                                         const std::filesystem::path& entry, const struct stat& entryInfo,
                                         const TrustedUsers& trusted) {
  if (!trusted.Trusts(folderInfo.st_uid)) {
    return folder.string() + " belongs to user " + std::to_string(folderInfo.st_uid) + ", who can move " +
           entry.string() + " away and put another in its place";
  }
  const std::string writers = OtherWriters(folderInfo, std::nullopt);
  if (writers.empty()) return {};
  const std::string where = folder.string() + ", a folder " + writers + " may write to (mode " + ModeText(folderInfo) + ")";
  if ((folderInfo.st_mode & S_ISVTX) == 0) {
    return entry.string() + " lies in " + where + " that is not sticky: others can move it away and put another in its place";
  }
  if (!trusted.Made(entryInfo.st_uid)) {
    const char* kind = S_ISLNK(entryInfo.st_mode) ? "the symbolic link " : "";
    return kind + entry.string() + " belongs to user " + std::to_string(entryInfo.st_uid) + " and lies in " + where +
           ": anybody may have made it there, and that user can replace it";
  }
  return {};
}

struct WayToRoot {
  std::filesystem::path root;  // where the way leads: every symbolic link on it followed
  std::string unsafe;          // why others can change the way; empty when they cannot
};

// Walks from "/" to `root`, following the symbolic links on the way, and
// judges each entry it takes from a folder (WhyEntryCanBeReplaced), the root
// itself included; what the root holds is left to the caller. A part that
// does not exist yet is judged as this process would make it, and ends the
// walk: what lies below it will be this process's.
inline WayToRoot WalkToRoot(const std::filesystem::path& root, const TrustedUsers& trusted) {
  namespace fs = std::filesystem;
  constexpr int kMaxLinks = 40;  // as many as the system follows
  std::error_code ec;
  const fs::path absolute = fs::absolute(root, ec);
  if (ec) return {root, "it cannot be found: " + ec.message()};
  const fs::path parts = absolute.relative_path();
  std::deque<fs::path> ahead(parts.begin(), parts.end());
  fs::path at = "/";
  struct stat folder {};
  int links = 0;
  const auto examine = [](const fs::path& path, struct stat& info) {
    return ::lstat(path.c_str(), &info) == 0 ? std::string() : path.string() + ": " + std::strerror(errno);
  };
  if (std::string error = examine(at, folder); !error.empty()) return {root, error};
  while (!ahead.empty()) {
    const fs::path name = ahead.front();
    ahead.pop_front();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      at = at.parent_path();
      if (std::string error = examine(at, folder); !error.empty()) return {root, error};
      continue;
    }
    const fs::path next = at / name;
    struct stat entry {};
    const bool missing = ::lstat(next.c_str(), &entry) != 0;
    if (missing) {
      if (errno != ENOENT) return {root, next.string() + ": " + std::strerror(errno)};
      entry.st_uid = trusted.self;  // as this process will make it
      entry.st_mode = S_IFDIR;
    }
    if (std::string why = WhyEntryCanBeReplaced(at, folder, next, entry, trusted); !why.empty()) return {root, why};
    if (missing) {
      for (at = next; !ahead.empty(); ahead.pop_front()) at /= ahead.front();
      return {at.lexically_normal(), {}};
    }
    if (S_ISLNK(entry.st_mode)) {
      if (++links > kMaxLinks) return {root, "too many symbolic links on the way"};
      const fs::path target = fs::read_symlink(next, ec);
      if (ec) return {root, next.string() + ": " + ec.message()};
      const fs::path targetParts = target.relative_path();
      ahead.insert(ahead.begin(), targetParts.begin(), targetParts.end());
      if (target.is_absolute()) {
        at = "/";
        if (std::string error = examine(at, folder); !error.empty()) return {root, error};
      }
      continue;
    }
    at = next;
    folder = entry;
  }
  return {at, {}};
}

}  // namespace vexo
