#pragma once
// The driver object: creates one VexoECATDevice per board, numbering the
// devices from 0 in the order the boards are added.

#include <cstdint>

#include "Driver.h"

namespace vexo {

class VexoECATDriver final : public wdm::Driver {
 public:
  wdm::NTSTATUS DriverEntry() override;
  wdm::NTSTATUS AddDevice(wdm::PhysicalDevice& physicalDevice) override;
  void Unload() override;

 private:
  std::uint32_t unitCounter_ = 0;
};

}  // namespace vexo
