// Identity, addressing and state of single slaves: product information
// from the SII EEPROM, type information from the channel maps, index and
// station-address conversion, single-slave state changes with a refusing
// slave, the reverse-connection mark and the controller reset.

#include "SlvEscFixture.h"

#include "EcSlvEntry.h"
#include "slaves/AlState.h"
#include "slaves/SiiEeprom.h"
#include "firmware/BoardResults.h"
#include "firmware/SlaveCommands.h"

namespace slvesc_test {
namespace {

namespace cmd = sim::command;

// Reads each slave's identity by index and by station address and compares both with what the
// simulated network holds, so a mix-up in either way of addressing shows.
TEST_F(SlaveAccessTest, ProductInformationByIndexAndByAddressIsTheSlavesIdentity) {
    Start();
    for (int slave = 0; slave < SlaveCount(); ++slave) {
        SCOPED_TRACE(slave);
        const sim::SlaveIdentity identity = *Net().Identity(static_cast<std::size_t>(slave));
        // Both records start zeroed, so that the memcmp below also finds fields equal that the
        // calls leave alone.
        TEcSlvProdInfo byIndex{}, byAddress{};
        int err = -1;
        ASSERT_EQ(ecSlv_GetProdInfo_A(0, slave, &byIndex, &err), 1) << err;
        EXPECT_EQ(err, 0);
        ASSERT_EQ(ecSlv_GetProdInfo(0, StationOf(slave), &byAddress, &err), 1) << err;
        EXPECT_EQ(byIndex.VendId, identity.vendorId);
        EXPECT_EQ(byIndex.ProdCode, identity.productCode);
        EXPECT_EQ(byIndex.RevNo, identity.revision);
        EXPECT_EQ(byIndex.SerNo, identity.serial);
        EXPECT_EQ(std::memcmp(&byIndex, &byAddress, sizeof byIndex), 0);
    }
    // Four SII reads of 4 bytes at words 8, 10, 12 and 14 per call, to the slave index.
    const auto reads = Sent(cmd::kSiiRead);
    // The index call and the address call make four reads each, so a slave adds eight. That makes
    // reads[1] slave 0's second read: word 10 and 4 bytes, both low byte first.
    ASSERT_EQ(reads.size(), 8u * SlaveCount());
    EXPECT_EQ(reads[1].target, 0);
    EXPECT_EQ(reads[1].payload, (Bytes{10, 0, 4, 0, 0, 0, 0, 0}));
    EXPECT_EQ(reads.back().target, SlaveCount() - 1);

    Board().Script().ClearRecord();
    TEcSlvProdInfo info{};
    int err = 0;
    EXPECT_EQ(ecSlv_GetProdInfo(0, 0x7777, &info, &err), 0);
    EXPECT_EQ(err, ecErr_BadSlave);
    EXPECT_EQ(ecSlv_GetProdInfo_A(0, 2, nullptr, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_TRUE(Sent().empty()) << "no SII read for an unknown address or a null record";

    // A slave that stopped answering: the first read's error ends the call.
    Net().SetSlavePresent(2, false);
    // Taking the slave away shows in its state with a delay; without this wait the call below
    // could still find it present, and the error would depend on timing.
    ASSERT_TRUE(WaitUntil([] { return ecSlv_GetAlState_A(0, 2, nullptr) == 0; }));
    EXPECT_EQ(ecSlv_GetProdInfo_A(0, 2, &info, &err), 0);
    EXPECT_EQ(err, ecErr_SlaveAbsent);
}

TEST_F(SlaveAccessTest, AddressesAndIndexesConvertBothWays) {
    Start();
    int err = -1;
    for (int slave = 0; slave < SlaveCount(); ++slave) {
        EXPECT_EQ(ecSlv_SlvIdx2PhysAddr(0, slave, &err), StationOf(slave));
        EXPECT_EQ(err, 0);
        EXPECT_EQ(ecSlv_PhysAddr2SlvIdx(0, StationOf(slave), &err), slave);
        EXPECT_EQ(Register16(slave, sim::esc::kStationAddress), StationOf(slave)) << "the board configured it";
    }
    struct Case {
        int net;
        int index;
        int error;
    };
    // The indexes lie just past the last slave, just below the first, and at 65536, which cut to
    // 16 bits would become 0 and name a real slave. The result is -1 each time, so err is what
    // tells a bad slave from a bad network.
    for (const Case& c : {Case{0, SlaveCount(), ecErr_BadSlave}, Case{0, -1, ecErr_BadSlave},
                          Case{0, 65536, ecErr_BadSlave}, Case{7, 0, ecErr_BadNet}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(ecSlv_SlvIdx2PhysAddr(c.net, c.index, &err), -1);
        EXPECT_EQ(err, c.error);
    }
    EXPECT_EQ(ecSlv_PhysAddr2SlvIdx(0, 0x7777, &err), -1);
    EXPECT_EQ(err, ecErr_BadSlave);
}

TEST_F(SlaveAccessTest, TypeInformationComesFromTheMapsAndTheSlaveTable) {
    Start();
    TEcSlvTypeInfo info;
    // The 0xCC fill makes an unwritten byte show: Reserved[63] reads 0 below because the call
    // wrote that far.
    std::memset(&info, 0xCC, sizeof info);
    int err = -1;
    // Slave 1 is the one-axis drive at station address 3: axis 2.
    ASSERT_EQ(ecSlv_GetTypeInfo_A(0, 1, &info, &err), 1) << err;
    EXPECT_EQ(info.ServoAxis, 2);
    EXPECT_EQ(info.NumServoAxes, 1);
    // A channel kind the slave lacks has first channel 0xFFFF and count 0; for servo axes the mark
    // is -1, as slave 2 shows below. Channel 0 can't be the mark, because it is a real first
    // channel.
    EXPECT_EQ(info.DiFirstChan, 0xFFFF);
    EXPECT_EQ(info.DiNumChans, 0);
    EXPECT_EQ(info.AoFirstChan, 0xFFFF);
    EXPECT_EQ(info.Reserved[63], 0) << "the whole record is written";

    // Slave 2 is the digital-input module with its 16 channels from 0; slave
    // 4 the analog-input module, owner of the first four analog-input maps.
    ASSERT_EQ(ecSlv_GetTypeInfo(0, StationOf(2), &info, &err), 1) << err;
    EXPECT_EQ(info.DiFirstChan, 0);
    EXPECT_EQ(info.DiNumChans, 16);
    EXPECT_EQ(info.ServoAxis, -1);
    EXPECT_EQ(info.NumServoAxes, 0);
    ASSERT_EQ(ecSlv_GetTypeInfo_A(0, 4, &info, &err), 1) << err;
    EXPECT_EQ(info.AiFirstChan, 0);
    EXPECT_EQ(info.AiNumChans, 4);
    EXPECT_EQ(info.DoNumChans, 0);

    EXPECT_EQ(ecSlv_GetTypeInfo_A(0, 4, nullptr, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_TRUE(Sent().empty()) << "all from the shared context";
}

TEST_F(SlaveAccessTest, OneSlaveChangesStateAndARefusingSlaveKeepsItsState) {
    Start();
    int err = -1;
    ASSERT_EQ(ecSlv_SetAlState_A(0, 3, sim::al::kSafeOp, &err), 1) << err;
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(WaitUntil([&] { return ecSlv_GetAlState(0, StationOf(3), nullptr) == sim::al::kSafeOp; }));
    for (const int other : {0, 1, 2, 4, 5}) EXPECT_EQ(ecSlv_GetAlState_A(0, other, &err), sim::al::kInit) << other;
    const auto requests = Sent(cmd::kSlaveAlState);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, 3);
    EXPECT_EQ(requests[0].payload, Bytes{sim::al::kSafeOp});

    ASSERT_TRUE(Net().RefuseState(3, sim::al::kOp, 0x001B));
    EXPECT_EQ(ecSlv_SetAlState_A(0, 3, sim::al::kOp, &err), 0);
    EXPECT_EQ(err, sim::result::kStateRefused);
    // The error bit is ORed into the old state, so code that compares the value with kSafeOp alone
    // would miss a slave that is still in SAFE-OP.
    EXPECT_TRUE(WaitUntil([&] {
        return ecSlv_GetAlState_A(0, 3, nullptr) == (sim::al::kSafeOp | sim::al::kErrorBit);
    })) << "still SAFE-OP, with the error bit";
    EXPECT_EQ(ecSlv_ReadReg134ID_A(0, 3, &err), 0x001B) << "the slave tells why";
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecSlv_ReadReg134ID(0, StationOf(3), &err), 0x001B);

    // A slave the board lost reads state 0 without an error.
    Net().SetSlavePresent(5, false);
    EXPECT_TRUE(WaitUntil([] { return ecSlv_GetAlState_A(0, 5, nullptr) == 0; }));
    // Read again with err, because 0 is also what a failed call returns: here it is a state and
    // err is 0, while an unknown station address gives 0 with an error.
    EXPECT_EQ(ecSlv_GetAlState_A(0, 5, &err), 0);
    EXPECT_EQ(err, 0);
}

TEST_F(SlaveAccessTest, TheNetworkIsAsFarAsItsSlavesAndARefusedRequestFails) {
    sim::BoardDescription board = sim::DefaultBoardDescription();
    sim::SlaveDescription& module = board.networks[0].slaves[3];
    const auto image = sim::SiiEeprom::DefaultFor(module).Words();
    std::vector<std::uint16_t> words(image.begin(), image.end());
    words[7] ^= 0x00FF;  // a wrong checksum of the configuration area: the slave stays in INIT
    module = sim::WithEepromImage(module, words);
    Start(board);

    int err = 0;
    // The call reports the refusal as a failure, yet the other slaves are not taken back: slave 5
    // reaches OP all the same.
    EXPECT_EQ(ecNet_SetAlState(0, sim::al::kOp, &err), 0);
    EXPECT_EQ(err, sim::result::kStateRefused) << "a slave refused";
    EXPECT_TRUE(WaitUntil([] { return ecNet_GetAlState(0, nullptr) == sim::al::kInit; }))
        << "the network is as far as its slowest slave: " << int{ecNet_GetAlState(0, nullptr)};
    EXPECT_TRUE(WaitUntil([] { return ecSlv_GetAlState_A(0, 5, nullptr) == sim::al::kOp; })) << "the others went on";
    EXPECT_EQ(ecSlv_GetAlState_A(0, 3, &err), sim::al::kInit | sim::al::kErrorBit);

    // Without that slave the network is in OP; one slave asked down alone takes it down.
    Net().SetSlavePresent(3, false);
    // An absent slave is left out of the network's state; if its 0 counted, the network could not
    // read OP here.
    EXPECT_TRUE(WaitUntil([] { return ecNet_GetAlState(0, nullptr) == sim::al::kOp; }));
    ASSERT_EQ(ecSlv_SetAlState_A(0, 1, sim::al::kSafeOp, &err), 1) << err;
    EXPECT_TRUE(WaitUntil([] { return ecNet_GetAlState(0, nullptr) == sim::al::kSafeOp; }))
        << int{ecNet_GetAlState(0, nullptr)};
    ASSERT_EQ(ecSlv_SetAlState_A(0, 1, sim::al::kOp, &err), 1) << err;
    EXPECT_TRUE(WaitUntil([] { return ecNet_GetAlState(0, nullptr) == sim::al::kOp; }));
}

TEST_F(SlaveAccessTest, ReverseMarkAndControllerReset) {
    Start();
    // The mark is set by hand in the shared slave table, which the query reads. The index is
    // checked against the table's size and not the number of slaves, so 999 is answered with 0 and
    // 1000 is refused.
    vexo::SetBits(Ctxt().SlvTbl[2].Info, vexo::SlvInfo::kReversed);
    int err = -1;
    EXPECT_EQ(ecSlv_IsReverseConnected_A(0, 2, &err), 1);
    EXPECT_EQ(ecSlv_IsReverseConnected_A(0, 1, &err), 0);
    EXPECT_EQ(ecSlv_IsReverseConnected_A(0, 999, &err), 0) << "any table entry";
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecSlv_IsReverseConnected_A(0, 1000, &err), 0);
    EXPECT_EQ(err, ecErr_BadSlave);

    // A count of 6 gives the reset something to wipe; without it, the check of 0x030C for 0 would
    // pass with no reset at all.
    Net().RaiseErrorCounter(4, sim::EscErrorCounter::ProcessingUnit, 0, 6);
    vexo::ClearBits(Ctxt().NetFlags, vexo::NetFlags::RestartCheck);
    EXPECT_EQ(ecSlv_ResetEsc_A(0, 4, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(Register16(4, 0x030C), 0) << "the controller powered up again";
    EXPECT_EQ(Register16(4, sim::esc::kStationAddress), StationOf(4)) << "with its address given back";
    EXPECT_FALSE(vexo::TestBits(Ctxt().NetFlags, vexo::NetFlags::RestartCheck)) << "only index 0 and every slave ask for a restart check";

    EXPECT_EQ(ecSlv_ResetEsc_A(0, -1, &err), 1);
    EXPECT_TRUE(vexo::TestBits(Ctxt().NetFlags, vexo::NetFlags::RestartCheck));
    vexo::ClearBits(Ctxt().NetFlags, vexo::NetFlags::RestartCheck);
    // The return value says that the request went out and err holds the board's answer, so a
    // caller of this form has to look at both.
    EXPECT_EQ(ecSlv_ResetEsc(0, 0x02FF, &err), 1) << "sent, whatever the board answers";
    EXPECT_EQ(err, sim::result::kBadIndex) << "no slave has that address";
    EXPECT_TRUE(vexo::TestBits(Ctxt().NetFlags, vexo::NetFlags::RestartCheck));
    const auto resets = Sent(cmd::kResetEsc);
    ASSERT_EQ(resets.size(), 3u);
    // The target is 0 and the slave travels in the payload as two 16-bit words, low byte first: 1
    // with an index, or 2 with a station address. Index 4 gives 4, 0; index -1 gives 0xFF, 0xFF;
    // address 0x02FF gives 0xFF, 0x02.
    EXPECT_EQ(resets[0].target, 0);
    EXPECT_EQ(resets[0].payload, (Bytes{1, 0, 4, 0}));
    EXPECT_EQ(resets[1].payload, (Bytes{1, 0, 0xFF, 0xFF}));
    EXPECT_EQ(resets[2].payload, (Bytes{2, 0, 0xFF, 0x02}));

    // Cut to 16 bits, 70000 would be 4464. The -2 below is refused as well, although -1 stands for
    // every slave, and the count that stays at three shows that neither was sent.
    EXPECT_EQ(ecSlv_ResetEsc_A(0, 70000, &err), 0) << "would reach the board as another slave";
    EXPECT_EQ(err, ecErr_BadSlave);
    EXPECT_EQ(ecSlv_ResetEsc_A(0, -2, &err), 0);
    EXPECT_EQ(Sent(cmd::kResetEsc).size(), 3u);
}

}  // namespace
}  // namespace slvesc_test
