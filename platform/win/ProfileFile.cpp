#include "ProfileFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "InstancePlace.h"
#include "InstanceRoot.h"
#include "OwnedFd.h"

namespace win {
namespace {

enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadWhole(const InstancePlace& place, std::string& text) {
  struct stat info {};
  OwnedFd fd = place.Open(O_RDONLY, 0, &info);
  if (!fd.Valid()) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  if (!S_ISREG(info.st_mode)) return ReadResult::Failed;
  if (static_cast<std::size_t>(info.st_size) > kMaxProfileFileBytes) return ReadResult::Failed;
  text.clear();
  char chunk[8192];
  for (;;) {
    const ssize_t got = ::read(fd.Get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ReadResult::Failed;
    if (got == 0) return ReadResult::Ok;
    text.append(chunk, static_cast<std::size_t>(got));
    if (text.size() > kMaxProfileFileBytes) return ReadResult::Failed;
  }
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool ReplaceFile(const InstancePlace& place, const std::string& text) {
  std::string tempName;
  // Its mode follows the umask like any new file, or copies the mode of the
  // file being replaced.
  OwnedFd temp = place.CreateTemporary(O_WRONLY, 0666, tempName);
  if (!temp.Valid()) return false;
  if (const auto old = place.Stat()) ::fchmod(temp.Get(), old->st_mode & 07777);
  const bool written = WriteAll(temp.Get(), text);
  temp.Reset();
  if (!written || ::renameat(place.Folder(), tempName.c_str(), place.Folder(), place.Name().c_str()) != 0) {
    ::unlinkat(place.Folder(), tempName.c_str(), 0);
    return false;
  }
  return true;
}

// The writers' lock on a folder, held for the object's life. It is let go of
// explicitly rather than by closing the descriptor: a process forked while it
// is held has a copy of the descriptor, and a lock left to the closing would
// stay with that copy for as long as the child lives (a stopped child would
// hold up every writer of the folder, its parent's first).
class FolderWriteLock {
 public:
  explicit FolderWriteLock(int folder) : fd_(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    while (fd_.Valid() && ::flock(fd_.Get(), LOCK_EX) != 0) {
      if (errno != EINTR) fd_.Reset();
    }
  }
  ~FolderWriteLock() {
    if (fd_.Valid()) ::flock(fd_.Get(), LOCK_UN);
  }
  FolderWriteLock(const FolderWriteLock&) = delete;
  FolderWriteLock& operator=(const FolderWriteLock&) = delete;

  bool Held() const { return fd_.Valid(); }

 private:
  OwnedFd fd_;
};

// The Windows folder always exists on Windows: its stand-in is made when a
// file is first written there.
bool IsWindowsFolder(const std::filesystem::path& folder) {
  const auto windows = InstanceDir("win");
  return windows && folder.lexically_normal() == windows->lexically_normal();
}

}  // namespace

std::string ProfileFilePath(const char* fileName) {
  if (fileName == nullptr || *fileName == '\0') return {};
  const std::string_view name(fileName);
  if (name.find_first_of("/\\:") == std::string_view::npos) {
    const auto folder = InstanceDir("win");
    return folder ? (*folder / name).string() : std::string();
  }
  return TranslatePath(name).value_or("");
}

std::optional<std::string> ReadProfileFile(const std::string& path) {
  std::string text;
  const auto place = path.empty() ? std::nullopt : InstancePlace::Of(path);
  if (!place || ReadWhole(*place, text) != ReadResult::Ok) return std::nullopt;
  return text;
}

bool EditProfileFile(const std::string& path, const std::function<bool(ProfileDocument&)>& edit) {
  if (path.empty()) return false;
  const std::filesystem::path file(path);
  if (!file.has_filename()) return false;
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  const auto place = InstancePlace::Of(file, /*makeFolder=*/IsWindowsFolder(folder));
  if (!place) return false;
  const FolderWriteLock lock(place->Folder());
  if (!lock.Held()) return false;
  std::string text;
  const ReadResult read = ReadWhole(*place, text);
  if (read == ReadResult::Failed) return false;
  ProfileDocument document = ProfileDocument::Parse(read == ReadResult::Ok ? text : std::string());
  if (!edit(document)) return true;
  return ReplaceFile(*place, document.Text());
}

}  // namespace win
