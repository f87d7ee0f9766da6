// The driver request path of CWdmMgr: the control call, the generic request
// with its per-call buffers, the two short-block requests and the marks a
// network's driver keeps for this process.

#include <cstring>
#include <thread>

#include "EcErrCode.h"
#include "ErrOut.h"
#include "FastStartOutcomes.h"
#include "LockedBuffer.h"
#include "NetMarks.h"
#include "WdmMgr.h"

using namespace vexo;

// Last step before the board's device, which DrvRequestBuf and SendShortBlock both go through.
// True means only that the control call did not fail; whether the driver accepted the request is
// in the output bytes, which the caller must read.
bool CWdmMgr::DevIoControl(int board, const void* input, std::size_t inputSize, void* output, std::size_t outputSize,
                           std::span<const std::byte> callerBytes, std::intptr_t eventHandle) const {
    if (!IsValidBoard(board)) return false;
    // A null pointer gives an empty span whatever size came with it, so the device is not handed a
    // length without memory behind it.
    const std::span<const std::byte> in(static_cast<const std::byte*>(input), input != nullptr ? inputSize : 0);
    const std::span<std::byte> out(static_cast<std::byte*>(output), output != nullptr ? outputSize : 0);
    WdmBoardDevice& device = *boards_[board].Device;
    // The event handle takes precedence: when it is not 0, callerBytes is not passed on, so one
    // request can use one or the other but not both.
    const DevIoOutcome outcome = eventHandle != 0    ? device.DeviceIoControlNamingEvent(kWdmIoctlCode, in, out, eventHandle)
                                 : callerBytes.empty() ? device.DeviceIoControl(kWdmIoctlCode, in, out)
                                                       : device.DeviceIoControl(kWdmIoctlCode, in, out, callerBytes);
    return outcome != DevIoOutcome::Failed;
}

// Joins the block and the reply area in one temporary buffer, makes the call, then splits the
// reply into the leading 32-bit result and the data behind it. The returned value is either that
// driver result or an error found here before or during the call.
std::int32_t CWdmMgr::DrvRequestBuf(int board, void* reply, std::uint32_t replySize, const void* block,
                                    std::size_t blockSize, std::span<const std::byte> callerBytes,
                                    std::intptr_t eventHandle) const {
    if (!IsValidBoard(board)) return ecErr_BadBoardIndex;
    // A null block may come with any size; zeroing it keeps the buffer layout and the copy below
    // consistent.
    if (block == nullptr) blockSize = 0;

    // One zero-filled buffer holds the block and, behind it, the reply.
    const std::size_t replyBytes = kWdmReplyDataOffset + replySize;
    auto buffer = LockedBuffer::Allocate(blockSize + replyBytes);
    if (!buffer) return ecErr_NoMemory;
    std::byte* const blockCopy = buffer->data();
    std::byte* const replyArea = blockCopy + blockSize;
    if (blockSize != 0) std::memcpy(blockCopy, block, blockSize);

    // A call that never reached the driver reads as a board that is not open.
    if (!DevIoControl(board, blockSize != 0 ? blockCopy : nullptr, blockSize, replyArea, replyBytes, callerBytes,
                      eventHandle))
        return ecErr_BadBoardIndex;

    // Copied bytewise because the reply area starts at blockSize, which a caller may choose
    // freely, so it need not be aligned for a 32-bit read.
    std::int32_t result;
    std::memcpy(&result, replyArea, sizeof result);
    // The data is copied whatever the result is. A caller whose memory must stay unchanged on
    // failure passes a local and copies it afterwards, as GetDrvVersion does.
    if (reply != nullptr && replySize != 0) std::memcpy(reply, replyArea + kWdmReplyDataOffset, replySize);
    // Released before the pause below, so that no buffer is held while the thread sleeps.
    buffer.reset();

    // A busy or silent board is not flooded with retries.
    if (CostsDrvPause(result)) std::this_thread::sleep_for(kDrvPause);
    return result;
}

