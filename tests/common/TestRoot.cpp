/*
 * Points the process's environment at a fresh temporary folder for the life of one object, and
 * offers small path and file helpers to tests. The environment is shared by the whole process, so
 * nested roots must end in reverse order for the right values to come back.
 */
#include "TestRoot.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

ScopedInstanceRoot::ScopedInstanceRoot() {
  // mkdtemp writes the folder's name over the X's, so this must be a writable array.
  char templ[] = "/tmp/vxt-XXXXXX";
  if (::mkdtemp(templ) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = templ;
  // The flag tells a variable that was unset from one set to an empty string.
  if (const char* old = std::getenv("VEXOECAT_ROOT")) {
    hadRoot_ = true;
    savedRoot_ = old;
  }
  if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
    hadConfig_ = true;
    savedConfig_ = old;
  }
  ::setenv("VEXOECAT_ROOT", root_.c_str(), 1);
  std::filesystem::create_directories(ConfigHome());
  ::setenv("XDG_CONFIG_HOME", ConfigHome().c_str(), 1);
}

ScopedInstanceRoot::~ScopedInstanceRoot() {
  if (hadRoot_) ::setenv("VEXOECAT_ROOT", savedRoot_.c_str(), 1);
  else ::unsetenv("VEXOECAT_ROOT");
  if (hadConfig_) ::setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

std::filesystem::path DeepPathIn(const std::filesystem::path& base, std::size_t length) {
  std::filesystem::path path = base;
  // From a base of 10 characters to 100: 89 are left, so 58 are taken (69 so far), then the last
  // 30.
  for (char letter = 'a'; path.native().size() + 2 <= length; ++letter) {
    const std::size_t left = length - path.native().size() - 1;  // after the separator
    // No folder of one character is left over for the last.
    const std::size_t take = left > 60 ? std::min<std::size_t>(58, left - 2) : left;
    path /= std::string(take, letter);
  }
  return path;
}

void WriteFile(const std::filesystem::path& path, const std::string& contents) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uid_t IdsOfThisProcess(uid_t first, unsigned count) {
  return first + static_cast<uid_t>(::getpid() % 500) * count;
}

}  // namespace testing_support
