#include "Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>

#include "InstanceRoot.h"
#include "OwnedFd.h"
#include "RootTrust.h"

namespace win {
namespace {

std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

std::optional<std::string> LinuxPath(const char* path) {
  if (path == nullptr || *path == '\0') return std::nullopt;
  return TranslatePath(path);
}

std::optional<struct stat> StatPath(const char* path) {
  const auto linuxPath = LinuxPath(path);
  struct stat info {};
  if (!linuxPath || ::stat(linuxPath->c_str(), &info) != 0) return std::nullopt;
  return info;
}

// Windows wildcard matching: '*' any run, '?' one character.
bool Matches(std::string_view pattern, std::string_view name) {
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

// Moves the finished temporary file to its name; without replacing an
// existing target when asked (a hard link refuses to replace, and works on
// file systems without RENAME_NOREPLACE).
bool Publish(const std::string& temp, const std::string& target, bool failIfExists) {
  if (!failIfExists) return ::rename(temp.c_str(), target.c_str()) == 0;
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(temp.c_str(), target.c_str()) != 0) return false;
  ::unlink(temp.c_str());
  return true;
}

// The open(2) flags of an fopen mode; nullopt for a mode fopen refuses.
std::optional<int> OpenFlags(std::string_view mode) {
  if (mode.empty()) return std::nullopt;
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
  if (file != nullptr) fd.Release();
  return file;
}

BOOL CreateDirectoryA(const char* path) {
  const auto linuxPath = LinuxPath(path);
  return linuxPath && ::mkdir(linuxPath->c_str(), 0777) == 0 ? kTrue : kFalse;
}

std::vector<FoundFile> FindFiles(const char* pattern) {
  std::vector<FoundFile> found;
  const auto linuxPattern = LinuxPath(pattern);
  if (!linuxPattern || linuxPattern->back() == '/') return found;
  const auto slash = linuxPattern->rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : linuxPattern->substr(0, slash));
  const std::string namePattern = slash == std::string::npos ? *linuxPattern : linuxPattern->substr(slash + 1);

  struct stat info {};
  if (namePattern.find_first_of("*?") == std::string::npos) {
    if (::stat(linuxPattern->c_str(), &info) == 0) found.push_back(Describe(namePattern, info));
    return found;
  }
  const std::string_view effective = namePattern == "*.*" ? std::string_view("*") : std::string_view(namePattern);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return found;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (!Matches(effective, entry->d_name)) continue;
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, 0) == 0) found.push_back(Describe(entry->d_name, info));
  }
  return found;
}

BOOL CopyFileA(const char* existingFile, const char* newFile, BOOL failIfExists) {
  const auto source = LinuxPath(existingFile);
  const auto target = LinuxPath(newFile);
  if (!source || !target || target->back() == '/') return kFalse;
  OwnedFd from = OpenInstanceFile(*source, O_RDONLY);
  struct stat info {};
  if (!from.Valid() || ::fstat(from.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return kFalse;
  if (failIfExists) {
    struct stat existing {};
    if (::lstat(target->c_str(), &existing) == 0) return kFalse;
  }

  static std::atomic<unsigned> counter{0};
  const auto slash = target->rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target->substr(0, slash + 1);
  const std::string temp = folder + ".copy." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
  OwnedFd to = OpenInstanceFile(temp, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (!to.Valid()) return kFalse;
  const timespec times[2] = {info.st_atim, info.st_mtim};
  const bool copied = CopyContents(from.Get(), to.Get()) && ::fchmod(to.Get(), info.st_mode & 07777) == 0 &&
                      ::futimens(to.Get(), times) == 0;
  to.Reset();
  if (!copied || !Publish(temp, *target, failIfExists != kFalse)) {
    ::unlink(temp.c_str());
    return kFalse;
  }
  return kTrue;
}

std::optional<std::int64_t> GetLastWriteTimeNs(const char* path) {
  const auto info = StatPath(path);
  if (!info) return std::nullopt;
  return Nanoseconds(info->st_mtim);
}

std::optional<FileChangeStamp> GetFileChangeStamp(const char* path) {
  const auto info = StatPath(path);
  if (!info) return std::nullopt;
  return FileChangeStamp{Nanoseconds(info->st_mtim), Nanoseconds(info->st_ctim),
                         static_cast<std::uint64_t>(info->st_size), static_cast<std::uint64_t>(info->st_ino)};
}

bool FileExists(const char* path) {
  const auto info = StatPath(path);
  return info && !S_ISDIR(info->st_mode);
}

bool FolderExists(const char* path) {
  const auto info = StatPath(path);
  return info && S_ISDIR(info->st_mode);
}

}  // namespace win
