// Torque and deviation monitors: which sections a cycle's sample lands in,
// the statistics and thresholds, and the requests' answers for axes with
// and without a channel.

#include <array>
#include <cstring>
#include <vector>

#include "CycleFixture.h"
#include "EcmAxisStatus.h"
#include "EcErrCode.h"
#include "VexoEcatRecords.h"

namespace drivertest {
namespace {

constexpr std::uint16_t kAxis = 3;
constexpr std::uint16_t kStatusAt = 300;
// A value that no request here is expected to answer. A result preset to it still holds it if the
// request never reports one, and the check on it then fails.
constexpr std::int32_t kResultNone = 0x7777;

using Records = std::array<TEcmMPMonSectData, 6>;

// The defaults describe a record that does get sampled: servo on, record type 1, idle, zero torque
// and zero deviation. A case therefore names only the members it is about.
struct Sample {
  std::int16_t mst = 0;
  std::int16_t torque = 0;
  std::int32_t cmd = 0;
  std::int32_t fbk = 0;
  std::uint16_t flags = vexo::AxisSts::kFlgServoOn;
  std::uint8_t recType = 1;
};

class AxisMonitor : public CycleFixture {
 protected:
  // StsOfs must equal the offset at which Step writes the record, or the cycle would sample other
  // bytes of the input image.
  void SetUp() override {
    CycleFixture::SetUp();
    Network(0, 4);
    vexo::StoreShared(Ctx(0).AxisTbl[kAxis].StsOfs, kStatusAt);
  }

  std::int32_t Add(std::uint16_t axis = kAxis) { return Request({790, 0, axis}).Result(); }
  // Enabling also creates the channel when the axis has none, so most tests never call Add.
  // Disabling creates nothing.
  std::int32_t Enable(std::uint8_t enable, std::uint16_t axis = kAxis) {
    return Request({800, 0, axis, enable}).Result();
  }
  // Answers -1 for an axis without a channel, 0 for a disabled channel and 1 for an enabled one.
  std::int32_t Status(std::uint16_t axis = kAxis) { return Request({801, 0, axis}).DataAt<std::int32_t>(4); }
  // The request fills the caller's array through the address it carries. The array starts zeroed,
  // so a refused read looks like empty statistics; pass `result` where that difference matters.
  Records Read(std::int32_t* result = nullptr, std::uint16_t axis = kAxis) {
    Records records{};
    const std::int32_t got = Request({802, 0, axis, Addr(records.data())}).Result();
    if (result != nullptr) *result = got;
    return records;
  }
  // Kind 0 is the torque threshold and kind 1 the deviation threshold. Each section holds its own
  // pair.
  std::int32_t SetThresh(std::uint16_t section, std::uint32_t kind, std::uint32_t value) {
    return Request({811, 0, kAxis, section, kind, value}).Result();
  }
  std::uint32_t GetThresh(std::uint16_t section, std::uint32_t kind, std::int32_t* result = nullptr) {
    const Reply reply = Request({812, 0, kAxis, section, kind});
    if (result != nullptr) *result = reply.Result();
    return reply.DataAt<std::uint32_t>(4);
  }

  // One input cycle whose status record of the axis carries `sample`.
  void Step(const Sample& sample) {
    // The record has to be in the board's input before the cycle runs, since each call stands for
    // exactly one sample. Members not set here stay zero.
    TEcmAxisStatus record{};
    record.RecType = sample.recType;
    record.Mst = sample.mst;
    record.Flg = sample.flags;
    record.CmdCnt = sample.cmd;
    record.FbkCnt = sample.fbk;
    record.Torq = sample.torque;
    std::uint8_t bytes[sizeof record];
    std::memcpy(bytes, &record, sizeof record);
    WriteBoardInput(0, kStatusAt, bytes);
    ASSERT_TRUE(Cycle(0));
    AwaitDpc();
  }

