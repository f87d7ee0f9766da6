// Output units across processes: initial values set in one process are the
// driver's and read back in another; and the output synchronisation of a
// slave whose unit is in mode 3 is carried out by the house-keeping thread
// of the other process, which has the driver copy the outputs the slave
// holds back into the output image.

#include "OutputSyncFixture.h"

namespace load_test {
namespace {

TEST_F(OutputSyncTest, InitialValuesAreTheDriversAndReadBackByAnotherProcess) {
    ServeConfigured();
    int err = -1;
    ASSERT_EQ(ecGn_LoadDevice(&err), 1) << err;
    const std::uint16_t analog = StationAddress(kAnalogOut);
    ASSERT_EQ(ecSlv_OutPDO_SetInitValMode(0, analog, 0, 2, &err), 1) << err;
    const std::uint8_t levels[] = {0x10, 0x20, 0x30, 0x40};
    ASSERT_EQ(ecSlv_OutPDO_SetInitVal(0, analog, 0, 0, 4, levels, &err), 1) << err;

    auto reader = StartPeer({"initval", PeerDir().string(), std::to_string(analog), "0", "8"});
    ASSERT_EQ(reader->Wait(20s), 0);
    EXPECT_EQ(ReadPeerFile(reader->Pid(), "initval"), "2 16 32 48 64");
}

TEST_F(OutputSyncTest, TheHouseKeeperOfAnotherProcessSynchronisesTheOutputs) {
    std::unique_ptr<testing_support::ChildProcess> keeper;
    std::uint8_t* image = nullptr;
    SynchroniseLeavingOp(keeper, image);
    if (HasFatalFailure()) return;

    // Back to OP: whatever the image held meanwhile, the slave goes on with
    // the outputs it had, and so does the image. (The board releases the
    // slave at once on the mark; the output transfer may bring the image of
    // a cycle before the copy for that cycle, so the slave's outputs are
    // awaited, not sampled.)
    image[0] = 0xFF;
    image[1] = 0xFF;
    // The handshake may still show the last round's bits as the new round
    // begins, so the image is awaited with them.
    SetState(8);
    EXPECT_TRUE(WaitUntil([&] { return Synchronised() && image[0] == 0x34 && image[1] == 0x12; }))
        << std::hex << int{image[0]} << " " << int{image[1]};
    EXPECT_TRUE(SlaveHolds({0x34, 0x12}));
    EXPECT_EQ(vexo::LoadShared(Ctxt(0).SyncOPDOReq), 1);
    EndPeer(*keeper);
}

// A write made at once after OP, while the slave's outputs still wait for
// their synchronisation from the board, reaches the slave: the writer takes
// the slave's outputs over first, and the keeper (held still here, as a
// busy house-keeping pass would be, and let go after the write) finds
// nothing left to copy over it.
TEST_F(OutputSyncTest, AWriteMadeWhileTheOutputsAwaitTheirSynchronisationReachesTheSlave) {
    std::unique_ptr<testing_support::ChildProcess> keeper;
    std::uint8_t* image = nullptr;
    SynchroniseLeavingOp(keeper, image);
    if (HasFatalFailure()) return;

    StopKeeperOutsideTheOutputMutex(*keeper);
    if (HasFatalFailure()) return;
    SetState(8);
    ASSERT_TRUE(WaitUntil([] { return ecNet_GetAlState(0, nullptr) == 8; }));
    const std::uint16_t outputs = StationAddress(kOutputs);
    int err = -1;
    EXPECT_EQ(ecdoPutOne_L(0, outputs, 0, 1, &err), 1) << err;
    EXPECT_EQ(err, 0);
    ASSERT_EQ(::kill(keeper->Pid(), SIGCONT), 0);
    SettleKeeper(*keeper);

    EXPECT_TRUE(SlaveHolds({0x35, 0x12})) << "the write reached the slave, on top of what it held";
    EXPECT_EQ(image[0], 0x35);
    EXPECT_EQ(image[1], 0x12);
    EXPECT_EQ(ecdoGetOne_L(0, outputs, 0, &err), 1);
    EndPeer(*keeper);
}

}  // namespace
}  // namespace load_test
