#pragma once
// A test program that processes of other users run. The build tree may be
// out of their reach (a clone in a home folder of mode 0700, or in a fresh
// temporary folder), so they run a copy: the program and the build's shared
// libraries it loads, in a folder of their own under /tmp that everybody may
// read and pass through, removed with the copy.
//
//   static const testing_support::ProgramForOtherUsers peer(PEER_PATH, {SDK_LIBRARY_PATH});
//   if (!peer.Problem().empty()) GTEST_SKIP() << peer.Problem();
//   ... in the child, as the other user: execve(peer.Path().c_str(), argv, envp of
//       peer.Environment(...)) ...

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

class ProgramForOtherUsers {
 public:
  explicit ProgramForOtherUsers(const std::filesystem::path& program,
                                const std::vector<std::filesystem::path>& libraries = {});
  ~ProgramForOtherUsers();
  ProgramForOtherUsers(const ProgramForOtherUsers&) = delete;
  ProgramForOtherUsers& operator=(const ProgramForOtherUsers&) = delete;

  // The copy of the program.
  const std::filesystem::path& Path() const { return path_; }
  // Why no copy could be made; empty when it was.
  const std::string& Problem() const { return problem_; }
  // `environment` ("NAME=value" entries) with the copied libraries' folder
  // first on the library path, so that the copy loads them.
  std::vector<std::string> Environment(std::vector<std::string> environment) const;
  // This process's environment, so changed.
  std::vector<std::string> Environment() const;

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
  std::string problem_;
};

}  // namespace testing_support
