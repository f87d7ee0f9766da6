#pragma once
// What the pieces of the instance root's trust share among themselves: the
// check (RootCheck.cpp), the held root's store (RootTrust.cpp), the held
// root (TrustedRoot.cpp) and the places beneath it (InstancePlace.cpp).
// Nothing else includes it.

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RootTrust.h"

namespace win {

// The root's folders that pass the root's checks, as a refusal names them.
struct CheckedFolder {
  const char* what;
  std::filesystem::path relative;
};

const std::vector<CheckedFolder>& CheckedFolders();
// The checked folder `relative` names, or null when it names none.
const CheckedFolder* CheckedAs(const std::filesystem::path& relative);

// Checks `root` and holds it when it passes.
RootCheck CheckAndHold(const std::filesystem::path& root);

// Makes folder `name` in the folder open at `at` (described by `atInfo`):
// with the group's access where that folder passes its group on, as the
// host makes its folders, else with the default access. False (errno set)
// when it could not be made (EEXIST when it is there).
bool MakeFolderIn(int at, const struct stat& atInfo, const std::string& name);

}  // namespace win
