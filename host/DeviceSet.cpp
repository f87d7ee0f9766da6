#include "DeviceSet.h"

#include <stdexcept>
#include <string>

#include "BoardBusLink.h"
#include "PhysicalDevice.h"
#include "SimulatedBoard.h"
#include "vexoecatdriver.h"

namespace host {
namespace {

// The driver loaded on simulated boards (hardware and firmware, cycling at
// their own pace). The boards and their physical devices outlive the devices
// the driver adds for them.
class SimulatedDeviceSet final : public DeviceSet {
 public:
  explicit SimulatedDeviceSet(const std::vector<sim::BoardDescription>& boards) {
    if (const wdm::NTSTATUS status = driver_.DriverEntry(); !wdm::NT_SUCCESS(status)) {
      throw std::runtime_error("the driver did not load: status " + std::to_string(status));
    }
    for (const sim::BoardDescription& description : boards) {
      boards_.push_back(std::make_unique<sim::SimulatedBoard>(description, sim::SimulatedBoard::Cycling::FreeRunning));
      physicalDevices_.push_back(
          std::make_unique<wdm::PhysicalDevice>(std::make_unique<BoardBusLink>(boards_.back()->Hardware())));
      if (const wdm::NTSTATUS status = driver_.AddDevice(*physicalDevices_.back()); !wdm::NT_SUCCESS(status)) {
        driver_.Unload();
        throw std::runtime_error("the driver refused a board: status " + std::to_string(status));
      }
    }
    for (wdm::PnpDevice* device : driver_.Devices()) {
      if (const wdm::NTSTATUS status = device->Start(); !wdm::NT_SUCCESS(status)) {
        driver_.Unload();
        throw std::runtime_error(device->Name() + " did not start: status " + std::to_string(status));
      }
    }
    for (auto& board : boards_) board->StartCycles();
  }
  ~SimulatedDeviceSet() override {
    for (auto& board : boards_) board->StopCycles();
    driver_.Unload();
  }

  std::vector<wdm::DeviceObject*> Devices() const override {
    const auto devices = driver_.Devices();
    return {devices.begin(), devices.end()};
  }

 private:
  std::vector<std::unique_ptr<sim::SimulatedBoard>> boards_;
  std::vector<std::unique_ptr<wdm::PhysicalDevice>> physicalDevices_;
  vexo::VexoECATDriver driver_;
};

}  // namespace

std::unique_ptr<DeviceSet> CreateDeviceSet(const std::optional<std::filesystem::path>& boardsFile) {
  if (boardsFile) {
    // Board description files are read here once the board package defines them.
    throw std::runtime_error("board description files are not supported yet: " + boardsFile->string());
  }
  return std::make_unique<SimulatedDeviceSet>(std::vector<sim::BoardDescription>{sim::BoardDescription{}});
}

}  // namespace host
