/*
 * Lends the bus pointers to the line and map members, which outlive it because bus_ is declared
 * last.
 */
#include "PhysicalDevice.h"

#include <stdexcept>

namespace wdm {

PhysicalDevice::PhysicalDevice(std::unique_ptr<BoardBus> bus) : bus_(std::move(bus)) {
  if (!bus_) throw std::invalid_argument("PhysicalDevice needs a board bus");
  bus_->Attach(&interruptLine_, &dmaMap_);
}

PhysicalDevice::~PhysicalDevice() { bus_->Attach(nullptr, nullptr); }

}  // namespace wdm
