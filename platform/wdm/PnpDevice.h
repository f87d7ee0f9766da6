#pragma once
// Base of a PnP function device: routes every request kind to its handler,
// and gives the host the PnP transitions (start, stop, remove).
//
// Handlers follow one contract: either complete the request (Irp::Complete)
// and return its status, or mark it pending, return STATUS_PENDING and
// complete it later. A kind the device does not handle is completed with
// STATUS_NOT_IMPLEMENTED.

#include <cstdint>
#include <mutex>
#include <string>

#include "DeviceObject.h"
#include "PhysicalDevice.h"

namespace wdm {

// "VexoECATMaster" + 3 -> "VexoECATMaster3"
std::string UnitName(const std::string& baseName, std::uint32_t unit);

class PnpDevice : public DeviceObject {
 public:
  enum class State { Added, Started, Stopped, Removed };

  PnpDevice(std::string name, PhysicalDevice& physicalDevice);
  ~PnpDevice() override;

  const std::string& Name() const override { return name_; }
  NTSTATUS Dispatch(Irp& irp) override;

  // PnP transitions, called by the host. Start runs OnStartDevice (also after
  // a stop); Stop runs OnStopDevice when started; Remove runs OnRemoveDevice
  // once. They are serialised with each other.
  NTSTATUS Start();
  NTSTATUS Stop();
  NTSTATUS Remove();
  State CurrentState() const;

  PhysicalDevice& Physical() const { return physicalDevice_; }

  // Completes `irp` with `status` and `information` bytes; returns `status`.
  static NTSTATUS CompleteRequest(Irp& irp, NTSTATUS status, std::size_t information = 0);

 protected:
  virtual NTSTATUS Create(Irp& irp) { return NotImplemented(irp); }
  virtual NTSTATUS Close(Irp& irp) { return NotImplemented(irp); }
  virtual NTSTATUS CleanUp(Irp& irp) { return NotImplemented(irp); }
  virtual NTSTATUS Read(Irp& irp) { return NotImplemented(irp); }
  virtual NTSTATUS Write(Irp& irp) { return NotImplemented(irp); }
  virtual NTSTATUS DeviceControl(Irp& irp) { return NotImplemented(irp); }
  virtual NTSTATUS SystemControl(Irp& irp) { return NotImplemented(irp); }
  virtual NTSTATUS DefaultPnp(Irp& irp) { return NotImplemented(irp); }
  virtual NTSTATUS DefaultPower(Irp& irp) { return NotImplemented(irp); }

  virtual NTSTATUS OnStartDevice() { return STATUS_SUCCESS; }
  virtual NTSTATUS OnStopDevice() { return STATUS_SUCCESS; }
  virtual NTSTATUS OnRemoveDevice() { return STATUS_SUCCESS; }

  static NTSTATUS NotImplemented(Irp& irp) { return CompleteRequest(irp, STATUS_NOT_IMPLEMENTED); }

 private:
  std::string name_;
  PhysicalDevice& physicalDevice_;
  mutable std::mutex pnpMutex_;
  State state_ = State::Added;
};

}  // namespace wdm
