// Board memory's block copies: any range, aligned or not, whole words and
// pieces of words, moves exactly its bytes and leaves its neighbours alone.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hw/WordMemory.h"

namespace sim {
namespace {

TEST(WordMemory, BlockCopiesOfEveryAlignmentMoveExactlyTheirBytes) {
  constexpr std::uint32_t kSize = 32;
  for (std::uint32_t offset = 0; offset < 4; ++offset) {
    for (std::uint32_t length = 0; length <= 13; ++length) {
      SCOPED_TRACE(testing::Message() << "offset " << offset << " length " << length);
      WordMemory memory(kSize);
      std::vector<std::uint8_t> filler(kSize, 0xEE);
      memory.WriteBytes(0, filler);
      std::vector<std::uint8_t> data(length);
      for (std::uint32_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(0x10 + i);
      memory.WriteBytes(offset + 4, data);

      std::vector<std::uint8_t> all(kSize);
      memory.ReadBytes(0, all);
      for (std::uint32_t at = 0; at < kSize; ++at) {
        const bool inside = at >= offset + 4 && at < offset + 4 + length;
        EXPECT_EQ(all[at], inside ? data[at - offset - 4] : 0xEE) << "byte " << at;
      }
      std::vector<std::uint8_t> back(length);
      memory.ReadBytes(offset + 4, back);
      EXPECT_EQ(back, data);
      // Bytes are numbered little-endian inside the words a register access sees.
      if (length >= 4) {
        EXPECT_EQ(memory.Load(offset + 4, 4), 0x13121110u);
      }
    }
  }
}

}  // namespace
}  // namespace sim
