/*
 * Checks DMA buffers, shared memory, the clock and event references, using system calls as the
 * outside witness where possible. The DMA tests play the board: PhysicalDevice hands its interrupt
 * line and DMA port to the bus, and the test then uses that port with bus addresses obtained from
 * the adapter. The clock test moves an offset over a frozen millisecond count, and it must clear
 * the offset and thaw the count before it measures running time.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Clock.h"
#include "DmaAdapter.h"
#include "EventReference.h"
#include "NullBus.h"
#include "SharedBlock.h"

namespace {

using wdm_tests::NullBus;

TEST(DmaTest, BoardReachesCommonBuffersOnlyInsideTheirBoundsAndWhileTheyLive) {
  auto bus = std::make_unique<NullBus>();
  // Taken before the move, since the device owns the bus afterwards; the raw pointer is good only
  // while pdo lives.
  NullBus* board = bus.get();
  wdm::PhysicalDevice pdo(std::move(bus));
  ASSERT_EQ(board->attachedDma, &pdo.DmaMap());
  ASSERT_EQ(board->attachedLine, &pdo.Interrupt());

  wdm::DmaAdapter adapter(pdo);
  auto first = adapter.AllocateCommonBuffer(2048);
  auto second = adapter.AllocateCommonBuffer(2048);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->BusAddress(), second->BusAddress());
  EXPECT_EQ(first->Data()[0], 0);

  const std::uint8_t pattern[4] = {1, 2, 3, 4};
  wdm::DmaMemory& dma = *board->attachedDma;
  // 2044 + 4 = 2048, so this write ends exactly on the buffer's last byte; one byte further on,
  // the same write is refused.
  EXPECT_TRUE(dma.Write(first->BusAddress() + 2044, pattern, 4));
  EXPECT_EQ(std::memcmp(first->Data() + 2044, pattern, 4), 0);
  std::uint8_t back[4] = {};
  EXPECT_TRUE(dma.Read(first->BusAddress() + 2044, back, 4));
  EXPECT_EQ(std::memcmp(back, pattern, 4), 0);

  EXPECT_FALSE(dma.Write(first->BusAddress() + 2045, pattern, 4));  // runs past the end
  EXPECT_FALSE(dma.Read(first->BusAddress() - 1, back, 1));         // before the start
  EXPECT_FALSE(dma.Read(0x1234, back, 1));                          // never registered

  // Copied first because second is null after the reset. Freeing the buffer also ends its
  // registration, so the old address fails and only first is still counted.
  const std::uint32_t stale = second->BusAddress();
  second.reset();
  EXPECT_FALSE(dma.Read(stale, back, 1));
  EXPECT_EQ(pdo.DmaMap().RegisteredCount(), 1u);
}

TEST(DmaTest, PhysicalDeviceDetachesFromTheBusBeforeDestroyingIt) {
  // Notes true for an Attach with both pointers set and false otherwise. The list is held by
  // shared_ptr so that it can still be read after the device has destroyed the bus.
  struct SpyBus : NullBus {
    std::shared_ptr<std::vector<bool>> attachments = std::make_shared<std::vector<bool>>();
    void Attach(wdm::InterruptSink* line, wdm::DmaMemory* dma) override {
      attachments->push_back(line != nullptr && dma != nullptr);
    }
  };
  auto bus = std::make_unique<SpyBus>();
  auto attachments = bus->attachments;
  auto pdo = std::make_unique<wdm::PhysicalDevice>(std::move(bus));
  pdo.reset();
  EXPECT_EQ(*attachments, (std::vector<bool>{true, false}));
}

TEST(SharedBlockTest, ZeroedPageRoundedAndVisibleThroughItsFd) {
  wdm::SharedBlock block("ctx", 354744);
  EXPECT_EQ(block.Size(), 354744u);
  // 354744 is no multiple of 4096: 86 pages hold 352256 bytes, so at least 87 pages (356352 bytes)
  // are mapped, while Size() keeps the requested length.
  EXPECT_EQ(block.MappedSize() % 4096, 0u);
  EXPECT_GE(block.MappedSize(), block.Size());
  EXPECT_EQ(block.Data()[0], 0);
  EXPECT_EQ(block.Data()[354743], 0);
  block.Data()[100] = 0x5A;
  // A second, independent mapping of the same descriptor; MAP_SHARED is what makes the byte
  // written through Data() appear in it.
  void* view = ::mmap(nullptr, block.MappedSize(), PROT_READ, MAP_SHARED, block.Fd(), 0);
  ASSERT_NE(view, MAP_FAILED);
  EXPECT_EQ(static_cast<std::uint8_t*>(view)[100], 0x5A);
  ::munmap(view, block.MappedSize());
}

TEST(ClockTest, ElapsedTimeIsTakenModulo32BitsAcrossTheWrap) {
  // The clock stands still: only the offset moves it.
  wdm::Clock::FreezeMilliseconds();
  wdm::Clock::SetMillisecondOffset(0);
  // Subtracted from each offset below, so that the clock reads a chosen value whatever the frozen
  // count happens to be.
  const std::uint32_t base = wdm::Clock::Milliseconds();
  // 5 ms before the wrap.
  wdm::Clock::SetMillisecondOffset(static_cast<std::uint32_t>(0xFFFFFFFBu - base));
  const std::uint32_t start = wdm::Clock::Milliseconds();
  EXPECT_EQ(start, 0xFFFFFFFBu);
  // 19 ms after start the count has wrapped to 14. The unsigned difference 14 - 0xFFFFFFFB is
  // still 19, one short of the limit.
  wdm::Clock::SetMillisecondOffset(static_cast<std::uint32_t>(0xFFFFFFFBu - base + 19));
  EXPECT_FALSE(wdm::Clock::HasElapsed(start, 20));
  // Here the count is 15 and the difference exactly 20, so reaching the limit already counts as
  // elapsed.
  wdm::Clock::SetMillisecondOffset(static_cast<std::uint32_t>(0xFFFFFFFBu - base + 20));
  EXPECT_TRUE(wdm::Clock::HasElapsed(start, 20));
  EXPECT_EQ(wdm::Clock::Milliseconds(), 15u);  // wrapped
  wdm::Clock::SetMillisecondOffset(0);
  EXPECT_EQ(wdm::Clock::Milliseconds(), base);

  // Running again, the clock moves by itself.
  wdm::Clock::ThawMilliseconds();
  const std::uint32_t running = wdm::Clock::Milliseconds();
  // Measured on another clock, so that a millisecond count that stays frozen fails the test
  // instead of looping forever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!wdm::Clock::HasElapsed(running, 2) && std::chrono::steady_clock::now() < deadline) wdm::Clock::YieldProcessor();
  EXPECT_TRUE(wdm::Clock::HasElapsed(running, 2));

  const std::int64_t stamp = wdm::Clock::PerformanceCounter();
  wdm::Clock::StallMicroseconds(200);
  EXPECT_GE(wdm::Clock::MicrosecondsSince(stamp), 200);
}

TEST(EventReferenceTest, SetsAnEventFdAndRefusesOtherDescriptors) {
  const int event = ::eventfd(0, EFD_CLOEXEC);
  ASSERT_GE(event, 0);
  // The reference gets a duplicate, which leaves event open for the read and the close below.
  auto reference = wdm::EventReference::FromEventFd(::dup(event));
  ASSERT_TRUE(reference);
  reference->Set();
  std::uint64_t count = 0;
  // The eventfd is in blocking mode, so if Set() added nothing this read would hang rather than
  // fail.
  ASSERT_EQ(::read(event, &count, sizeof count), static_cast<ssize_t>(sizeof count));
  EXPECT_EQ(count, 1u);
  ::close(event);

  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  EXPECT_FALSE(wdm::EventReference::FromEventFd(pipeFds[0]));  // closed by the refusal
  // F_GETFD fails on a closed descriptor. Ownership passes even when the call refuses, so only the
  // write end is left to close.
  EXPECT_EQ(::fcntl(pipeFds[0], F_GETFD), -1);
  ::close(pipeFds[1]);
  EXPECT_FALSE(wdm::EventReference::FromEventFd(-1));
}

}  // namespace
