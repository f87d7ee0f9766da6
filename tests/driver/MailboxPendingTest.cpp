// Requests waiting for a deferred answer: the 1000-entry limit, and how
// they end when their handle closes or the hardware stops.

#include "EcErrCode.h"
#include "SimDriverFixture.h"

namespace drivertest {
namespace {

using vexo::DspAnsFlag::Done;
using vexo::DspAnsFlag::Final;

class PendingRequests : public SimDriverFixture {
 protected:
  void SetUp() override {
    SimDriverFixture::SetUp();
    firmware_->Script(kNotYet, Answer(0));  // answered later, or never
  }
  static constexpr std::uint16_t kNotYet = 11;
};

TEST_F(PendingRequests, ThousandPendingFillTheListAndTheNextIsRefused) {
  constexpr std::size_t kLimit = 1000;
  for (std::size_t i = 0; i < kLimit; ++i) {
    wdm::NTSTATUS status;
    Start(Cmd(kNotYet), nullptr, &status);
    ASSERT_EQ(status, wdm::STATUS_PENDING) << i;
  }
  EXPECT_EQ(PendingCount(), kLimit);
  CommandRequest& refused = Send(Cmd(kNotYet));
  EXPECT_EQ(refused.Result(), ecErr_DrvPendListFull);
  // It was posted: its number is used, and the tracked list is full too.
  EXPECT_EQ(vexo::LoadShared(Ctx(0).DspCmdSeq), kLimit + 1);
  EXPECT_EQ(vexo::LoadShared(Ctx(0).NumPendCmds), kLimit);

  // The handle closes: every one of its requests ends.
  Close(file_);
  for (const auto& request : requests_) {
    ASSERT_TRUE(request->Done());
    EXPECT_EQ(request->Result(), request.get() == &refused ? ecErr_DrvPendListFull : ecErr_DrvNoAnswer);
  }
}

TEST_F(PendingRequests, ClosingAHandleEndsOnlyItsOwnRequests) {
  auto other = Open();
  CommandRequest& mine = Start(Cmd(kNotYet), other.get());
  CommandRequest& theirs = Start(Cmd(kNotYet));
  ASSERT_FALSE(mine.Done());
  Close(other);
  ASSERT_TRUE(mine.Done());
  EXPECT_EQ(mine.Result(), ecErr_DrvNoAnswer);
  EXPECT_FALSE(theirs.Done());

  // The board's late answer to the closed handle's command finds no request.
  firmware_->SendDeferred(0, Final | Done, 1, 0, {1});
  firmware_->SendDeferred(0, Final | Done, 2, 0, {2});
  ASSERT_TRUE(theirs.WaitDone());
  EXPECT_EQ(theirs.Result(), 2);
  EXPECT_EQ(theirs.Data(), Bytes{2});
  EXPECT_TRUE(Eventually([&] { return PendingCount() == 0 && Published(0).empty(); }));
}

TEST_F(PendingRequests, StopEndsEveryWaitingRequest) {
  CommandRequest& net0 = Start(Cmd(kNotYet).Net(0));
  CommandRequest& net1 = Start(Cmd(kNotYet).Net(1));
  device_->Stop();
  for (CommandRequest* request : {&net0, &net1}) {
    ASSERT_TRUE(request->Done());
    EXPECT_EQ(request->Result(), ecErr_DrvNoAnswer);
  }
  ASSERT_EQ(device_->Start(), wdm::STATUS_SUCCESS);
  EXPECT_EQ(PendingCount(), 0u);
}

TEST_F(PendingRequests, DebugDataCountsNetworkZerosPendingRequests) {
  Start(Cmd(kNotYet).Net(0));
  Start(Cmd(kNotYet).Net(0));
  Start(Cmd(kNotYet).Net(1));
  const Reply reply = Request({3});
  EXPECT_EQ(reply.information, 8u);
  EXPECT_EQ(reply.Result(), 0);
  EXPECT_EQ(reply.DataAt<std::uint32_t>(4), 2u);
}

}  // namespace
}  // namespace drivertest
