// Writes made at once after OP, by every kind of writer of the output image.
// The units of the digital and the analog output slave are in initial-value
// mode 3, so each entry into OP starts with their synchronisation from the
// board, which the house-keeping of another process (the keeper) carries
// out by copying the outputs the slaves hold back into the image. Once the
// network reads OP the write is made while one of the keeper's passes is
// under way (the keeper held still inside it, the board slow to have the
// outputs ready): a write the library reports made must reach the slave,
// never be undone by the copy that follows.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "OutputSyncFixture.h"

namespace load_test {
namespace {

// Where a writer writes: the slave's station address, its first global
// channel, and the start of its output unit in the image.
struct WriteTarget {
    std::uint16_t station;
    std::uint32_t firstChan;
    int unitOffset;
};

struct OutputWriter {
    const char* name;
    std::size_t slave;  // whose outputs it writes
    // 1 once the write is in the output image; 0 with the error when refused.
    std::uint8_t (*write)(const WriteTarget& target, int* err);
};

void PrintTo(const OutputWriter& writer, std::ostream* os) { *os << writer.name; }

const OutputWriter kWriters[] = {
    {"ecdoPutOne", kOutputs, [](const WriteTarget& t, int* err) { return ecdoPutOne(0, t.firstChan, 1, err); }},
    {"ecdoPutMulti", kOutputs,
     [](const WriteTarget& t, int* err) { return ecdoPutMulti(0, t.firstChan, 8, 0xA5, err); }},
    {"ecdoPutOne_L", kOutputs, [](const WriteTarget& t, int* err) { return ecdoPutOne_L(0, t.station, 0, 1, err); }},
    {"ecdoPutMulti_L", kOutputs,
     [](const WriteTarget& t, int* err) { return ecdoPutMulti_L(0, t.station, 8, 8, 0x5A, err); }},
    {"ecaoSetChanVal_I", kAnalogOut,
     [](const WriteTarget& t, int* err) { return ecaoSetChanVal_I(0, t.firstChan, 0x0765, err); }},
    {"ecaoSetChanVal_I_L", kAnalogOut,
     [](const WriteTarget& t, int* err) { return ecaoSetChanVal_I_L(0, t.station, 1, 0x0567, err); }},
    {"ecaoSetChanVal_FS", kAnalogOut,
     [](const WriteTarget& t, int* err) { return ecaoSetChanVal_FS(0, t.firstChan, 0.75, 0.0, 1.0, err); }},
    {"ecNet_OutPDO_SetData_U16", kAnalogOut,
     [](const WriteTarget& t, int* err) { return ecNet_OutPDO_SetData_U16(0, t.unitOffset + 2, 0x0456, err); }},
    {"ecNet_OutPDO_SetData_U8", kOutputs,
     [](const WriteTarget& t, int* err) { return ecNet_OutPDO_SetData_U8(0, t.unitOffset + 1, 0xC3, err); }},
    {"ecNet_OutPDO_SetData", kAnalogOut,
     [](const WriteTarget& t, int* err) {
         const std::uint8_t block[] = {0x21, 0x03, 0x43, 0x05};
         return ecNet_OutPDO_SetData(0, t.unitOffset, sizeof block, block, err);
     }},
};

// What each slave's outputs are set to before a round: the synchronisation
// brings these back, so a write that is undone shows as them.
const std::vector<std::uint8_t> kDigitalBaseline = {0x34, 0x12};
const std::vector<std::uint8_t> kAnalogBaseline = {0x11, 0x01, 0x22, 0x02};

// The default network loaded beside a keeper, the outputs of its digital and
// analog output slaves in mode 3, the network in OP.
class WriteAtOpTest : public OutputSyncTest {
 protected:
    void SetUp() override {
        ServeConfigured();
        LoadBesideAKeeper(keeper_);
        if (HasFatalFailure()) return;
        int err = -1;
        for (const std::size_t slave : {kOutputs, kAnalogOut})
            ASSERT_EQ(ecSlv_OutPDO_SetInitValMode(0, StationAddress(slave), 0, 3, &err), 1) << err;
        SetState(8);
        ASSERT_TRUE(WaitUntil([&] { return BothSynchronised(); }));
        SettleKeeper(*keeper_);
    }
    void TearDown() override {
        if (keeper_) {
            ::kill(keeper_->Pid(), SIGCONT);
            EndPeer(*keeper_);
        }
        OutputSyncTest::TearDown();
    }

