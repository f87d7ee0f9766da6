#pragma once
// The devices vexoecatd serves: the driver loaded on the boards it is given,
// kept alive together for as long as the host runs.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "BoardDescription.h"
#include "DeviceObject.h"
#include "PhysicalDevice.h"
#include "SimulatedBoard.h"
#include "vexoecatdevice.h"
#include "vexoecatdriver.h"

namespace host {

class DeviceSet {
 public:
  virtual ~DeviceSet() = default;
  // The devices in unit order; they live as long as the set.
  virtual std::vector<wdm::DeviceObject*> Devices() const = 0;
  // The simulated boards behind them, in unit order (none for real boards).
  virtual std::vector<sim::SimulatedBoard*> SimulatedBoards() const { return {}; }
};

// The driver loaded on simulated boards (hardware and firmware), one device
// per board in the order given. The cycles of free-running boards start once
// every device has started; stepped boards cycle only when a test steps them.
// Embedding tests reach each board (for scripting) and each device (for
// inspection) by unit.
class SimulatedDeviceSet final : public DeviceSet {
 public:
  // Throws std::invalid_argument for a board description the board refuses,
  // std::runtime_error when the driver does not load or start on a board.
  SimulatedDeviceSet(const std::vector<sim::BoardDescription>& boards, sim::SimulatedBoard::Cycling cycling);
  ~SimulatedDeviceSet() override;
  SimulatedDeviceSet(const SimulatedDeviceSet&) = delete;
  SimulatedDeviceSet& operator=(const SimulatedDeviceSet&) = delete;

  std::vector<wdm::DeviceObject*> Devices() const override;
  std::vector<sim::SimulatedBoard*> SimulatedBoards() const override;

  std::size_t BoardCount() const { return boards_.size(); }
  // Unit `unit` (0 .. BoardCount() - 1); std::out_of_range past the last.
  sim::SimulatedBoard& Board(std::size_t unit) const { return *boards_.at(unit); }
  vexo::VexoECATDevice& Device(std::size_t unit) const { return *devices_.at(unit); }

 private:
  std::vector<std::unique_ptr<sim::SimulatedBoard>> boards_;
  std::vector<std::unique_ptr<wdm::PhysicalDevice>> physicalDevices_;
  vexo::VexoECATDriver driver_;
  std::vector<vexo::VexoECATDevice*> devices_;  // owned by the driver
};

// Loads the driver and adds a device per board: the boards described in
// `boardsFile`, or by default one simulated two-port board. Throws
// std::runtime_error when the boards or the driver cannot be set up.
std::unique_ptr<DeviceSet> CreateDeviceSet(const std::optional<std::filesystem::path>& boardsFile);

}  // namespace host
