// The block copies between a process image and the caller's buffer, and the
// address of an image byte in this process.

#include <algorithm>
#include <cstdint>

#include "ExportPrecheck.h"
#include "VexoEcatSdk.h"
#include "network/ImageAccess.h"
#include "network/ImageView.h"
#include "network/OutputSync.h"
#include "network/TraceResult.h"

using namespace vexo;

namespace {

constexpr std::size_t kMaxListedBytes = 128;

// A block of `size` bytes from `offset` inside the image; the offset itself
// must name a byte of the image, also for an empty block.
constexpr bool BlockFitsInImage(int offset, std::uint16_t size) {
    return offset >= 0 && static_cast<std::size_t>(offset) < kPdoImageSize &&
           static_cast<std::size_t>(offset) + size <= kPdoImageSize;
}

// The first bytes of the caller's buffer after a copy, while traced.
void ListBuffer(TApiCallLog* log, const void* buffer, std::uint16_t size) {
    if (log == nullptr || size == 0) return;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    _ecDlog_LogParam(log, "[out] pBuf[] = %02x \n", bytes[0]);
    const std::size_t listed = std::min<std::size_t>(size, kMaxListedBytes);
    for (std::size_t i = 1; i < listed; ++i) _ecDlog_LogText(log, "%04x \n", bytes[i]);
}

// 1 after `copy` (image, offset) ran, 0 with nothing copied on any error;
// `writes`: the copy goes into the image.
template <class Copy>
int CopyBlock(std::uint8_t callClass, ImageSide side, bool writes, const char* name, int net, int offset,
              std::uint16_t size, const void* buffer, int* err, Copy copy) {
    CApiCallFrame trace(callClass, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %d, 0x%x, 0x%x): ", name, static_cast<unsigned>(net), offset,
                     size, TraceAddr(buffer), TraceAddr(err));
    if (const int code = NetPrecheckCode(net)) return trace.ReturnEarly(0, code, err);
    if (buffer == nullptr || !BlockFitsInImage(offset, size)) return trace.Return(0, ecErr_OutOfRange, err);
    int error = ecErr_None;
    PdoImage* image = ImageViewOf(side, net, &error);
    if (image == nullptr) return trace.Return(0, error, err);
    const auto at = static_cast<std::size_t>(offset);
    if (!writes) {
        copy(*image, at);
    } else if (!WriteSynchronisedOutputs(net, WdmMgr().GetNetCtxt(net, nullptr), static_cast<std::uint32_t>(offset),
                                         size, &error, [&] { copy(*image, at); })) {
        // A block written into outputs still waiting for their
        // synchronisation from the board would get the board's bytes back.
        return trace.Return(0, error, err);
    }
    ListBuffer(trace.Log(), buffer, size);
    return trace.Return(1, ecErr_None, err);
}

std::uint8_t* ImageByteAddress(ImageSide side, const char* name, int net, int offset, int* err) {
    CApiCallFrame trace(kCallClassGet, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x): ", name, static_cast<unsigned>(net), offset,
                     TraceAddr(err));
    if (const int code = NetPrecheckCode(net)) return ReturnEarlyTraced<std::uint8_t*>(trace, nullptr, code, err);
    if (!ValueFitsInImage(offset, 1)) return ReturnTraced<std::uint8_t*>(trace, nullptr, ecErr_OutOfRange, err);
    int error = ecErr_None;
    PdoImage* image = ImageViewOf(side, net, &error);
    if (image == nullptr) return ReturnTraced<std::uint8_t*>(trace, nullptr, error, err);
    return ReturnTraced(trace, image->Bytes + offset, ecErr_None, err);
}

}  // namespace

VEXO_API uint32_t ecNet_InPDO_GetData(int nNetID, int nOffset, uint16_t wSize, void* pBuf, int* pErrCode) {
    return static_cast<uint32_t>(CopyBlock(kCallClassGet, ImageSide::In, false, "ecNet_InPDO_GetData", nNetID, nOffset,
                                           wSize, pBuf, pErrCode, [&](const PdoImage& image, std::size_t at) {
                                               CopyFromImage(pBuf, image, at, wSize);
                                           }));
}

VEXO_API uint8_t ecNet_OutPDO_GetData(int nNetID, int nOffset, uint16_t wSize, void* pBuf, int* pErrCode) {
    return static_cast<uint8_t>(CopyBlock(kCallClassGet, ImageSide::Out, false, "ecNet_OutPDO_GetData", nNetID, nOffset,
                                          wSize, pBuf, pErrCode, [&](const PdoImage& image, std::size_t at) {
                                              CopyFromImage(pBuf, image, at, wSize);
                                          }));
}

VEXO_API uint8_t ecNet_OutPDO_SetData(int nNetID, int nOffset, uint16_t wSize, const void* pBuf,
                                      int* pErrCode) {
    return static_cast<uint8_t>(CopyBlock(kCallClassCommand, ImageSide::Out, true, "ecNet_OutPDO_SetData", nNetID,
                                          nOffset, wSize, pBuf, pErrCode, [&](PdoImage& image, std::size_t at) {
                                              CopyToImage(image, at, pBuf, wSize);
                                          }));
}

VEXO_API uint8_t* ecNet_InPDO_GetBufPtr(int nNetID, int nOffset, int* pErrCode) {
    return ImageByteAddress(ImageSide::In, "ecNet_InPDO_GetBufPtr", nNetID, nOffset, pErrCode);
}

VEXO_API uint8_t* ecNet_OutPDO_GetBufPtr(int nNetID, int nOffset, int* pErrCode) {
    return ImageByteAddress(ImageSide::Out, "ecNet_OutPDO_GetBufPtr", nNetID, nOffset, pErrCode);
}
