#pragma once
// File and folder operations with the Windows behaviour the library relies
// on. Every path may be a Windows path ("c:\dir\name") or a Linux one; it
// goes through TranslatePath. Names compare case-sensitively, as the Linux
// file system does.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "WinTypes.h"

namespace win {

// Opens a file as fopen does (modes "r", "w", "a", with "+", "b" and "x").
// A file under the instance root is opened only when the root may be used,
// without following symbolic links, and not when it belongs to a user
// outside the host's user and group (RootTrust.h). Null, with errno set,
// when it cannot be opened.
std::FILE* OpenFile(const char* path, const char* mode);

// Creates one folder. Fails when it exists already or its parent is missing.
// Under the instance root it is made beneath the held root (no link on the
// way followed), with the group's access where its folder passes its group
// on.
BOOL CreateDirectoryA(const char* path);

struct FoundFile {
  std::string name;  // the entry's name, without its folder
  bool isDirectory = false;
  std::uint64_t size = 0;
  std::int64_t lastWriteNs = 0;  // modification time, ns since 1970
};

// The entries matching a path whose last component may hold '*' (any run of
// characters, also none) and '?' (one character), as a file search on Windows
// finds them: "*" and "*.*" match every entry, "." and ".." included, so a
// search in an existing empty folder finds something. Without wildcards the
// one named entry, if it exists. Nothing for a null or empty pattern or one
// ending in a separator.
std::vector<FoundFile> FindFiles(const char* pattern);

// Copies a file's contents, permissions and modification time. With
// failIfExists the copy fails when the target exists; otherwise it replaces
// the target. The target appears whole or not at all.
BOOL CopyFileA(const char* existingFile, const char* newFile, BOOL failIfExists);

// Moves a file to a new name, replacing an existing one only when asked.
BOOL MoveFileExA(const char* existingFile, const char* newFile, BOOL replaceExisting);

// Removes a file.
BOOL DeleteFileA(const char* path);

// Modification time in ns since 1970; nullopt when the entry does not exist.
std::optional<std::int64_t> GetLastWriteTimeNs(const char* path);

// Identifies one version of a file more surely than its modification time,
// whose granularity may be coarse: every rewrite of a profile file replaces
// the file, so its inode changes too.
struct FileChangeStamp {
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;
  std::uint64_t size = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileChangeStamp&) const = default;
};
std::optional<FileChangeStamp> GetFileChangeStamp(const char* path);

// True for an existing entry that is not a folder (after symbolic links;
// under the instance root, where none is followed, a link is neither).
bool FileExists(const char* path);
bool FolderExists(const char* path);

}  // namespace win
