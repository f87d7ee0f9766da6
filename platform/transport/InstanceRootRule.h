#pragma once
// Where an instance of the system keeps its run-time files (device sockets,
// named objects, folders standing in for the Windows ones). The application
// side's platform layer and the driver host follow this one rule, so that
// they meet without settings: VEXOECAT_ROOT when set; else /run/vexoecat when
// it can be used, else $XDG_RUNTIME_DIR/vexoecat, else /tmp/vexoecat-<uid>.
// A candidate can be used when this user may make entries in it, or, while
// it is not there, when this user could make it.
//
// Picking makes nothing. The application side makes the root it picked when
// it holds it (RootTrust.h); the host makes it with its own user's and
// group's access (a folder made with the default access would shut the
// host's group out of the root).

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "InstancePathRule.h"

namespace vexo {

// A candidate the rule passed over, and why.
struct PassedOverRoot {
  std::filesystem::path path;
  std::string why;
  bool exists = false;  // false: it is not there and this user could not make it
};

struct RootChoice {
  std::filesystem::path root;
  std::vector<PassedOverRoot> passedOver;  // in the order the rule tried them
};

// The group's name; its number when it has none.
inline std::string GroupName(gid_t group) {
  std::vector<char> buffer(16384);
  struct group entry {};
  struct group* found = nullptr;
  if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return found->gr_name;
  return std::to_string(group);
}

// "group NAME (gid)", or "group gid" when it has no name.
inline std::string GroupText(gid_t group) {
  const std::string name = GroupName(group);
  return name == std::to_string(group) ? "group " + name : "group " + name + " (" + std::to_string(group) + ")";
}

// Whether this process is in `group`, as its effective group or a
// supplementary one.
inline bool InGroup(gid_t group) {
  if (::getegid() == group) return true;
  const int count = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(static_cast<std::size_t>(count > 0 ? count : 0));
  if (count > 0 && ::getgroups(count, groups.data()) != count) return false;
  for (const gid_t member : groups) {
    if (member == group) return true;
  }
  return false;
}

// Why this user may not make entries in the folder described by `info`,
// naming the group it is not in where the group's access would let it.
inline std::string WhyNotWritable(const struct stat& info) {
  std::string why = "this user may not make entries in it (owner user " + std::to_string(info.st_uid) + ", " +
                    GroupText(info.st_gid) + ", mode " + ModeText(info) + ")";
  if (info.st_uid != ::geteuid() && !InGroup(info.st_gid)) why += "; this user is not in " + GroupText(info.st_gid);
  return why;
}

// Why the candidate `dir` cannot be used; empty when it can.
inline std::string WhyNotUsableRoot(const std::filesystem::path& dir, bool& exists) {
  struct stat info {};
  exists = ::stat(dir.c_str(), &info) == 0;
  if (exists) {
    if (!S_ISDIR(info.st_mode)) return "it is no folder";
    return ::access(dir.c_str(), W_OK | X_OK) == 0 ? std::string() : WhyNotWritable(info);
  }
  if (errno != ENOENT) return std::strerror(errno);
  // The nearest folder there is above it is where making it would begin.
  std::error_code ec;
  std::filesystem::path existing = dir;
  while (existing.has_relative_path() && !std::filesystem::exists(existing, ec)) existing = existing.parent_path();
  if (std::filesystem::is_directory(existing, ec) && ::access(existing.c_str(), W_OK | X_OK) == 0) return {};
  return "it is not there, and this user may not make it in " + existing.string();
}

// The last resort: a root of this user's own under /tmp.
inline std::filesystem::path PrivateFallbackRoot() { return "/tmp/vexoecat-" + std::to_string(::getuid()); }

inline RootChoice ChooseInstanceRoot() {
  RootChoice choice;
  if (const char* root = std::getenv("VEXOECAT_ROOT"); root != nullptr && *root != '\0') {
    choice.root = root;
    return choice;
  }
  std::vector<std::filesystem::path> candidates{"/run/vexoecat"};
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    candidates.push_back(std::filesystem::path(runtime) / "vexoecat");
  }
  for (const std::filesystem::path& candidate : candidates) {
    bool exists = false;
    std::string why = WhyNotUsableRoot(candidate, exists);
    if (why.empty()) {
      choice.root = candidate;
      return choice;
    }
    choice.passedOver.push_back({candidate, std::move(why), exists});
  }
  choice.root = PrivateFallbackRoot();
  return choice;
}

inline std::filesystem::path InstanceRootFromEnvironment() { return ChooseInstanceRoot().root; }

}  // namespace vexo
