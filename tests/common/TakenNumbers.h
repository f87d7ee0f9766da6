#pragma once
// What an application that closes the descriptors it did not open (as
// daemons do as they start: close_range(3, ~0U, 0)) does to the library's:
// the numbers the library opened since a moment are freed, and the
// application's own files and folders take them. dup2 does both at once,
// so that every freed number is taken.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// The descriptors this process has open, each with what it names as
// /proc/self/fd shows it ("/path", "socket:[n]", "anon_inode:[eventfd]").
std::map<int, std::string> OpenDescriptors();
// The numbers open in `now` that were not in `before`, or named another
// thing then.
std::vector<int> NumbersOpenedSince(const std::map<int, std::string>& before,
                                    const std::map<int, std::string>& now = OpenDescriptors());

// What the application puts at the numbers it freed.
enum class Taker { Nothing, File, Folder };
const char* NameOf(Taker taker);

// An application's file and folder, each with its status, to take numbers with.
class ApplicationFiles {
 public:
  // Made in `folder` (which the test removes): "app.file", holding some
  // text, and the folder "app.folder".
  explicit ApplicationFiles(const std::filesystem::path& folder);
  const std::filesystem::path& File() const { return file_; }
  const std::filesystem::path& Folder() const { return folder_; }

  // Closes each number and, unless `taker` is Nothing, opens the file or the
  // folder at it.
  void Take(const std::vector<int>& numbers, Taker taker) const;
  // Why some number of `numbers` does not still hold what `taker` put there
  // (closed, or another thing); empty when each does, or none was taken.
  std::string WhyNotStillTaken(const std::vector<int>& numbers, Taker taker) const;
  // The entries made in the folder, and whether the file's text changed.
  std::vector<std::string> MadeInFolder() const;
  bool FileChanged() const;

 private:
  std::filesystem::path file_;
  std::filesystem::path folder_;
};

}  // namespace testing_support
