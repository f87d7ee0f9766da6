/*
 * Builds one board command from a datagram header and the caller's data, and copies the reply out
 * of the same buffer.
 */
#include "NetRawDgram.h"

#include <array>
#include <cstring>

#include "DspCmdSender.h"
#include "ErrOut.h"
#include "NetCmdCodes.h"

namespace vexo {

std::int32_t _ecNet_SendRcvEcatCmd(int net, std::uint16_t cmd, std::uint16_t adp, std::uint16_t ado,
                                   std::uint16_t len, void* data, std::uint32_t timeout, int* err) {
    const bool readOnly = EcatCmd::IsReadOnly(cmd);
    if (len > kMaxRawDgramLen || !EcatCmd::IsKnown(cmd) || (!readOnly && len != 0 && data == nullptr)) {
        SetErr(err, ecErr_OutOfRange);
        return 0;
    }

    std::array<std::byte, sizeof(TEcRawDgramHeader) + kMaxRawDgramLen> payload{};
    const TEcRawDgramHeader header{cmd, adp, ado, len, timeout};
    std::memcpy(payload.data(), &header, sizeof header);
    std::byte* const dataArea = payload.data() + sizeof header;
    // For a plain read the area stays zero, so the caller's old buffer content is not sent.
    if (!readOnly && len != 0) std::memcpy(dataArea, data, len);

    // Only the header and len bytes go out, although the buffer has room for the longest datagram.
    const auto length = static_cast<std::uint16_t>(sizeof header + len);
    const std::int32_t index =
        _ecGn_SendDspCmd(net, kDspTargetNet, NetCmd::SendRcvEcatCmd, length, payload.data(), err);
    if (data != nullptr && len != 0 && (index != 0 || readOnly)) std::memcpy(data, dataArea, len);
    return index;
}

}  // namespace vexo
