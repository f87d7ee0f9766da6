// Process-image DMA and the input cycle: every cycle the board's input
// image of a network comes in by DMA and is copied into `InPDOImage`; in OP
// the network's `OutPDOImage` goes out to the board. The end of an input
// transfer is the driver's input cycle: `LastPDOIdx` counts it, the
// move-pending marks are applied, tracked commands are released and the
// per-cycle services run, in this order.
//
// Starts, completions and restarts run under the DPC lock; nothing here
// allocates, and the image copies are plain copies of the configured sizes.

#include <algorithm>
#include <cstring>
#include <mutex>

#include "BoardLayout.h"
#include "SharedWord.h"
#include "Trace.h"
#include "vexoecatdevice.h"

namespace vexo {

using namespace board;

std::uint32_t VexoECATDevice::InPDOSize(unsigned net) const {
  return std::min<std::uint32_t>(LoadShared(NetCtxt(net).InPDOSize), kPdoImageSize);
}

std::uint32_t VexoECATDevice::OutPDOSize(unsigned net) const {
  return std::min<std::uint32_t>(LoadShared(NetCtxt(net).OutPDOSize), kPdoImageSize);
}

void VexoECATDevice::InPDO_SetupDMA() { inDma_.Setup(dmaAdapter_, GetNetCount()); }
void VexoECATDevice::OutPDO_SetupDMA() { outDma_.Setup(dmaAdapter_, GetNetCount()); }
void VexoECATDevice::InPDO_TeardownDMA() { inDma_.Teardown(); }
void VexoECATDevice::OutPDO_TeardownDMA() { outDma_.Teardown(); }

bool VexoECATDevice::InPDO_AbortDMA() {
  const bool idle = inDma_.Abort();
  if (idle) wdm::TraceLine(4, "-- %s(): IsSuccess = TRUE\n", "VexoECATDevice::InPDO_AbortDMA");
  return idle;
}

bool VexoECATDevice::OutPDO_AbortDMA() { return outDma_.Abort(); }

// A network's finished transfer whose completion has not been handled yet
// (its interrupt is still on the way) is handled before the next transfer
// reuses the buffer: its image is neither overwritten nor left uncounted.
bool VexoECATDevice::InPDO_StartDMA(unsigned net, std::uint32_t length) {
  if (net >= GetNetCount() || !inDma_.ClaimIdle(net)) return false;
  if (inDma_.TakeFinished(net)) InPDO_CycleNet(net);
  return inDma_.Launch(net, length);
}

bool VexoECATDevice::OutPDO_StartDMA(unsigned net, std::uint32_t length) {
  if (net >= GetNetCount() || !outDma_.ClaimIdle(net)) return false;
  if (outDma_.TakeFinished(net)) OutPDO_FinishNet(net);
  length = std::min<std::uint32_t>(length, kPdoImageSize);
  {
    std::lock_guard lock(*outputLock_[net]);
    std::memcpy(outDma_.Buffer(net), OutPDOImage(net), length);
  }
  return outDma_.Launch(net, length);
}

void VexoECATDevice::OutPDO_StartFromRequest(unsigned net) {
  // The DPC starts and restarts the same shared channel.
  std::lock_guard lock(dpcLock_);
  OutPDO_StartDMA(net, OutPDOSize(net));
}

void VexoECATDevice::ReadInPDOImage(unsigned net, std::uint32_t offset, std::span<std::uint8_t> out) const {
  if (offset >= kPdoImageSize) return;
  const std::size_t count = std::min<std::size_t>(out.size(), kPdoImageSize - offset);
  std::lock_guard lock(*imageLock_[net]);
  std::memcpy(out.data(), InPDOImage(net) + offset, count);
}

void VexoECATDevice::InPDO_OnDMADone() {
  for (unsigned net = 0; net < GetNetCount(); ++net) {
    if (inDma_.TakeFinished(net)) InPDO_CycleNet(net);
    if (inDma_.RestartWanted(net)) InPDO_StartDMA(net, InPDOSize(net));
  }
}

void VexoECATDevice::InPDO_CycleNet(unsigned net) {
  WdmNetCtxt& ctx = NetCtxt(net);
  const std::uint32_t size = InPDOSize(net);
  std::memcpy(inStaging_.data(), inDma_.Buffer(net), size);
  StoreShared(ctx.LastPDOIdx, NextCounter16(LoadShared(ctx.LastPDOIdx)));
  std::uint8_t* image = InPDOImage(net);
  {
    std::lock_guard lock(*imageLock_[net]);
    Axis_UpdateCmdBusy(net, inStaging_.data());
    std::memcpy(image, inStaging_.data(), size);
  }
  DspTrack_OnInPDO(net);
  // Capture reads the driver's own copy of this image: the mapped one is
  // open to every process's writes.
  InQue_OnInPDO(net, inStaging_.data());
  InQueCommonTrg_OnInPDO(net, inStaging_.data());
  CMPMonChannel_OnInPDO(net, image);
  // Compare notifications test the driver's own copy of this image as well.
  CmpOne_OnInPDO(net, inStaging_.data());
  // Latch channels count on the driver's own copy of this image: the
  // mapped one is open to every process's writes.
  DiLtc_OnInPDO(net, inStaging_.data());
}

void VexoECATDevice::OutPDO_OnDMADone() {
  for (unsigned net = 0; net < GetNetCount(); ++net) {
    if (outDma_.TakeFinished(net)) OutPDO_FinishNet(net);
    if (outDma_.RestartWanted(net)) OutPDO_StartDMA(net, OutPDOSize(net));
  }
}

void VexoECATDevice::OutPDO_FinishNet(unsigned net) {
  if (OutPDOSize(net) < kPdoImageSize)
    windows_.Write8(kProcessDataWindow, net * kPdAreaStride + kPdOutputEndMarker, 0);
}

}  // namespace vexo