// Sends only the first kWdmShortReqBlockSize bytes of the block, so the arguments must lie within
// them. It skips DrvRequestBuf, hence there is no temporary buffer, no pause and no result
// decoding.
bool CWdmMgr::SendShortBlock(int board, const WdmReqBlock& block,
                             std::byte (&reply)[kWdmShortReqBlockSize]) const {
    return DevIoControl(board, &block, kWdmShortReqBlockSize, reply, sizeof reply);
}

bool CWdmMgr::RawMemAccess(int board, WdmReqCode code, std::uint32_t region, std::uint32_t offset,
                           std::uint32_t value, void* result) const {
    // Stays 0 for the three writes, which is how the steps below tell a write from a read.
    std::size_t readWidth = 0;
    switch (code) {
        case WdmReqCode::RawWrite8:
        case WdmReqCode::RawWrite16:
        case WdmReqCode::RawWrite32: break;
        case WdmReqCode::RawRead8: readWidth = 1; break;
        case WdmReqCode::RawRead16: readWidth = 2; break;
        case WdmReqCode::RawRead32: readWidth = 4; break;
        default: return false;
    }
    if (!IsValidBoard(board)) return false;

    WdmReqBlock block{};
    block.SetReqCode(code);
    block.SetValue(1, region);
    block.SetValue(2, offset);
    if (readWidth == 0) block.SetValue(3, value);
    std::byte reply[kWdmShortReqBlockSize] = {};
    if (!SendShortBlock(board, block, reply)) return false;
    // Copies exactly the access width: RawRead16 writes 2 bytes to result and leaves anything
    // behind them alone. A null result discards the value, and the call still answers true.
    if (readWidth != 0 && result != nullptr) std::memcpy(result, reply + kRawReadValueOffset, readWidth);
    return true;
}

// The block names both the board and the port, in slots 1 and 2, whereas the mark requests below
// carry the port alone as their first argument. True means the call went through; the reply is not
// examined.
bool CWdmMgr::SyncOutPdo(int net, std::uint16_t slvIdx) const {
    const int board = GetBoardIdx(net);
    if (!IsValidBoard(board)) return false;
    WdmReqBlock block{};
    block.SetReqCode(WdmReqCode::SyncOPDO);
    block.SetValue(1, static_cast<std::uint32_t>(board));
    block.SetValue(2, static_cast<std::uint32_t>(GetPortIdx(net)));
    block.SetValue(3, slvIdx);
    std::byte reply[kWdmShortReqBlockSize] = {};
    return SendShortBlock(board, block, reply);
}

bool CWdmMgr::TakeNetMark(int net, std::uint32_t mark, bool exclusive, int* err) const {
    const int board = GetBoardIdx(net);
    if (!IsValidBoard(board)) {
        SetErr(err, ecErr_BadNet);
        return false;
    }
    // Starts at 0 so that a request that never reaches the driver cannot read as a held mark.
    std::uint32_t held = 0;
    static_assert(sizeof held == NetMarks::kTakeReplyBytes);
    const std::int32_t result = DrvRequest(board, &held, sizeof held, WdmReqCode::NetMark_Take, GetPortIdx(net), mark,
                                           exclusive ? 1 : 0);
    SetErr(err, result);
    // Both conditions matter: a result of 0 with held other than 1 returns false while err
    // receives 0, which lets the caller tell a refusal from a failed request.
    return result == 0 && held == 1;
}

bool CWdmMgr::GiveNetMark(int net, std::uint32_t mark, int* err) const {
    const int board = GetBoardIdx(net);
    if (!IsValidBoard(board)) {
        SetErr(err, ecErr_BadNet);
        return false;
    }
    const std::int32_t result = DrvRequest(board, nullptr, 0, WdmReqCode::NetMark_Give, GetPortIdx(net), mark);
    SetErr(err, result);
    return result == 0;
}

// The outcomes are meaningful only when this returns true, because the request path may overwrite
// them even when the driver reports an error.
bool CWdmMgr::GetFastStartOutcomes(int net, TFastStartOutcomes& outcomes) const {
    const int board = GetBoardIdx(net);
    if (!IsValidBoard(board)) return false;
    return DrvRequest(board, &outcomes, sizeof outcomes, WdmReqCode::FastStart_Outcomes, GetPortIdx(net)) == 0;
}
