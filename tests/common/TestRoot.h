#pragma once
// Gives a test its own instance root and settings folder, so cases never see
// each other's files, sockets or named objects. The root is short (the
// tests' own clients connect to a socket by its whole path, which an
// address holds up to 107 bytes of) and removed with everything in it.

#include <sys/types.h>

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

// A path under `base` of `length` characters, folders of at most 60
// characters each (none made): a root deeper than a socket's address holds.
std::filesystem::path DeepPathIn(const std::filesystem::path& base, std::size_t length);

// Writes a whole file (binary), creating its folders.
void WriteFile(const std::filesystem::path& path, const std::string& contents);
// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// The first of `count` user ids, from a block of 500 such runs starting at
// `first`, that this test process has to itself among parallel runs of the
// suite: a user's id names its fallback root (/tmp/vexoecat-<uid>), which
// two runs of one test must not share.
uid_t IdsOfThisProcess(uid_t first, unsigned count);

}  // namespace testing_support
