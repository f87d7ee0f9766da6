#pragma once
// The folders of an instance root that the trust checks look at, and the
// two checks both make of them: each is a real folder, and none of them can
// be changed by others than the trusted users and the host's group. The
// device open (HostTrust.h) and the check before anything under a root is
// used (RootTrust.h) look at different folders and trust different users.

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <span>
#include <string>

#include "InstancePathRule.h"

namespace win {

struct RootFolder {
  const char* what;  // as a refusal names it: "the instance root", "its dev folder", ...
  std::filesystem::path path;
  struct stat info {};
  bool exists = false;
};

// Reads each folder's status (without following a link). A folder that is
// not there is left out when `missingIsLeftOut`, else refused. Why the
// folders fail, or empty when each there is a folder.
std::string ReadRootFolders(std::span<RootFolder> folders, bool missingIsLeftOut);

// Why others than `users` and `group` can change a folder that is there
// (the first such), followed by `whose`; empty when none can.
std::string WhyOthersCanChangeAny(std::span<const RootFolder> folders, const vexo::TrustedUsers& users, gid_t group,
                                  const std::string& whose);

}  // namespace win
