#pragma once
// The frame of the typed image exports: trace, network precheck, bounds of
// the access width, view lookup, one load or store.

#include <bit>
#include <cstdint>
#include <type_traits>

#include "ExportPrecheck.h"
#include "network/ImageAccess.h"
#include "network/ImageView.h"
#include "network/TraceResult.h"

namespace vexo {

// The value of a typed read, 0 on any error.
template <ImageValue T>
T GetImageValue(ImageSide side, std::uint8_t callClass, const char* name, int net, int offset, int* err) {
    CApiCallFrame trace(callClass, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x): ", name, static_cast<unsigned>(net), offset,
                     TraceAddr(err));
    if (const int code = NetPrecheckCode(net)) return ReturnEarlyTraced(trace, T{}, code, err);
    if (!ValueFitsInImage(offset, sizeof(T))) return ReturnTraced(trace, T{}, ecErr_OutOfRange, err);
    int error = ecErr_None;
    const PdoImage* image = ImageViewOf(side, net, &error);
    if (image == nullptr) return ReturnTraced(trace, T{}, error, err);
    return ReturnTraced(trace, LoadImageValue<T>(*image, static_cast<std::size_t>(offset)), ecErr_None, err);
}

// How the entry line shows a value being written: in hexadecimal, signed
// values sign-extended, a float by its bits.
template <ImageValue T>
unsigned TraceHex(T value) {
    if constexpr (std::is_floating_point_v<T>)
        return std::bit_cast<std::uint32_t>(value);
    else
        return static_cast<unsigned>(static_cast<int>(value));
}

// 1 when the value is in the output image, 0 with nothing written on any error.
template <ImageValue T>
std::uint8_t SetOutImageValue(const char* name, int net, int offset, T value, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x, 0x%x): ", name, static_cast<unsigned>(net), offset,
                     TraceHex(value), TraceAddr(err));
    if (const int code = NetPrecheckCode(net)) return trace.ReturnEarly<std::uint8_t>(0, code, err);
    if (!ValueFitsInImage(offset, sizeof(T))) return trace.Return<std::uint8_t>(0, ecErr_OutOfRange, err);
    int error = ecErr_None;
    PdoImage* image = ImageViewOf(ImageSide::Out, net, &error);
    if (image == nullptr) return trace.Return<std::uint8_t>(0, error, err);
    StoreImageValue(*image, static_cast<std::size_t>(offset), value);
    return trace.Return<std::uint8_t>(1, ecErr_None, err);
}

}  // namespace vexo
