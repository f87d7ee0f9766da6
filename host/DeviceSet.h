#pragma once
// The devices vexoecatd serves: the driver loaded on the boards it is given,
// kept alive together for as long as the host runs.

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "DeviceObject.h"

namespace host {

class DeviceSet {
 public:
  virtual ~DeviceSet() = default;
  // The devices in unit order; they live as long as the set.
  virtual std::vector<wdm::DeviceObject*> Devices() const = 0;
};

// Loads the driver and adds a device per board: the boards described in
// `boardsFile`, or by default one simulated two-port board. Throws
// std::runtime_error when the boards or the driver cannot be set up.
std::unique_ptr<DeviceSet> CreateDeviceSet(const std::optional<std::filesystem::path>& boardsFile);

}  // namespace host
