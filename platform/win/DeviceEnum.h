#pragma once
// The device-interface enumeration the library opens its boards through:
// the set of present interfaces of one interface class, its members in
// unit order, and each member's device path. The interfaces are the device
// sockets a driver host publishes under "<instance root>/dev/<class>".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "DeviceProtocol.h"

namespace win {

class DeviceInterfaceSet {
 public:
  // The present interfaces of the class; nullopt when the set cannot be had
  // (the class folder is missing or unreadable), with `why` (when given)
  // telling which. An instance root that may not be used (RootTrust.h) is
  // not looked into: `why` is then permission_denied and `refusal` (when
  // given) says which check it failed. A held root whose path names
  // another folder now is let go of and the path's root checked instead.
  static std::optional<DeviceInterfaceSet> Present(std::string_view interfaceClass = devproto::kInterfaceFolder,
                                                   std::error_code* why = nullptr, std::string* refusal = nullptr);

  std::size_t MemberCount() const { return paths_.size(); }
  // Whether a host served the class folder when the set was taken: false
  // tells a root where no host runs (any member left is a stale socket)
  // from a host that has no device.
  bool HostServes() const { return hostServes_; }
  // The device path of member `index`; nullopt past the last member.
  std::optional<std::string> DevicePath(std::size_t index) const;

 private:
  std::vector<std::string> paths_;
  bool hostServes_ = false;
};

}  // namespace win
