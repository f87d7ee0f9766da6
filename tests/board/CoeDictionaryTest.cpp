// A slave's object dictionary as a slave model and the master use it: the
// model's free reads and writes, the master's transfers under the access
// bits of each AL state, the write hooks a model watches objects with, and
// the object lists.

#include <gtest/gtest.h>

#include <vector>

#include "slaves/AlState.h"
#include "slaves/CoeDictionary.h"

namespace sim {
namespace {

using namespace coe;
using Bytes = std::vector<std::uint8_t>;

Object Var(std::uint16_t index, std::uint16_t access, Bytes value, std::uint16_t type = type::kUnsigned16) {
  const auto bits = static_cast<std::uint16_t>(type::IsString(type) ? 8 * 8 : 8 * value.size());
  return {index, code::kVar, type, "object", {{type, bits, access, "entry", std::move(value), {}}}};
}

TEST(CoeDictionary, TransfersFollowTheAccessBitsOfTheState) {
  CoeDictionary dictionary;
  dictionary.Add(Var(0x2000, access::kReadOnly, {1, 0}));
  dictionary.Add(Var(0x2001, access::kReadWritePreOp, {2, 0}));
  dictionary.Add(Var(0x2002, access::kReadWrite, {3, 0}));
  dictionary.Add(Var(0x2003, access::kWritePreOp | access::kWriteOp, {4, 0}));
  struct Case {
    std::uint16_t index;
    std::uint8_t state;
    std::uint32_t read;
    std::uint32_t write;
  };
  const Case cases[] = {
      {0x2000, al::kPreOp, 0, abort::kReadOnly},
      {0x2001, al::kPreOp, 0, 0},
      {0x2001, al::kSafeOp, 0, abort::kDeviceState},
      {0x2001, al::kOp, 0, abort::kDeviceState},
      {0x2002, al::kOp, 0, 0},
      {0x2003, al::kSafeOp, abort::kWriteOnly, abort::kDeviceState},
      {0x2003, al::kOp, abort::kWriteOnly, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.index << " state " << int{c.state});
    const Bytes before(dictionary.Value(c.index, 0)->begin(), dictionary.Value(c.index, 0)->end());
    EXPECT_EQ(dictionary.UploadEntry(c.index, 0, c.state).abortCode, c.read);
    EXPECT_EQ(dictionary.DownloadEntry(c.index, 0, Bytes{9, 9}, c.state), c.write);
    const Bytes after(dictionary.Value(c.index, 0)->begin(), dictionary.Value(c.index, 0)->end());
    EXPECT_EQ(after, (c.write == 0 ? Bytes{9, 9} : before));
  }
  // A string takes up to its size.
  dictionary.Add(Var(0x2004, access::kReadWrite, {'a', 'b'}, type::kVisibleString));
  EXPECT_EQ(dictionary.DownloadEntry(0x2004, 0, Bytes(9, 'x'), al::kOp), abort::kLengthTooHigh);
  EXPECT_EQ(dictionary.DownloadEntry(0x2004, 0, Bytes(8, 'x'), al::kOp), 0u);
  EXPECT_EQ(dictionary.DownloadEntry(0x2004, 0, Bytes{}, al::kOp), 0u);
  EXPECT_EQ(dictionary.UploadEntry(0x2004, 0, al::kOp).data, Bytes{});

  // The model writes whatever the access bits say, but only in the entry's size.
  EXPECT_TRUE(dictionary.Set<std::uint16_t>(0x2000, 0, 0x1234));
  EXPECT_EQ(dictionary.Get<std::uint16_t>(0x2000, 0), 0x1234);
  EXPECT_FALSE(dictionary.Set<std::uint32_t>(0x2000, 0, 1));
  EXPECT_FALSE(dictionary.Get<std::uint32_t>(0x2000, 0));
  EXPECT_FALSE(dictionary.Set<std::uint16_t>(0x2000, 1, 1));
}

TEST(CoeDictionary, WriteHooksMayRefuseAndMayChangeOtherEntries) {
  CoeDictionary dictionary;
  dictionary.Add(Var(0x6060, access::kReadWrite, {8}, type::kInteger8));
  dictionary.Add(Var(0x6061, access::kReadOnly, {8}, type::kInteger8));
  int calls = 0;
  dictionary.OnWrite(0x6060, [&calls](CoeDictionary& own, std::uint16_t index, std::uint8_t sub,
                                      std::span<const std::uint8_t> value) -> std::uint32_t {
    ++calls;
    EXPECT_EQ(index, 0x6060);
    EXPECT_EQ(sub, 0);
    if (value[0] > 10) return abort::kValueRange;
    own.SetValue(0x6061, 0, value);
    return 0;
  });
  EXPECT_EQ(dictionary.DownloadEntry(0x6060, 0, Bytes{11}, al::kOp), abort::kValueRange);
  EXPECT_EQ(dictionary.Get<std::int8_t>(0x6060, 0), 8);
  EXPECT_EQ(dictionary.DownloadEntry(0x6060, 0, Bytes{1, 2}, al::kOp), abort::kLengthTooHigh);
  EXPECT_EQ(calls, 1) << "a write of the wrong size never reaches the hook";

  // A copy (a slave moved into its network) keeps watching its own entries.
  CoeDictionary copy = dictionary;
  EXPECT_EQ(copy.DownloadEntry(0x6060, 0, Bytes{3}, al::kPreOp), 0u);
  EXPECT_EQ(copy.Get<std::int8_t>(0x6061, 0), 3);
  EXPECT_EQ(dictionary.Get<std::int8_t>(0x6061, 0), 8);
  // The model's own writes pass no hook.
  EXPECT_TRUE(copy.Set<std::int8_t>(0x6060, 0, 42));
  EXPECT_EQ(calls, 2);
  copy.OnWrite(0x6060, {});
  EXPECT_EQ(copy.DownloadEntry(0x6060, 0, Bytes{99}, al::kPreOp), 0u);
  EXPECT_EQ(calls, 2);

  copy.RestoreDefaults();
  EXPECT_EQ(copy.Get<std::int8_t>(0x6060, 0), 8);
}

// A model's plain field bound to an entry is the entry's value for every
// way in: the model's writes of the field, SDO transfers, the model's own
// access through the dictionary, power-up defaults and a replaced object.
TEST(CoeDictionary, ABoundEntryAndItsFieldAreOneValue) {
  CoeDictionary dictionary;
  dictionary.Add(Var(0x6060, access::kReadWrite, {8}, type::kInteger8));
  dictionary.Add(Var(0x6064, access::kReadOnly, {1, 0, 0, 0}, type::kInteger32));
  dictionary.Add(Var(0x2004, access::kReadWrite, {'a'}, type::kVisibleString));
  dictionary.OnWrite(0x6060, [](CoeDictionary&, std::uint16_t, std::uint8_t, std::span<const std::uint8_t> value) {
    return value[0] > 10 ? abort::kValueRange : 0u;
  });
  std::int8_t mode = 0;
  std::int32_t position = 0;
  ASSERT_TRUE(dictionary.Bind(0x6060, 0, mode));
  ASSERT_TRUE(dictionary.Bind(0x6064, 0, position));
  EXPECT_EQ(mode, 8) << "the field takes the entry's value";
  EXPECT_EQ(position, 1);

  position = -5;
  EXPECT_EQ(dictionary.UploadEntry(0x6064, 0, al::kOp).data, (Bytes{0xFB, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(dictionary.Get<std::int32_t>(0x6064, 0), -5);
  EXPECT_EQ(dictionary.DownloadEntry(0x6060, 0, Bytes{9}, al::kOp), 0u);
  EXPECT_EQ(mode, 9);
  EXPECT_EQ(dictionary.DownloadEntry(0x6060, 0, Bytes{11}, al::kOp), abort::kValueRange);
  EXPECT_EQ(mode, 9) << "a refused write leaves the field";
  EXPECT_TRUE(dictionary.Set<std::int8_t>(0x6060, 0, 10));
  EXPECT_EQ(mode, 10);

  // A copy holds the values itself; the original stays bound.
  CoeDictionary copy = dictionary;
  mode = 3;
  EXPECT_EQ(copy.Get<std::int8_t>(0x6060, 0), 10);
  EXPECT_EQ(dictionary.Get<std::int8_t>(0x6060, 0), 3);

  dictionary.RestoreDefaults();
  EXPECT_EQ(mode, 8);
  EXPECT_EQ(position, 1);
  dictionary.Add(Var(0x6064, access::kReadOnly, {7, 0, 0, 0}, type::kInteger32));
  EXPECT_EQ(position, 7) << "a replaced object keeps its binding";
  position = 6;
  EXPECT_EQ(dictionary.Get<std::int32_t>(0x6064, 0), 6);

  // Only an entry of the field's size, no string, no missing entry.
  std::int16_t narrow = 0;
  std::uint8_t byte = 0;
  EXPECT_FALSE(dictionary.Bind(0x6064, 0, narrow));
  EXPECT_FALSE(dictionary.Bind(0x2004, 0, byte));
  EXPECT_FALSE(dictionary.Bind(0x6065, 0, narrow));
  EXPECT_FALSE(dictionary.Bind(0x6064, 1, position));
}

TEST(CoeDictionary, ListsSelectObjectsByTheirEntriesAccess) {
  CoeDictionary dictionary;
  dictionary.Add(Var(0x1000, access::kReadOnly, {0, 0}));
  dictionary.Add(Var(0x6000, access::kReadOnly | access::kTxPdoMappable, {0, 0}));
  dictionary.Add(Var(0x7000, access::kReadWrite | access::kRxPdoMappable, {0, 0}));
  dictionary.Add(Var(0x8000, access::kReadWrite | access::kBackup | access::kSetting, {0, 0}));
  Object record{0x1600, code::kRecord, type::kPdoMapping, "mapping", {}};
  record.entries.push_back({type::kUnsigned8, 8, access::kReadOnly, "count", {1}, {}});
  record.entries.push_back({type::kUnsigned32, 32, access::kReadWrite | access::kBackup, "first", {0, 0, 0, 0}, {}});
  dictionary.Add(record);
  using List = std::vector<std::uint16_t>;
  EXPECT_EQ(dictionary.List(1), (List{0x1000, 0x1600, 0x6000, 0x7000, 0x8000}));
  EXPECT_EQ(dictionary.List(2), (List{0x7000}));
  EXPECT_EQ(dictionary.List(3), (List{0x6000}));
  EXPECT_EQ(dictionary.List(4), (List{0x1600, 0x8000}));
  EXPECT_EQ(dictionary.List(5), (List{0x8000}));
  EXPECT_FALSE(dictionary.List(0));
  EXPECT_FALSE(dictionary.List(6));
  EXPECT_EQ(dictionary.UploadEntry(0x1600, 2, al::kPreOp).abortCode, abort::kNoSubIndex);
  EXPECT_EQ(dictionary.DownloadEntry(0x1601, 0, Bytes{0}, al::kPreOp), abort::kNoObject);
}

}  // namespace
}  // namespace sim
