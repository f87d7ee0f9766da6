#pragma once
// What one start of the host did to folders, so that a start it refuses
// leaves the root as it found it: a folder it made is removed again as
// long as it is empty (what somebody else put in it meanwhile stays, and so
// does the folder holding it), a folder that was there before gets back the
// group and mode it had. The last change is undone first.

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <vector>

namespace host {

class FolderChanges {
 public:
  // `folder` was made by this start.
  void Made(std::filesystem::path folder) { changes_.push_back({std::move(folder), true, 0, 0}); }
  // `folder`, described by `before`, is about to get another group or mode.
  void Restricting(std::filesystem::path folder, const struct stat& before) {
    changes_.push_back({std::move(folder), false, before.st_mode & 07777, before.st_gid});
  }
  bool WasMade(const std::filesystem::path& folder) const;
  // Undoes every change, the last first, and forgets them.
  void UndoAll();

 private:
  struct Change {
    std::filesystem::path folder;
    bool made;
    mode_t mode;  // before, for a folder that was there
    gid_t group;
  };
  std::vector<Change> changes_;
};

}  // namespace host
