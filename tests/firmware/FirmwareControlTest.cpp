// Following a firmware transfer from another thread: the progress on its
// way from 0 to 100 %, a cancel that stops the transfer at once, and the
// failures a damaged flash, a bad file or a strange board answer bring.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <cstring>
#include <mutex>
#include <thread>

#include "FirmwareFixture.h"
#include "firmware/BoardResults.h"

namespace firmware_test {
namespace {

using FirmwareControlTest = FirmwareTest;

// One reading of the status word, split by the fixture's helpers. Progress counts hundredths of a
// percent, so 10000 is 100 %. The tests below see operation 1 for a download, 2 for an upload and
// 3 for a verification, and state 1 while running, 2 when finished and 3 when failed or cancelled.
struct Sample {
    std::uint32_t progress;
    std::uint32_t state;
    std::uint32_t operation;
    std::uint32_t done;
};

// The status as another thread of the process sees it when each command
// reaches the board.
class StatusSampler {
 public:
    // Called from a command handler, so the transfer is still waiting for the board's answer while
    // the status is read. The lock guards the list against the test's thread, which reads it
    // through Samples().
    void Take() {
        TEcFwStatus status{};
        EXPECT_EQ(ecNet_FWDnld_GetSts(0, &status, nullptr), 1);
        std::lock_guard lock(mutex_);
        samples_.push_back({Progress(status), State(status), Operation(status), status.DoneBytes});
    }
    std::vector<Sample> Samples() {
        std::lock_guard lock(mutex_);
        return samples_;
    }

