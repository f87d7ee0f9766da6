// The published command indexes: exactly the tracked entries, never a
// still-tracked index missing for a reader, the 1000-entry limit and the
// time-out ageing.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "DspTrackList.h"
#include "PublishedCmdIdx.h"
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

// A reader scans the published list while the driver removes one command
// and tracks another, at every point of the scan: the index it looks for
// stays tracked throughout, so the reader must find it.
TEST_F(TrackList, ReaderFindsAnIndexThatStaysTrackedWhateverChangesDuringItsScan) {
  struct Row {
    const char* name;
    std::vector<std::uint16_t> tracked;
    std::uint16_t wanted;
    std::uint16_t removed;  // its slot takes the last entry
    std::uint16_t added;
  };
  const Row rows[] = {
      {"last entry moves below the reader", {1, 2, 3}, 3, 1, 4},
      {"last entry moves into the middle", {1, 2, 3, 4, 5}, 5, 2, 6},
      {"wanted entry stays in place", {1, 2, 3, 4}, 2, 4, 5},
      {"the first of two", {7, 8}, 7, 8, 9},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (std::size_t changeAt = 0; changeAt < row.tracked.size(); ++changeAt) {
      SCOPED_TRACE(changeAt);
      list_.Clear();
      for (std::uint16_t seq : row.tracked) ASSERT_TRUE(list_.DspTrack_Add(seq, false, 0, 1000, 0));
      std::size_t reads = 0;
      const bool found = vexo::IsCmdIdxPublished(*ctx_, row.wanted, [&](unsigned) {
        if (reads++ != changeAt) return;
        ASSERT_TRUE(list_.Remove(row.removed));
        ASSERT_TRUE(list_.DspTrack_Add(row.added, false, 0, 1000, 0));
      });
      EXPECT_TRUE(found);
    }
  }
}

// Random removals, releases, ageing and new commands between any two reads
// of a scan: an index tracked from before the scan to after it is always
// found; an index never tracked never is.
TEST_F(TrackList, ReaderNeverMissesAStillTrackedIndexUnderRandomChanges) {
  std::mt19937 random(20250107);
  std::uint16_t nextSeq = 1;
  for (int round = 0; round < 3000; ++round) {
    list_.Clear();
    vexo::StoreShared(ctx_->NumPendCmds, std::uint16_t{0});
    const std::size_t initial = 1 + random() % 40;
    std::vector<std::uint16_t> others;
    for (std::size_t i = 0; i < initial; ++i) {
      const std::uint16_t seq = nextSeq++;
      // Other entries may be answered with hold (released by input cycles)
      // or expire (time-out 0); the wanted one does neither.
      const bool held = random() % 2 == 0;
      ASSERT_TRUE(list_.DspTrack_Add(seq, held, held ? std::uint16_t{1} : std::uint16_t{0},
                                     held ? std::uint16_t{1000} : std::uint16_t{0}, 0));
      others.push_back(seq);
    }
    const std::uint16_t wanted = others[random() % others.size()];
    ASSERT_TRUE(list_.Remove(wanted));
    ASSERT_TRUE(list_.DspTrack_Add(wanted, false, 0, 60000, 0));  // wherever the last slot is
    others.erase(std::find(others.begin(), others.end(), wanted));
    const std::uint16_t neverTracked = 0xFFFF;

    auto change = [&](unsigned) {
      for (int n = static_cast<int>(random() % 4); n-- > 0;) {
        switch (random() % 5) {
          case 0:
          case 1:
            if (!others.empty()) {
              const std::size_t pick = random() % others.size();
              list_.Remove(others[pick]);
              others.erase(others.begin() + static_cast<std::ptrdiff_t>(pick));
            }
            break;
          case 2: list_.DspTrack_OnInPDO(3); break;      // releases every held entry
          case 3: list_.DspTrack_Age(600); break;        // expires every time-out 0 entry
          default:
            if (list_.DspTrack_Add(nextSeq, false, 0, 1000, 0)) others.push_back(nextSeq);
            ++nextSeq;
            break;
        }
      }
    };
    ASSERT_TRUE(vexo::IsCmdIdxPublished(*ctx_, wanted, change)) << "round " << round;
    ASSERT_FALSE(vexo::IsCmdIdxPublished(*ctx_, neverTracked, change)) << "round " << round;
    if (nextSeq > 60000) nextSeq = 1;
  }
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
