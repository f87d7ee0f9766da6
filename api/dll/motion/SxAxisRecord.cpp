/*
 * Locates an axis's status record in the input image and measures the bytes from its start to the
 * image's end.
 */
#include "SxAxisRecord.h"

#include "ErrOut.h"
#include "WdmMgr.h"

namespace vexo {

std::optional<AxisRecordView> AxisRecordView::Of(int net, int axis, int* err) {
    if (axis < 0 || axis >= static_cast<int>(kMaxAxes)) {
        SetErr(err, ecErr_BadAxis);
        return std::nullopt;
    }
    CWdmMgr& mgr = WdmMgr();
    const TEcmAxisStatus* status = mgr.GetAxisStsPtr(net, static_cast<std::uint16_t>(axis), err);
    const InPDOImage* image = mgr.GetInPdoImage(net, nullptr);
    if (status == nullptr || image == nullptr) return std::nullopt;
    const auto* record = reinterpret_cast<const std::uint8_t*>(status);
    // A record starting 10 bytes before the end gets room 10, so a two-byte field at offset 9
    // reads 0.
    return AxisRecordView(record, kPdoImageSize - static_cast<std::size_t>(record - image->Bytes));
}

}  // namespace vexo
