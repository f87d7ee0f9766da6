/*
 * Runs a DMA channel that the board's networks take turns on. Setup programs and enables it; after
 * that a transfer goes through ClaimIdle and then Launch, which points the channel at one
 * network's buffer and board area and marks that network in progress. The done bit belongs to the
 * channel, not to a network, so it tells only that nothing runs; the state words tell whose
 * transfer it was. Teardown disables the channel and aborts, and TakeBuffers comes after it.
 */
#include "PdoDmaChannel.h"

#include <algorithm>
#include <utility>

#include "Clock.h"

namespace vexo {

using namespace board;

namespace {
constexpr std::uint32_t kEnableSettleUs = 20;
constexpr std::uint32_t kCmdSettleUs = 2;
// Bits of the command/status byte that are commands or read-only status.
constexpr std::uint8_t kCmdActionBits = kDmaStart | kDmaAbort | kDmaClearInt | kDmaDone;
}  // namespace

void PdoDmaChannel::Setup(wdm::DmaAdapter& adapter, unsigned netCount) {
  for (unsigned net = 0; net < kNetsPerBoard; ++net) {
    buffers_[net].reset();
    state_[net] = 0;
    if (net < netCount) buffers_[net] = adapter.AllocateCommonBuffer(kPdoImageSize);
  }
  // Read first and written back with bits added, so interrupt enables already set in this register
  // stay on.
  const std::uint32_t control = windows_.Read32(kBridgeWindow, kBridgeIntCtrl);
  windows_.Write32(kBridgeWindow, kBridgeIntCtrl,
                   control | regs_.intEnable | ((control & kIntOutputEnable) == 0 ? kIntOutputEnable : 0));
  wdm::Clock::StallMicroseconds(kEnableSettleUs);
  WriteReg(regs_.mode, regs_.modeValue);
  // Only a starting value, 0 when network 0 has no buffer: Launch writes the host address and
  // length again for each transfer.
  WriteReg(regs_.hostAddress, buffers_[0] ? buffers_[0]->BusAddress() : 0);
  WriteReg(regs_.length, kPdoImageSize);
  WriteReg(regs_.descriptor, regs_.descriptorValue);
  WriteCmd(kDmaEnable);
  setUp_ = true;
}

void PdoDmaChannel::Teardown() {
  // The exchange makes a second call, or one before Setup, return without touching the registers.
  if (!std::exchange(setUp_, false)) return;
  WriteCmd(0);
  const std::uint32_t control = windows_.Read32(kBridgeWindow, kBridgeIntCtrl);
  windows_.Write32(kBridgeWindow, kBridgeIntCtrl, control & ~regs_.intEnable);
  wdm::Clock::StallMicroseconds(kEnableSettleUs);
  Abort();
}

PdoDmaChannel::Buffers PdoDmaChannel::TakeBuffers() {
  // The marks go with the buffers, so no network stays in progress on memory it no longer owns.
  state_.fill(0);
  return std::exchange(buffers_, Buffers{});
}

bool PdoDmaChannel::TakeBit(unsigned net, std::uint32_t bit) {
  if (net >= kNetsPerBoard || (state_[net] & bit) == 0) return false;
  state_[net] &= ~bit;
  return true;
}

bool PdoDmaChannel::ClaimIdle(unsigned net) {
  if (Buffer(net) == nullptr) return false;
  if ((ReadCmd() & kDmaDone) == 0) {
    // The transfer in the way may be another network's. The note stays on this network until a
    // Launch succeeds for it.
    state_[net] |= kRestartWanted;
    return false;
  }
  return true;
}

bool PdoDmaChannel::Launch(unsigned net, std::uint32_t length) {
  const wdm::CommonBuffer* buffer = net < kNetsPerBoard ? buffers_[net].get() : nullptr;
  if (buffer == nullptr) return false;
  length = std::min<std::uint32_t>(length, kPdoImageSize);
  WriteReg(regs_.localAddress, regs_.localBase + net * kPdAreaStride);
  WriteReg(regs_.hostAddress, buffer->BusAddress());
  WriteReg(regs_.length, length);

  // The byte read back can hold the done status; the action bits are masked out so that writing it
  // again issues no command by accident.
  std::uint8_t command = static_cast<std::uint8_t>(ReadCmd() & ~kCmdActionBits);
  if ((command & kDmaEnable) == 0) {
    command |= kDmaEnable;
    WriteCmd(command);
    wdm::Clock::StallMicroseconds(kCmdSettleUs);
  }
  WriteCmd(command | kDmaClearInt);  // a stale channel interrupt goes first
  // A start counts as taken once done reads 0. With 10 starts of 20 reads each, at most 200 reads
  // pass before giving up, and the state word is then left as it was.
  for (int attempt = 0; attempt < kStartTries; ++attempt) {
    WriteCmd(command | kDmaStart);
    for (int read = 0; read < kDoneReads; ++read) {
      if ((ReadCmd() & kDmaDone) == 0) {
        state_[net] = (state_[net] & ~kRestartWanted) | kInProgress;
        return true;
      }
    }
  }
  return false;
}

bool PdoDmaChannel::Abort() {
  for (int attempt = 0; attempt < kAbortTries; ++attempt) {
    std::uint8_t command = ReadCmd();
    // Already idle: the in-progress marks stay, so TakeFinished can still report a transfer that
    // ended by itself.
    if ((command & kDmaDone) != 0) return true;
    if ((command & kDmaEnable) != 0) {
      WriteCmd(command);
      wdm::Clock::StallMicroseconds(kCmdSettleUs);
    }
    WriteCmd(static_cast<std::uint8_t>(command | kDmaAbort | kDmaClearInt));
    const std::uint32_t start = wdm::Clock::Milliseconds();
    do {
      if ((ReadCmd() & kDmaDone) != 0) {
        // The channel is shared, so the marks of all networks go; an aborted transfer is then
        // never reported as finished.
        for (auto& state : state_) state &= ~kInProgress;
        return true;
      }
      wdm::Clock::YieldProcessor();
    } while (!wdm::Clock::HasElapsed(start, kAbortWaitMs));
  }
  // Reached after about 10 x 35 = 350 ms of polling; the marks are kept because the channel still
  // reads busy.
  return false;
}

}  // namespace vexo
