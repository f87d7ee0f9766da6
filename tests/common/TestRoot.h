#pragma once
// Gives a test its own instance root and settings folder, so cases never see
// each other's files, sockets or named objects. The root is short (socket
// paths are limited to 108 bytes) and removed with everything in it.

#include <filesystem>
#include <string>

namespace testing_support {

class ScopedInstanceRoot {
 public:
  ScopedInstanceRoot();
  ~ScopedInstanceRoot();
  ScopedInstanceRoot(const ScopedInstanceRoot&) = delete;
  ScopedInstanceRoot& operator=(const ScopedInstanceRoot&) = delete;

  const std::filesystem::path& Path() const { return root_; }
  // $XDG_CONFIG_HOME of the test: <root>/config.
  std::filesystem::path ConfigHome() const { return root_ / "config"; }

 private:
  std::filesystem::path root_;
  std::string savedRoot_;
  std::string savedConfig_;
  bool hadRoot_ = false;
  bool hadConfig_ = false;
};

// Writes a whole file (binary), creating its folders.
void WriteFile(const std::filesystem::path& path, const std::string& contents);
// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace testing_support