  static std::vector<std::uint64_t> SamplesOf(const Records& records) {
    std::vector<std::uint64_t> samples;
    for (const TEcmMPMonSectData& section : records) samples.push_back(section.Samples);
    return samples;
  }
};

TEST_F(AxisMonitor, EachSampleLandsInTheSectionsOfItsMotionState) {
  struct Case {
    const char* name;
    Sample sample;
    std::vector<std::uint64_t> samples;  // sections 0-5
  };
  // Section 5 takes every recorded sample, 4 the idle ones and 3 those of states 1 to 3. Sections
  // 0, 2 and 1 take states 1, 2 and 3 in that order. State 2, for example, counts in sections 2, 3
  // and 5. Any other state, a servo that is off or record type 0 leaves all six untouched.
  const Case cases[] = {
      {"idle", {.mst = 0}, {0, 0, 0, 0, 1, 1}},
      {"state 1", {.mst = 1}, {1, 0, 0, 1, 0, 1}},
      {"state 2", {.mst = 2}, {0, 0, 1, 1, 0, 1}},
      {"state 3", {.mst = 3}, {0, 1, 0, 1, 0, 1}},
      {"another state is not recorded", {.mst = 5}, {0, 0, 0, 0, 0, 0}},
      {"an error state is not recorded", {.mst = -2}, {0, 0, 0, 0, 0, 0}},
      {"servo off", {.mst = 1, .flags = 0}, {0, 0, 0, 0, 0, 0}},
      {"a record without torque", {.mst = 1, .recType = 0}, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Enable(1), 0);
    Step(c.sample);
    Step(c.sample);
    // Two equal steps must double each count: state 3 expects {0, 2, 0, 2, 0, 2}.
    std::vector<std::uint64_t> twice = c.samples;
    for (std::uint64_t& count : twice) count *= 2;
    EXPECT_EQ(SamplesOf(Read()), twice);
    // Removing the channel makes the next case's Enable create a new one, whose counts start at
    // zero.
    ASSERT_EQ(Request({791, 0, kAxis}).Result(), 0);
  }
}

TEST_F(AxisMonitor, StatisticsCountAbsoluteValuesAgainstTheThresholds) {
  ASSERT_EQ(Enable(1), 0);
  ASSERT_EQ(SetThresh(5, 0, 400), 0);
  ASSERT_EQ(SetThresh(5, 1, 150), 0);
  // Torque counts as 300, below the threshold 400. The deviation |1000 - 1200| = 200 exceeds 150
  // and gives the single DevOverCount.
  Step({.mst = 1, .torque = -300, .cmd = 1000, .fbk = 1200});
  // Here the torque 500 exceeds 400, while the deviation of 100 stays below 150.
  Step({.mst = 1, .torque = 500, .cmd = 5000, .fbk = 4900});
  // Counts that wrap past 32 bits are 2 apart.
  Step({.mst = 1, .torque = 100, .cmd = INT32_MIN, .fbk = INT32_MAX - 1});
  const TEcmMPMonSectData all = Read()[5];
  EXPECT_EQ(all.TorqMax, 500);
  EXPECT_EQ(all.TorqAvg, 300);  // (300 + 500 + 100) / 3
  EXPECT_EQ(all.TorqOverCount, 1u);
  EXPECT_EQ(all.DevMax, 200u);
  // The sum is 302, so the average is rounded down.
  EXPECT_EQ(all.DevAvg, 100u);  // (200 + 100 + 2) / 3 = 100
  EXPECT_EQ(all.DevOverCount, 1u);
  EXPECT_EQ(all.Samples, 3u);
  const TEcmMPMonSectData constant = Read()[0];
  EXPECT_EQ(constant.TorqOverCount, 0u) << "section 0 keeps the default threshold 1000";

  // A new threshold starts its count anew; the other kind's count stays.
  ASSERT_EQ(SetThresh(5, 0, 50), 0);
  // Earlier samples are not counted again: 300, 500 and 100 all exceed the new threshold 50, yet
  // the count reads 0 until the next sample.
  EXPECT_EQ(Read()[5].TorqOverCount, 0u);
  EXPECT_EQ(Read()[5].DevOverCount, 1u);
  Step({.mst = 0, .torque = 60});
  EXPECT_EQ(Read()[5].TorqOverCount, 1u);
}

TEST_F(AxisMonitor, ThresholdsReadBackAndResetsRestoreTheDefaults) {
  ASSERT_EQ(Enable(1), 0);
  EXPECT_EQ(GetThresh(2, 0), 1000u);
  EXPECT_EQ(GetThresh(2, 1), 100000u);
  ASSERT_EQ(SetThresh(2, 1, 250000), 0);
  ASSERT_EQ(SetThresh(2, 0, 0x1234), 0);
  ASSERT_EQ(SetThresh(4, 0, 77), 0);
  EXPECT_EQ(GetThresh(2, 1), 250000u);
  EXPECT_EQ(GetThresh(2, 0), 0x1234u);
  std::int32_t result = kResultNone;
  EXPECT_EQ(GetThresh(6, 0, &result), 0u) << "a section past the last reads 0";
  EXPECT_EQ(result, 0);
  // Setting a threshold past section 5 is answered with 0 as well, so the result does not tell
  // whether the section exists.
  EXPECT_EQ(SetThresh(6, 0, 5), 0);

  Step({.mst = 2, .torque = 10});
  // The sample of state 2 went to sections 2, 3 and 5. Resetting section 2 clears its count and
  // both its thresholds and leaves the other two counts at 1.
  ASSERT_EQ(Request({806, 0, kAxis, 2}).Result(), 0);
  EXPECT_EQ(SamplesOf(Read()), (std::vector<std::uint64_t>{0, 0, 0, 1, 0, 1}));
  EXPECT_EQ(GetThresh(2, 0), 1000u);
  EXPECT_EQ(GetThresh(2, 1), 100000u);
  EXPECT_EQ(GetThresh(4, 0), 77u) << "other sections keep theirs";
  EXPECT_EQ(Request({806, 0, kAxis, 6}).Result(), 0);
  EXPECT_EQ(SamplesOf(Read()), (std::vector<std::uint64_t>{0, 0, 0, 1, 0, 1}));

  // The reset of a whole axis clears all six sections and puts their thresholds back to the
  // defaults, section 4's 77 included.
  ASSERT_EQ(Request({805, 0, kAxis}).Result(), 0);
  EXPECT_EQ(SamplesOf(Read()), (std::vector<std::uint64_t>(6, 0)));
  EXPECT_EQ(GetThresh(4, 0), 1000u);
  EXPECT_EQ(Status(), 1) << "a reset keeps the enable";

  Step({.mst = 0});
  // This request names no axis, only the network, and still clears the axis's samples.
  ASSERT_EQ(Request({804, 0}).Result(), 0);
  EXPECT_EQ(SamplesOf(Read()), (std::vector<std::uint64_t>(6, 0)));
}

TEST_F(AxisMonitor, ChannelsComeAndGoByRequest) {
  EXPECT_EQ(Status(), -1);
  EXPECT_EQ(Add(), 0);
  EXPECT_EQ(Add(), ecErr_NoMemory) << "one channel per axis";
  EXPECT_EQ(Status(), 0);
  Step({.mst = 0});
  EXPECT_EQ(SamplesOf(Read()), (std::vector<std::uint64_t>(6, 0))) << "a disabled channel samples nothing";
  EXPECT_EQ(Enable(1), 0);
  EXPECT_EQ(Status(), 1);
  Step({.mst = 0});
  // Only the step between Enable(1) and Enable(0) is sampled. The disabled channel keeps its
  // statistics and can still be read, hence one sample below.
  EXPECT_EQ(Enable(0), 0);
  EXPECT_EQ(Status(), 0);
  Step({.mst = 0});
  EXPECT_EQ(Read()[5].Samples, 1u);
  EXPECT_EQ(Request({791, 0, kAxis}).Result(), 0);
  EXPECT_EQ(Status(), -1);
  EXPECT_EQ(Request({791, 0, kAxis}).Result(), 0) << "removing nothing answers 0";
  EXPECT_EQ(Enable(0), 0);
  EXPECT_EQ(Status(), -1) << "disabling creates nothing";

  EXPECT_EQ(Add(64), ecErr_NoMemory) << "an axis the cycle never samples gets no channel";
  // Enable answers 0 here although no channel could be made; only Status shows that.
  EXPECT_EQ(Enable(1, 64), 0);
  EXPECT_EQ(Status(64), -1);
  EXPECT_EQ(Request({790, 2, kAxis}).Result(), ecErr_DrvBadPort);
}

TEST_F(AxisMonitor, AnAxisWithoutChannelAnswersNoChannel) {
  Records records{};
  records[0].Reserved[0] = 0x5A;
  std::int32_t result = kResultNone;
  Read(&result);
  EXPECT_EQ(result, ecErr_DrvNoMonChan);
  EXPECT_EQ(Request({803, 0, kAxis, Addr(records.data())}).Result(), ecErr_DrvNoMonChan);
  EXPECT_EQ(SetThresh(0, 0, 5), ecErr_DrvNoMonChan);
  EXPECT_EQ(GetThresh(0, 0, &result), 0u);
  EXPECT_EQ(result, ecErr_DrvNoMonChan);
  // Both resets answer 0 without a channel, unlike reading, writing and the threshold requests,
  // which answer ecErr_DrvNoMonChan.
  EXPECT_EQ(Request({805, 0, kAxis}).Result(), 0);
  EXPECT_EQ(Request({806, 0, kAxis, 1}).Result(), 0);
  EXPECT_EQ(Status(), -1) << "nothing above made a channel";
}

TEST_F(AxisMonitor, WrittenStatisticsReadBackAndGoOnFromTheTotals) {
  ASSERT_EQ(Enable(1), 0);
  Records written{};
  for (std::size_t section = 0; section < written.size(); ++section) {
    written[section].TorqMax = static_cast<std::uint16_t>(100 + section);
    written[section].TorqAvg = 7;
    written[section].TorqOverCount = 9;
    written[section].DevMax = 1000;
    written[section].DevAvg = 8;
    written[section].DevOverCount = 11;
    written[section].Samples = 40;
  }
  ASSERT_EQ(Request({803, 0, kAxis, Addr(written.data())}).Result(), 0);
  Records read{};
  read[3].Reserved[2] = 0xA5;
  ASSERT_EQ(Request({802, 0, kAxis, Addr(read.data())}).Result(), 0);
  EXPECT_EQ(read[3].Reserved[2], 0xA5) << "unused bytes stay the caller's";
  // Cleared again so that memcmp can compare whole records: the reserved bytes of `written` are
  // zero.
  read[3].Reserved[2] = 0;
  EXPECT_EQ(std::memcmp(read.data(), written.data(), sizeof read), 0);
  // A null address is answered with 0 in both directions. The null write also changes nothing, as
  // the 41 samples below show.
  EXPECT_EQ(Request({802, 0, kAxis, 0}).Result(), 0);
  EXPECT_EQ(Request({803, 0, kAxis, 0}).Result(), 0);

  // The totals were never written: the next average is the sample over 41.
  Step({.mst = 0, .torque = 410});
  EXPECT_EQ(Read()[5].Samples, 41u);
  EXPECT_EQ(Read()[5].TorqAvg, 10);
  EXPECT_EQ(Read()[5].TorqMax, 410);
}

TEST_F(AxisMonitor, LastCloseRemovesEveryChannel) {
  ASSERT_EQ(Enable(1), 0);
  auto other = Open();
  // The channel belongs to the board, not to the file that enabled it, so it outlives this close
  // and goes with the last one.
  Close(file_);
  EXPECT_EQ(Request(*other, {801, 0, kAxis}).DataAt<std::int32_t>(4), 1) << "an application still has the board";
  Close(other);
  file_ = Open();
  EXPECT_EQ(Status(), -1);
}

}  // namespace
}  // namespace drivertest
