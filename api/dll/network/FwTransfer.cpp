#include "FwTransfer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <system_error>

#include "Clock.h"
#include "DebugOutput.h"
#include "DspCmdSender.h"
#include "EcFwPackets.h"
#include "ErrOut.h"
#include "FwStatus.h"
#include "Files.h"
#include "InstanceRoot.h"
#include "NetCtxtConst.h"

namespace vexo {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Ends a transfer that failed: the record's state, the error, false.
bool Fail(TEcFwStatus& status, int code, int* err) {
    FwStatusSetState(status, FwState::Failed);
    SetErr(err, code);
    return false;
}

// Runs the status update on the record of the network, which the caller has
// checked; a record that went away with its network is no longer updated.
TEcFwStatus& StatusOrScratch(int net) {
    static thread_local TEcFwStatus scratch{};
    TEcFwStatus* status = FwStatusOf(net);
    return status != nullptr ? *status : scratch;
}

// 0, or the sender's or the board's error.
int SendToBoard(int net, std::uint16_t code, void* packet, std::uint16_t length, std::uint16_t timeoutMs) {
    int error = 0;
    _ecGn_SendDspCmd(net, kDspTargetNet, code, length, packet, &error, timeoutMs);
    return error < 0 ? error : 0;
}

// A name beside the target that no other upload of this process uses.
std::filesystem::path PartialFileFor(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path partial = target;
    partial += ".part" + std::to_string(::getpid()) + "." + std::to_string(counter++);
    return partial;
}

TEcFwDate ToFwDate(const win::SYSTEMTIME& local) {
    return TEcFwDate{local.wYear, local.wMonth,  local.wDayOfWeek, local.wDay,
                     local.wHour, local.wMinute, local.wSecond,    local.wMilliseconds};
}

TEcFwDate FileDate(std::FILE* file) {
    struct stat info {};
    win::SYSTEMTIME local{};
    if (::fstat(::fileno(file), &info) != 0 || !win::EpochSecondsToLocalTime(info.st_mtim.tv_sec, &local)) return {};
    return ToFwDate(local);
}

TEcFwDate NowDate() {
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    return ToFwDate(now);
}

// The next answer of a chunk read is one the transfer can go on with: at
// most a chunk, and something unless it ends the image (else the board would
// keep the transfer turning forever).
bool ChunkAnswerFits(const TEcFwUpldPacket& answer) {
    return answer.Count <= kFwChunkBytes && (answer.Count != 0 || answer.EndFlag != 0);
}

// Reads the board's image back and compares it with the file from its start.
bool Verify(int net, std::FILE* file, std::uint64_t fileSize, int* err) {
    TEcFwStatus& status = StatusOrScratch(net);
    // An empty file counts one byte, so that a progress of done / total
    // never divides by zero.
    const auto total = static_cast<std::uint32_t>(fileSize == 0 ? 1 : fileSize);
    FwStatusBegin(status, FwOp::Verify, total);
    std::rewind(file);
    TEcFwUpldPacket packet{};
    packet.Request = FwUpldRequest::Chunk;
    std::uint64_t compared = 0;
    std::uint8_t fromFile[kFwChunkBytes];
    while (packet.EndFlag == 0 && !FwCancelRequested(status)) {
        packet.Count = 0;
        packet.Offset = static_cast<std::int32_t>(compared);
        if (const int error = SendToBoard(net, FwCmd::Upload, &packet, sizeof packet, kFwInfoTimeoutMs))
            return Fail(status, error, err);
        // The board's image must give the file's bytes, no more and no fewer.
        if (!ChunkAnswerFits(packet) || compared + packet.Count > fileSize ||
            std::fread(fromFile, 1, packet.Count, file) != packet.Count ||
            std::memcmp(fromFile, packet.Data, packet.Count) != 0)
            return Fail(status, ecErr_FwVerifyFailed, err);
        compared += packet.Count;
        FwStatusSetProgress(status, static_cast<std::uint32_t>(compared),
                            10000.0 * static_cast<double>(compared) / total);
    }
    if (FwCancelRequested(status)) {
        FwStatusSetState(status, FwState::Failed);
    } else {
        if (compared != fileSize) return Fail(status, ecErr_FwVerifyFailed, err);
        FwStatusSetProgress(status, static_cast<std::uint32_t>(compared), kFwProgressFull);
        FwStatusSetState(status, FwState::Done);
    }
    SetErr(err, ecErr_None);
    return true;
}

}  // namespace

