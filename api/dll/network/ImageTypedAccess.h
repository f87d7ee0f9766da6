#pragma once
// The frame of the typed image exports: trace, network precheck, bounds of
// the access width, view lookup, one load or store.
//
// These exports are the polling path of an application, so each comes in
// two forms that make the same checks in the same order. While tracing is
// off (LogLevel 0: the frame would write nothing) and the library is
// attached, the export runs the checks and the access inline, without the
// frame's record on its stack: a few nanoseconds. Otherwise it runs the
// whole frame out of line: the call is traced exactly as every export is.

#include <bit>
#include <cstdint>
#include <type_traits>

#include "ExportPrecheck.h"
#include "network/ImageAccess.h"
#include "network/ImageView.h"
#include "network/OutputSync.h"
#include "network/TraceResult.h"

namespace vexo {

// The outcome of the checks of one typed access: the view to use and the
// network's context, or the error, with `early` set when the network
// precheck refused the call.
struct ImageAccessCheck {
    PdoImage* image;
    int error;
    bool early;
    const WdmNetCtxt* ctxt = nullptr;
};

// Network number (-20), cycling (-9), bounds of the access (-60), the view
// (-71, -72), in this order.
[[gnu::always_inline]] inline ImageAccessCheck CheckImageAccess(const CWdmMgr& mgr, ImageSide side, int net,
                                                                int offset, std::size_t width) {
    const TWdmNetEntry* entry = mgr.GetNetEntry(net);
    if (const int code = NetPrecheckCode(entry)) [[unlikely]]
        return {nullptr, code, true};
    if (!ValueFitsInImage(offset, width)) [[unlikely]]
        return {nullptr, ecErr_OutOfRange, false};
    int error = ecErr_None;
    PdoImage* image = ImageViewOf(side, *entry, error);
    return {image, error, false, entry->NetCtxt};
}

// Stores the value once the bytes no longer wait for their synchronisation
// from the board (see OutputSync.h); ecErr_None, or -115 or -116 with
// nothing stored.
template <ImageValue T>
[[gnu::always_inline]] inline int StoreOutImageValue(const ImageAccessCheck& access, int net, int offset, T value) {
    int error = ecErr_None;
    WriteSynchronisedOutputs(net, access.ctxt, static_cast<std::uint32_t>(offset), sizeof(T), &error,
                             [&] { StoreImageValue(*access.image, static_cast<std::size_t>(offset), value); });
    return error;
}

// The board manager for the inline form: null while tracing is on or before
// the library is attached, when the traced form runs instead.
[[gnu::always_inline]] inline const CWdmMgr* UntracedImageMgr() {
    if (_ecDlog_IsTraceOn()) [[unlikely]]
        return nullptr;
    return g_attachedWdmMgr.load(std::memory_order_acquire);
}

// The value of a typed read, 0 on any error; the traced form.
template <ImageValue T>
[[gnu::noinline]] T GetImageValueTraced(ImageSide side, std::uint8_t callClass, const char* name, int net,
                                        int offset, int* err) {
    CApiCallFrame trace(callClass, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x): ", name, static_cast<unsigned>(net), offset,
                     TraceAddr(err));
    const ImageAccessCheck access = CheckImageAccess(WdmMgr(), side, net, offset, sizeof(T));
    if (access.early) return ReturnEarlyTraced(trace, T{}, access.error, err);
    if (access.image == nullptr) return ReturnTraced(trace, T{}, access.error, err);
    return ReturnTraced(trace, LoadImageValue<T>(*access.image, static_cast<std::size_t>(offset)), ecErr_None, err);
}

// The value of a typed read, 0 on any error.
template <ImageValue T>
[[gnu::always_inline]] inline T GetImageValue(ImageSide side, std::uint8_t callClass, const char* name, int net,
                                              int offset, int* err) {
    const CWdmMgr* mgr = UntracedImageMgr();
    if (mgr == nullptr) [[unlikely]]
        return GetImageValueTraced<T>(side, callClass, name, net, offset, err);
    const ImageAccessCheck access = CheckImageAccess(*mgr, side, net, offset, sizeof(T));
    if (err != nullptr) *err = access.error;
    if (access.image == nullptr) [[unlikely]]
        return T{};
    return LoadImageValue<T>(*access.image, static_cast<std::size_t>(offset));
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

// 1 when the value is in the output image, 0 with nothing written on any
// error; the traced form.
template <ImageValue T>
[[gnu::noinline]] std::uint8_t SetOutImageValueTraced(const char* name, int net, int offset, T value, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x, 0x%x): ", name, static_cast<unsigned>(net), offset,
                     TraceHex(value), TraceAddr(err));
    const ImageAccessCheck access = CheckImageAccess(WdmMgr(), ImageSide::Out, net, offset, sizeof(T));
    if (access.early) return trace.ReturnEarly<std::uint8_t>(0, access.error, err);
    if (access.image == nullptr) return trace.Return<std::uint8_t>(0, access.error, err);
    const int error = StoreOutImageValue(access, net, offset, value);
    return trace.Return<std::uint8_t>(error == ecErr_None ? 1 : 0, error, err);
}

// 1 when the value is in the output image, 0 with nothing written on any error.
template <ImageValue T>
[[gnu::always_inline]] inline std::uint8_t SetOutImageValue(const char* name, int net, int offset, T value,
                                                            int* err) {
    const CWdmMgr* mgr = UntracedImageMgr();
    if (mgr == nullptr) [[unlikely]]
        return SetOutImageValueTraced<T>(name, net, offset, value, err);
    const ImageAccessCheck access = CheckImageAccess(*mgr, ImageSide::Out, net, offset, sizeof(T));
    if (access.image == nullptr) [[unlikely]] {
        if (err != nullptr) *err = access.error;
        return 0;
    }
    const int error = StoreOutImageValue(access, net, offset, value);
    if (err != nullptr) *err = error;
    return error == ecErr_None ? 1 : 0;
}

}  // namespace vexo
