/*
 * Loads the driver, gives it one simulated board and physical device per description, and starts
 * the devices only after all have been added. Cycles begin last, and only for a free-running set;
 * tearing down goes the other way, cycles first and then the driver. CreateDeviceSet picks the
 * descriptions and asks for free-running boards.
 */
#include "DeviceSet.h"

#include <stdexcept>
#include <string>

#include "BoardBusLink.h"
#include "BoardDescriptionFile.h"

namespace host {

// The boards and their physical devices outlive the devices the driver adds
// for them (members are destroyed in reverse order, the driver first).
SimulatedDeviceSet::SimulatedDeviceSet(const std::vector<sim::BoardDescription>& boards,
                                       sim::SimulatedBoard::Cycling cycling) {
  if (const wdm::NTSTATUS status = driver_.DriverEntry(); !wdm::NT_SUCCESS(status)) {
    throw std::runtime_error("the driver did not load: status " + std::to_string(status));
  }
  // Created stepped: no cycle interrupt reaches a device before it has started.
  for (const sim::BoardDescription& description : boards) {
    boards_.push_back(std::make_unique<sim::SimulatedBoard>(description, sim::SimulatedBoard::Cycling::Stepped));
    physicalDevices_.push_back(
        std::make_unique<wdm::PhysicalDevice>(std::make_unique<BoardBusLink>(boards_.back()->Hardware())));
    if (const wdm::NTSTATUS status = driver_.AddDevice(*physicalDevices_.back()); !wdm::NT_SUCCESS(status)) {
      // A constructor that throws never reaches the destructor, so each failure from here on has
      // to unload the driver itself before the members go.
      driver_.Unload();
      throw std::runtime_error("the driver refused a board: status " + std::to_string(status));
    }
  }
  for (wdm::PnpDevice* device : driver_.Devices()) {
    if (const wdm::NTSTATUS status = device->Start(); !wdm::NT_SUCCESS(status)) {
      driver_.Unload();
      throw std::runtime_error(device->Name() + " did not start: status " + std::to_string(status));
    }
    // The cast is unchecked: it relies on every device this driver lists being a VexoECATDevice.
    devices_.push_back(static_cast<vexo::VexoECATDevice*>(device));
  }
  if (cycling == sim::SimulatedBoard::Cycling::FreeRunning) {
    for (auto& board : boards_) board->StartCycles();
  }
}

SimulatedDeviceSet::~SimulatedDeviceSet() {
  // The boards stop cycling before the driver unloads, so that no cycle is running on a board
  // whose device is being taken away.
  for (auto& board : boards_) board->StopCycles();
  driver_.Unload();
}

std::vector<wdm::DeviceObject*> SimulatedDeviceSet::Devices() const {
  return {devices_.begin(), devices_.end()};
}

std::vector<sim::SimulatedBoard*> SimulatedDeviceSet::SimulatedBoards() const {
  std::vector<sim::SimulatedBoard*> boards;
  for (const auto& board : boards_) boards.push_back(board.get());
  return boards;
}

std::unique_ptr<DeviceSet> CreateDeviceSet(const std::optional<std::filesystem::path>& boardsFile) {
  // Without a file the set still has one board, the default description.
  const std::vector<sim::BoardDescription> boards =
      boardsFile ? sim::ReadBoardDescriptionFile(*boardsFile) : std::vector{sim::DefaultBoardDescription()};
  return std::make_unique<SimulatedDeviceSet>(boards, sim::SimulatedBoard::Cycling::FreeRunning);
}

}  // namespace host
