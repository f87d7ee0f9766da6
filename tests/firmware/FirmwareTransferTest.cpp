// A firmware image downloaded to the board and uploaded again, the phases
// and the information block on the way, and the board's image across a
// firmware restart.

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>

#include "FirmwareFixture.h"

namespace firmware_test {
namespace {

using FirmwareTransferTest = FirmwareTest;

// Each image goes through a verified download, a look at the simulated flash and an upload into a
// second file. The flash is compared before the upload, so a fault in writing and a fault in
// reading back fail at different lines. err starts at -1, so a 0 after the download shows that the
// call stored it.
TEST_F(FirmwareTransferTest, DownloadedImagesUploadAgainByteForByte) {
    struct Case {
        std::size_t size;
        // Left empty, the phases are not compared: 40'000 bytes would need 157 chunks and the
        // block, 158 entries.
        std::vector<int> phases;  // of the download commands
    };
    // The first chunk goes as phase 0 even when it is also the last, further full chunks as 1, a
    // short last one as 2 and the information block as 3. So 1000 bytes, three chunks of 256 and a
    // rest of 232, give 0, 1, 1, 2, 3.
    const Case cases[] = {
        {1, {0, 3}},
        {256, {0, 3}},          // one full chunk: the read that finds the end brings nothing
        {257, {0, 2, 3}},
        {512, {0, 1, 3}},
        {1000, {0, 1, 1, 2, 3}},
        {0, {3}},               // an empty file: the block alone
        {40'000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes image = Image(c.size, static_cast<std::uint32_t>(c.size));
        const std::string file = Write("image.bin", image);
        // The record would otherwise still hold the commands of the previous size, and
        // DownloadPhases() would return both.
        Board().Script().ClearRecord();
        int err = -1;
        ASSERT_EQ(ecNet_FWDnld_Process(0, file.c_str(), 1, &err), 1);
        EXPECT_EQ(err, 0);
        if (!c.phases.empty()) {
            EXPECT_EQ(DownloadPhases(), c.phases);
        }
        EXPECT_EQ(Board().Flash().Stored().bytes, image);
        TEcFwStatus status = Status();
        EXPECT_EQ(Operation(status), 3u) << "verified";
        EXPECT_EQ(State(status), 2u);
        EXPECT_EQ(Progress(status), 10000u);
        // For the empty file this is 0 of a total of 1, yet the progress is 10000: a finished
        // transfer reports full progress whatever the two counts say.
        EXPECT_EQ(status.DoneBytes, c.size);
        EXPECT_EQ(status.TotalBytes, c.size == 0 ? 1u : c.size) << "an empty file counts one byte";

        ASSERT_EQ(ecNet_FWUpld_Process(0, PathOf("back.bin").c_str(), &err), 1);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(Read("back.bin"), image);
        // An empty image must leave a file behind too.
        ASSERT_TRUE(std::filesystem::exists(PathOf("back.bin")));
        ASSERT_EQ(ecNet_FWUpld_GetSts(0, &status, &err), 1);
        EXPECT_EQ(Operation(status), 2u);
        EXPECT_EQ(State(status), 2u);
        EXPECT_EQ(Progress(status), 10000u);
        EXPECT_EQ(status.TotalBytes, c.size == 0 ? 1u : c.size);
        EXPECT_EQ(status.DoneBytes, c.size);
    }
    // Without verification nothing is read back.
    const std::string file = Write("image.bin", Image(3000, 7));
    // The loop's uploads must not count in the check for Upload commands below.
    Board().Script().ClearRecord();
    int err = -1;
    ASSERT_EQ(ecNet_FWDnld_Process(0, file.c_str(), 0, &err), 1);
    EXPECT_EQ(CommandsOf(vexo::FwCmd::Upload), 0u);
    const TEcFwStatus status = Status();
    // A download without verification ends as operation 1, a verified one as 3.
    EXPECT_EQ(Operation(status), 1u);
    EXPECT_EQ(State(status), 2u);
    EXPECT_EQ(status.TotalBytes, 3000u);
    EXPECT_EQ(Board().Flash().Stored().bytes, Image(3000, 7));
    // An empty file counts one byte in total.
    ASSERT_EQ(ecNet_FWDnld_Process(0, Write("empty.bin", {}).c_str(), 0, &err), 1);
    EXPECT_EQ(Status().TotalBytes, 1u);
}

TEST_F(FirmwareTransferTest, TheInformationBlockRecordsSizeAndDates) {
    const std::string file = Write("dated.bin", Image(777));
    // Modified on a known local date: 14 March 2023, 09:26:53.
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, so 123 and 2 are March 2023.
    local.tm_year = 123;
    local.tm_mon = 2;
    local.tm_mday = 14;
    local.tm_hour = 9;
    local.tm_min = 26;
    local.tm_sec = 53;
    // -1 lets mktime find out whether summer time held on that date; a wrong fixed value could
    // move the hour.
    local.tm_isdst = -1;
    const std::time_t modified = std::mktime(&local);
    const timespec times[2] = {{modified, 0}, {modified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    int err = -1;
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(ecNet_FWDnld_Process(0, file.c_str(), 0, &err), 1);
    TEcFwFileInfo info;
    // Bytes the call leaves unwritten stay 0xEE, so the check of Reserved at the end passes only
    // if zeros were really delivered.
    std::memset(&info, 0xEE, sizeof info);
    ASSERT_EQ(ecNet_FWUpld_GetFileInfo(0, &info, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(info.Magic, ecFwFileInfo_Magic);
    EXPECT_EQ(info.ByteCount, 777u);
    // The month counts from 1 here, and the weekday, 2, stands before the day.
    const TEcFwDate expected{2023, 3, 2, 14, 9, 26, 53, 0};  // a Tuesday
    EXPECT_EQ(std::memcmp(&info.FileDate, &expected, sizeof expected), 0)
        << info.FileDate.Year << "-" << info.FileDate.Month << "-" << info.FileDate.Day << " "
        << info.FileDate.Hour << ":" << info.FileDate.Minute << ":" << info.FileDate.Second << " wd "
        << info.FileDate.DayOfWeek;
    // The download date is the local time of the download.
    std::tm dnld{};
    dnld.tm_year = info.DnldDate.Year - 1900;
    dnld.tm_mon = info.DnldDate.Month - 1;
    dnld.tm_mday = info.DnldDate.Day;
    dnld.tm_hour = info.DnldDate.Hour;
    dnld.tm_min = info.DnldDate.Minute;
    dnld.tm_sec = info.DnldDate.Second;
    dnld.tm_isdst = -1;
    const std::time_t downloaded = std::mktime(&dnld);
    // The bounds are times taken before and after the download, in whole seconds, with one second
    // to spare on either side.
    EXPECT_GE(downloaded, before - 1);
    EXPECT_LE(downloaded, std::time(nullptr) + 1);
    const TEcFwFileInfo zero{};
    EXPECT_EQ(std::memcmp(info.Reserved, zero.Reserved, sizeof zero.Reserved), 0);
}

TEST_F(FirmwareTransferTest, TheImageOutlivesAFirmwareRestart) {
    const Bytes image = Image(5000, 11);
    int err = -1;
    ASSERT_EQ(ecNet_FWDnld_Process(0, Write("image.bin", image).c_str(), 1, &err), 1);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(ecNet_FwReset(0, &err), 1);
    // The upload needs the network cycling after the reset; if that does not come about, the test
    // ends here.
    ASSERT_TRUE(fixtures::WaitUntil([&] { return Cycling(); }));
    ASSERT_EQ(ecNet_FWUpld_Process(0, PathOf("back.bin").c_str(), &err), 1);
    EXPECT_EQ(Read("back.bin"), image);
}

// Nothing is downloaded first, since that would replace the image the test wants to see.
TEST_F(FirmwareTransferTest, ANewBoardUploadsItsFactoryImage) {
    int err = -1;
    ASSERT_EQ(ecNet_FWUpld_Process(0, PathOf("factory.bin").c_str(), &err), 1);
    EXPECT_EQ(err, 0);
    const sim::FlashImage factory = sim::FirmwareFlash::FactoryImage();
    EXPECT_EQ(Read("factory.bin"), factory.bytes);
    // Another network of the same board reads the same flash.
    ASSERT_TRUE(fixtures::WaitUntil([] {
        // The context may still be null while polling, so it is tested before its flags are read.
        const WdmNetCtxt* ctxt = vexo::WdmMgr().GetNetCtxt(1, nullptr);
        return ctxt != nullptr && vexo::TestBits(ctxt->NetFlags, vexo::NetFlags::Cycling);
    }));
    TEcFwFileInfo info{};
    ASSERT_EQ(ecNet_FWUpld_GetFileInfo(1, &info, &err), 1);
    // The whole block is compared, dates included, so FactoryImage() has to give the same block at
    // each call.
    EXPECT_EQ(std::memcmp(&info, &factory.info, sizeof info), 0);
}


}  // namespace
}  // namespace firmware_test