    static const std::vector<std::uint8_t>& Baseline(std::size_t slave) {
        return slave == kOutputs ? kDigitalBaseline : kAnalogBaseline;
    }
    // The slave's first global channel of its kind (digital or analog output).
    std::uint32_t FirstChannel(std::size_t slave) {
        int err = -1;
        const bool digital = slave == kOutputs;
        const std::uint32_t count = digital ? ecdoGetNumChannels(0, &err) : ecaoGetNumChannels(0, &err);
        for (std::uint32_t chan = 0; chan < count; ++chan) {
            const std::uint16_t index = digital ? ecdoGetSlaveIndex(0, chan, &err) : ecaoGetSlaveIndex(0, chan, &err);
            if (err == 0 && index == slave) return chan;
        }
        ADD_FAILURE() << "no output channel of slave " << slave;
        return 0;
    }
    WriteTarget TargetOf(std::size_t slave) {
        int err = -1;
        const std::uint16_t station = StationAddress(slave);
        const int offset = ecSlv_OutPDO_GetOffset(0, station, 0, &err);
        EXPECT_EQ(err, 0);
        return {station, FirstChannel(slave), offset};
    }
    std::uint8_t* UnitImage(std::size_t slave) {
        int err = -1;
        std::uint8_t* image = ecSlv_OutPDO_GetBufPtr(0, StationAddress(slave), 0, &err);
        EXPECT_NE(image, nullptr) << err;
        return image;
    }
    std::vector<std::uint8_t> UnitBytes(std::size_t slave) {
        const std::uint8_t* image = UnitImage(slave);
        return {image, image + Baseline(slave).size()};
    }
    bool BothSynchronised() { return Synchronised(kOutputs) && Synchronised(kAnalogOut); }

    // In OP, both slaves are given their baseline; in PREOP the keeper
    // brings it back into the image.
    void SetBaselinesAndLeaveOp() {
        for (const std::size_t slave : {kOutputs, kAnalogOut}) {
            std::ranges::copy(Baseline(slave), UnitImage(slave));
            ASSERT_TRUE(SlaveHolds(Baseline(slave), slave)) << "slave " << slave;
        }
        SetState(4);
        ASSERT_TRUE(WaitUntil([&] { return BothSynchronised(); }));
        SettleKeeper(*keeper_);
    }
    // Stops the keeper in the middle of a house-keeping pass that has taken
    // up the network's synchronisation (it no longer reads as merely wanted).
    bool CatchKeeperInItsPass() {
        const std::uint8_t& done = Ctxt(0).SyncOPDODone;
        return WaitUntil([&] {
            if (::kill(keeper_->Pid(), SIGCONT) != 0) return false;
            const auto limit = std::chrono::steady_clock::now() + 1s;
            while (vexo::LoadShared(done) == 0 && std::chrono::steady_clock::now() < limit) {
            }
            return StopProcess(keeper_->Pid()) && vexo::LoadShared(done) != 0;
        });
    }

