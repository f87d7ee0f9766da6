// A network cycling free at 1 ms for 10 s: every input transfer is one
// input cycle of the driver (`LastPDOIdx` neither skips nor repeats one),
// the cycle interrupts keep `NetFlags` 0x8 set, and a silent network loses
// it about a second after its last cycle.

#include <chrono>

#include "CycleFixture.h"
#include "firmware/CycleSource.h"

namespace drivertest {
namespace {

using FreeRunning = CycleFixture;

TEST_F(FreeRunning, TenSecondsAtOneMillisecondCountEveryInputCycleOnce) {
  using namespace std::chrono;
  Network(0, 8);
  // Each board cycle writes its number into the input image and raises the
  // cycle interrupt. A cycle whose input transfer had not started by the
  // next cycle was missed by the host (its DPC ran late): its image is gone
  // on any board, and the driver cannot count it.
  std::uint32_t boardCycle = 0;
  std::uint64_t missed = 0;
  std::uint64_t transfersAtRaise = InputTransfers();
  sim::CycleSource source(
      [&] {
        if (boardCycle != 0 && InputTransfers() == transfersAtRaise) ++missed;
        transfersAtRaise = InputTransfers();
        ++boardCycle;
        WriteBoardInput(0, 0, std::span(reinterpret_cast<const std::uint8_t*>(&boardCycle), sizeof boardCycle));
        board_->RaiseInterrupt(0, sim::NetworkInterrupt::Cycle);
      },
      microseconds(1000));
  source.Start();

  const auto end = steady_clock::now() + seconds(10);
  ASSERT_TRUE(Eventually([&] { return vexo::TestBits(Ctx(0).NetFlags, vexo::NetFlags::Cycling); }));
  bool cyclingThroughout = true;
  std::uint16_t lastIndex = 0;
  bool indexRises = true;
  while (steady_clock::now() < end) {
    cyclingThroughout = cyclingThroughout && vexo::TestBits(Ctx(0).NetFlags, vexo::NetFlags::Cycling);
    const std::uint16_t index = LastPDOIdx(0);
    indexRises = indexRises && index >= lastIndex;
    lastIndex = index;
    std::this_thread::sleep_for(milliseconds(5));
  }
  source.Stop();
  const auto stopped = steady_clock::now();
  const std::uint64_t cycles = source.Cycles();
  // The last cycle's image is in, counted (fewer than 0xFFFF cycles: no wrap).
  ASSERT_TRUE(Eventually([&] {
    std::uint32_t image;
    std::memcpy(&image, device_->InPDOImage(0), sizeof image);
    return image == boardCycle || InputTransfers() == transfersAtRaise;
  }));
  if (InputTransfers() == transfersAtRaise) ++missed;

  EXPECT_TRUE(cyclingThroughout);
  EXPECT_TRUE(indexRises);
  EXPECT_GE(cycles, 9000u);
  // Never more input cycles than board cycles; every cycle the host did not
  // miss counted once. Whether a DPC that ran late took the image before or
  // after the next cycle raised its interrupt is decided in a window this
  // test cannot see: a few such cycles per thousand are allowed either way.
  const std::uint64_t counted = LastPDOIdx(0);
  EXPECT_LE(counted, cycles);
  EXPECT_GE(counted + cycles / 500, cycles - missed)
      << counted << " input cycles, " << cycles << " board cycles, " << missed << " missed";
  EXPECT_LE(missed, cycles / 10) << "the host missed too many cycles to judge";

  ASSERT_TRUE(Eventually([&] { return !vexo::TestBits(Ctx(0).NetFlags, vexo::NetFlags::Cycling); },
                         milliseconds(2500)));
  const auto silentAfter = duration_cast<milliseconds>(steady_clock::now() - stopped).count();
  EXPECT_GE(silentAfter, 950);
  EXPECT_LE(silentAfter, 1700) << "cleared about a second after the last cycle";
}

}  // namespace
}  // namespace drivertest