bool FwDownload(int net, const char* filePath, bool verify, int* err) {
    TEcFwStatus& status = StatusOrScratch(net);
    FwStatusBegin(status, FwOp::Download, 0);
    File file(filePath != nullptr && *filePath != '\0' ? win::OpenFile(filePath, "rb")
                                                       : nullptr);
    struct stat info {};
    if (!file || ::fstat(::fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode))
        return Fail(status, ecErr_FileOpen, err);
    // The information block counts the image's bytes in 32 bits.
    const auto fileSize = static_cast<std::uint64_t>(info.st_size);
    if (fileSize > std::numeric_limits<std::uint32_t>::max()) return Fail(status, ecErr_FileOpen, err);
    const auto total = static_cast<std::uint32_t>(fileSize == 0 ? 1 : fileSize);
    StoreShared(status.TotalBytes, total);

    TEcFwDnldPacket packet{};
    std::uint32_t sent = 0;
    while (!std::feof(file.get()) && !FwCancelRequested(status)) {
        const std::size_t read = std::fread(packet.Data, 1, kFwChunkBytes, file.get());
        if (std::ferror(file.get())) return Fail(status, ecErr_FileRead, err);
        if (read == 0) continue;
        // Nothing bounds the file while it is read: it may grow (or shrink,
        // checked at its end).
        if (sent + read > fileSize) return Fail(status, ecErr_FileRead, err);
        packet.Phase = sent == 0 ? FwDnldPhase::FirstChunk
                                 : (std::feof(file.get()) ? FwDnldPhase::LastChunk : FwDnldPhase::NextChunk);
        packet.Count = static_cast<std::uint16_t>(read);
        if (const int error = SendToBoard(net, FwCmd::Download, &packet, sizeof packet, kFwDnldTimeoutMs))
            return Fail(status, error, err);
        sent += static_cast<std::uint32_t>(read);
        FwStatusSetProgress(status, sent, 9500.0 * sent / total);
    }

    if (FwCancelRequested(status)) {
        // The board keeps the image it had: only the information block commits a new one.
        FwStatusSetState(status, FwState::Failed);
        win::OutputDebugStringA("End of Downloading!\n");
        SetErr(err, ecErr_None);
        return true;
    }
    // A file that ended before the size it had at the start was cut while it
    // was read: its image is not committed, so the board keeps the one it had.
    if (sent != fileSize) return Fail(status, ecErr_FileRead, err);
    win::OutputDebugStringA("Dnloading File Info!\n");
    TEcFwFileInfo block{};
    block.Magic = ecFwFileInfo_Magic;
    block.ByteCount = sent;
    block.FileDate = FileDate(file.get());
    block.DnldDate = NowDate();
    packet = {};
    packet.Phase = FwDnldPhase::FileInfo;
    packet.Count = sizeof block;
    std::memcpy(packet.Data, &block, sizeof block);
    if (const int error = SendToBoard(net, FwCmd::Download, &packet, sizeof packet, kFwDnldTimeoutMs))
        return Fail(status, error, err);
    FwStatusSetProgress(status, sent, kFwProgressFull);
    FwStatusSetState(status, FwState::Done);
    win::OutputDebugStringA("End of Downloading!\n");
    SetErr(err, ecErr_None);
    if (!verify) return true;
    return Verify(net, file.get(), sent, err);
}

