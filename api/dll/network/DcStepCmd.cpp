// The board's distributed-clock set-up steps (board command 27).

#include "Clock.h"
#include "DcMeasure.h"
#include "DspCmdSender.h"
#include "NetCmdCodes.h"

namespace vexo {

namespace {

struct DcStepPacket {
    std::uint8_t Step;
    std::uint8_t Reserved1[3];
    std::int32_t SlaveCount;
    std::uint8_t Answer;  // sent as 0; the board writes non-zero when it accepts the step
    std::uint8_t Reserved2[3];
};
// The explicit reserved bytes put SlaveCount at offset 4 and Answer at offset 8; the size is
// checked because the struct is sent as raw bytes.
static_assert(sizeof(DcStepPacket) == 12);

constexpr std::uint16_t kDcStepTimeoutMs = 1000;

}  // namespace

bool _ecNet_DCStepCmd(int net, std::uint8_t step, std::int32_t slaveCount, std::uint8_t* answer, int* err) {
    DcStepPacket packet{};
    packet.Step = step;
    packet.SlaveCount = slaveCount;
    int error = 0;
    _ecGn_SendDspCmd(net, kDspTargetNet, NetCmd::DcStep, sizeof packet, &packet, &error, kDcStepTimeoutMs);
    // The reply comes back in the packet that was sent, so Answer stays 0 unless the board accepts
    // the step.
    if (error != 0 || packet.Answer == 0) return false;
    if (answer != nullptr) *answer = packet.Answer;
    if (err != nullptr) *err = 0;
    return true;
}

std::int64_t _ecNet_DC_GetTimeNs() {
    win::LARGE_INTEGER count{};
    win::LARGE_INTEGER frequency{};
    if (!win::QueryPerformanceCounter(&count) || !win::QueryPerformanceFrequency(&frequency) ||
        frequency.QuadPart <= 0) {
        return 0;
    }
    // The product is formed in floating point because a 64-bit integer would overflow: at 10 MHz,
    // count times 1e9 passes the limit after about 922 seconds.
    return static_cast<std::int64_t>(static_cast<long double>(count.QuadPart) * 1e9L /
                                     static_cast<long double>(frequency.QuadPart));
}

}  // namespace vexo
