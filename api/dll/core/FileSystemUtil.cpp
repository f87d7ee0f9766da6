#include "FileSystemUtil.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Files.h"
#include "InstancePlace.h"
#include "InstanceRoot.h"

namespace vexo {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool SearchFindsSomething(const std::string& path) { return !win::FindFiles(path.c_str()).empty(); }

std::vector<std::string> SplitAtSeparators(std::string_view path) {
  std::vector<std::string> parts(1);
  for (const char c : path) {
    if (IsSeparator(c)) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

}  // namespace

bool _ecUtl_FileExists(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  return SearchFindsSomething(path);
}

bool _ecUtl_MakeDirTree(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  const std::vector<std::string> parts = SplitAtSeparators(path);
  const bool onDrive = !parts[0].empty() && parts[0].back() == ':';
  if (onDrive && (parts.size() < 2 || parts[1].empty())) return false;  // a bare drive: nothing to make
  // Mostly the folder is there (a trace file's, on every line): one look
  // instead of one for each folder on the way.
  if (win::FolderExists(path)) return true;
  std::size_t next = 1;
  std::string folder = parts[0];
  if (onDrive) {
    // A drive always exists on the machine a Windows path was written for;
    // make sure its stand-in folder does too.
    if (const auto drive = win::TranslatePath(folder + "\\")) win::MakeInstanceFolders(*drive);
    folder += "\\" + parts[1];
    next = 2;
  }
  for (;;) {
    // Creation errors are ignored: the test at the end tells the outcome.
    if (!folder.empty() && !SearchFindsSomething(folder)) win::CreateDirectoryA(folder.c_str());
    if (next >= parts.size()) break;
    folder += "\\" + parts[next++];
  }
  return win::FolderExists(folder.c_str());
}

}  // namespace vexo
