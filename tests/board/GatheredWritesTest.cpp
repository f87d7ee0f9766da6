// Writes gathered into runs leave board memory exactly as the same pieces
// written one by one, in order: runs that continue, gaps, pieces written
// over again, pieces outside the area and runs longer than one block.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hw/GatheredWrites.h"
#include "hw/MemoryArea.h"
#include "hw/WordMemory.h"

namespace sim {
namespace {

// An offset within the area, not within the memory, and a length in bytes. The bytes themselves
// are made up by the test as it writes.
struct Piece {
  std::uint32_t offset;
  std::uint32_t length;
};

struct Case {
  const char* name;
  std::vector<Piece> pieces;
};

std::vector<std::uint8_t> Contents(const WordMemory& memory) {
  std::vector<std::uint8_t> bytes(memory.Size());
  memory.ReadBytes(0, bytes);
  return bytes;
}

// Every piece goes through GatheredWrites into one memory and directly into another, and both
// memories are then compared whole. A run's end, its overlaps and its bounds are therefore judged
// against the direct writes, not against numbers worked out by hand.
TEST(GatheredWrites, LeaveMemoryAsThePiecesWrittenInOrder) {
  constexpr std::uint32_t kMemory = 6000;
  constexpr std::uint32_t kAreaBase = 8;
  // The area ends inside the memory, so a write past its end would show in the comparison. The
  // piece of 4 bytes at 4998 would reach 5002 and has to be dropped.
  constexpr std::uint32_t kAreaSize = 5000;
  const std::vector<Case> cases{
      {"pieces back to back from an odd byte", {{2, 2}, {4, 40}, {44, 40}, {84, 3}, {87, 24}}},
      {"a gap ends the run", {{1, 10}, {11, 5}, {20, 7}, {27, 1}}},
      {"a piece going back writes over the run", {{10, 20}, {30, 10}, {15, 3}, {18, 6}}},
      {"a piece outside the area is dropped, the run goes on", {{100, 6}, {4998, 4}, {106, 6}, {5000, 0}}},
      {"a run longer than one block", {{3, 1500}, {1503, 1500}, {3003, 5}}},
      {"one piece longer than one block", {{1, 4100}, {4101, 7}}},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WordMemory gathered(kMemory);
    WordMemory direct(kMemory);
    // A filler other than zero lets bytes that a gap should have left alone stand out.
    const std::vector<std::uint8_t> filler(kMemory, 0xEE);
    gathered.WriteBytes(0, filler);
    direct.WriteBytes(0, filler);
    MemoryArea gatheredArea(gathered, kAreaBase, kAreaSize);
    MemoryArea directArea(direct, kAreaBase, kAreaSize);
    {
      // Lives in a block of its own, so its destructor has put the last run into memory before the
      // contents are compared.
      GatheredWrites writes(gatheredArea);
      // Counts on across pieces and wraps after 255, so an overlapping piece brings other values
      // than the ones it covers.
      std::uint8_t next = 1;
      for (const Piece& piece : c.pieces) {
        std::vector<std::uint8_t> bytes(piece.length);
        for (std::uint8_t& byte : bytes) byte = next++;
        EXPECT_EQ(writes.Write(piece.offset, bytes), directArea.Write(piece.offset, bytes))
            << "piece at " << piece.offset;
      }
    }
    EXPECT_EQ(Contents(gathered), Contents(direct));
  }
}

// The memory is read while the gatherer is still alive, so the bytes must come from Flush and not
// from its destructor.
TEST(GatheredWrites, FlushPutsTheRunIntoMemoryAtOnce) {
  WordMemory memory(64);
  MemoryArea area(memory, 0, 64);
  GatheredWrites writes(area);
  const std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(writes.Write(3, bytes));
  writes.Flush();
  std::vector<std::uint8_t> back(bytes.size());
  memory.ReadBytes(3, back);
  EXPECT_EQ(back, bytes);
}

}  // namespace
}  // namespace sim
