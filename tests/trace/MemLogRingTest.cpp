// The memory log's ring: wrap-around, dump order and bounds taken from the
// shared header.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "MemLogRing.h"

namespace trace_tests {
namespace {

// A view of header and ring in ordinary memory.
class RingBuffer {
 public:
  explicit RingBuffer(std::size_t capacity)
      : memory_(vexo::kMemLogHeaderBytes + capacity), ring_(memory_.data(), memory_.size()) {
    ring_.Initialise();
  }
  vexo::TMemLogRing& Ring() { return ring_; }
  std::string Dump() const {
    std::string out;
    ring_.ReadOldestFirst([&out](const std::byte* data, std::size_t count) {
      out.append(reinterpret_cast<const char*>(data), count);
    });
    return out;
  }
  vexo::TMemLogHeader& Header() { return *reinterpret_cast<vexo::TMemLogHeader*>(memory_.data()); }

 private:
  std::vector<std::byte> memory_;  // operator new aligns it for the header
  vexo::TMemLogRing ring_;
};

std::string Text(char first, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(first + i % 26);
  return text;
}

TEST(MemLogRing, AppendsWrapAndDumpsOldestFirst) {
  struct Case {
    const char* name;
    std::vector<std::string> appended;
    std::uint64_t total;
    std::string dumped;
  };
  const std::string a = Text('a', 60), b = Text('A', 60), big = Text('a', 250);
  const Case cases[] = {
      {"not yet full", {"hello ", "ring"}, 10, "hello ring"},
      // 60 + 60 into 100: the second text splits 40 at offset 60 and 20 at 0;
      // the dump starts with the byte at offset 20.
      {"wrapped", {a, b}, 120, a.substr(20) + b},
      {"exactly full", {a, Text('A', 40)}, 100, a + Text('A', 40)},
      // A text longer than the ring keeps its last 100 bytes.
      {"overlong", {big}, 250, big.substr(150)},
      {"overlong after others", {a, big}, 310, big.substr(150)},
  };
  for (const Case& c : cases) {
    RingBuffer buffer(100);
    for (const auto& text : c.appended) EXPECT_TRUE(buffer.Ring().Append(text)) << c.name;
    EXPECT_EQ(buffer.Ring().Total(), c.total) << c.name;
    EXPECT_EQ(buffer.Dump(), c.dumped) << c.name;
  }
}

TEST(MemLogRing, NothingIsWrittenWhileDumpingOrWithAHeaderThatDoesNotFitTheView) {
  RingBuffer buffer(100);
  EXPECT_EQ(buffer.Header().capacity, 100u);
  buffer.Ring().SetDumping(true);
  EXPECT_FALSE(buffer.Ring().Append("lost"));
  buffer.Ring().SetDumping(false);
  EXPECT_FALSE(buffer.Ring().Append(""));
  EXPECT_TRUE(buffer.Ring().Append("kept"));
  EXPECT_EQ(buffer.Dump(), "kept");

  // Another process wrote a capacity larger than this view: unusable.
  buffer.Header().capacity = 101;
  EXPECT_FALSE(buffer.Ring().Append("x"));
  EXPECT_EQ(buffer.Dump(), "");
  buffer.Header().capacity = 0;
  EXPECT_FALSE(buffer.Ring().Append("x"));
}

}  // namespace
}  // namespace trace_tests
