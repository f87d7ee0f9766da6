/*
 * Turns a station address and a slave's local channel into a logical bit address: byte offset,
 * local kind and bit number in one word. The input and output forms differ only in the function
 * that finds where the slave's data start.
 */
#include "network/LocalChanBitAddr.h"

#include "ErrOut.h"
#include "SlaveChecks.h"
#include "network/SlavePdoOffset.h"

namespace vexo {
namespace {

using SectionOffsetFn = int (*)(int, std::uint16_t, std::uint8_t, int*);

std::uint32_t LocalChanToLogBitAddr(SectionOffsetFn sectionOffset, int net, std::uint16_t staAddr, int chan,
                                    int* err) {
    const int slvIdx = _ecSlv_AddrToIndex(net, staAddr, err);
    if (slvIdx < 0) return 0;
    int error = ecErr_None;
    const int sectStart = sectionOffset(net, static_cast<std::uint16_t>(slvIdx), 0, &error);
    SetErr(err, error);
    if (error != ecErr_None) return 0;
    // A negative channel names no bit: the address keeps the start byte and has its upper 16 bits
    // set.
    if (chan < 0) return (static_cast<std::uint32_t>(sectStart) & kLogBitByteMask) | kLogBitKindLocal | 0xFFFF0000u;
    // Eight channels share a byte: with a start of 10, channel 13 is byte 11, bit 5.
    const auto byte = static_cast<std::uint32_t>(sectStart + chan / 8) & kLogBitByteMask;
    const auto bit = static_cast<std::uint32_t>(chan % 8);
    return byte | kLogBitKindLocal | (bit << kLogBitBitShift);
}

}  // namespace

std::uint32_t _ecdi_LocalChanToLogBitAddr(int net, std::uint16_t staAddr, int chan, int* err) {
    return LocalChanToLogBitAddr(_ecSlv_InPDO_GetOffset, net, staAddr, chan, err);
}

std::uint32_t _ecdo_LocalChanToLogBitAddr(int net, std::uint16_t staAddr, int chan, int* err) {
    return LocalChanToLogBitAddr(_ecSlv_OutPDO_GetOffset, net, staAddr, chan, err);
}

}  // namespace vexo
