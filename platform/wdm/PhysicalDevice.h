#pragma once
// What the bus hands the driver for one board: the board's bus (windows,
// configuration space), its interrupt line and the map of host memory its
// DMA engine may reach. The host creates one per board, keeps it alive
// longer than the device the driver adds for it, and destroys it after the
// device is removed. Construction attaches the line and the map to the bus;
// destruction detaches them before the bus goes away.

#include <memory>

#include "BoardBus.h"
#include "BusAddressMap.h"
#include "InterruptLine.h"

namespace wdm {

class PhysicalDevice {
 public:
  explicit PhysicalDevice(std::unique_ptr<BoardBus> bus);
  ~PhysicalDevice();
  PhysicalDevice(const PhysicalDevice&) = delete;
  PhysicalDevice& operator=(const PhysicalDevice&) = delete;

  BoardBus& Bus() const { return *bus_; }
  InterruptLine& Interrupt() { return interruptLine_; }
  BusAddressMap& DmaMap() { return dmaMap_; }

 private:
  InterruptLine interruptLine_;
  BusAddressMap dmaMap_;
  std::unique_ptr<BoardBus> bus_;
};

}  // namespace wdm
