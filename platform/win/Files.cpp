/*
 * Carries out Windows-style file operations with Linux calls. A path is translated first, then
 * resolved by InstancePlace to an open folder and a name, or opened through OpenInstanceFile.
 * Copying and moving both finish in Publish, which puts the new name in place, while the queries
 * for times, stamps and kinds rest on StatPath. Failure comes back as kFalse, false, null, nullopt
 * or an empty list, depending on the return type.
 */
#include "Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>

#include "InstancePlace.h"
#include "InstanceRoot.h"
#include "OwnedFd.h"

namespace win {
namespace {

std::int64_t Nanoseconds(const timespec& time) {
  // Widened before multiplying, so the product is computed in 64 bits. Times before 1970 come out
  // negative: tv_sec -1 with tv_nsec 500,000,000 gives -500,000,000.
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

std::optional<std::string> LinuxPath(const char* path) {
  if (path == nullptr || *path == '\0') return std::nullopt;
  return TranslatePath(path);
}

// Under the instance root, beneath the held root, following no link; a path
// elsewhere as stat(2) takes it.
std::optional<struct stat> StatLinuxPath(std::string linuxPath) {
  const auto place = InstancePlace::Of(std::move(linuxPath));
  return place ? place->Stat() : std::nullopt;
}

std::optional<struct stat> StatPath(const char* path) {
  auto linuxPath = LinuxPath(path);
  return linuxPath ? StatLinuxPath(std::move(*linuxPath)) : std::nullopt;
}

// Windows wildcard matching: '*' any run, '?' one character.
bool Matches(std::string_view pattern, std::string_view name) {
  // starP is the last '*' met and starN the place in the name where its run ends. On a mismatch
  // the run grows by one character and matching resumes after the star. With "a*bc" and "abbc",
  // the star first takes nothing, 'c' then fails against the second 'b', the run grows to "b", and
  // "bc" matches the rest. Only the last star is ever retried, so no recursion is needed.
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

FoundFile Describe(std::string name, const struct stat& info) {
  return FoundFile{std::move(name), S_ISDIR(info.st_mode), static_cast<std::uint64_t>(info.st_size),
                   Nanoseconds(info.st_mtim)};
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    // write may take fewer bytes than offered, hence the loop; a result of 0 counts as failure, as
    // retrying it could go on for ever.
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool CopyContents(int from, int to) {
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(from, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteAll(to, chunk, static_cast<std::size_t>(got))) return false;
  }
}

// Moves `from` to `to` (both names in their open folders); without
// replacing an existing target when asked (a hard link refuses to replace,
// and works on file systems without RENAME_NOREPLACE).
bool Publish(int fromFolder, const std::string& from, int toFolder, const std::string& to, bool failIfExists) {
  if (!failIfExists) return ::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) == 0;
  if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only these two errors mean that the flag is not supported, and lead to the hard link. Any
  // other, such as EEXIST for a taken name, is the final answer.
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) != 0) return false;
  ::unlinkat(fromFolder, from.c_str(), 0);
  return true;
}

// The open(2) flags of an fopen mode; nullopt for a mode fopen refuses.
std::optional<int> OpenFlags(std::string_view mode) {
  if (mode.empty()) return std::nullopt;
  // The '+' may stand anywhere after the first letter, so "r+b" and "rb+" give the same flags; 'b'
  // itself changes nothing. "w+x" becomes O_RDWR, O_CREAT, O_TRUNC and O_EXCL.
  const bool update = mode.find('+') != std::string_view::npos;
  int flags = 0;
  switch (mode.front()) {
    case 'r': flags = update ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return std::nullopt;
  }
  if (mode.find('x') != std::string_view::npos) flags |= O_EXCL;
  return flags;
}

}  // namespace

std::FILE* OpenFile(const char* path, const char* mode) {
  const auto linuxPath = LinuxPath(path);
  const auto flags = mode != nullptr ? OpenFlags(mode) : std::nullopt;
  if (!linuxPath || !flags) {
    if (linuxPath) errno = EINVAL;
    return nullptr;
  }
  OwnedFd fd = OpenInstanceFile(*linuxPath, *flags, 0666);
  if (!fd.Valid()) return nullptr;
  std::FILE* const file = ::fdopen(fd.Get(), mode);
  // fdopen takes the descriptor over only when it succeeds; after a failure the OwnedFd still
  // closes it. Since fdopen neither creates nor truncates, OpenFlags had to ask for both at the
  // open.
  if (file != nullptr) fd.Release();
  return file;
}

BOOL CreateDirectoryA(const char* path) {
  const auto linuxPath = LinuxPath(path);
  const auto place = linuxPath ? InstancePlace::Of(*linuxPath) : std::nullopt;
  return place && place->MakeFolder() ? kTrue : kFalse;
}

