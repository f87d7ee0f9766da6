#include "vexoecatdevice.h"

#include "EcErrCode.h"
#include "EntryTrace.h"
#include "RequestBuffer.h"
#include "WdmRequest.h"

namespace vexo {

VexoECATDevice::VexoECATDevice(wdm::PhysicalDevice& physicalDevice, std::uint32_t unit)
    : PnpDevice(wdm::UnitName(kBaseName, unit), physicalDevice), unit_(unit), windows_(physicalDevice.Bus()),
      dmaAdapter_(physicalDevice) {
  for (unsigned net = 0; net < kNetsPerBoard; ++net) {
    nets_[net] = std::make_unique<NetBlocks>(Name() + ".net" + std::to_string(net));
    imageLock_[net] = std::make_unique<wdm::SpinLock>(wdm::LockRank::Image, "image");
    outputLock_[net] = std::make_unique<wdm::SpinLock>(wdm::LockRank::Output, "output");
    dspLists_[net] = std::make_unique<DspNetLists>(nets_[net]->Ctx(), net);
    inQue_[net] = std::make_unique<InQueNet>();
    diLtc_[net] = std::make_unique<DiLtcNet>();
    mpMon_[net] = std::make_unique<MPMonList>();
    cmpOne_[net] = std::make_unique<CmpOneNet>();
  }
  dpc_.emplace([this](std::uint32_t word0, std::uint32_t word1) { DpcForIsr(word0, word1); });
  timer_.emplace([this] { OnTimer(); });
}

VexoECATDevice::~VexoECATDevice() {
  // The threads go first: none of them may run against a half-destroyed device.
  StopHardware();
  readQueue_.CancelAll();
  writeQueue_.CancelAll();
  cleanupQueue_.CancelAll();
  timer_.reset();
  dpc_.reset();
}

wdm::NTSTATUS VexoECATDevice::Read(wdm::Irp& irp) {
  TraceEntry("VexoECATDevice::Read", &irp);
  const wdm::NTSTATUS status = irp.length == 0 ? CompleteRequest(irp, wdm::STATUS_SUCCESS) : readQueue_.QueueIrp(irp);
  return TraceExit("VexoECATDevice::Read", &irp, status);
}

wdm::NTSTATUS VexoECATDevice::Write(wdm::Irp& irp) {
  TraceEntry("VexoECATDevice::Write", &irp);
  const wdm::NTSTATUS status = irp.length == 0 ? CompleteRequest(irp, wdm::STATUS_SUCCESS) : writeQueue_.QueueIrp(irp);
  return TraceExit("VexoECATDevice::Write", &irp, status);
}

void VexoECATDevice::SerialRead(wdm::Irp& irp) {
  CompleteRequest(irp, wdm::STATUS_SUCCESS);
  readQueue_.StartNextPacket();
}

void VexoECATDevice::SerialWrite(wdm::Irp& irp) {
  CompleteRequest(irp, wdm::STATUS_SUCCESS);
  writeQueue_.StartNextPacket();
}

void VexoECATQueue::StartIo(wdm::Irp& irp) {
  switch (irp.Major()) {
    case wdm::IrpMajor::Read: device_.SerialRead(irp); return;
    case wdm::IrpMajor::Write: device_.SerialWrite(irp); return;
    case wdm::IrpMajor::DeviceControl:
      if (irp.ioControlCode == kWdmIoctlCode) return;  // never queued
      [[fallthrough]];
    default:
      wdm::PnpDevice::CompleteRequest(irp, wdm::STATUS_INVALID_PARAMETER);
      StartNextPacket();
  }
}

wdm::NTSTATUS VexoECATDevice::CleanUp(wdm::Irp& irp) {
  TraceEntry("VexoECATDevice::CleanUp", &irp);
  // Board commands of this handle still waiting for an answer end now: the
  // handle's requests must not outlive it in the lists.
  CompletePendingOf(irp.File());
  // What the handle's process marked on the networks to hold the others off
  // ends with the handle: the process ended or let the board go.
  NetMark_EndHolder(irp.File());
  readQueue_.CleanUp(irp.File());
  writeQueue_.CleanUp(irp.File());
  cleanupQueue_.CleanUp(irp.File());
  return TraceExit("VexoECATDevice::CleanUp", &irp, CompleteRequest(irp, wdm::STATUS_SUCCESS));
}

// There is no lower device below the board's device here: what would be
// passed down completes as the bus completes requests it ignores.
wdm::NTSTATUS VexoECATDevice::SystemControl(wdm::Irp& irp) {
  TraceEntry("VexoECATDevice::SystemControl", &irp);
  return TraceExit("VexoECATDevice::SystemControl", &irp, CompleteRequest(irp, wdm::STATUS_SUCCESS));
}

wdm::NTSTATUS VexoECATDevice::DefaultPnp(wdm::Irp& irp) {
  TraceEntry("VexoECATDevice::DefaultPnp", &irp);
  return TraceExit("VexoECATDevice::DefaultPnp", &irp, CompleteRequest(irp, wdm::STATUS_SUCCESS));
}

wdm::NTSTATUS VexoECATDevice::DefaultPower(wdm::Irp& irp) {
  TraceEntry("VexoECATDevice::DefaultPower", &irp);
  return TraceExit("VexoECATDevice::DefaultPower", &irp, CompleteRequest(irp, wdm::STATUS_SUCCESS));
}

wdm::NTSTATUS VexoECATDevice::DeviceControl(wdm::Irp& irp) {
  if (irp.ioControlCode != kWdmIoctlCode) return CompleteRequest(irp, wdm::STATUS_INVALID_DEVICE_REQUEST);
  // Every request belongs to an open handle: its caller's memory is reached through it.
  if (irp.File() == nullptr) return CompleteRequest(irp, wdm::STATUS_INVALID_PARAMETER);
  RequestBuffer request(irp);
  if (!request.HasSlots(1)) {
    // Not even a request number: a malformed block.
    request.SetIrpOutBuf(ecErr_OutOfRange);
  } else if (request.ReqCode() == static_cast<std::int32_t>(WdmReqCode::CommandToDsp)) {
    return CommandToDsp(irp, request);  // takes the command lock itself; may stay pending
  } else if (request.ReqCode() == static_cast<std::int32_t>(WdmReqCode::CmpOne_SetHandler)) {
    DispatchRequest(request);  // runs beside the command lock
  } else {
    std::lock_guard lock(commandLock_);
    DispatchRequest(request);
  }
  return CompleteRequest(irp, wdm::STATUS_SUCCESS, request.ReplyLength());
}

}  // namespace vexo
