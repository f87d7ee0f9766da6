// Compare notifications in the driver: the compare methods, and requests
// 850 and 851 with the enabling board command on stepped input cycles: the
// application's event is set in each cycle in which the axis's count meets
// the condition, from the third sample on, only while the axis's slave is
// in OP, per application, and no more once the handler is removed or the
// handle closes.

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "CaptureFixture.h"
#include "CmpOneNet.h"
#include "EcmAxisStatus.h"

namespace drivertest {
namespace {

TEST(CompareMethods, EachMethodFiresOnItsCrossingOrLevel) {
  struct Case {
    std::uint8_t method;
    std::int32_t previous, current;
    bool fires;
  };
  const Case cases[] = {
      {0, 1001, 1000, true},  {0, 1000, 999, false}, {0, 999, 1001, false},  {1, 995, 1000, true},
      {1, 1000, 1010, false}, {1, 1001, 999, false}, {2, 1001, 1000, true},  {2, 999, 1000, true},
      {2, 1000, 1000, false}, {3, 0, 999, true},     {3, 0, 1000, false},    {4, 0, 1001, true},
      {4, 0, 1000, false},    {5, 0, 1000, true},    {5, 0, 1001, false},    {6, 0, 1000, true},
      {6, 0, 999, false},     {7, 0, 5000, false},   {255, 999, 1001, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vexo::CmpOneFires(c.method, c.previous, c.current, 1000), c.fires)
        << int(c.method) << ": " << c.previous << " -> " << c.current;
  }
}

class CompareRequests : public CaptureFixture {
 protected:
  static constexpr std::uint16_t kAxis = 3;
  static constexpr std::uint32_t kRecord = 200;
  static constexpr std::size_t kSlave = 2;

  void SetUp() override {
    CaptureFixture::SetUp();
    WdmNetCtxt& ctx = Ctx(0);
    ctx.NumSlvs = 4;
    ctx.AxisTbl[kAxis].StsOfs = kRecord;
    ctx.AxisTbl[kAxis].SlvIdx = -1;  // found by its station address
    SlaveState(8);
  }
  void TearDown() override {
    for (const int fd : events_) ::close(fd);
    CaptureFixture::TearDown();
  }

  // The axis's drive slave: axis type 1, station address 0x104 (low byte: axis + 1).
  void SlaveState(std::uint32_t state) {
    Ctx(0).SlvTbl[kSlave].Info = 1u | (state << 4) | (0x104u << 16);
  }
  int NewEvent() {
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    events_.push_back(fd);
    return fd;
  }
  // Whether the event was set since the last look (and resets it).
  static bool Taken(int fd) {
    std::uint64_t count = 0;
    return ::read(fd, &count, sizeof count) == sizeof count;
  }

  std::int32_t Handler(std::uint32_t type, int fd, wdm::FileObject* file = nullptr) {
    return Request(Caller(file), {850, 0, kAxis, type, static_cast<std::uint64_t>(fd)}).Result();
  }
  std::int32_t Condition(std::uint8_t counter, std::uint8_t method, std::int32_t reference,
                         wdm::FileObject* file = nullptr) {
    return Request(Caller(file), {851, 0, kAxis, counter, method, static_cast<std::uint32_t>(reference)}).Result();
  }
  void Enable(bool on, wdm::FileObject* file = nullptr) {
    Send(Cmd(900).Target(0).Payload({kAxis, 0, static_cast<std::uint8_t>(on ? 1 : 0)}), file);
  }
  // One input cycle showing the axis at these counts.
  void Counts(std::int32_t command, std::int32_t feedback) {
    std::uint8_t bytes[8];
    std::memcpy(bytes, &command, 4);
    std::memcpy(bytes + 4, &feedback, 4);
    WriteBoardInput(0, kRecord + offsetof(TEcmAxisStatus, CmdCnt), bytes);
    ASSERT_TRUE(Cycle(0));
  }
  // Whether the event was set in each cycle of these feedback counts.
  std::vector<bool> FiredOver(int fd, const std::vector<std::int32_t>& feedback) {
    std::vector<bool> fired;
    for (const std::int32_t count : feedback) {
      Counts(0, count);
      fired.push_back(Taken(fd));
    }
    return fired;
  }