 private:
    std::mutex mutex_;
    std::vector<Sample> samples_;
};

TEST_F(FirmwareControlTest, DownloadProgressRunsFromZeroToOneHundredPercent) {
    constexpr std::size_t kSize = 2600;  // ten full chunks and one of 40 bytes
    StatusSampler sampler;
    // Watch runs the sampler before the flash serves the command, so sample i shows the state
    // after i finished commands, not after i + 1.
    Watch(vexo::FwCmd::Download, [&](const sim::FirmwareCommand&) { sampler.Take(); });
    Watch(vexo::FwCmd::Upload, [&](const sim::FirmwareCommand&) { sampler.Take(); });
    int err = -1;
    ASSERT_EQ(ecNet_FWDnld_Process(0, Write("image.bin", Image(kSize)).c_str(), 1, &err), 1);
    ASSERT_EQ(err, 0);

    const std::vector<Sample> samples = sampler.Samples();
    // 2600 / 256 is a little over 10, so the file takes 11 chunks each way, and the block between
    // them adds one sample.
    ASSERT_EQ(samples.size(), 11u + 1u + 11u) << "chunks, block, chunks read back";
    // The chunks fill 95 %, the block the rest.
    for (std::size_t i = 0; i <= 11; ++i) {
        SCOPED_TRACE(i);
        // The cap matters only for the last chunk: i = 10 gives 2560, and i = 11 would give 2816
        // but stops at 2600.
        const std::size_t sent = std::min(i * 256, kSize);
        EXPECT_EQ(samples[i].operation, 1u);
        EXPECT_EQ(samples[i].state, 1u);
        EXPECT_EQ(samples[i].done, sent);
        // The cast cuts the fraction off: after one chunk 9500 * 256 / 2600 is 935.38, reported as
        // 935.
        EXPECT_EQ(samples[i].progress, static_cast<std::uint32_t>(9500.0 * sent / kSize));
    }
    EXPECT_EQ(samples[0].progress, 0u);
    EXPECT_EQ(samples[11].progress, 9500u);
    // The verification starts again from 0.
    for (std::size_t i = 12; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        // Sample 12 is taken before anything is compared, and sample 22 after 2560 bytes, at 9846.
        // The full 10000 therefore shows only in the status read after the call returns.
        const std::size_t compared = (i - 12) * 256;
        EXPECT_EQ(samples[i].operation, 3u);
        EXPECT_EQ(samples[i].state, 1u);
        EXPECT_EQ(samples[i].progress, static_cast<std::uint32_t>(10000.0 * compared / kSize));
    }
    const TEcFwStatus end = Status();
    EXPECT_EQ(Progress(end), 10000u);
    EXPECT_EQ(State(end), 2u);

    // ResetSts zeroes the record for both directions.
    ASSERT_EQ(ecNet_FWUpld_ResetSts(0, &err), 1);
    // The reset above went through the upload call, while Status() reads through the download
    // call, so zeros here show that the two share one record.
    const TEcFwStatus reset = Status();
    EXPECT_EQ(reset.Status, 0u);
    EXPECT_EQ(reset.TotalBytes, 0u);
    EXPECT_EQ(reset.DoneBytes, 0u);
}

TEST_F(FirmwareControlTest, UploadProgressRunsFromZeroToOneHundredPercent) {
    // The board needs an image before anything can be uploaded. 1300 bytes make five full chunks
    // and one of 20 bytes.
    ASSERT_EQ(ecNet_FWDnld_Process(0, Write("image.bin", Image(1300)).c_str(), 0, nullptr), 1);
    StatusSampler sampler;
    Watch(vexo::FwCmd::Upload, [&](const sim::FirmwareCommand&) { sampler.Take(); });
    int err = -1;
    ASSERT_EQ(ecNet_FWUpld_Process(0, PathOf("back.bin").c_str(), &err), 1);
    const std::vector<Sample> samples = sampler.Samples();
    ASSERT_EQ(samples.size(), 1u + 6u) << "the block, then six chunks";
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        // Samples 0 and 1 both stand at 0: the first is the block's request, the second the first
        // chunk's request, before any data has arrived. The last one, i = 6, stands at 1280 bytes.
        const std::size_t received = i == 0 ? 0 : (i - 1) * 256;
        EXPECT_EQ(samples[i].operation, 2u);
        EXPECT_EQ(samples[i].state, 1u);
        EXPECT_EQ(samples[i].progress, static_cast<std::uint32_t>(10000.0 * received / 1300));
    }
    EXPECT_EQ(Progress(Status()), 10000u);
    EXPECT_EQ(Read("back.bin"), Image(1300));
}

// Cancels from another thread while the board takes command `code` for the
// `at`-th time, and holds that command until the cancel request is in the
// status word, so the transfer sees it as soon as the command returns.
class CancelAt {
 public:
    // The handler keeps `this`, so the object must outlive every command `code` the board takes
    // after this point. Commands before and after the `at`-th pass straight on to the flash.
    CancelAt(FirmwareTest& test, std::uint16_t code, int at, uint8_t (*cancel)(int, int*)) : cancel_(cancel) {
        test.Watch(code, [this, at](const sim::FirmwareCommand&) {
            if (++seen_ != at) return;
            // The cancel gets a thread of its own because this handler must return before the
            // transfer can go on; a cancel call that waited for the transfer's end would never
            // return if made here.
            canceller_ = std::thread([this] { result_ = cancel_(0, &error_); });
            EXPECT_TRUE(fixtures::WaitUntil([] { return CancelBit(Status()); }));
        });
    }
    ~CancelAt() {
        // Destroying a std::thread that is still joinable ends the process, so this covers a test
        // that leaves before calling Returned().
        if (canceller_.joinable()) canceller_.join();
    }
    // Waits for the cancel call to return; its result and error.
    std::pair<int, int> Returned() {
        // Joining first makes the other thread's writes to result_ and error_ visible here. If the
        // `at`-th command never came, no thread was started and the pair stays (-1, -1).
        if (canceller_.joinable()) canceller_.join();
        return {result_, error_};
    }

