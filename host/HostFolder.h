#pragma once
// A folder of the instance root that the host holds open, as it made and
// judged it, with its path as messages name it: what the host puts in it
// is reached beneath the descriptor, never by the path again, so any root
// the filesystem allows is served (a socket's address could not hold the
// path of a deep one).

#include <filesystem>
#include <memory>
#include <string>

#include "OwnedFd.h"

namespace host {

struct HostFolder {
  OwnedFd fd;  // the folder, close-on-exec
  std::filesystem::path path;
};

// A name in a held folder.
struct FolderEntry {
  std::shared_ptr<const HostFolder> folder;
  std::string name;

  std::filesystem::path Path() const { return folder->path / name; }
};

}  // namespace host