bool FwReadFileInfo(int net, TEcFwFileInfo& info, std::uint16_t timeoutMs, int* err) {
    TEcFwUpldPacket packet{};
    packet.Request = FwUpldRequest::FileInfo;
    if (const int error = SendToBoard(net, FwCmd::Upload, &packet, sizeof packet, timeoutMs)) {
        SetErr(err, error);
        return false;
    }
    std::memcpy(&info, packet.Data, sizeof info);
    SetErr(err, ecErr_None);
    return true;
}

bool FwUpload(int net, const char* filePath, int* err) {
    TEcFwStatus& status = StatusOrScratch(net);
    FwStatusBegin(status, FwOp::Upload, 0);
    // A failed read leaves a zeroed block, which carries no magic.
    TEcFwFileInfo info{};
    FwReadFileInfo(net, info, kFwUpldTimeoutMs, nullptr);
    if (info.Magic != ecFwFileInfo_Magic) return Fail(status, ecErr_FwNoMagic, err);
    const std::uint32_t total = info.ByteCount == 0 ? 1 : info.ByteCount;
    StoreShared(status.TotalBytes, total);
    win::OutputDebugStringA("Upload File Info OK!\n");

    // The image goes into a file beside the target, which replaces the target
    // only once the whole image is in: a failed or cancelled upload leaves
    // an existing file as it was.
    if (filePath == nullptr || *filePath == '\0') return Fail(status, ecErr_FileOpen, err);
    const auto translated = win::TranslatePath(filePath);
    if (!translated) return Fail(status, ecErr_FileOpen, err);
    const std::filesystem::path target = *translated;
    const std::filesystem::path partial = PartialFileFor(target);
    File file(win::OpenFile(partial.c_str(), "wb"));
    if (!file) return Fail(status, ecErr_FileOpen, err);
    const auto discard = [&] {
        file.reset();
        win::DeleteFileA(partial.c_str());
    };

    TEcFwUpldPacket packet{};
    packet.Request = FwUpldRequest::Chunk;
    std::uint64_t received = 0;
    while (packet.EndFlag == 0 && !FwCancelRequested(status)) {
        packet.Count = 0;
        packet.EndFlag = 0;
        packet.Offset = static_cast<std::int32_t>(received);
        if (const int error = SendToBoard(net, FwCmd::Upload, &packet, sizeof packet, kFwUpldTimeoutMs)) {
            discard();
            return Fail(status, error, err);
        }
        // The offsets of the requests are 32-bit: an image that does not end
        // by then is no image.
        if (!ChunkAnswerFits(packet) ||
            received + packet.Count > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            discard();
            return Fail(status, ecErr_FileRead, err);
        }
        if (std::fwrite(packet.Data, 1, packet.Count, file.get()) != packet.Count) {
            discard();
            return Fail(status, ecErr_FileOpen, err);
        }
        received += packet.Count;
        FwStatusSetProgress(status, static_cast<std::uint32_t>(received),
                            10000.0 * static_cast<double>(received) / total);
    }
    const bool cancelled = FwCancelRequested(status);
    const bool flushed = std::fflush(file.get()) == 0;
    if (cancelled || !flushed) {
        discard();
        if (!flushed && !cancelled) return Fail(status, ecErr_FileOpen, err);
    } else {
        file.reset();
        if (!win::MoveFileExA(partial.c_str(), target.c_str(), win::kTrue)) {
            discard();
            return Fail(status, ecErr_FileOpen, err);
        }
    }
    if (cancelled) {
        FwStatusSetState(status, FwState::Failed);
    } else {
        FwStatusSetProgress(status, static_cast<std::uint32_t>(received), kFwProgressFull);
        FwStatusSetState(status, FwState::Done);
    }
    win::OutputDebugStringA("Upload Complete (OK)!\n");
    SetErr(err, ecErr_None);
    return true;
}

}  // namespace vexo
