#include "DeviceEnum.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>

#include "HostPresence.h"
#include "RootTrust.h"

namespace win {
namespace {

// The unit of a device socket name ("VexoECATMaster12" -> 12), if it is one.
std::optional<std::uint32_t> UnitOf(std::string_view name) {
  if (!name.starts_with(devproto::kDeviceNamePrefix)) return std::nullopt;
  const std::string_view digits = name.substr(devproto::kDeviceNamePrefix.size());
  std::uint32_t unit = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), unit);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return unit;
}

}  // namespace

std::optional<DeviceInterfaceSet> DeviceInterfaceSet::Present(std::string_view interfaceClass, std::error_code* why,
                                                              std::string* refusal) {
  // A root renamed away, with another made at its path since, is let go
  // of: the devices are looked for where the path leads now.
  if (const auto held = HeldRoot()) ForgetMovedRoot(*held);
  RootCheck root = CheckInstanceRoot();
  const auto fail = [&](std::error_code error, std::string text) {
    if (why != nullptr) *why = error;
    if (refusal != nullptr) *refusal = std::move(text);
    return std::nullopt;
  };
  if (!root.trusted) return fail(std::make_error_code(std::errc::permission_denied), root.refusal);
  // The class folder beneath the held root, checked as it is opened.
  const std::filesystem::path relative = std::filesystem::path("dev") / interfaceClass;
  FolderWalk folder = root.trusted->Walk(relative, /*make=*/false, O_RDONLY);
  // A root no longer held is checked anew and walked again.
  if (!folder.fd.Valid() && CheckAgainWhenGone(root)) folder = root.trusted->Walk(relative, /*make=*/false, O_RDONLY);
  if (!root.trusted) return fail(std::make_error_code(std::errc::permission_denied), root.refusal);
  if (!folder.fd.Valid()) return fail({folder.error, std::generic_category()}, folder.refusal);
  // Whether a host serves it, looked at through a description of the
  // folder's own, which the look's lock leaves with.
  const OwnedFd look(::openat(folder.fd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const bool served = !look.Valid() || vexo::IsServed(look.Get());

  std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(folder.fd.Get()), &::closedir);
  if (!entries) return fail({errno, std::generic_category()}, {});
  folder.fd.Release();  // the listing owns it now
  std::vector<std::pair<std::uint32_t, std::string>> members;
  const std::filesystem::path folderPath = root.trusted->Path() / relative;
  while (const dirent* entry = ::readdir(entries.get())) {
    const auto unit = UnitOf(entry->d_name);
    struct stat info {};
    if (unit && ::fstatat(::dirfd(entries.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISSOCK(info.st_mode)) {
      members.emplace_back(*unit, (folderPath / entry->d_name).string());
    }
  }
  std::sort(members.begin(), members.end());
  DeviceInterfaceSet set;
  for (auto& member : members) set.paths_.push_back(std::move(member.second));
  set.hostServes_ = served;
  return set;
}

std::optional<std::string> DeviceInterfaceSet::DevicePath(std::size_t index) const {
  if (index >= paths_.size()) return std::nullopt;
  return paths_[index];
}

}  // namespace win
