/*
 * Copies a program and its libraries into a fresh folder under /tmp, opens them to all users, and
 * removes the folder on destruction. The constructor does not report failure by return value but
 * leaves a text in problem_, to be checked before the path is used. Environment builds the
 * variables with which the copy finds its libraries.
 */
#include "ProgramForOtherUsers.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

extern char** environ;

namespace testing_support {
namespace {

constexpr std::string_view kLibraryPath = "LD_LIBRARY_PATH=";
constexpr auto kOpenToAll = std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                            std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                            std::filesystem::perms::others_exec;

}  // namespace

ProgramForOtherUsers::ProgramForOtherUsers(const std::filesystem::path& program,
                                           const std::vector<std::filesystem::path>& libraries) {
  char folder[] = "/tmp/vxp-XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    problem_ = "no folder for a copy of " + program.string() + " that other users can reach: " +
               std::generic_category().message(errno);
    return;
  }
  folder_ = folder;
  std::error_code ec;
  // mkdtemp makes the folder with mode 0700, which would keep other users out.
  std::filesystem::permissions(folder_, kOpenToAll, ec);
  for (const auto& file : libraries) {
    const auto copy = folder_ / file.filename();
    // Each step runs only if none failed before; a later success would clear ec and lose the first
    // error.
    if (!ec) std::filesystem::copy_file(file, copy, ec);
    if (!ec) std::filesystem::permissions(copy, kOpenToAll, ec);
  }
  path_ = folder_ / program.filename();
  if (!ec) std::filesystem::copy_file(program, path_, ec);
  if (!ec) std::filesystem::permissions(path_, kOpenToAll, ec);
  if (ec) problem_ = "cannot copy " + program.string() + " where other users can run it: " + ec.message();
}

ProgramForOtherUsers::~ProgramForOtherUsers() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

std::vector<std::string> ProgramForOtherUsers::Environment(std::vector<std::string> environment) const {
  std::string libraryPath = std::string(kLibraryPath) + folder_.string();
  std::erase_if(environment, [&](const std::string& entry) {
    if (!entry.starts_with(kLibraryPath)) return false;
    // An old value "/a:/b" ends up behind the new folder. An empty one adds nothing, since the
    // loader takes an empty element as the current directory.
    if (entry.size() > kLibraryPath.size()) libraryPath += ":" + entry.substr(kLibraryPath.size());
    return true;
  });
  environment.push_back(std::move(libraryPath));
  return environment;
}

std::vector<std::string> ProgramForOtherUsers::Environment() const {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  return Environment(std::move(environment));
}

}  // namespace testing_support
