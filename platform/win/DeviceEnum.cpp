#include "DeviceEnum.h"

#include <algorithm>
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
  const RootCheck root = CheckInstanceRoot();
  if (!root.trusted) {
    if (why != nullptr) *why = std::make_error_code(std::errc::permission_denied);
    if (refusal != nullptr) *refusal = root.refusal;
    return std::nullopt;
  }
  const std::filesystem::path folder = root.trusted->path / "dev" / interfaceClass;
  std::error_code ec;
  std::filesystem::directory_iterator entries(folder, ec);
  if (ec) {
    if (why != nullptr) *why = ec;
    return std::nullopt;
  }

  std::vector<std::pair<std::uint32_t, std::string>> members;
  for (const auto& entry : entries) {
    const auto unit = UnitOf(entry.path().filename().native());
    if (unit && entry.is_socket(ec)) members.emplace_back(*unit, entry.path().string());
  }
  std::sort(members.begin(), members.end());
  DeviceInterfaceSet set;
  for (auto& member : members) set.paths_.push_back(std::move(member.second));
  set.hostServes_ = vexo::IsServed(folder.c_str());
  return set;
}

std::optional<std::string> DeviceInterfaceSet::DevicePath(std::size_t index) const {
  if (index >= paths_.size()) return std::nullopt;
  return paths_[index];
}

}  // namespace win
