// Digital outputs as list-motion steps: the 20-byte step queued in the
// channel's host queue for its owner, refused for everyone else and for
// points the step cannot name; the output image is never touched.

#include <deque>

#include "Clock.h"
#include "EcmQueCtl.h"
#include "IoFixture.h"

namespace io_test {
namespace {

// Differs from the network number 0, so an export that mixed up the two arguments would miss the
// queue examined here.
constexpr int kLm = 3;

class ListMotionStep : public IoTest {
 protected:
    // Output addresses carry no bias: the global map starts at image byte 12 and the slave's two
    // bytes at byte 30. This process is made the channel's owner, and a depth of 4 leaves room for
    // the three steps of the first test.
    void SetUp() override {
        IoTest::SetUp();
        DoMap(0, 0, 0, 12, 0, 16);
        Slave(0, 0x1001, {Unit(30, 2, 2)});
        Ctxt().LmCtl[kLm].OwnerPid = win::GetCurrentProcessId();
        Ctxt().LmCtl[kLm].HostQueDepth = 4;
    }
    // Returns the library's own list by reference, so each call sees the queue as it stands.
    std::deque<TEcmQueCmd>& Queue() { return Entry().LmSlots[kLm].CmdList; }
    // Copies the payload bytes into a zeroed step. A wrong size is reported, and the smaller of
    // the two sizes bounds the copy, so a short payload is not read past its end.
    static vexo::LmDoStepPayload StepOf(const TEcmQueCmd& command) {
        vexo::LmDoStepPayload step{};
        EXPECT_EQ(command.Payload.size(), sizeof step);
        std::memcpy(&step, command.Payload.data(), std::min(sizeof step, command.Payload.size()));
        return step;
    }
};

TEST_F(ListMotionStep, TheOwnerQueuesTheStepWithTheOutputsAddress) {
    int err = -1;
    EXPECT_EQ(ecdoLmPutOne(kNet, kLm, 9, 1, -77, &err), 1);
    EXPECT_EQ(err, 0);
    // In the local form the slave precedes the channel; state and value follow, so this is channel
    // 3, state 0, value 5. Station 0xFFFF in the next call names the board itself.
    EXPECT_EQ(ecdoLmPutOne_L(kNet, kLm, 0x1001, 3, 0, 5, &err), 1);
    EXPECT_EQ(ecdoLmPutOne_L(kNet, kLm, 0xFFFF, 4, 7, 0, &err), 1);
    ASSERT_EQ(Queue().size(), 3u);
    struct Expected {
        std::int32_t chan;
        std::uint32_t address;
        std::int32_t value;
        std::uint8_t state;
    };
    // Channel 9 is bit 1 of byte 13 (0x0D). Local channel 3 is bit 3 of byte 30 (0x1E) with kind
    // 0x4000, and on-board channel 4 has kind 0x8000 and no image byte. State 7 is stored whole,
    // not reduced to 1.
    const Expected expected[] = {{9, 0x0001000D, -77, 1}, {3, 0x0003401E, 5, 0}, {4, 0x00048000, 0, 7}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TEcmQueCmd& command = Queue()[i];
        EXPECT_EQ(command.Code, vexo::IoCmd::kLmDoStep);
        EXPECT_EQ(command.Target, 0);
        const vexo::LmDoStepPayload step = StepOf(command);
        EXPECT_EQ(step.lmIdx, kLm);
        // The step keeps the channel number as the caller gave it, local or global; only the
        // address tells the forms apart.
        EXPECT_EQ(step.chan, expected[i].chan);
        EXPECT_EQ(step.logBitAddr, expected[i].address);
        EXPECT_EQ(step.value, expected[i].value);
        EXPECT_EQ(step.state, expected[i].state);
        EXPECT_EQ(step.reserved[0] | step.reserved[1] | step.reserved[2], 0);
    }
    EXPECT_TRUE(Driver().Seen(WdmReqCode::CommandToDsp).empty()) << "queued, not sent";
    for (const std::uint8_t byte : Out().Bytes) ASSERT_EQ(byte, 0) << "the image is not touched";
}

// Each refusal is provoked with the other conditions met, so the expected error can only come from
// the one at fault.
TEST_F(ListMotionStep, StepsThatCannotBeQueuedAreRefusedAndNothingIsQueued) {
    struct Case {
        const char* what;
        int lm;
        std::uint16_t slave;  // 0: the global form
        std::int32_t chan;
        int err;
    };
    // Two cases guard against truncation. The low 16 bits of -65536 are 0, a valid index. Channel
    // 131075 is 16384 bytes and 3 bits on, and 30 + 16384 in a 14-bit byte field is 30 again, the
    // address of channel 3.
    const Case cases[] = {
        {"index 8", 8, 0, 0, ecErr_BadLmPtmChan},
        {"index -65536", -65536, 0, 0, ecErr_BadLmPtmChan},
        {"channel in no map", kLm, 0, 16, ecErr_BadAxis},
        {"on-board channel 5", kLm, 0xFFFF, 5, ecErr_BadAxis},
        {"on-board channel 8", kLm, 0xFFFF, 8, ecErr_BadAxis},
        {"no such slave", kLm, 0x1009, 0, ecErr_BadSlave},
        {"past the slave's 16 channels", kLm, 0x1001, 16, ecErr_BadAxis},
        {"a channel that wrapped onto channel 3", kLm, 0x1001, 131072 + 3, ecErr_BadAxis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int err = 0;
        // Station 0 serves as the table's switch to the global export, so it cannot itself be
        // tested as a slave here.
        const std::uint8_t queued = c.slave == 0 ? ecdoLmPutOne(kNet, c.lm, static_cast<std::uint32_t>(c.chan), 1, 0, &err)
                                                 : ecdoLmPutOne_L(kNet, c.lm, c.slave, c.chan, 1, 0, &err);
        EXPECT_EQ(queued, 0);
        EXPECT_EQ(err, c.err);
    }
    EXPECT_TRUE(Queue().empty());

    // Another process's channel.
    Ctxt().LmCtl[kLm].OwnerPid = win::GetCurrentProcessId() + 1;
    // Channel 0 is mapped and the queue is empty, leaving ownership as the only ground for
    // refusal.
    int err = 0;
    EXPECT_EQ(ecdoLmPutOne(kNet, kLm, 0, 1, 0, &err), 0);
    EXPECT_EQ(err, ecErr_NotChanOwner);
    EXPECT_TRUE(Queue().empty());

    // A full queue in mode 0.
    Ctxt().LmCtl[kLm].OwnerPid = win::GetCurrentProcessId();
    // With a depth of 1 the first step fills the queue and the second is refused without
    // displacing it. Ownership had to be restored first, or ecErr_NotChanOwner would hide the full
    // queue.
    Ctxt().LmCtl[kLm].HostQueDepth = 1;
    EXPECT_EQ(ecdoLmPutOne(kNet, kLm, 0, 1, 0, &err), 1);
    EXPECT_EQ(ecdoLmPutOne(kNet, kLm, 1, 1, 0, &err), 0);
    EXPECT_EQ(err, ecErr_HostQueueFull);
    EXPECT_EQ(Queue().size(), 1u);
}

}  // namespace
}  // namespace io_test
