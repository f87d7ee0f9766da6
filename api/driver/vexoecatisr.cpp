// Interrupt routine, DPC and the 500 ms watchdog timer.

#include "BoardLayout.h"
#include "Clock.h"
#include "EcSlvEntry.h"
#include "NetFlags.h"
#include "Trace.h"
#include "vexoecatdevice.h"

namespace vexo {

using namespace board;

namespace {
// Both marks travel in word 0 beside the interrupt bits of network 0, whichever network the
// transfer served, so they must not overlap kIntAnswer or kIntCycle.
constexpr std::uint32_t kDpcInDmaDone = 0x100;
constexpr std::uint32_t kDpcOutDmaDone = 0x200;
constexpr std::uint32_t kSilentNetMs = 1000;
}  // namespace

bool VexoECATDevice::Isr() {
  const std::int64_t lastPost = lastPostStamp_.load(std::memory_order_relaxed);
  wdm::DebugPrint("ISR Start Time = %u\n", static_cast<unsigned>(lastPost == 0 ? 0 : wdm::Clock::MicrosecondsSince(lastPost)));
  const std::uint32_t control = windows_.Read32(kBridgeWindow, kBridgeIntCtrl);
  std::array<std::uint32_t, kNetsPerBoard> words{};
  std::array<std::uint16_t, kNetsPerBoard> statuses{};
  // Stays false when none of the sources is active. Returning false then tells the system that
  // another device on a shared line raised the interrupt.
  bool claimed = false;
  const unsigned netCount = GetNetCount();

  if ((control & kBoardIntActive) != 0) {
    for (unsigned net = 0; net < netCount; ++net) {
      std::uint16_t status = windows_.ReadNetReg16(net, kRegIntStatus);
      // The second network reports in the upper byte. Shifted down, 0x0300 becomes 0x03 and the
      // same bit masks serve both networks.
      if (net == 1) status = static_cast<std::uint16_t>(status >> 8);
      statuses[net] = status;
      if ((status & kIntAnswer) != 0) words[net] |= kIntAnswer;
      if ((status & kIntCycle) != 0) {
        words[net] |= kIntCycle;
        SetBits(NetCtxt(net).NetFlags, NetFlags::Cycling);
        // OnTimer compares this time with the present to notice a network that has gone silent.
        lastCycleIrqMs_[net].store(wdm::Clock::Milliseconds(), std::memory_order_relaxed);
      }
    }
    for (unsigned net = 0; net < netCount; ++net)
      if (words[net] != 0) windows_.AckNetInterrupt(net);
    wdm::DebugPrint("ISR() wIntSts[0]=%x, wIntSts[1]=%x \n", statuses[0], statuses[1]);
    claimed = true;
  }
  for (const auto& [active, doneBit, cmdStatus] :
       {std::tuple{kInDmaIntActive, kDpcInDmaDone, kInDmaCmdStatus}, std::tuple{kOutDmaIntActive, kDpcOutDmaDone, kOutDmaCmdStatus}}) {
    if ((control & active) == 0) continue;
    words[0] |= doneBit;
    const std::uint8_t value = windows_.Read8(kBridgeWindow, cmdStatus);
    // The value is written back without its start and abort bits, so that clearing the interrupt
    // cannot also start or abort a transfer.
    windows_.Write8(kBridgeWindow, cmdStatus, static_cast<std::uint8_t>((value & ~(kDmaStart | kDmaAbort)) | kDmaClearInt));
    claimed = true;
  }
  if (!claimed) return false;
  // Without an open handle nobody wants answers or images: no DPC.
  if (AppCount() > 0 && dpc_) dpc_->Insert(words[0], words[1]);
  return true;
}

void VexoECATDevice::DpcForIsr(std::uint32_t word0, std::uint32_t word1) {
  // The same DPC can run on two processors at once; the lock makes the runs follow each other.
  std::lock_guard lock(dpcLock_);
  // Finished transfers first: a cycle interrupt in the same run starts the
  // next transfer into the same buffer, which must not overtake the copy
  // of the finished one (nor lose its count).
  if ((word0 & kDpcInDmaDone) != 0) InPDO_OnDMADone();
  if ((word0 & kDpcOutDmaDone) != 0) OutPDO_OnDMADone();
  const std::array<std::uint32_t, kNetsPerBoard> words{word0, word1};
  for (unsigned net = 0; net < GetNetCount(); ++net) {
    // A cycle interrupt also looks for answers, so one is picked up at the next cycle even without
    // its own interrupt.
    if ((words[net] & (kIntAnswer | kIntCycle)) != 0) {
      DspAnswer_Receive(net);
      DspAnswer_MatchEarly(net);
    }
    if ((words[net] & kIntCycle) == 0) continue;
    // Process data follow the state the network was brought to, not its
    // lowest slave's: the slaves in OP go on exchanging them.
    const std::uint8_t state = windows_.GetNetRunState(net);
    NoteProcessData(net, state);
    const bool tablesBuilt = TestBits(NetCtxt(net).NetFlags, NetFlags::HostTablesBuilt);
    if (state >= SlvInfo::kAlSafeOp && tablesBuilt) InPDO_StartDMA(net, InPDOSize(net));
    // Outputs go out in OP only, inputs already from SAFEOP. The bit event is applied before the
    // transfer starts, so the changed bit leaves with this cycle's image.
    if (state == SlvInfo::kAlOp && tablesBuilt) {
      OutBitEvent_Apply(net);
      OutPDO_StartDMA(net, OutPDOSize(net));
    }
    SlaveState_Update(net);
  }
}

void VexoECATDevice::OutBitEvent_Apply(unsigned net) {
  if (!windows_.MailboxFlagSet(net, kOutBitEventFlag)) return;
  const std::uint32_t address = windows_.ReadNetWord(net, kOutBitEventAddr);
  const std::uint32_t value = windows_.ReadNetWord(net, kOutBitEventValue);
  // The low 14 bits give the byte and the upper half the bit: 0x00030010 means byte 16, bit 3,
  // mask 0x08.
  const std::uint32_t byte = address & 0x3FFF;
  const std::uint32_t bit = address >> 16;
  if (byte < kPdoImageSize && bit < 8) {
    std::lock_guard lock(*outputLock_[net]);
    std::uint8_t& target = OutPDOImage(net)[byte];
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    target = value != 0 ? static_cast<std::uint8_t>(target | mask) : static_cast<std::uint8_t>(target & ~mask);
  }
  // Cleared last, when both words have been used, and also for an event out of range, which would
  // otherwise be read again every cycle.
  windows_.WriteMailboxFlag(net, kOutBitEventFlag, 0);
}

void VexoECATDevice::SlaveState_Update(unsigned net) {
  WdmNetCtxt& ctx = NetCtxt(net);
  const bool fullRefresh = TestBits(ctx.NetFlags, NetFlags::SlvStateRefresh);
  if (!fullRefresh && !windows_.MailboxFlagSet(net, kSlvStateChangeFlag)) return;
  const unsigned count = std::min<unsigned>(windows_.ReadNetWord(net, kSlvCount) >> 16, kMaxBoardSlaves);
  std::array<std::uint32_t, kMaxBoardSlaves / 128> changeMap{};
  // One bit covers four slaves, so one word covers 128. Slave 130 is in group 32, which is bit 0
  // of word 1.
  for (unsigned k = 0; 128 * k < count; ++k) changeMap[k] = windows_.ReadNetWord(net, kSlvChangeMap + 4 * k);
  for (unsigned group = 0; 4 * group < count; ++group) {
    const bool changed = (changeMap[group / 32] >> (group % 32)) & 1u;
    if (!changed && !fullRefresh) continue;
    const std::uint32_t states = windows_.ReadNetWord(net, kSlvStates + 4 * group);
    for (unsigned k = 0; k < 4; ++k) {
      const unsigned slave = 4 * group + k;
      // The last group may be only partly filled: with 6 slaves, group 1 ends after slave 5.
      if (slave >= count || slave >= kMaxSlaves) break;
      std::uint32_t& info = ctx.SlvTbl[slave].Info;
      // Read before the new state is stored, since leaving OP can only be recognised by comparing
      // the two.
      const std::uint32_t stored = LoadField(info, SlvInfo::State);
      const std::uint32_t fresh = (states >> (8 * k)) & 0xFF;
      // A slave leaving OP gets its output units' initial values.
      if (stored == SlvInfo::kAlOp && (fresh & 0x0F) != SlvInfo::kAlOp) OutPDOUnit_InitSlave(net, slave);
      if (fresh != stored) StoreField(info, SlvInfo::State, fresh);
      // Only the low four bits decide about the marks below. A change in the upper bits alone is
      // stored but marks the slave neither lost nor newly in OP.
      const std::uint32_t oldAl = stored & 0x0F;
      const std::uint32_t newAl = fresh & 0x0F;
      if (newAl != oldAl) {
        if (newAl == 0) SetBits(info, SlvInfo::kLost);
        if (newAl == SlvInfo::kAlOp) SetBits(info, SlvInfo::kEnteredOp);
      }
    }
  }
  ClearBits(ctx.NetFlags, NetFlags::SlvStateRefresh);
  windows_.WriteMailboxFlag(net, kSlvStateChangeFlag, 0);
}

void VexoECATDevice::OnTimer() {
  for (unsigned net = 0; net < GetNetCount(); ++net) {
    AgeCommandLists(net);
    const std::uint32_t last = lastCycleIrqMs_[net].load(std::memory_order_relaxed);
    // Zero means that no cycle interrupt has come yet, so a network that never cycled is not
    // reported as silent. The time is not reset here, so the flags are set again at each tick
    // while the silence lasts.
    if (last != 0 && wdm::Clock::HasElapsed(last, kSilentNetMs)) {
      ClearBits(NetCtxt(net).NetFlags, NetFlags::Cycling);
      SetBits(NetCtxt(net).NetFlags, NetFlags::RestartCheck);
    }
  }
}

}  // namespace vexo
