#pragma once
// The driver on a simulated board whose cycles the test steps one at a time:
// the test writes the board's input image and network state, raises the
// cycle interrupt and waits until the driver has finished the cycle.

#include <array>
#include <cstring>

#include "NetFlags.h"
#include "SimDriverFixture.h"

namespace drivertest {

using Image = std::array<std::uint8_t, vexo::kPdoImageSize>;

class CycleFixture : public SimDriverFixture {
 protected:
  // A byte of every board input image that changes each cycle, so that a
  // test knows when the cycle's image has reached `InPDOImage`.
  static constexpr std::uint32_t kCycleMarker = 2047;
  static constexpr std::uint32_t kBoardOutputImage = 0x1000;

  // The network in `state` with the host tables built or not; `runState`:
  // the state the board runs its process data in (0: the board does not tell).
  void Network(int net, std::uint8_t state, bool tablesBuilt = true, std::uint8_t runState = 0) {
    board_->DualPortArea(net).Store8(0x2000, state);
    board_->DualPortArea(net).Store8(0x2001, runState);
    if (tablesBuilt) {
      vexo::SetBits(Ctx(net).NetFlags, vexo::NetFlags::HostTablesBuilt);
    } else {
      vexo::ClearBits(Ctx(net).NetFlags, vexo::NetFlags::HostTablesBuilt);
    }
  }

  void WriteBoardInput(int net, std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    board_->ProcessDataArea(net).Write(offset, bytes);
  }
  void WriteBoardMst(int net, std::uint32_t statusOffset, std::int16_t mst) {
    std::uint8_t bytes[sizeof mst];
    std::memcpy(bytes, &mst, sizeof mst);
    WriteBoardInput(net, statusOffset + 2, bytes);
  }
  Image BoardOutputImage(int net) {
    Image image{};
    board_->ProcessDataArea(net).Read(kBoardOutputImage, image);
    return image;
  }
  // The driver's input image as its DPC writes it, read under the image
  // lock (a cycle may be copying it meanwhile).
  Image InImage(int net) {
    Image image;
    device_->ReadInPDOImage(static_cast<unsigned>(net), 0, image);
    return image;
  }
  std::uint8_t InByte(int net, std::uint32_t offset) {
    std::uint8_t value = 0;
    device_->ReadInPDOImage(static_cast<unsigned>(net), offset, std::span(&value, 1));
    return value;
  }
  std::int16_t InMst(int net, std::uint32_t statusOffset) {
    std::uint8_t bytes[sizeof(std::int16_t)];
    device_->ReadInPDOImage(static_cast<unsigned>(net), statusOffset + 2, bytes);
    std::int16_t mst;
    std::memcpy(&mst, bytes, sizeof mst);
    return mst;
  }
  std::uint16_t LastPDOIdx(int net) { return vexo::LoadShared(Ctx(net).LastPDOIdx); }
  std::uint64_t InputTransfers() { return board_->DmaChannelStatistics(sim::DmaChannelId::Input).completed; }
  // Input transfers whose completion interrupt an acknowledge meant for an
  // earlier one took away (the driver restarts such a transfer).
  std::uint64_t InputCompletionsLost() {
    return board_->DmaChannelStatistics(sim::DmaChannelId::Input).unseenCompletionsCleared;
  }
  std::uint64_t OutputTransfers() { return board_->DmaChannelStatistics(sim::DmaChannelId::Output).completed; }

  // One cycle whose input image must reach `InPDOImage`; returns once the
  // input cycle's work after the copy is done too.
  [[nodiscard]] bool Cycle(int net) {
    const std::uint8_t marker = ++marker_[net];
    board_->ProcessDataArea(net).Store8(kCycleMarker, marker);
    board_->RaiseInterrupt(net, sim::NetworkInterrupt::Cycle);
    const bool arrived = Eventually([&] { return InByte(net, kCycleMarker) == marker; });
    AwaitDpc();
    return arrived;
  }

  // One cycle after which the DPC has done its cycle work (the slave-state
  // check comes after the transfer starts), whether a transfer ran or not.
  [[nodiscard]] bool CycleDone(int net) {
    sim::MemoryArea area = board_->DualPortArea(net);
    area.Store32(0x61C, 1);
    board_->RaiseInterrupt(net, sim::NetworkInterrupt::Cycle);
    return Eventually([&] { return area.Load32(0x61C) == 0; });
  }

  std::array<std::uint8_t, 2> marker_{};
};

}  // namespace drivertest
