// Mutated configuration files: whatever a file holds, a download or a
// verification ends with a clear result, leaves no download mark behind and
// never reads or writes outside its buffers (run under AddressSanitizer).

#include <cstdint>
#include <random>
#include <vector>

#include "NetCfgFixture.h"
#include "VexoEcatSdk.h"

namespace netcfg_test {
namespace {

using CfgFileFuzzTest = NetCfgTest;

std::vector<std::uint8_t> Mutate(const std::vector<std::uint8_t>& original, std::mt19937& random) {
    std::vector<std::uint8_t> bytes = original;
    switch (random() % 4) {
        case 0:  // flip a few bytes
            for (int i = 0; i < 4; ++i) bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
            break;
        case 1:  // cut anywhere
            bytes.resize(random() % bytes.size());
            break;
        case 2: {  // a count or size field made large: overwrite two bytes with 0xFFFF
            const std::size_t at = random() % (bytes.size() - 1);
            bytes[at] = 0xFF;
            bytes[at + 1] = 0xFF;
            break;
        }
        default:  // flips and a cut
            bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
            bytes.resize(bytes.size() - random() % 64);
            break;
    }
    return bytes;
}

TEST_F(CfgFileFuzzTest, MutatedFilesEndCleanly) {
    AnswerSampleAxes();
    VxcNetwork n = SampleNetwork();
    n.escdBlocks[0].push_back({2, std::vector<std::uint8_t>(700, 0x11)});
    const std::vector<std::uint8_t> original = VxcImage(n).Bytes();
    std::mt19937 random(20240611);
    for (int round = 0; round < 300; ++round) {
        const std::string path = WriteRaw(Mutate(original, random), "fuzz.vxc");
        int err = 0;
        const std::uint8_t loaded = ecCfgFile_Download(path.c_str(), 0, 0, &err);
        EXPECT_TRUE(loaded == 1 ? err == 0 : err < 0) << "round " << round << " err " << err;
        EXPECT_FALSE(Flags() & vexo::NetFlags::CfgFileLoading) << "round " << round;
        const std::uint8_t same = ecCfgFile_Verify(path.c_str(), 0, 0, &err);
        EXPECT_TRUE(same == 1 ? err == 0 : err < 0) << "round " << round << " err " << err;
        Board().ClearLog();
        driver_->ClearSeen();
    }
}

}  // namespace
}  // namespace netcfg_test
