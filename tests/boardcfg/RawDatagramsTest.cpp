// Raw datagrams of every kind from ecNet_SendRcvEcatCmd to the virtual
// slaves' registers and process data, read-write kinds carrying the
// caller's data, and a datagram no slave answers.

#include "BoardCfgFixture.h"

#include "firmware/BoardResults.h"
#include "firmware/RawDatagram.h"
#include "slaves/VirtualSlave.h"
#include "vxc/VxcFromNetwork.h"

namespace boardcfg_test {
namespace {

// Downloads the default board's network file, gives the six slaves distinct scratch values, then
// sends two-byte datagrams and checks the return value, the buffer and the slaves. Station-,
// position- and broadcast-addressed kinds are judged by the scratch register, which is set and
// read through the model rather than by datagram, so the check doesn't rest on the path under
// test. Logical kinds are judged by process data and need the mappings that SetUp downloads.
constexpr std::uint16_t kScratch = 0x0F80;  // a register nothing else uses

class RawDatagrams : public BoardCfgTest {
 protected:
    void SetUp() override {
        Start();
        // Station addresses and mappings from the default board's file.
        const auto path = WriteFile("net.vxc", sim::VxcImage(sim::DescribeVxc(sim::DefaultBoardDescription().networks[0])).Bytes());
        int err = -1;
        ASSERT_EQ(ecCfgFile_Download(path.c_str(), 0, 0, &err), 1) << err;
        // Each slave holds its own pair of bits, from 0x0101 to 0x2020, so a combined reply shows
        // which slaves contributed.
        for (std::size_t slave = 0; slave < 6; ++slave) SetScratch(slave, static_cast<std::uint16_t>(0x0101 << slave));
    }
    std::uint16_t Scratch(std::size_t slave) { return *Board().Network(0).SlaveRegister16(slave, kScratch); }
    void SetScratch(std::size_t slave, std::uint16_t value) {
        Board().Network(0).Serve([&](sim::NetworkModel model) {
            model.network.Slave(slave).SetRegister16(kScratch, value);
            return 0;
        });
    }
};

// A position is sent as its negative in 16 bits: each slave adds one as the frame passes and the
// one that finds zero is addressed, so 0xFFFB reaches position 5.
TEST_F(RawDatagrams, EveryKindReachesTheSlaves) {
    struct Case {
        const char* name;
        std::uint16_t cmd, adp, ado;
        std::uint16_t data;                 // the caller's word
        std::uint16_t reply;                // what comes back in the buffer
        std::vector<std::uint16_t> after;   // the six slaves' scratch registers afterwards
    };
    const std::vector<std::uint16_t> start{0x0101, 0x0202, 0x0404, 0x0808, 0x1010, 0x2020};
    // Broadcast reads OR the registers into the caller's word: the start values give 0x3F3F, and
    // BRW with 0x4000 gives 0x7F3F. In ARMW the addressed slave reads and the others write what
    // the frame carries at that point, so slaves 0 and 1 take 0x0001 and slaves 3 to 5 take slave
    // 2's 0x0404. FRMW addresses slave 0, the first in line, so its 0x0101 reaches all the others.
    const Case cases[] = {
        {"APRD position 1", sim::ecat::APRD, 0xFFFF, kScratch, 0, 0x0202, start},
        {"APWR position 5", sim::ecat::APWR, 0xFFFB, kScratch, 0xBEEF, 0xBEEF, {0x0101, 0x0202, 0x0404, 0x0808, 0x1010, 0xBEEF}},
        {"APRW position 0", sim::ecat::APRW, 0x0000, kScratch, 0xBEEF, 0x0101, {0xBEEF, 0x0202, 0x0404, 0x0808, 0x1010, 0x2020}},
        {"FPRD station 0x1004", sim::ecat::FPRD, 0x1004, kScratch, 0, 0x0808, start},
        {"FPWR station 3", sim::ecat::FPWR, 0x0003, kScratch, 0xBEEF, 0xBEEF, {0x0101, 0xBEEF, 0x0404, 0x0808, 0x1010, 0x2020}},
        {"FPRW station 0x1003", sim::ecat::FPRW, 0x1003, kScratch, 0xBEEF, 0x0404, {0x0101, 0x0202, 0xBEEF, 0x0808, 0x1010, 0x2020}},
        {"BRD", sim::ecat::BRD, 0, kScratch, 0, 0x3F3F, start},
        {"BWR", sim::ecat::BWR, 0, kScratch, 0x4242, 0x4242, std::vector<std::uint16_t>(6, 0x4242)},
        {"BRW", sim::ecat::BRW, 0, kScratch, 0x4000, 0x7F3F, std::vector<std::uint16_t>(6, 0x4000)},
        {"ARMW position 2", sim::ecat::ARMW, 0xFFFE, kScratch, 0x0001, 0x0404, {0x0001, 0x0001, 0x0404, 0x0404, 0x0404, 0x0404}},
        {"FRMW station 1", sim::ecat::FRMW, 0x0001, kScratch, 0x0001, 0x0101, std::vector<std::uint16_t>(6, 0x0101)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Most cases change registers, so the start values are restored before each one.
        for (std::size_t slave = 0; slave < 6; ++slave) SetScratch(slave, start[slave]);
        std::uint16_t buffer = c.data;
        int err = -1;
        EXPECT_GT(ecNet_SendRcvEcatCmd(0, c.cmd, c.adp, c.ado, 2, &buffer, 1000, &err), 0);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(buffer, c.reply);
        for (std::size_t slave = 0; slave < 6; ++slave) EXPECT_EQ(Scratch(slave), c.after[slave]) << "slave " << slave;
    }
}

// Logical kinds read adp and ado as the low and high halves of one 32-bit address; 10030 and 30
// fit in the low half.
TEST_F(RawDatagrams, LogicalKindsGoThroughTheConfiguredMappings) {
    // The digital-input module's inputs at logical 10030, the output module's outputs at logical 30.
    ASSERT_TRUE(Board().Network(0).SetSlaveInputs(2, 0, Bytes{0x34, 0x12}));
    std::uint16_t word = 0;
    int err = -1;
    EXPECT_GT(ecNet_SendRcvEcatCmd(0, sim::ecat::LRD, 10030, 0, 2, &word, 1000, &err), 0);
    EXPECT_EQ(word, 0x1234);
    word = 0xA55A;
    // The word travels low byte first, so 0xA55A arrives as 5A A5.
    EXPECT_GT(ecNet_SendRcvEcatCmd(0, sim::ecat::LWR, 30, 0, 2, &word, 1000, &err), 0);
    EXPECT_EQ(Board().Network(0).SlaveOutputs(3), (Bytes{0x5A, 0xA5}));
    word = 0x0FF0;
    EXPECT_GT(ecNet_SendRcvEcatCmd(0, sim::ecat::LRW, 30, 0, 2, &word, 1000, &err), 0);
    EXPECT_EQ(Board().Network(0).SlaveOutputs(3), (Bytes{0xF0, 0x0F})) << "the caller's data are written";
}

// The second address, 0xFFF0, is position 16, beyond the six slaves.
TEST_F(RawDatagrams, ADatagramNoSlaveAnswersFailsAndKeepsTheCallersData) {
    std::uint16_t word = 0xBEEF;
    int err = 0;
    EXPECT_EQ(ecNet_SendRcvEcatCmd(0, sim::ecat::FPWR, 0x2222, kScratch, 2, &word, 1000, &err), 0);
    EXPECT_EQ(err, sim::result::kNoSlaveAnswered);
    EXPECT_EQ(word, 0xBEEF);
    EXPECT_EQ(ecNet_SendRcvEcatCmd(0, sim::ecat::APRD, 0xFFF0, kScratch, 2, &word, 1000, &err), 0);
    EXPECT_EQ(err, sim::result::kNoSlaveAnswered);
}

}  // namespace
}  // namespace boardcfg_test
