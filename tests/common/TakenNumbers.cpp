/*
 * Compares two listings of /proc/self/fd to find the descriptor numbers opened between them, then
 * puts an application's own file or folder at those numbers. A test takes a listing, lets the
 * library work, gets the new numbers, passes them to Take, and later asks WhyNotStillTaken with
 * the same numbers and taker. The numbers are process-wide state, so the vector must still
 * describe the process when Take runs.
 */
#include "TakenNumbers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "TestRoot.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileText = "the application's own file\n";

// dup2 of a descriptor of `path`, opened with `flags`, onto `number`.
void OpenAt(const fs::path& path, int flags, int number) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), path.string());
  // When `number` was already free, open may return that very number; it is then in place and must
  // not be closed.
  if (fd != number && ::dup2(fd, number) != number) throw std::system_error(errno, std::generic_category(), "dup2");
  if (fd != number) ::close(fd);
}

}  // namespace

std::map<int, std::string> OpenDescriptors() {
  std::map<int, std::string> open;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    const std::string name = entry.path().filename().string();
    char* end = nullptr;
    const long number = std::strtol(name.c_str(), &end, 10);
    std::error_code readError;
    const fs::path target = fs::read_symlink(entry.path(), readError);
    // Keeps an entry when its whole name is a number and its link could be read, so a descriptor
    // gone since the listing is left out.
    if (*end == '\0' && !readError) open[static_cast<int>(number)] = target.string();
  }
  return open;
}

std::vector<int> NumbersOpenedSince(const std::map<int, std::string>& before, const std::map<int, std::string>& now) {
  std::vector<int> opened;
  for (const auto& [number, names] : now) {
    const auto was = before.find(number);
    // With 3 as "/a" before, and 3 as "socket:[7]" and 4 as "/b" now, both 3 and 4 are returned.
    if (was == before.end() || was->second != names) opened.push_back(number);
  }
  return opened;
}

const char* NameOf(Taker taker) {
  switch (taker) {
    case Taker::Nothing: return "left closed";
    case Taker::File: return "taken by a file";
    case Taker::Folder: return "taken by a folder";
  }
  return "?";
}

ApplicationFiles::ApplicationFiles(const fs::path& folder) : file_(folder / "app.file"), folder_(folder / "app.folder") {
  fs::create_directories(folder_);
  WriteFile(file_, kFileText);
}

void ApplicationFiles::Take(const std::vector<int>& numbers, Taker taker) const {
  for (const int number : numbers) {
    switch (taker) {
      case Taker::Nothing: ::close(number); break;
      case Taker::File: OpenAt(file_, O_RDWR, number); break;
      // A folder cannot be opened for writing, hence O_RDONLY here where the file gets O_RDWR.
      case Taker::Folder: OpenAt(folder_, O_RDONLY | O_DIRECTORY, number); break;
    }
  }
}

std::string ApplicationFiles::WhyNotStillTaken(const std::vector<int>& numbers, Taker taker) const {
  // Numbers left free are the library's to open anew.
  if (taker == Taker::Nothing) return {};
  struct stat expected {};
  if (::stat((taker == Taker::File ? file_ : folder_).c_str(), &expected) != 0) return "the application's own is gone";
  for (const int number : numbers) {
    struct stat info {};
    if (::fstat(number, &info) != 0) return std::to_string(number) + " was closed";
    // An inode number is unique within one device, so both must match.
    if (info.st_dev != expected.st_dev || info.st_ino != expected.st_ino) {
      return std::to_string(number) + " names another thing";
    }
  }
  return {};
}

std::vector<std::string> ApplicationFiles::MadeInFolder() const {
  std::vector<std::string> made;
  for (const auto& entry : fs::directory_iterator(folder_)) made.push_back(entry.path().filename().string());
  return made;
}

// ReadFile gives an empty string for a file it cannot read, so a removed file counts as changed
// too.
bool ApplicationFiles::FileChanged() const { return ReadFile(file_) != kFileText; }

}  // namespace testing_support
