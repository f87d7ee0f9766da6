// The board driving the kernel stand-in's interrupt line while a firmware
// thread raises sources and the service routine acknowledges them.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "hw/Board.h"
#include "InterruptLine.h"

namespace sim {
namespace {

using namespace layout;
using namespace std::chrono_literals;

std::uint32_t Bank(int network, std::uint32_t reg) { return kBankBase + kBankStride * network + reg; }

TEST(BoardInterruptLine, EveryRaisedCycleIsServedAndTheLineEndsLow) {
  Board board({});
  wdm::InterruptLine line;
  board.Attach(&line, nullptr);
  board.Write32(kBridgeWindow, kBridgeInterrupt, kInterruptOutputEnable | kBoardInterruptEnable);

  std::mutex mutex;
  std::condition_variable served;
  int cyclesSeen[2] = {0, 0};
  wdm::InterruptConnection connection;
  // What the driver's interrupt routine does with the network sources.
  ASSERT_EQ(connection.Connect(line, [&] {
    if ((board.Read32(kBridgeWindow, kBridgeInterrupt) & kBoardInterruptActive) == 0) return false;
    for (int network = 0; network < 2; ++network) {
      const auto status = static_cast<std::uint16_t>(
          board.Read16(kDualPortWindow, Bank(network, kBankInterruptStatus)) >> (8 * network));
      if (status == 0) continue;
      board.Write8(kDualPortWindow, Bank(network, kBankAcknowledge), 1);
      board.Write8(kDualPortWindow, Bank(network, kBankAcknowledgeCommit), 1);
      std::lock_guard lock(mutex);
      if ((status & static_cast<std::uint16_t>(NetworkInterrupt::Cycle)) != 0) ++cyclesSeen[network];
    }
    served.notify_all();
    return true;
  }), 0);

  // The firmware raises one cycle per network and waits for it to be taken,
  // as consecutive cycles are.
  constexpr int kCycles = 200;
  std::jthread firmware([&] {
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
      board.RaiseInterrupt(0, NetworkInterrupt::Cycle);
      board.RaiseInterrupt(1, NetworkInterrupt::Cycle);
      std::unique_lock lock(mutex);
      if (!served.wait_for(lock, 5s, [&] { return cyclesSeen[0] >= cycle && cyclesSeen[1] >= cycle; })) {
        return;
      }
    }
  });
  firmware.join();
  connection.Disconnect();
  board.Attach(nullptr, nullptr);

  EXPECT_EQ(cyclesSeen[0], kCycles);
  EXPECT_EQ(cyclesSeen[1], kCycles);
  EXPECT_FALSE(board.InterruptLineAsserted());
  EXPECT_FALSE(line.Asserted());
}

}  // namespace
}  // namespace sim
