#pragma once
// Base of a driver: entry, device creation per board, unload. The driver
// owns the devices it adds. The host loads the driver (DriverEntry), calls
// AddDevice for every board's PhysicalDevice, starts each device, serves
// them, and finally unloads the driver (which removes and destroys every
// device still present).

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "PhysicalDevice.h"
#include "PnpDevice.h"
#include "Status.h"

namespace wdm {

class Driver {
 public:
  Driver() = default;
  virtual ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  virtual NTSTATUS DriverEntry() { return STATUS_SUCCESS; }
  // Creates and keeps the device of one board; `physicalDevice` must outlive it.
  virtual NTSTATUS AddDevice(PhysicalDevice& physicalDevice) = 0;
  // Removes and destroys every device.
  virtual void Unload();

  // Devices in the order they were added.
  std::vector<PnpDevice*> Devices() const;
  PnpDevice* FindDevice(const std::string& name) const;
  // Removes one device (stop, remove) and destroys it.
  void RemoveDevice(PnpDevice& device);

 protected:
  // Takes ownership of a device that AddDevice created.
  PnpDevice& AdoptDevice(std::unique_ptr<PnpDevice> device);

 private:
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<PnpDevice>> devices_;
};

}  // namespace wdm
