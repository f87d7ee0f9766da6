/*
 * Builds the board commands that read and write one object entry of a slave, with a fixed head in
 * front of the data bytes. Both writes share Download and differ only in the mailbox test before
 * it. The read sends its head with room for the answer behind it, and the answer comes back in the
 * same buffer. Nothing is kept between calls.
 */
#include "network/CoeSdo.h"

#include <array>
#include <cstring>

#include "DspCmdSender.h"
#include "EcCoePacket.h"
#include "ErrOut.h"
#include "NetCtxtConst.h"
#include "WdmMgr.h"
#include "network/SlaveAlState.h"

namespace vexo {
namespace {

// The lowest state byte with a working mailbox: PRE-OP.
constexpr std::uint8_t kMailboxState = 2;

// A null pointer passes when n is 0, so an empty write needs no data block.
bool BadCount(int n, const void* data) { return n < 0 || n > kMaxSdoBytes || (n > 0 && data == nullptr); }

int Download(int net, std::uint16_t slvIdx, std::uint16_t objIdx, std::uint8_t subIdx, std::uint8_t flags, int n,
             const void* data, int* err) {
    if (BadCount(n, data)) {
        SetErr(err, ecErr_OutOfRange);
        return 0;
    }
    std::array<std::uint8_t, sizeof(TEcSdoDnldHead) + kMaxSdoBytes> payload{};
    const TEcSdoDnldHead head{objIdx, subIdx, flags, static_cast<std::uint8_t>(n)};
    std::memcpy(payload.data(), &head, sizeof head);
    if (n > 0) std::memcpy(payload.data() + sizeof head, data, static_cast<std::size_t>(n));
    // Only the head and the n bytes in use are sent, not the whole array, which is sized for the
    // largest transfer.
    return _ecGn_SendDspCmd(net, slvIdx, CoeCmd::SdoDownload, static_cast<std::uint16_t>(sizeof head + n),
                            payload.data(), err, kSdoDownloadTimeoutMs);
}

}  // namespace

int _ecSlv_ReadCoeSdo(int net, std::uint16_t slvIdx, std::uint16_t objIdx, std::uint8_t subIdx,
                      std::uint8_t flags, int n, void* buffer, int* err) {
    if (_ecSlv_GetAlState(net, slvIdx, nullptr) < kMailboxState) {
        SetErr(err, ecErr_CoeUnavailable);
        return 0;
    }
    if (n < 0 || n > kMaxSdoBytes) {
        SetErr(err, ecErr_OutOfRange);
        return 0;
    }
    std::array<std::uint8_t, sizeof(TEcSdoUpldHead) + kMaxSdoBytes> payload{};
    const TEcSdoUpldHead head{objIdx, subIdx, flags, static_cast<std::uint16_t>(n), 0};
    std::memcpy(payload.data(), &head, sizeof head);
    // The result depends on this local code, so a failure still returns 0 when the caller passes a
    // null err.
    int error = ecErr_None;
    _ecGn_SendDspCmd(net, slvIdx, CoeCmd::SdoUpload, static_cast<std::uint16_t>(sizeof head + n), payload.data(),
                     &error, kSdoUploadTimeoutMs);
    SetErr(err, error);
    // Copies the n bytes asked for, not the number delivered, so the caller's buffer must hold n
    // bytes even when the entry is shorter.
    if (buffer != nullptr && n > 0) std::memcpy(buffer, payload.data() + sizeof head, static_cast<std::size_t>(n));
    if (error != ecErr_None) return 0;
    TEcSdoUpldHead answer;
    std::memcpy(&answer, payload.data(), sizeof answer);
    return answer.Delivered;
}

int _ecSlv_WriteCoeSdo(int net, std::uint16_t slvIdx, std::uint16_t objIdx, std::uint8_t subIdx,
                       std::uint8_t flags, int n, const void* data, int* err) {
    // Without a context, or with an index out of range, the state is not looked up and the outcome
    // is whatever the sender reports.
    if (WdmMgr().GetNetCtxt(net, nullptr) != nullptr && slvIdx < kMaxSlaves &&
        _ecSlv_GetAlState(net, slvIdx, nullptr) < kMailboxState) {
        SetErr(err, ecErr_CoeUnavailable);
        return 0;
    }
    return Download(net, slvIdx, objIdx, subIdx, flags, n, data, err);
}

int _ecSlv_WriteCoeSdo_FF(int net, std::uint16_t slvIdx, std::uint16_t objIdx, std::uint8_t subIdx,
                          std::uint8_t flags, int n, const void* data, int* err) {
    return Download(net, slvIdx, objIdx, subIdx, flags, n, data, err);
}

}  // namespace vexo
