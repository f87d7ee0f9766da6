// The owned marks of a network (requests 890 and 891): a mark is set while
// any handle holds it and cleared when the last hold ends, given back or
// ended with its handle's clean-up; an exclusive take is refused while the
// mark is set; a bad mark or network changes nothing.

#include <vector>

#include "DriverFixture.h"
#include "EcErrCode.h"
#include "NetFlags.h"
#include "NetMarks.h"

namespace drivertest {
namespace {

using vexo::TestBits;
namespace NetFlags = vexo::NetFlags;

constexpr std::uint64_t kTake = 890;
constexpr std::uint64_t kGive = 891;

class NetMarks : public DriverFixture {
 protected:
  // The take's result and whether the handle now holds the mark (-1: no data).
  std::pair<std::int32_t, int> Take(wdm::FileObject& file, unsigned net, std::uint32_t mark, bool exclusive) {
    const Reply reply = Request(file, {kTake, net, mark, exclusive ? 1u : 0u});
    const int held = reply.information == 8 ? static_cast<int>(reply.DataAt<std::uint32_t>(4)) : -1;
    return {reply.Result(), held};
  }
  std::int32_t Give(wdm::FileObject& file, unsigned net, std::uint32_t mark) {
    return Request(file, {kGive, net, mark}).Result();
  }
  bool Set(unsigned net, std::uint32_t bits) { return TestBits(device_->NetCtxt(net).NetFlags, bits); }
};

TEST_F(NetMarks, AMarkStaysSetUntilItsLastHolderGivesItBackOrCloses) {
  auto other = Open(process_);
  for (const std::uint32_t mark : {NetFlags::CfgFileLoading, NetFlags::DcSetupRunning}) {
    SCOPED_TRACE(mark);
    EXPECT_EQ(Take(*file_, 1, mark, false), std::make_pair(0, 1));
    EXPECT_EQ(Take(*other, 1, mark, false), std::make_pair(0, 1)) << "taken beside the first holder";
    EXPECT_FALSE(Set(0, mark)) << "the other network's word";
    EXPECT_EQ(Give(*other, 1, mark), 0);
    EXPECT_EQ(Give(*other, 1, mark), 0) << "a hold the handle does not have";
    EXPECT_TRUE(Set(1, mark)) << "still held by the first handle";
    EXPECT_EQ(Give(*file_, 1, mark), 0);
    EXPECT_FALSE(Set(1, mark));
  }

  // A handle that closes holding marks gives them back with its clean-up;
  // a mark another handle holds stays.
  EXPECT_EQ(Take(*other, 0, NetFlags::CfgFileLoading, false), std::make_pair(0, 1));
  EXPECT_EQ(Take(*other, 0, NetFlags::CfgFileLoading, false), std::make_pair(0, 1));
  EXPECT_EQ(Take(*other, 0, NetFlags::DcSetupRunning, true), std::make_pair(0, 1));
  EXPECT_EQ(Take(*file_, 0, NetFlags::CfgFileLoading, false), std::make_pair(0, 1));
  Close(other);
  EXPECT_TRUE(Set(0, NetFlags::CfgFileLoading));
  EXPECT_FALSE(Set(0, NetFlags::DcSetupRunning));
  EXPECT_EQ(Give(*file_, 0, NetFlags::CfgFileLoading), 0);
  EXPECT_FALSE(Set(0, NetFlags::CfgFileLoading));
}

TEST_F(NetMarks, AnExclusiveTakeIsRefusedWhileTheMarkIsSetByAnyone) {
  auto other = Open(process_);
  EXPECT_EQ(Take(*file_, 0, NetFlags::DcSetupRunning, true), std::make_pair(0, 1));
  EXPECT_EQ(Take(*other, 0, NetFlags::DcSetupRunning, true), std::make_pair(0, 0));
  EXPECT_EQ(Give(*other, 0, NetFlags::DcSetupRunning), 0) << "the refused handle holds nothing";
  EXPECT_TRUE(Set(0, NetFlags::DcSetupRunning));
  EXPECT_EQ(Give(*file_, 0, NetFlags::DcSetupRunning), 0);
  EXPECT_EQ(Take(*other, 0, NetFlags::DcSetupRunning, true), std::make_pair(0, 1));
  EXPECT_EQ(Give(*other, 0, NetFlags::DcSetupRunning), 0);

  // A mark set straight in the shared word refuses it too.
  vexo::SetBits(device_->NetCtxt(0).NetFlags, NetFlags::DcSetupRunning);
  EXPECT_EQ(Take(*file_, 0, NetFlags::DcSetupRunning, true), std::make_pair(0, 0));
  Close(other);
}

// The house-keeping's download of the saved configuration that ended with
// its handle never told its outcome: the tables are marked for a new
// download. A holder that gives it back leaves the tables alone.
TEST_F(NetMarks, TheSavedConfigurationDownloadOfAClosedHandleIsDoneAgain) {
  auto keeper = Open(process_);
  vexo::SetBits(device_->NetCtxt(0).NetFlags, NetFlags::HostTablesBuilt);
  EXPECT_EQ(Take(*keeper, 0, NetFlags::SavedCfgDownloading, true), std::make_pair(0, 1));
  EXPECT_EQ(Give(*keeper, 0, NetFlags::SavedCfgDownloading), 0);
  EXPECT_TRUE(Set(0, NetFlags::HostTablesBuilt));

  EXPECT_EQ(Take(*keeper, 0, NetFlags::SavedCfgDownloading, true), std::make_pair(0, 1));
  Close(keeper);
  EXPECT_FALSE(Set(0, NetFlags::SavedCfgDownloading));
  EXPECT_FALSE(Set(0, NetFlags::HostTablesBuilt));
}

TEST_F(NetMarks, ABadMarkOrNetworkChangesNothing) {
  MakeBoard(0x1234);  // one port
  const std::uint32_t before = device_->NetCtxt(0).NetFlags;
  struct Case {
    const char* what;
    unsigned net;
    std::uint32_t mark;
    std::int32_t result;
  } const cases[] = {
      {"no owned mark", 0, NetFlags::HostTablesBuilt, ecErr_OutOfRange},
      {"two marks at once", 0, NetFlags::CfgFileLoading | NetFlags::DcSetupRunning, ecErr_OutOfRange},
      {"no mark", 0, 0, ecErr_OutOfRange},
      {"a port the board lacks", 1, NetFlags::CfgFileLoading, ecErr_DrvBadPort},
      {"a port far beyond", 0xFFFFFFFF, NetFlags::CfgFileLoading, ecErr_DrvBadPort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Take(*file_, c.net, c.mark, false).first, c.result);
    EXPECT_EQ(Give(*file_, c.net, c.mark), c.result);
    EXPECT_EQ(device_->NetCtxt(0).NetFlags, before);
  }
  // A block too short for the take's slots.
  EXPECT_EQ(Request(*file_, {kTake, 0, NetFlags::CfgFileLoading}, 128, 24).Result(), ecErr_OutOfRange);
  EXPECT_EQ(device_->NetCtxt(0).NetFlags, before);
}

}  // namespace
}  // namespace drivertest
