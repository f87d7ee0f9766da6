/*
 * Holds the owned devices in a list under mutex_ and takes them down by stop, remove, destroy.
 * Unload and RemoveDevice first move devices out of the list and release the lock, so Stop and
 * Remove may call back into the driver without deadlock.
 */
#include "Driver.h"

#include <algorithm>

namespace wdm {

Driver::~Driver() = default;

void Driver::Unload() {
  std::vector<std::unique_ptr<PnpDevice>> devices;
  {
    std::lock_guard lock(mutex_);
    devices.swap(devices_);
  }
  // Newest first, as a bus removes its children.
  for (auto it = devices.rbegin(); it != devices.rend(); ++it) {
    (*it)->Stop();
    (*it)->Remove();
    it->reset();
  }
}

std::vector<PnpDevice*> Driver::Devices() const {
  std::lock_guard lock(mutex_);
  std::vector<PnpDevice*> list;
  for (const auto& device : devices_) list.push_back(device.get());
  // These pointers do not own: they dangle once the device is removed.
  return list;
}

PnpDevice* Driver::FindDevice(const std::string& name) const {
  std::lock_guard lock(mutex_);
  for (const auto& device : devices_)
    if (device->Name() == name) return device.get();
  return nullptr;
}

void Driver::RemoveDevice(PnpDevice& device) {
  std::unique_ptr<PnpDevice> owned;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d.get() == &device; });
    // Only the address is compared, so a device already taken out of the list is left alone.
    if (it == devices_.end()) return;
    owned = std::move(*it);
    devices_.erase(it);
  }
  owned->Stop();
  owned->Remove();
}

PnpDevice& Driver::AdoptDevice(std::unique_ptr<PnpDevice> device) {
  std::lock_guard lock(mutex_);
  devices_.push_back(std::move(device));
  return *devices_.back();
}

}  // namespace wdm
