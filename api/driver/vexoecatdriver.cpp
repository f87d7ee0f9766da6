/*
 * Hands each added board to a new device object that the base driver then owns, and turns a failed
 * creation into a status code instead of letting the exception out of AddDevice. Unloading is left
 * to the base class.
 */
#include "vexoecatdriver.h"

#include <new>
#include <system_error>

#include "Trace.h"
#include "vexoecatdevice.h"

namespace vexo {

wdm::NTSTATUS VexoECATDriver::DriverEntry() {
  wdm::Trace::SetChannelName("VexoECAT");
  wdm::TraceLine(3, "VexoECATDriver::DriverEntry++. Built %s %s\n", __TIME__, __DATE__);
  unitCounter_ = 0;
  wdm::TraceLine(3, "VexoECATDriver::DriverEntry--.\n");
  return wdm::STATUS_SUCCESS;
}

wdm::NTSTATUS VexoECATDriver::AddDevice(wdm::PhysicalDevice& physicalDevice) {
  wdm::TraceLine(3, "VexoECATDriver::AddDevice++.\n");
  wdm::NTSTATUS status = wdm::STATUS_SUCCESS;
  try {
    AdoptDevice(std::make_unique<VexoECATDevice>(physicalDevice, unitCounter_));
    // Counted only once construction and adoption have both succeeded, so a failed board leaves
    // its number to the next: if the second board fails, the third becomes unit 1.
    ++unitCounter_;
  } catch (const std::system_error& error) {
    wdm::TraceLine(3, "VexoECATDevice::VexoECATDevice: Failed to create device VexoECATDevice unit number %d status %x\n",
                   static_cast<int>(unitCounter_), static_cast<unsigned>(wdm::STATUS_INSUFFICIENT_RESOURCES));
    status = wdm::STATUS_INSUFFICIENT_RESOURCES;
  } catch (const std::bad_alloc&) {
    status = wdm::STATUS_INSUFFICIENT_RESOURCES;
  }
  wdm::TraceLine(3, "VexoECATDriver::AddDevice--. STATUS %x\n", static_cast<unsigned>(status));
  return status;
}

void VexoECATDriver::Unload() {
  wdm::TraceLine(3, "VexoECATDriver::Unload++.\n");
  Driver::Unload();
  wdm::TraceLine(3, "VexoECATDriver::Unload--.\n");
}

}  // namespace vexo
