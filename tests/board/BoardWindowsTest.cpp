// Window layout, access widths and bounds, identity of the board.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "hw/Board.h"

namespace sim {
namespace {

using namespace layout;

TEST(BoardIdentity, SubsystemIdAndIdSwitchFollowTheDescription) {
  struct Case {
    int networks;
    std::uint8_t idSwitch;
    std::uint16_t subsystemId;
  };
  for (const Case& c : {Case{2, 0x3, 0xA552}, Case{1, 0x0, 0xA551}, Case{1, 0xF, 0xA551}}) {
    SCOPED_TRACE(c.networks);
    Board board({.idSwitch = c.idSwitch, .networkCount = c.networks});
    EXPECT_EQ(board.ConfigRead16(kConfigSubsystemId), c.subsystemId);
    EXPECT_EQ(board.ConfigRead16(0x2C), 0);
    EXPECT_EQ(board.Read8(kDualPortWindow, kBoardIdOffset), c.idSwitch);
    EXPECT_EQ(board.Read32(kDualPortWindow, kBoardIdOffset), c.idSwitch);
    // The switch is read-only.
    board.Write8(kDualPortWindow, kBoardIdOffset, 0x5);
    EXPECT_EQ(board.Read8(kDualPortWindow, kBoardIdOffset), c.idSwitch);
  }
}

TEST(BoardIdentity, FaultyDescriptionsAreRefused) {
  BoardDescription badSwitch{.idSwitch = 0x10};
  BoardDescription noNetwork{.networkCount = 0};
  BoardDescription threeNetworks{.networkCount = 3};
  BoardDescription hugeWindow;
  hugeWindow.windowSizes[3] = kMaxWindowSize + 1;
  for (const auto& description : {badSwitch, noNetwork, threeNetworks, hugeWindow}) {
    EXPECT_TRUE(CheckBoardDescription(description).has_value());
    EXPECT_THROW(Board{description}, std::invalid_argument);
  }
  EXPECT_FALSE(CheckBoardDescription(BoardDescription{}).has_value());
}

TEST(BoardWindows, SizesComeFromTheDescriptionAndUnknownWindowsAreEmpty) {
  BoardDescription description;
  description.windowSizes = {0x100, 0x10000, 0x10000, 0};
  Board board(description);
  for (int window = 0; window < 4; ++window) {
    EXPECT_EQ(board.WindowSize(window), description.windowSizes[window]);
  }
  EXPECT_EQ(board.WindowSize(-1), 0u);
  EXPECT_EQ(board.WindowSize(4), 0u);
  // An absent or unknown window reads 0 and ignores writes.
  for (int window : {-1, 3, 4}) {
    board.Write32(window, 0, 0xFFFFFFFF);
    EXPECT_EQ(board.Read32(window, 0), 0u) << window;
  }
}

// Accesses that do not fit wholly inside a window read 0 and change nothing.
TEST(BoardWindows, AccessesBeyondTheEndAreIgnored) {
  BoardDescription description;
  description.windowSizes = {0x100, 0x8000, 0x9802, 0x1000};
  Board board(description);
  struct Case {
    int window;
    std::uint32_t lastWord;  // last whole word of RAM inside the window
  };
  for (const Case& c : {Case{kDualPortWindow, 0x7FFC}, Case{kProcessDataWindow, 0x97FC},
                        Case{kPlainWindow, 0xFFC}}) {
    SCOPED_TRACE(c.window);
    const auto size = static_cast<std::uint32_t>(board.WindowSize(c.window));
    board.Write32(c.window, c.lastWord, 0x44332211);
    ASSERT_EQ(board.Read32(c.window, c.lastWord), 0x44332211u);
    // Straddling the end: neither the inside bytes nor anything else change.
    const std::uint16_t insideBefore = board.Read16(c.window, size - 2);
    board.Write32(c.window, size - 2, 0xAAAAAAAA);
    board.Write16(c.window, size - 1, 0xBBBB);
    EXPECT_EQ(board.Read16(c.window, size - 2), insideBefore);
    EXPECT_EQ(board.Read32(c.window, size - 2), 0u);
    EXPECT_EQ(board.Read16(c.window, size - 1), 0u);
    EXPECT_EQ(board.Read32(c.window, c.lastWord), 0x44332211u);
    // Far beyond, including offsets that would wrap a 32-bit sum.
    for (std::uint32_t offset : {size, size + 4, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
      board.Write32(c.window, offset, 0xCCCCCCCC);
      EXPECT_EQ(board.Read32(c.window, offset), 0u);
      EXPECT_EQ(board.Read8(c.window, offset), 0u);
    }
  }
  // A window 1 smaller than the register space hides the registers and the switch.
  EXPECT_EQ(board.Read8(kDualPortWindow, kBoardIdOffset), 0u);
}

// Bytes are little-endian inside words, in every memory window and in the
// firmware's views; unaligned accesses reach the bytes they name.
TEST(BoardWindows, WidthsAndUnalignedAccessesAddressTheSameBytes) {
  Board board({});
  for (int window : {kDualPortWindow, kProcessDataWindow, kPlainWindow}) {
    SCOPED_TRACE(window);
    board.Write32(window, 0x100, 0x44332211);
    board.Write32(window, 0x104, 0x88776655);
    EXPECT_EQ(board.Read8(window, 0x101), 0x22);
    EXPECT_EQ(board.Read16(window, 0x102), 0x4433);
    EXPECT_EQ(board.Read32(window, 0x102), 0x66554433u);
    EXPECT_EQ(board.Read16(window, 0x103), 0x5544);
    // A 16-bit write across a word boundary changes exactly its two bytes.
    board.Write16(window, 0x103, 0xBBAA);
    EXPECT_EQ(board.Read32(window, 0x100), 0xAA332211u);
    EXPECT_EQ(board.Read32(window, 0x104), 0x887766BBu);
    // Byte writes merge into their word.
    board.Write8(window, 0x106, 0xCC);
    EXPECT_EQ(board.Read32(window, 0x104), 0x88CC66BBu);
    board.Write32(window, 0x101, 0x0D0C0B0A);
    EXPECT_EQ(board.Read32(window, 0x100), 0x0C0B0A11u);
    EXPECT_EQ(board.Read32(window, 0x104), 0x88CC660Du);
  }
}

TEST(BoardWindows, FirmwareAreasAreTheDriversOffsets) {
  Board board({});
  // Dual-port areas: network 1 from 0x4000 of window 1.
  ASSERT_TRUE(board.DualPortArea(1).Store32(kImmediateAnswerFlag, 1));
  EXPECT_EQ(board.Read32(kDualPortWindow, 0x4000 + kImmediateAnswerFlag), 1u);
  board.Write32(kDualPortWindow, kCommandFlag, 0x1);
  EXPECT_EQ(board.DualPortArea(0).Load32(kCommandFlag), 1u);
  EXPECT_EQ(board.DualPortArea(0).Modify32(kCommandFlag, 1, 0), 1u);
  EXPECT_EQ(board.Read32(kDualPortWindow, kCommandFlag), 0u);

  // Process-data areas: network 1 from 0x8000 of window 2.
  const std::array<std::uint8_t, 5> bytes{1, 2, 3, 4, 5};
  ASSERT_TRUE(board.ProcessDataArea(1).Write(kInputImage + 3, bytes));
  EXPECT_EQ(board.Read32(kProcessDataWindow, 0x8004), 0x05040302u);
  board.Write16(kProcessDataWindow, 0x9000, 0xBEEF);
  std::array<std::uint8_t, 2> readBack{};
  ASSERT_TRUE(board.ProcessDataArea(1).Read(kOutputImage, readBack));
  EXPECT_EQ(readBack, (std::array<std::uint8_t, 2>{0xEF, 0xBE}));
}

// The firmware's views are bounded by their area: a write that would run
// into the other network's area is refused whole.
TEST(BoardWindows, FirmwareAreasRefuseAccessesOutsideThemselves) {
  Board twoNetworks({});
  MemoryArea area = twoNetworks.DualPortArea(0);
  EXPECT_EQ(area.Size(), kDualPortAreaSize);
  const std::array<std::uint8_t, 4> bytes{9, 9, 9, 9};
  EXPECT_FALSE(area.Write(kDualPortAreaSize - 2, bytes));
  EXPECT_FALSE(area.Store32(kDualPortAreaSize - 2, 0xFFFFFFFF));
  EXPECT_FALSE(area.Modify32(kDualPortAreaSize, 0, 1).has_value());
  EXPECT_FALSE(area.Modify32(2, 0, 1).has_value());  // unaligned
  EXPECT_EQ(twoNetworks.Read32(kDualPortWindow, kDualPortAreaSize - 4), 0u);
  EXPECT_EQ(twoNetworks.Read32(kDualPortWindow, kDualPortAreaSize), 0u);
  std::array<std::uint8_t, 4> out{7, 7, 7, 7};
  EXPECT_FALSE(area.Read(kDualPortAreaSize - 1, out));
  EXPECT_EQ(out, (std::array<std::uint8_t, 4>{}));

  // A network the board does not have has empty areas.
  Board oneNetwork({.networkCount = 1});
  for (int network : {1, -1, 2}) {
    EXPECT_EQ(oneNetwork.DualPortArea(network).Size(), 0u);
    EXPECT_FALSE(oneNetwork.ProcessDataArea(network).Store32(0, 1));
  }
}

// Writers of neighbouring bytes in one word never undo each other's writes.
TEST(BoardWindows, ConcurrentByteWritesToOneWordAreNotLost) {
  Board board({});
  std::atomic<bool> lost{false};
  auto hammer = [&](std::uint32_t offset) {
    for (int i = 0; i < 100000 && !lost; ++i) {
      const auto value = static_cast<std::uint8_t>(i);
      board.Write8(kDualPortWindow, offset, value);
      if (board.Read8(kDualPortWindow, offset) != value) lost = true;
    }
  };
  std::vector<std::jthread> writers;
  for (std::uint32_t offset = 0x2800; offset < 0x2804; ++offset) writers.emplace_back(hammer, offset);
  writers.clear();
  EXPECT_FALSE(lost);
}

}  // namespace
}  // namespace sim