std::vector<FoundFile> FindFiles(const char* pattern) {
  std::vector<FoundFile> found;
  const auto linuxPattern = LinuxPath(pattern);
  if (!linuxPattern || linuxPattern->back() == '/') return found;
  const auto slash = linuxPattern->rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : linuxPattern->substr(0, slash));
  const std::string namePattern = slash == std::string::npos ? *linuxPattern : linuxPattern->substr(slash + 1);

  if (namePattern.find_first_of("*?") == std::string::npos) {
    if (const auto info = StatLinuxPath(*linuxPattern)) found.push_back(Describe(namePattern, *info));
    return found;
  }
  // Matches would insist on a dot in the name for "*.*", so that exact pattern is widened to "*".
  // Others, such as "a*.*", still need the dot.
  const std::string_view effective = namePattern == "*.*" ? std::string_view("*") : std::string_view(namePattern);
  // Under the instance root the folder is reached beneath the held root and
  // no entry that is a symbolic link is followed.
  const auto place = InstancePlace::Of(folder + "/" + namePattern);
  if (!place) return found;
  // Opening "." anew gives the listing a descriptor of its own, which closedir closes without
  // touching the folder that place holds.
  OwnedFd listed(::openat(place->Folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::unique_ptr<DIR, int (*)(DIR*)> dir(listed.Valid() ? ::fdopendir(listed.Get()) : nullptr, ::closedir);
  if (!dir) return found;
  listed.Release();  // the listing owns it now
  const int statFlags = place->UnderRoot() ? AT_SYMLINK_NOFOLLOW : 0;
  struct stat info {};
  while (const dirent* entry = ::readdir(dir.get())) {
    if (!Matches(effective, entry->d_name)) continue;
    // An entry removed since it was read is left out, as is a dangling symbolic link outside the
    // root, where links are followed.
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, statFlags) == 0) found.push_back(Describe(entry->d_name, info));
  }
  return found;
}

BOOL CopyFileA(const char* existingFile, const char* newFile, BOOL failIfExists) {
  const auto source = LinuxPath(existingFile);
  const auto target = LinuxPath(newFile);
  if (!source || !target || target->back() == '/') return kFalse;
  OwnedFd from = OpenInstanceFile(*source, O_RDONLY);
  struct stat info {};
  // Opening for reading succeeds on a folder too, so the kind is checked on the descriptor already
  // open, not on the path again.
  if (!from.Valid() || ::fstat(from.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return kFalse;
  // The copy is made beside the target, in the target's folder as opened.
  const auto place = InstancePlace::Of(*target);
  if (!place) return kFalse;
  // This early look only spares a useless copy. A target may still appear while the contents are
  // copied, so Publish decides again. A symbolic link counts as existing even when it leads
  // nowhere.
  if (failIfExists) {
    struct stat existing {};
    if (::fstatat(place->Folder(), place->Name().c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) return kFalse;
  }

  std::string temp;
  OwnedFd to = place->CreateTemporary(O_WRONLY, 0600, temp);
  if (!to.Valid()) return kFalse;
  const timespec times[2] = {info.st_atim, info.st_mtim};
  // The order matters: writing changes the modification time and can clear set-user-ID bits, so
  // permissions and times follow the contents. The mask drops the file type, turning 0100644 into
  // 0644.
  const bool copied = CopyContents(from.Get(), to.Get()) && ::fchmod(to.Get(), info.st_mode & 07777) == 0 &&
                      ::futimens(to.Get(), times) == 0;
  to.Reset();
  // The temporary file shares the target's folder, so publishing it never crosses file systems. If
  // any step failed, it is removed again.
  if (!copied || !Publish(place->Folder(), temp, place->Folder(), place->Name(), failIfExists != kFalse)) {
    ::unlinkat(place->Folder(), temp.c_str(), 0);
    return kFalse;
  }
  return kTrue;
}

BOOL MoveFileExA(const char* existingFile, const char* newFile, BOOL replaceExisting) {
  const auto source = LinuxPath(existingFile);
  const auto target = LinuxPath(newFile);
  const auto from = source ? InstancePlace::Of(*source) : std::nullopt;
  const auto to = target ? InstancePlace::Of(*target) : std::nullopt;
  if (!from || !to) return kFalse;
  // The flag is inverted, as Publish asks whether to fail on an existing target. A move between
  // file systems fails with EXDEV; nothing is copied instead.
  return Publish(from->Folder(), from->Name(), to->Folder(), to->Name(), replaceExisting == kFalse) ? kTrue : kFalse;
}

BOOL DeleteFileA(const char* path) {
  const auto linuxPath = LinuxPath(path);
  const auto place = linuxPath ? InstancePlace::Of(*linuxPath) : std::nullopt;
  // With no flags unlinkat refuses a folder, and it removes a symbolic link itself, not what the
  // link names.
  return place && ::unlinkat(place->Folder(), place->Name().c_str(), 0) == 0 ? kTrue : kFalse;
}

std::optional<std::int64_t> GetLastWriteTimeNs(const char* path) {
  const auto info = StatPath(path);
  if (!info) return std::nullopt;
  return Nanoseconds(info->st_mtim);
}

std::optional<FileChangeStamp> GetFileChangeStamp(const char* path) {
  const auto info = StatPath(path);
  if (!info) return std::nullopt;
  // The change time also moves when a modification time is set back, as CopyFileA does with
  // futimens, so such a rewrite can still be told apart.
  return FileChangeStamp{Nanoseconds(info->st_mtim), Nanoseconds(info->st_ctim),
                         static_cast<std::uint64_t>(info->st_size), static_cast<std::uint64_t>(info->st_ino)};
}

bool FileExists(const char* path) {
  const auto info = StatPath(path);
  // False for a folder as well as for a missing entry, so it doesn't tell that a name is free.
  // Devices and sockets count as files.
  return info && !S_ISDIR(info->st_mode);
}

bool FolderExists(const char* path) {
  const auto info = StatPath(path);
  return info && S_ISDIR(info->st_mode);
}

}  // namespace win
