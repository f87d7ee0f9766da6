/*
 * Routes a request by its major kind to a virtual handler and drives the device through its states
 * by calling the On...Device hooks. The hooks run with pnpMutex_ held, so a hook that calls Start,
 * Stop, Remove or CurrentState on the same device would lock a mutex its thread already owns.
 */
#include "PnpDevice.h"

namespace wdm {

std::string UnitName(const std::string& baseName, std::uint32_t unit) { return baseName + std::to_string(unit); }

PnpDevice::PnpDevice(std::string name, PhysicalDevice& physicalDevice)
    : name_(std::move(name)), physicalDevice_(physicalDevice) {}

PnpDevice::~PnpDevice() = default;

NTSTATUS PnpDevice::CompleteRequest(Irp& irp, NTSTATUS status, std::size_t information) {
  irp.Complete(status, information);
  return status;
}

NTSTATUS PnpDevice::Dispatch(Irp& irp) {
  switch (irp.Major()) {
    case IrpMajor::Create: return Create(irp);
    case IrpMajor::Close: return Close(irp);
    case IrpMajor::Cleanup: return CleanUp(irp);
    case IrpMajor::Read: return Read(irp);
    case IrpMajor::Write: return Write(irp);
    case IrpMajor::DeviceControl: return DeviceControl(irp);
    case IrpMajor::SystemControl: return SystemControl(irp);
    case IrpMajor::Pnp: return DefaultPnp(irp);
    case IrpMajor::Power: return DefaultPower(irp);
  }
  return NotImplemented(irp);
}

NTSTATUS PnpDevice::Start() {
  std::lock_guard lock(pnpMutex_);
  if (state_ == State::Started) return STATUS_SUCCESS;
  if (state_ == State::Removed) return STATUS_DEVICE_NOT_READY;
  const NTSTATUS status = OnStartDevice();
  // A failed start leaves the device Stopped, so Start may be tried again and Stop will not run
  // its hook.
  state_ = NT_SUCCESS(status) ? State::Started : State::Stopped;
  return status;
}

NTSTATUS PnpDevice::Stop() {
  std::lock_guard lock(pnpMutex_);
  if (state_ != State::Started) return STATUS_SUCCESS;
  state_ = State::Stopped;
  return OnStopDevice();
}

NTSTATUS PnpDevice::Remove() {
  std::lock_guard lock(pnpMutex_);
  if (state_ == State::Removed) return STATUS_SUCCESS;
  // Set before the hook runs, so a failing OnRemoveDevice is not repeated. A started device comes
  // here without OnStopDevice.
  state_ = State::Removed;
  return OnRemoveDevice();
}

PnpDevice::State PnpDevice::CurrentState() const {
  std::lock_guard lock(pnpMutex_);
  return state_;
}

}  // namespace wdm
