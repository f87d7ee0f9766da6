// A network cycling free at 1 ms, with the cycle interrupts racing the
// driver's DPC as they do on a board: every input transfer of the board is
// one input cycle of the driver (`LastPDOIdx` neither skips nor repeats one,
// whatever cycles a busy host misses), the last image arrives, the cycle
// interrupts keep `NetFlags` 0x8 set, and a network that falls silent loses
// it once a second has passed on the driver's clock.
//
// The driver's millisecond clock stands still meanwhile, so that no pause
// of a loaded machine looks like a silent network.

#include <chrono>

#include "Clock.h"
#include "CycleFixture.h"
#include "firmware/CycleSource.h"

namespace drivertest {
namespace {

class FreeRunning : public CycleFixture {
 protected:
  void SetUp() override {
    wdm::Clock::FreezeMilliseconds();
    CycleFixture::SetUp();
  }
  void TearDown() override {
    wdm::Clock::ThawMilliseconds();  // the stop's own time limits run on it
    CycleFixture::TearDown();
  }
};

TEST_F(FreeRunning, EveryInputTransferIsCountedOnceAndTheLastImageArrives) {
  using namespace std::chrono;
  constexpr std::uint64_t kCycles = 3000;
  Network(0, 8);
  // Each board cycle writes its number into the input image and raises the
  // cycle interrupt.
  std::uint32_t boardCycle = 0;  // the source's thread only, until it stops
  sim::CycleSource source(
      [&] {
        ++boardCycle;
        WriteBoardInput(0, 0, std::span(reinterpret_cast<const std::uint8_t*>(&boardCycle), sizeof boardCycle));
        board_->RaiseInterrupt(0, sim::NetworkInterrupt::Cycle);
      },
      microseconds(1000));
  source.Start();

  ASSERT_TRUE(Eventually([&] { return vexo::TestBits(Ctx(0).NetFlags, vexo::NetFlags::Cycling); }));
  bool cyclingThroughout = true;
  std::uint16_t lastIndex = 0;
  bool indexRises = true;
  ASSERT_TRUE(Eventually(
      [&] {
        cyclingThroughout = cyclingThroughout && vexo::TestBits(Ctx(0).NetFlags, vexo::NetFlags::Cycling);
        const std::uint16_t index = LastPDOIdx(0);
        indexRises = indexRises && index >= lastIndex;
        lastIndex = index;
        return source.Cycles() >= kCycles;
      },
      seconds(300)));
  source.Stop();
  const std::uint64_t cycles = source.Cycles();

  // The last cycle's interrupt starts a transfer of the last image.
  ASSERT_TRUE(Eventually([&] {
    std::uint8_t bytes[sizeof(std::uint32_t)];
    device_->ReadInPDOImage(0, 0, bytes);
    std::uint32_t image;
    std::memcpy(&image, bytes, sizeof image);
    return image == boardCycle;
  }));
  // Each transfer the board made is counted once (fewer than 0xFFFF: no
  // wrap). Cycles whose interrupts came while the DPC was still queued
  // share one transfer. A transfer whose completion interrupt was taken
  // away by the acknowledge of the previous one (interrupt routine and DPC
  // on the register at once) is started again: that one counts, the lost
  // one cannot.
  ASSERT_TRUE(Eventually([&] { return LastPDOIdx(0) + InputCompletionsLost() == InputTransfers(); }))
      << LastPDOIdx(0) << " input cycles, " << InputTransfers() << " transfers, " << InputCompletionsLost()
      << " completions lost";
  EXPECT_LE(LastPDOIdx(0), cycles);
  EXPECT_TRUE(cyclingThroughout);
  EXPECT_TRUE(indexRises);

  // Silent from now on: the watchdog clears the flag a second later.
  vexo::ClearBits(Ctx(0).NetFlags, vexo::NetFlags::RestartCheck);
  wdm::Clock::SetMillisecondOffset(1000);
  EXPECT_TRUE(Eventually([&] { return !vexo::TestBits(Ctx(0).NetFlags, vexo::NetFlags::Cycling); }));
  EXPECT_TRUE(vexo::TestBits(Ctx(0).NetFlags, vexo::NetFlags::RestartCheck));
}

}  // namespace
}  // namespace drivertest
