#include "FolderChanges.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ranges>

#include "UniqueFd.h"

namespace host {

bool FolderChanges::WasMade(const std::filesystem::path& folder) const {
  return std::ranges::any_of(changes_, [&](const Change& change) { return change.made && change.folder == folder; });
}

void FolderChanges::UndoAll() {
  for (const Change& change : changes_ | std::views::reverse) {
    // rmdir removes only an empty folder; neither it nor the open follows
    // a link put in the folder's place.
    if (change.made) {
      ::rmdir(change.folder.c_str());
      continue;
    }
    const vexo::UniqueFd fd(::open(change.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) continue;
    // A group it may no longer hand the folder to leaves the mode as it is now.
    if (::fchown(fd.Get(), static_cast<uid_t>(-1), change.group) == 0) ::fchmod(fd.Get(), change.mode);
  }
  changes_.clear();
}

}  // namespace host