    // The network is taken into OP with the keeper held still. Once it reads
    // OP the board is made slow to copy the outputs its slaves hold (its
    // cycles stopped with the copy not ready), and the keeper is stopped in
    // one of its passes, which finds nothing to copy yet. `startWrite` makes
    // the write there; the keeper and the board go on once `returnedOrWaits`
    // (the write has returned, or waits in the kernel: for the output mutex
    // the keeper holds, say).
    void EnterOpAndWriteAtOnce(const std::function<void()>& startWrite,
                               const std::function<bool()>& returnedOrWaits) {
        StopKeeperOutsideTheOutputMutex(*keeper_);
        if (HasFatalFailure()) return;
        SetState(8);
        EXPECT_TRUE(WaitUntil([] { return ecNet_GetAlState(0, nullptr) == 8; }));
        sim::CycleSource& cycles = host_->Board(0).CycleSourceOf(0);
        cycles.Stop();
        for (const std::size_t slave : {kOutputs, kAnalogOut}) {
            host_->Board(0).Hardware().Write8(sim::layout::kDualPortWindow,
                                              sim::layout::kOutputSyncHandshake + static_cast<std::uint32_t>(slave),
                                              sim::layout::kSyncRequested);
        }
        EXPECT_TRUE(CatchKeeperInItsPass()) << "the keeper was never caught in its pass";
        startWrite();
        EXPECT_TRUE(WaitUntil(returnedOrWaits));
        EXPECT_EQ(::kill(keeper_->Pid(), SIGCONT), 0);
        cycles.Start();
    }
    // Whether thread `tid` (of this or another process) sleeps in the kernel.
    static bool Sleeps(pid_t pid, pid_t tid) {
        return TaskState("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid)) == 'S';
    }
    // After the round's write: the synchronisation ends, and what the write
    // left in the slave's image (`written`) is what the slave and the image hold.
    void ExpectTheWriteKept(std::size_t slave, const std::vector<std::uint8_t>& written) {
        ASSERT_TRUE(WaitUntil([&] { return BothSynchronised(); }));
        SettleKeeper(*keeper_);
        ASSERT_NE(written, Baseline(slave)) << "the write changed the image";
        ASSERT_TRUE(SlaveHolds(written, slave)) << "the write reached the slave and stayed in the image";
        EXPECT_EQ(UnitBytes(slave), written);
    }

    std::unique_ptr<testing_support::ChildProcess> keeper_;
};

class OutputSyncWritersTest : public WriteAtOpTest, public ::testing::WithParamInterface<OutputWriter> {};

// One write of the writer per round, from a thread of this process.
TEST_P(OutputSyncWritersTest, AWriteMadeAsTheSynchronisationAfterOpRunsIsNeverUndone) {
    const OutputWriter& writer = GetParam();
    constexpr int kRounds = 3;
    for (int number = 1; number <= kRounds; ++number) {
        SCOPED_TRACE("round " + std::to_string(number));
        SetBaselinesAndLeaveOp();
        if (HasFatalFailure()) return;
        const WriteTarget target = TargetOf(writer.slave);
        const std::uint8_t* image = UnitImage(writer.slave);
        const std::size_t width = Baseline(writer.slave).size();
        std::uint8_t result = 0;
        int err = -1;
        std::vector<std::uint8_t> written;
        std::atomic<pid_t> writerTid{0};
        std::atomic<bool> returned{false};
        std::thread thread;
        EnterOpAndWriteAtOnce(
            [&] {
                thread = std::thread([&] {
                    writerTid = ::gettid();
                    result = writer.write(target, &err);
                    written.assign(image, image + width);
                    returned = true;
                });
            },
            [&] { return returned || (writerTid != 0 && Sleeps(::getpid(), writerTid)); });
        if (thread.joinable()) thread.join();
        if (HasFatalFailure()) return;
        ASSERT_EQ(result, 1) << "error " << err;
        EXPECT_EQ(err, 0);
        ExpectTheWriteKept(writer.slave, written);
        if (HasFatalFailure()) return;
    }
}

// The writer is a third process: the keeper keeps the house, this process
// takes the network into OP, the writer writes an analog output.
TEST_F(WriteAtOpTest, AWriteFromAnotherProcessMadeAsTheSynchronisationRunsIsNeverUndone) {
    const WriteTarget target = TargetOf(kAnalogOut);
    constexpr std::int32_t kValue = 0x0765;
    auto writer = StartPeer({"write-analog", PeerDir().string(), std::to_string(target.firstChan),
                             std::to_string(kValue)});
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(PeerFile(writer->Pid(), "loaded")); }, 20s));
    ASSERT_EQ(ReadPeerFile(writer->Pid(), "loaded"), "1 0");
    // The first channel's two bytes, the second channel's as they were.
    const std::vector<std::uint8_t> written = {0x65, 0x07, kAnalogBaseline[2], kAnalogBaseline[3]};
    constexpr int kRounds = 3;
    for (int number = 1; number <= kRounds; ++number) {
        SCOPED_TRACE("round " + std::to_string(number));
        SetBaselinesAndLeaveOp();
        if (HasFatalFailure()) break;
        std::filesystem::remove(PeerFile(writer->Pid(), "written"));
        EnterOpAndWriteAtOnce([&] { std::ofstream(PeerFile(writer->Pid(), "write")); },
                              [&] {
                                  return std::filesystem::exists(PeerFile(writer->Pid(), "written")) ||
                                         Sleeps(writer->Pid(), writer->Pid());
                              });
        if (HasFatalFailure()) break;
        ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(PeerFile(writer->Pid(), "written")); }));
        EXPECT_EQ(ReadPeerFile(writer->Pid(), "written"), "1 0");
        ExpectTheWriteKept(kAnalogOut, written);
        if (HasFatalFailure()) break;
    }
    EndPeer(*writer);
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, OutputSyncWritersTest, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<OutputWriter>& info) { return info.param.name; });

}  // namespace
}  // namespace load_test
