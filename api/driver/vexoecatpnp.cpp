// Start and stop of the board's hardware.

#include <mutex>

#include "BoardLayout.h"
#include "Clock.h"
#include "EntryTrace.h"
#include "NetFlags.h"
#include "vexoecatdevice.h"

namespace vexo {

using namespace board;

wdm::NTSTATUS VexoECATDevice::OnStartDevice() {
  TraceEntry("VexoECATDevice::OnStartDevice", nullptr);
  wdm::BoardBus& bus = Physical().Bus();

  subsysId_ = bus.ConfigRead16(kPciSubsystemIdOffset);
  const unsigned netCount = subsysId_ == kTwoPortDevSubsysId ? 2 : 1;
  netCount_.store(netCount, std::memory_order_release);
  StoreField(NetCtxt(0).NetFlags, NetFlags::NetCount, netCount);

  for (int window = 0; window < kWindowCount; ++window) {
    if (windows_.Map(window)) {
      wdm::DebugPrint("PCI-Memory%d Init OK!, Address = 0x%x\n", window, 0u);
    } else {
      wdm::TraceLine(2, "VexoECATDevice::OnStartDevice Failed to initialize PciMem%d STATUS %x\n", window,
                     static_cast<unsigned>(wdm::STATUS_DEVICE_NOT_READY));
    }
  }

  InPDO_SetupDMA();
  OutPDO_SetupDMA();
  windows_.EnableInterrupts(true);

  for (unsigned net = 0; net < netCount; ++net) {
    windows_.WriteMailboxFlag(net, kCmdFlag, 0);
    windows_.WriteMailboxFlag(net, kStartClear60C, 0);
    windows_.WriteMailboxFlag(net, kStartClear614, 0);
    StartNetCtxt(NetCtxt(net), subsysId_);
    lastCycleIrqMs_[net].store(0, std::memory_order_relaxed);
  }
  for (unsigned net = 0; net < kNetsPerBoard; ++net) {
    DspNetLists& lists = *dspLists_[net];
    // Room for every early answer the list may hold: the DPC cannot allocate.
    if (net < netCount) ReserveEarlyAnswers(lists);
    // A start tracks no command yet: indexes left published by a stop go.
    std::lock_guard lock(lists.trackedLock);
    lists.tracked.ClearPublished();
  }

  const wdm::NTSTATUS status = interrupt_.Connect(Physical().Interrupt(), [this] { return Isr(); });
  if (!wdm::NT_SUCCESS(status)) {
    wdm::TraceLine(2, "VexoECATDevice::OnStartDevice Failed to initialize m_Interrupt STATUS %x\n",
                   static_cast<unsigned>(status));
    // Without its interrupt the board cannot serve: the device stays
    // stopped, so nothing of this start may keep running.
    StopHardware();
    return TraceExit("VexoECATDevice::OnStartDevice", nullptr, status);
  }
  wdm::DebugPrint("PCI-Interrupt Init OK!, Vector=0x%x, IRQL=0x%x, Affinity=0x%x\n", 0u, 0u, 1u);
  {
    std::lock_guard lock(commandLock_);
    mailboxOpen_ = true;
  }
  timer_->Start(std::chrono::milliseconds(500));
  return TraceExit("VexoECATDevice::OnStartDevice", nullptr, status);
}

wdm::NTSTATUS VexoECATDevice::OnStopDevice() {
  TraceEntry("VexoECATDevice::OnStopDevice", nullptr);
  StopHardware();
  return TraceExit("VexoECATDevice::OnStopDevice", nullptr, wdm::STATUS_SUCCESS);
}

wdm::NTSTATUS VexoECATDevice::OnRemoveDevice() {
  TraceEntry("VexoECATDevice::OnRemoveDevice", nullptr);
  StopHardware();
  return TraceExit("VexoECATDevice::OnRemoveDevice", nullptr, wdm::STATUS_SUCCESS);
}

void VexoECATDevice::StopHardware() {
  windows_.EnableInterrupts(false);
  PdoDmaChannel::Buffers inBuffers;
  PdoDmaChannel::Buffers outBuffers;
  {
    // A transfer started from a request (command 20) takes this lock too.
    std::lock_guard lock(dpcLock_);
    InPDO_TeardownDMA();
    OutPDO_TeardownDMA();
    inBuffers = inDma_.TakeBuffers();
    outBuffers = outDma_.TakeBuffers();
  }
  wdm::Clock::StallMicroseconds(100);
  interrupt_.Disconnect();
  if (dpc_) {
    dpc_->Remove();
    dpc_->Flush();  // a DPC already running finishes before the windows go
  }
  // The DMA buffers go only now: no transfer of the board reaches them.
  inBuffers = {};
  outBuffers = {};
  if (timer_) timer_->Cancel();
  wdm::Clock::StallMicroseconds(200);
  windows_.UnmapAll();
  // No command is in the mailbox while the lists are emptied, and none
  // becomes pending afterwards.
  std::lock_guard lock(commandLock_);
  mailboxOpen_ = false;
  EmptyCommandLists();
  for (unsigned net = 0; net < kNetsPerBoard; ++net) {
    // Units and modes belong to this run of the board; a later start
    // builds its table afresh.
    OutPDOUnit_BuildTable(net, 0);
    // No cycle comes any more (the interrupt is gone): the network stops
    // cycling now, as the watchdog would tell a second later, so that
    // waits on its commands and images end. The indexes stay published:
    // those commands were not done.
    WdmNetCtxt& ctx = NetCtxt(net);
    if ((ClearBits(ctx.NetFlags, NetFlags::Cycling) & NetFlags::Cycling) != 0)
      SetBits(ctx.NetFlags, NetFlags::RestartCheck);
    lastCycleIrqMs_[net].store(0, std::memory_order_relaxed);
  }
  // No input cycle runs any more: the latch channels of every application go.
  DiLtc_RemoveAll();
  CmpOne_RemoveAll();
}

}  // namespace vexo
