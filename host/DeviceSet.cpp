#include "DeviceSet.h"

#include <stdexcept>

namespace host {

std::unique_ptr<DeviceSet> CreateDeviceSet(const std::optional<std::filesystem::path>& /*boardsFile*/) {
  // The driver and the simulated boards are linked in here once they are
  // part of the build.
  throw std::runtime_error("this build has no driver and no simulated boards to serve");
}

}  // namespace host
