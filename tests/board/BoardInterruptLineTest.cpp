// The board driving the kernel stand-in's interrupt line while a firmware
// thread raises sources and the service routine acknowledges them; free-
// running cycles whose interrupts are served where they are raised.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "hw/Board.h"
#include "InterruptLine.h"
#include "SimulatedBoard.h"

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

// Every free-running network of the process cycles on one thread, and the
// cycle interrupt a cycle raises is served on that thread right after it:
// the networks of two boards need no thread of their own and no hand-over
// to their interrupt's service thread.
TEST(BoardInterruptLine, FreeRunningCyclesOfTwoBoardsAreServedOnTheOneCycleThread) {
  struct Served {
    std::unique_ptr<SimulatedBoard> board;
    wdm::InterruptLine line;
    wdm::InterruptConnection connection;
  };
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::vector<int> cycles(4, 0);
  std::vector<std::unique_ptr<Served>> boards;
  for (int b = 0; b < 2; ++b) {
    auto served = std::make_unique<Served>();
    served->board = std::make_unique<SimulatedBoard>(BoardDescription{});
    Board& board = served->board->Hardware();
    board.Attach(&served->line, nullptr);
    board.Write32(kBridgeWindow, kBridgeInterrupt, kInterruptOutputEnable | kBoardInterruptEnable);
    ASSERT_EQ(served->connection.Connect(served->line, [&, b, hw = &board] {
      if ((hw->Read32(kBridgeWindow, kBridgeInterrupt) & kBoardInterruptActive) == 0) return false;
      std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
      for (int network = 0; network < 2; ++network) {
        const auto status = static_cast<std::uint16_t>(
            hw->Read16(kDualPortWindow, Bank(network, kBankInterruptStatus)) >> (8 * network));
        if (status == 0) continue;
        hw->Write8(kDualPortWindow, Bank(network, kBankAcknowledge), 1);
        hw->Write8(kDualPortWindow, Bank(network, kBankAcknowledgeCommit), 1);
        if ((status & static_cast<std::uint16_t>(NetworkInterrupt::Cycle)) != 0) ++cycles[2 * b + network];
      }
      return true;
    }), 0);
    boards.push_back(std::move(served));
  }
  for (auto& served : boards) served->board->StartCycles();
  const auto enough = [&] {
    std::lock_guard lock(mutex);
    return std::all_of(cycles.begin(), cycles.end(), [](int count) { return count >= 20; });
  };
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (!enough() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
  for (auto& served : boards) {
    served->board->StopCycles();
    served->connection.Disconnect();
    served->board->Hardware().Attach(nullptr, nullptr);
  }

  ASSERT_TRUE(enough());
  std::lock_guard lock(mutex);
  EXPECT_EQ(threads.size(), 1u) << "the interrupts of both boards' cycles are taken on the one cycle thread";
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

}  // namespace
}  // namespace sim