 private:
    uint8_t (*cancel_)(int, int*);
    int seen_ = 0;
    std::thread canceller_;
    int result_ = -1;
    int error_ = -1;
};

TEST_F(FirmwareControlTest, CancelStopsADownloadAtOnceAndKeepsTheOldImage) {
    // Both images have the same length and differ by seed, so the bytes, not the size, tell which
    // one the board holds.
    const Bytes old = Image(3000, 21);
    ASSERT_EQ(ecNet_FWDnld_Process(0, Write("old.bin", old).c_str(), 0, nullptr), 1);
    // The first download's commands are in the record too and would otherwise be counted among the
    // phases checked below.
    Board().Script().ClearRecord();
    CancelAt cancel(*this, vexo::FwCmd::Download, 3, ecNet_FWDnld_Cancel);
    int err = -1;
    // A cancelled transfer returns 1 with error 0, as a finished one does; only state 3 in the
    // status tells them apart.
    EXPECT_EQ(ecNet_FWDnld_Process(0, Write("new.bin", Image(3000, 22)).c_str(), 1, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(cancel.Returned(), std::make_pair(1, 0));

    EXPECT_EQ(DownloadPhases(), (std::vector<int>{0, 1, 1})) << "no chunk after the cancel, no block";
    EXPECT_EQ(CommandsOf(vexo::FwCmd::Upload), 0u) << "a cancelled download is not verified";
    const TEcFwStatus status = Status();
    EXPECT_EQ(State(status), 3u);
    EXPECT_EQ(Operation(status), 1u);
    // The third chunk had reached the board when the cancel came, so it still counts: 3 * 256 =
    // 768.
    EXPECT_EQ(status.DoneBytes, 768u);
    EXPECT_EQ(Board().Flash().Stored().bytes, old);
    ASSERT_EQ(ecNet_FWUpld_Process(0, PathOf("back.bin").c_str(), &err), 1);
    EXPECT_EQ(Read("back.bin"), old);
}

TEST_F(FirmwareControlTest, AFileWhoseSizeChangesWhileItIsReadIsRefusedAndTheOldImageStays) {
    const Bytes old = Image(3000, 31);
    ASSERT_EQ(ecNet_FWDnld_Process(0, Write("old.bin", old).c_str(), 0, nullptr), 1);
    struct Case {
        const char* what;
        std::uintmax_t sizeAfterFirstChunk;
        std::uint8_t verify;
    };
    // The file is 20,000 bytes when the download opens it; it changes as the
    // board takes the first chunk (the library has read 4 KiB by then).
    const Case cases[] = {
        {"cut to 5,000 bytes", 5000, 0},
        {"cut to 5,000 bytes, verified", 5000, 1},
        {"emptied, verified", 0, 1},
        {"grown to 30,000 bytes", 30000, 0},
    };
    // Growth is refused just as shrinking is: each case expects ecErr_FileRead, with or without
    // verification.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Write("changing.bin", Image(20000, 32));
        Board().Script().ClearRecord();
        std::atomic<bool> changed{false};
        Watch(vexo::FwCmd::Download, [&](const sim::FirmwareCommand&) {
            // exchange returns the former value, so only the first chunk changes the file. With
            // 4,096 bytes read by then, a cut to 5,000 leaves 904 more to read, and emptying the
            // file leaves none.
            if (!changed.exchange(true)) std::filesystem::resize_file(path, c.sizeAfterFirstChunk);
        });
        int err = -1;
        EXPECT_EQ(ecNet_FWDnld_Process(0, path.c_str(), c.verify, &err), 0);
        EXPECT_EQ(err, ecErr_FileRead);
        EXPECT_EQ(State(Status()), 3u) << "failed";
        const std::vector<int> phases = DownloadPhases();
        // The FileInfo phase is what makes the board take the new image as its stored one, so the
        // old bytes and the old block can only stay if it is never sent.
        EXPECT_EQ(std::count(phases.begin(), phases.end(), vexo::FwDnldPhase::FileInfo), 0) << "nothing committed";
        EXPECT_EQ(CommandsOf(vexo::FwCmd::Upload), 0u) << "nothing to verify";
        EXPECT_EQ(Board().Flash().Stored().bytes, old);
        EXPECT_EQ(Board().Flash().StoredInfo().ByteCount, old.size());
        // The watcher above refers to this round's `path`, `changed` and `c`, which end with the
        // round. A plain pass to the flash replaces it before they go.
        Board().Commands().Register(vexo::FwCmd::Download, [this](const sim::FirmwareCommand& command) {
            return *flashCommands_.Dispatch(command);
        });
    }
}

// A file one byte larger than the board's image area: the board refuses the
// chunk that would pass it, the transfer fails with that code, and
// the board keeps the image it had.
TEST_F(FirmwareControlTest, AFileLargerThanTheImageAreaFailsAndTheOldImageStays) {
    const Bytes old = Image(3000, 41);
    ASSERT_EQ(ecNet_FWDnld_Process(0, Write("old.bin", old).c_str(), 0, nullptr), 1);
    int err = -1;
    EXPECT_EQ(ecNet_FWDnld_Process(0, Write("large.bin", Image(sim::FirmwareFlash::kCapacity + 1)).c_str(), 1, &err), 0);
    // The board's own result code comes through unchanged rather than being turned into one of the
    // library's ecErr_ values.
    EXPECT_EQ(err, sim::result::kStorageFull);
    const TEcFwStatus status = Status();
    EXPECT_EQ(State(status), 3u) << "failed";
    EXPECT_EQ(Operation(status), 1u) << "not verified";
    // The total is the file's size as opened, even though the board could not hold that many
    // bytes.
    EXPECT_EQ(status.TotalBytes, sim::FirmwareFlash::kCapacity + 1);
    EXPECT_EQ(Board().Flash().Stored().bytes, old);
    EXPECT_EQ(Board().Flash().StoredInfo().ByteCount, old.size());
}

TEST_F(FirmwareControlTest, CancelStopsAnUploadAndLeavesTheTargetFile) {
    ASSERT_EQ(ecNet_FWDnld_Process(0, Write("image.bin", Image(4000)).c_str(), 0, nullptr), 1);
    const Bytes earlier = Image(99, 5);
    // The target exists beforehand with other bytes and another length, so truncating or
    // overwriting it would show in the comparison below.
    Write("target.bin", earlier);
    Board().Script().ClearRecord();
    // The first upload command asks for the block, so the fourth asks for the third of the image's
    // 16 chunks.
    CancelAt cancel(*this, vexo::FwCmd::Upload, 4, ecNet_FWUpld_Cancel);
    int err = -1;
    EXPECT_EQ(ecNet_FWUpld_Process(0, PathOf("target.bin").c_str(), &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(cancel.Returned(), std::make_pair(1, 0));
    EXPECT_EQ(CommandsOf(vexo::FwCmd::Upload), 4u) << "the block and three chunks";
    EXPECT_EQ(State(Status()), 3u);
    EXPECT_EQ(Read("target.bin"), earlier);
    // Nothing else is left in the folder.
    std::size_t files = 0;
    // A partial file left beside the target would be counted here and raise the number to 3.
    for (const auto& entry : std::filesystem::directory_iterator(PathOf("").parent_path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 2u) << "image.bin and target.bin";
}

TEST_F(FirmwareControlTest, ACancelWhileNothingRunsWaitsForTheNextTransfer) {
    int err = -1;
    // With no transfer to act on it the request still succeeds and its bit stays set, so a
    // transfer that did not clear the bit first would stop early.
    ASSERT_EQ(ecNet_FWUpld_Cancel(0, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(CancelBit(Status()));
    // A new transfer drops the old request and runs to its end.
    ASSERT_EQ(ecNet_FWDnld_Process(0, Write("image.bin", Image(1000)).c_str(), 0, &err), 1);
    EXPECT_EQ(State(Status()), 2u);
    EXPECT_FALSE(CancelBit(Status()));
    EXPECT_EQ(Board().Flash().Stored().bytes, Image(1000));
}

TEST_F(FirmwareControlTest, ADamagedFlashFailsTheVerification) {
    const Bytes image = Image(2000, 3);
    // 1234 / 256 is 4 and a remainder, so the damage falls in the fifth chunk, bytes 1024 to 1279.
    // Verification counts whole chunks that compared equal, which gives 4 * 256 = 1024 below.
    Board().Flash().FailNextWrite(1234, 0x10);
    int err = -1;
    EXPECT_EQ(ecNet_FWDnld_Process(0, Write("image.bin", image).c_str(), 1, &err), 0);
    EXPECT_EQ(err, ecErr_FwVerifyFailed);
    const TEcFwStatus status = Status();
    // Operation 3 shows that the download itself went through and that only the comparison noticed
    // the damage.
    EXPECT_EQ(Operation(status), 3u);
    EXPECT_EQ(State(status), 3u);
    EXPECT_EQ(status.DoneBytes, 1024u) << "the chunks before the damaged one compared equal";

    // The next download of the same file is sound again.
    ASSERT_EQ(ecNet_FWDnld_Process(0, Write("image.bin", image).c_str(), 1, &err), 1);
    EXPECT_EQ(err, 0);
}

TEST_F(FirmwareControlTest, AnImageWithoutItsMagicIsNotUploaded) {
    ASSERT_EQ(ecNet_FWDnld_Process(0, Write("image.bin", Image(700)).c_str(), 0, nullptr), 1);
    Board().Flash().DropMagic();
    int err = -1;
    EXPECT_EQ(ecNet_FWUpld_Process(0, PathOf("back.bin").c_str(), &err), 0);
    EXPECT_EQ(err, ecErr_FwNoMagic);
    EXPECT_EQ(State(Status()), 3u);
    // A refused upload leaves no file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(PathOf("back.bin")));
    // The block itself still reads, magic or not.
    TEcFwFileInfo info{};
    ASSERT_EQ(ecNet_FWUpld_GetFileInfo(0, &info, &err), 1);
    EXPECT_EQ(info.Magic, 0u);
    EXPECT_EQ(info.ByteCount, 700u);
    // An erased flash gives the same error as one that lost only its magic, so the code alone does
    // not tell the two apart.
    Board().Flash().Erase();
    EXPECT_EQ(ecNet_FWUpld_Process(0, PathOf("back.bin").c_str(), &err), 0);
    EXPECT_EQ(err, ecErr_FwNoMagic);
}

// Read-back answers a sound board never gives must end the transfer, never
// keep it turning or overrun its buffer.
TEST_F(FirmwareControlTest, StrangeChunkAnswersEndTheTransfer) {
    ASSERT_EQ(ecNet_FWDnld_Process(0, Write("image.bin", Image(600)).c_str(), 0, nullptr), 1);
    struct Case {
        const char* what;
        std::uint16_t count;
        std::uint8_t end;
        int verifyError;
        int uploadError;
    };
    // Verification knows the file's length and treats each of these answers as a mismatch. An
    // upload fails on the first two, but takes the board's end flag at its word and returns 1 for
    // the third.
    const Case cases[] = {
        {"a count beyond a chunk", 300, 0, ecErr_FwVerifyFailed, ecErr_FileRead},
        {"nothing, and no end", 0, 0, ecErr_FwVerifyFailed, ecErr_FileRead},
        {"an end before the file's", 0, 1, ecErr_FwVerifyFailed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // `c` is copied into the handler, which stays registered after this round's reference is
        // gone. Only uploads are replaced; download commands still reach the flash.
        Board().Commands().Register(vexo::FwCmd::Upload, [this, c](const sim::FirmwareCommand& command) {
            vexo::TEcFwUpldPacket packet{};
            // The smaller of the two sizes keeps the copy inside both buffers, and a short payload
            // leaves the remaining fields zero.
            std::memcpy(&packet, command.payload.data(), std::min(command.payload.size(), sizeof packet));
            // Requests for the block get the flash's real answer; otherwise the upload could stop
            // at its magic check and never ask for a chunk.
            if (packet.Request == vexo::FwUpldRequest::FileInfo) return *flashCommands_.Dispatch(command);
            packet.Count = c.count;
            packet.EndFlag = c.end;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&packet);
            return sim::CommandReply::AtOnce(sim::Answer::Completed(0, std::span(bytes, sizeof packet)));
        });
        int err = -1;
        EXPECT_EQ(ecNet_FWDnld_Process(0, PathOf("image.bin").c_str(), 1, &err), 0);
        EXPECT_EQ(err, c.verifyError);
        EXPECT_EQ(State(Status()), 3u);
        // The expected return value follows from the error: 1 when there is none, otherwise 0.
        EXPECT_EQ(ecNet_FWUpld_Process(0, PathOf("back.bin").c_str(), &err), c.uploadError == 0 ? 1 : 0);
        EXPECT_EQ(err, c.uploadError);
    }
}

TEST_F(FirmwareControlTest, FilesBoardRefusalsAndBadNetworks) {
    int err = -1;
    EXPECT_EQ(ecNet_FWDnld_Process(0, PathOf("missing.bin").c_str(), 1, &err), 0);
    EXPECT_EQ(err, ecErr_FileOpen);
    EXPECT_EQ(State(Status()), 3u);
    // A null path is reported like a file that cannot be opened, not as a bad argument.
    EXPECT_EQ(ecNet_FWDnld_Process(0, nullptr, 1, &err), 0);
    EXPECT_EQ(err, ecErr_FileOpen);
    EXPECT_EQ(ecNet_FWDnld_Process(0, PathOf("").c_str(), 0, &err), 0) << "a folder";
    EXPECT_EQ(err, ecErr_FileOpen);
    EXPECT_EQ(ecNet_FWUpld_Process(0, (PathOf("no-such-folder") / "x.bin").c_str(), &err), 0);
    EXPECT_EQ(err, ecErr_FileOpen);

    // The board's refusal passes through; its image stays.
    const Bytes factory = Board().Flash().Stored().bytes;
    // Answers the download command in the flash's place, so the code the caller sees can only have
    // come from the board.
    Board().Script().ScriptReply(vexo::FwCmd::Download, sim::CommandReply::AtOnce(sim::Answer::Failed(-21099)));
    EXPECT_EQ(ecNet_FWDnld_Process(0, Write("image.bin", Image(900)).c_str(), 0, &err), 0);
    EXPECT_EQ(err, -21099);
    EXPECT_EQ(State(Status()), 3u);
    EXPECT_EQ(Board().Flash().Stored().bytes, factory);
    Board().Script().ClearReplies();

    TEcFwStatus status{};
    TEcFwFileInfo info{};
    // One number below the range and two above it; each call has to refuse them with the same
    // error, whichever direction it serves.
    for (const int net : {-1, 2, 77}) {
        EXPECT_EQ(ecNet_FWDnld_Process(net, PathOf("image.bin").c_str(), 0, &err), 0);
        EXPECT_EQ(err, ecErr_BadNet);
        EXPECT_EQ(ecNet_FWUpld_Process(net, PathOf("back.bin").c_str(), &err), 0);
        EXPECT_EQ(err, ecErr_BadNet);
        EXPECT_EQ(ecNet_FWDnld_GetSts(net, &status, &err), 0);
        EXPECT_EQ(err, ecErr_BadNet);
        EXPECT_EQ(ecNet_FWUpld_Cancel(net, &err), 0);
        EXPECT_EQ(err, ecErr_BadNet);
        EXPECT_EQ(ecNet_FWDnld_ResetSts(net, &err), 0);
        EXPECT_EQ(err, ecErr_BadNet);
        EXPECT_EQ(ecNet_FWUpld_GetFileInfo(net, &info, &err), 0);
        EXPECT_EQ(err, ecErr_BadNet);
    }
    // Network 0 is valid here, so the null output pointer is what is refused, with an error of its
    // own.
    EXPECT_EQ(ecNet_FWUpld_GetSts(0, nullptr, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(ecNet_FWUpld_GetFileInfo(0, nullptr, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
}

}  // namespace
}  // namespace firmware_test