  std::vector<int> events_;
};

TEST_F(CompareRequests, TheEventIsSetInTheCyclesTheConditionHolds) {
  const int event = NewEvent();
  EXPECT_EQ(Handler(2, event), 0);
  EXPECT_EQ(Condition(1, 1, 1000), 0);
  EXPECT_EQ(FiredOver(event, {990, 995, 1000, 1010}), (std::vector<bool>{false, false, false, false}))
      << "not enabled yet";

  Enable(true);
  EXPECT_EQ(FiredOver(event, {990, 995, 1000, 1010, 990, 1000}), (std::vector<bool>{false, false, true, false, false, true}))
      << "the first test compares the second and third samples";
  Enable(true);
  EXPECT_EQ(FiredOver(event, {1000, 1000, 1010}), (std::vector<bool>{false, false, false}))
      << "the previous position is not below the reference";

  EXPECT_EQ(Condition(1, 6, 500), 0);
  Enable(true);
  EXPECT_EQ(FiredOver(event, {600, 600, 600, 600}), (std::vector<bool>{false, false, true, true}))
      << "a level method fires in every cycle from the third sample on";
}

TEST_F(CompareRequests, NothingWithoutOpARemovedHandlerOrAClosedHandle) {
  const int event = NewEvent();
  ASSERT_EQ(Handler(2, event), 0);
  ASSERT_EQ(Condition(0, 6, -5), 0);  // command count at or above -5: holds at 0
  Enable(true);
  EXPECT_EQ(FiredOver(event, {0, 0, 0}), (std::vector<bool>{false, false, true}));

  SlaveState(4);
  EXPECT_EQ(FiredOver(event, {0, 0}), (std::vector<bool>{false, false})) << "slave in SAFE-OP";
  SlaveState(8);
  EXPECT_EQ(FiredOver(event, {0}), (std::vector<bool>{true}));
  Enable(false);
  EXPECT_EQ(FiredOver(event, {0, 0, 0}), (std::vector<bool>{false, false, false})) << "disabled at once";
  Enable(true);
  EXPECT_EQ(Handler(0, 0), 0);
  EXPECT_EQ(FiredOver(event, {0, 0, 0, 0}), (std::vector<bool>{false, false, false, false})) << "handler removed";

  // Another application's notification of the same axis is its own, and goes with its handle.
  auto other = Open();
  const int otherEvent = NewEvent();
  ASSERT_EQ(Handler(2, event), 0);
  ASSERT_EQ(Handler(2, otherEvent, other.get()), 0);
  ASSERT_EQ(Condition(0, 6, -5, other.get()), 0);
  Enable(true, other.get());
  Counts(0, 0);
  Counts(0, 0);
  Counts(0, 0);
  EXPECT_TRUE(Taken(event));
  EXPECT_TRUE(Taken(otherEvent));
  Close(other);
  EXPECT_EQ(FiredOver(otherEvent, {0, 0}), (std::vector<bool>{false, false}));
  EXPECT_TRUE(Taken(event)) << "the first application's notification stays";

  EXPECT_EQ(Request({850, 7, kAxis, 2, static_cast<std::uint64_t>(event)}).Result(), ecErr_DrvBadPort);
}

TEST_F(CompareRequests, AHandleThatIsNoEventIsRefusedAndTheAxisKeepsItsEvent) {
  const int event = NewEvent();
  ASSERT_EQ(Handler(2, event), 0);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  events_.insert(events_.end(), {pipeEnds[0], pipeEnds[1]});
  const struct {
    const char* what;
    std::uint64_t handle;
  } notEvents[] = {{"a pipe", static_cast<std::uint64_t>(pipeEnds[0])},
                   {"no descriptor", 9999},
                   {"beyond any descriptor", ~std::uint64_t{0}}};
  for (const auto& c : notEvents) {
    EXPECT_EQ(Request(Caller(nullptr), {850, 0, kAxis, 2, c.handle}).Result(), ecErr_BadHandle) << c.what;
  }
  ASSERT_EQ(Condition(0, 6, -5), 0);
  Enable(true);
  EXPECT_EQ(FiredOver(event, {0, 0, 0}), (std::vector<bool>{false, false, true})) << "the earlier event stays";
  EXPECT_EQ(Handler(0, pipeEnds[0]), 0) << "removing takes no event";
  EXPECT_EQ(FiredOver(event, {0, 0}), (std::vector<bool>{false, false}));
}

}  // namespace
}  // namespace drivertest
