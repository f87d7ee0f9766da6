// Slave information items (error totals in the shared context, items the
// board keeps) and the network options: the poll switch, clearing every
// communication-error sum, STM, closing two ports and redundancy support.

#include "SlvEscFixture.h"

#include "firmware/BoardResults.h"
#include "firmware/NetworkOptionCommands.h"
#include "firmware/SlaveCommands.h"

namespace slvesc_test {
namespace {

namespace cmd = sim::command;

// Lays the values out low byte first, each as wide as T: Le<std::int32_t>({2, 30, 5}) gives 12
// bytes, beginning 2, 0, 0, 0. The cast keeps the low 8 bits of each shift, so negative values
// come out in two's complement.
template <class T>
Bytes Le(std::initializer_list<T> values) {
    Bytes bytes;
    for (const T value : values)
        for (std::size_t i = 0; i < sizeof(T); ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return bytes;
}

TEST_F(SlaveAccessTest, InformationIdsNameTotalsOrItemsTheBoardKeeps) {
    Start();
    TEcSlvErrCnt& totals = Ctxt().SlvErrCnt;
    int err = -1;
    // Ids from 10 count up with the port, so 12 is RxErrCnt[2][2], slave 2 and port 2. The counter
    // has 16 bits: 70000 - 65536 leaves 4464.
    ASSERT_EQ(ecSlv_SetInfo_A(0, 2, 12, 70000, &err), 1);
    EXPECT_EQ(totals.RxErrCnt[2][2], 4464) << "the low 16 bits";
    EXPECT_EQ(ecSlv_GetInfo(0, StationOf(2), 12, &err), 4464);
    EXPECT_TRUE(Sent().empty()) << "totals live in shared memory";

    // Each total id reads its own counter.
    struct Total {
        int id;
        std::uint16_t* total;
    };
    // Within a group the id is the group's first id plus the port: 17 is 14 + 3, 19 is 18 + 1 and
    // 27 is 24 + 3. Ids 22, 23 and 30 have one counter per slave.
    const Total table[] = {{10, &totals.RxErrCnt[2][0]},    {17, &totals.InvFrameCnt[2][3]},
                           {19, &totals.FwdRxErrCnt[2][1]}, {22, &totals.EpuErrCnt[2]},
                           {23, &totals.PdiErrCnt[2]},      {27, &totals.LostLinkCnt[2][3]},
                           {30, &totals.ComErrSum[2]}};
    for (const Total& t : table) {
        *t.total = static_cast<std::uint16_t>(100 + t.id);
        EXPECT_EQ(ecSlv_GetInfo_A(0, 2, t.id, &err), 100 + t.id) << t.id;
    }

    // Id 30 zeroes every total of the slave, then tells the board.
    totals.ComErrSum[1] = 9;
    ASSERT_EQ(ecSlv_SetInfo_A(0, 2, 30, 5, &err), 1) << err;
    for (const Total& t : table) EXPECT_EQ(*t.total, 0) << t.id;
    // This counter is not in the table and held 4464 until now. The 5 that was passed ends up in
    // no total; it goes to the board in the payload.
    EXPECT_EQ(totals.RxErrCnt[2][2], 0);
    EXPECT_EQ(totals.ComErrSum[1], 9) << "another slave's totals stay";
    ASSERT_EQ(Sent(cmd::kSetSlaveInfo).size(), 1u);
    EXPECT_EQ(Sent(cmd::kSetSlaveInfo)[0].target, 2);
    EXPECT_EQ(Sent(cmd::kSetSlaveInfo)[0].payload, Le<std::int32_t>({2, 30, 5}));

    // Board items: set by index, read by both forms.
    ASSERT_EQ(ecSlv_SetInfo_A(0, 2, 110, -77, &err), 1) << err;
    EXPECT_EQ(ecSlv_GetInfo_A(0, 2, 110, &err), -77);
    ASSERT_EQ(ecSlv_SetInfo(0, StationOf(2), 5, 123, &err), 1);
    EXPECT_EQ(ecSlv_GetInfo(0, StationOf(2), 5, &err), 123);
    EXPECT_EQ(Sent(cmd::kGetSlaveInfo).back().payload, Le<std::int32_t>({2, 5, 0}));

    // Ids outside the table: a set does nothing, a get has no value.
    Board().Script().ClearRecord();
    // A set of an unknown id returns 1 with err 0, so a caller can't learn from it that nothing
    // was stored; the get of the same id fails with ecErr_OutOfRange.
    EXPECT_EQ(ecSlv_SetInfo_A(0, 2, 50, 1, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecSlv_SetInfo(0, StationOf(2), 110, 1, &err), 1) << "the address form knows ids up to 31";
    EXPECT_EQ(ecSlv_GetInfo_A(0, 2, 50, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(SlaveAccessTest, ClearingTheSumsClearsTheControllersOfThePresentSlaves) {
    Start();
    TEcSlvErrCnt& totals = Ctxt().SlvErrCnt;
    for (int slave = 0; slave < SlaveCount(); ++slave) {
        totals.ComErrSum[slave] = 7;
        Net().RaiseErrorCounter(static_cast<std::size_t>(slave), sim::EscErrorCounter::RxError, 0, 3);
    }
    totals.PdiErrCnt[1] = 4;
    Net().SetSlavePresent(3, false);
    ASSERT_TRUE(WaitUntil([] { return ecSlv_GetAlState_A(0, 3, nullptr) == 0; }));

    int err = -1;
    EXPECT_EQ(ecSlv_GetComErrSum(0, StationOf(1), &err), 7);
    ASSERT_EQ(ecSlv_ClearComErrSum_A(0, 1, &err), 1);
    EXPECT_EQ(totals.ComErrSum[1], 0);
    EXPECT_EQ(totals.PdiErrCnt[1], 4) << "only the sum";
    EXPECT_EQ(Register16(1, 0x0300), 0) << "the controller's RX counters cleared";
    // Slave 0 still has its 3 errors, which sit in the high byte, so the value 0x0300 equals the
    // register address by coincidence.
    EXPECT_EQ(Register16(0, 0x0300), 0x0300);

    Board().Script().ClearRecord();
    ASSERT_EQ(ecNet_SlvComErrSum_ClearAll(0, &err), 1);
    EXPECT_EQ(err, 0);
    for (int slave = 0; slave < SlaveCount(); ++slave) EXPECT_EQ(ecSlv_GetComErrSum_A(0, slave, &err), 0) << slave;
    const auto writes = Sent(cmd::kEscWrite);
    // The sums of all six slaves are zeroed in shared memory, but a command goes to the five that
    // are present.
    ASSERT_EQ(writes.size(), 5u) << "every slave but the absent one";
    for (const auto& write : writes) {
        EXPECT_NE(write.target, 3);
        // Address 0x0300, length 1 and one data byte of 0. That single byte clears the whole pair:
        // slave 5 had its 3 in the high byte and reads 0 below.
        EXPECT_EQ(write.payload, (Bytes{0x00, 0x03, 1, 0, 0}));
    }
    EXPECT_EQ(Register16(5, 0x0300), 0);

    // An absent slave's own clear: the sum only, no command.
    Board().Script().ClearRecord();
    totals.ComErrSum[3] = 2;
    EXPECT_EQ(ecSlv_ClearComErrSum_A(0, 3, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(totals.ComErrSum[3], 0);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(SlaveAccessTest, PollSwitchStmClosedPortsAndRedundancy) {
    Start();
    int err = -1;
    EXPECT_EQ(ecNet_SlvComErrSum_GetEnable(0, &err), 1) << "on after the board started";
    const std::uint32_t others = vexo::LoadShared(Ctxt().NetFlags) & ~vexo::NetFlags::ErrCntPoll;
    // The lowest bit of enable decides: 2 switches polling off and 3 switches it on.
    for (const auto& [enable, on] : {std::pair{0, false}, std::pair{1, true}, std::pair{2, false}, std::pair{3, true}}) {
        SCOPED_TRACE(enable);
        ASSERT_EQ(ecNet_SlvComErrSum_SetEnable(0, static_cast<std::uint8_t>(enable), &err), 1);
        EXPECT_EQ(ecNet_SlvComErrSum_GetEnable(0, &err), on ? 1 : 0);
        EXPECT_EQ(vexo::LoadShared(Ctxt().NetFlags) & ~vexo::NetFlags::ErrCntPoll, others) << "no other bit moved";
    }

    ASSERT_EQ(ecNet_SetEnableSTM(0, 1, &err), 1) << err;
    EXPECT_EQ(Net().Inspect([](sim::NetworkView view) { return view.settings.stm; }), 1);

    EXPECT_EQ(ecNet_CloseTwoPorts(0, 1, 1, 6, 0, &err), 0) << "no slave at position 6";
    EXPECT_EQ(err, sim::result::kBadIndex);
    Board().Script().ClearRecord();
    ASSERT_EQ(ecNet_CloseTwoPorts(0, 1, 1, 2, 0, &err), 1) << err;
    ASSERT_EQ(Sent(cmd::kClosePorts).size(), 1u);
    EXPECT_EQ(Sent(cmd::kClosePorts)[0].payload, Le<std::int32_t>({1, 1, 2, 0}));
    // Each port has two bits here, port 0 lowest, and binary 11 closes its loop: 0x0C closes port
    // 1 of slave 1 and 0x03 port 0 of slave 2, the two ends named by the arguments.
    EXPECT_EQ(Register16(1, 0x0101) & 0xFF, 0x0C);
    EXPECT_EQ(Register16(2, 0x0101) & 0xFF, 0x03);

    Board().Script().ClearRecord();
    ASSERT_EQ(ecNet_SetEnableRedundSupport(0, 7, &err), 1) << err;
    EXPECT_EQ(ecNet_GetEnableRedundSupport(0, &err), 7);
    const auto commands = Sent();
    // The first command is the set with value 7, the last the getter's query, marked by a 1 in its
    // first byte where the set has 0. The 0x55 below is binary 01 in each port's two bits.
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].code, cmd::kRedundancySupport);
    EXPECT_EQ(commands[0].payload, (Bytes{0, 7}));
    EXPECT_EQ(commands[2].payload, (Bytes{1, 0}));
    for (int slave = 0; slave < SlaveCount(); ++slave) EXPECT_EQ(Register16(slave, 0x0101) & 0xFF, 0x55) << slave;
    ASSERT_EQ(ecNet_SetEnableRedundSupport(0, 0, &err), 1);
    for (int slave = 0; slave < SlaveCount(); ++slave) EXPECT_EQ(Register16(slave, 0x0101) & 0xFF, 0x00) << slave;

    // A refused command 29 leaves the slaves' loop control alone.
    Board().Script().ScriptReply(cmd::kRedundancySupport, sim::CommandReply::AtOnce(sim::Answer::Failed(-21099)));
    EXPECT_EQ(ecNet_SetEnableRedundSupport(0, 1, &err), 0);
    EXPECT_EQ(err, -21099);
    EXPECT_EQ(Register16(0, 0x0101) & 0xFF, 0x00);
    EXPECT_EQ(ecNet_GetEnableRedundSupport(0, &err), 0);
    // A 0 also means that polling is off, so err is what marks the unknown network.
    EXPECT_EQ(ecNet_SlvComErrSum_GetEnable(5, &err), 0);
    EXPECT_EQ(err, ecErr_BadNet);
}

}  // namespace
}  // namespace slvesc_test
