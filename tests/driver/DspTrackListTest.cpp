// The published command indexes: exactly the tracked entries, never a
// still-tracked index missing for a reader, the 1000-entry limit and the
// time-out ageing.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "DspTrackList.h"
#include "SharedWord.h"

namespace drivertest {
namespace {

class TrackList : public ::testing::Test {
 protected:
  std::vector<std::uint16_t> Published() const {
    std::vector<std::uint16_t> indexes(ctx_->PendCmdIdx, ctx_->PendCmdIdx + vexo::LoadShared(ctx_->NumPendCmds));
    std::sort(indexes.begin(), indexes.end());
    return indexes;
  }
  std::unique_ptr<WdmNetCtxt> ctx_ = std::make_unique<WdmNetCtxt>();
  vexo::DspTrackList list_{*ctx_, 0};
};

TEST_F(TrackList, RemovalMovesOnlyTheLastEntryIntoTheFreedSlot) {
  for (std::uint16_t seq = 1; seq <= 5; ++seq) ASSERT_TRUE(list_.DspTrack_Add(seq, false, 0, 1000, 0));
  ASSERT_TRUE(list_.Remove(2));
  // Slots of 1, 3 and 4 are untouched: a reader in the middle of a scan
  // still finds them where they were.
  EXPECT_EQ(ctx_->PendCmdIdx[0], 1);
  EXPECT_EQ(ctx_->PendCmdIdx[1], 5);
  EXPECT_EQ(ctx_->PendCmdIdx[2], 3);
  EXPECT_EQ(ctx_->PendCmdIdx[3], 4);
  EXPECT_EQ(ctx_->NumPendCmds, 4);
  EXPECT_FALSE(list_.Remove(2));
}

TEST_F(TrackList, AnswersReleaseOrStampTheirEntry) {
  list_.DspTrack_Add(10, false, 0, 1000, 0);
  list_.DspTrack_Add(11, false, 0, 1000, 0);
  list_.OnAnswer(10, /*hold=*/false, 5);
  list_.OnAnswer(11, /*hold=*/true, 5);
  list_.OnAnswer(99, false, 5);  // nobody tracks it
  EXPECT_EQ(Published(), std::vector<std::uint16_t>{11});
  list_.DspTrack_OnInPDO(6);
  EXPECT_EQ(Published(), std::vector<std::uint16_t>{11});
  list_.DspTrack_OnInPDO(7);
  EXPECT_TRUE(Published().empty());
}

TEST_F(TrackList, HoldStampZeroWaitsForTheTimeOut) {
  list_.DspTrack_Add(3, true, 0, 0, 0);  // answered before the first input cycle
  list_.DspTrack_OnInPDO(100);
  EXPECT_EQ(Published(), std::vector<std::uint16_t>{3});
  list_.DspTrack_Age(500);
  EXPECT_TRUE(Published().empty());
}

TEST_F(TrackList, AgeingKeepsEntriesUntilTimeOutPlusHalfASecond) {
  const std::uint32_t start = 0xFFFFFF00;  // across the clock's wrap
  list_.DspTrack_Add(1, false, 0, 0, start);
  list_.DspTrack_Add(2, false, 0, 1000, start);
  list_.DspTrack_Age(start + 499);
  EXPECT_EQ(Published(), (std::vector<std::uint16_t>{1, 2}));
  list_.DspTrack_Age(start + 500);
  EXPECT_EQ(Published(), std::vector<std::uint16_t>{2});
  list_.DspTrack_Age(start + 1499);
  EXPECT_EQ(Published(), std::vector<std::uint16_t>{2});
  list_.DspTrack_Age(start + 1500);
  EXPECT_TRUE(Published().empty());
}

TEST_F(TrackList, ThousandAndFirstCommandIsNotTracked) {
  for (std::uint16_t seq = 1; seq <= vexo::DspTrackList::kMaxEntries; ++seq)
    ASSERT_TRUE(list_.DspTrack_Add(seq, false, 0, 1000, 0));
  EXPECT_FALSE(list_.DspTrack_Add(1001, false, 0, 1000, 0));
  EXPECT_EQ(ctx_->NumPendCmds, vexo::DspTrackList::kMaxEntries);
}

TEST(TrackListCycles, InputCounterSkipsZeroWhenItWraps) {
  struct Row {
    std::uint16_t stamp, last;
    std::uint32_t cycles;
  };
  for (const Row& row : {Row{5, 5, 0}, Row{5, 7, 2}, Row{0xFFFF, 1, 1}, Row{0xFFFE, 1, 2}, Row{0xFFFF, 2, 2}}) {
    EXPECT_EQ(vexo::DspTrackList::CyclesSince(row.stamp, row.last), row.cycles) << row.stamp << " -> " << row.last;
  }
}

}  // namespace
}  // namespace drivertest
