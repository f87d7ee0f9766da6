/*
 * Turns a slave's section number into a byte offset in the process image, and for inputs also into
 * an address. Both offset routines share one path that differs by the unit kind: an axis-driving
 * slave is answered from the axis table, another from the PDO units of its slave-table entry. The
 * buffer routine first turns the station address into an index, then takes the input offset, and
 * looks up the image last.
 */
#include "network/SlavePdoOffset.h"

#include "EcSlvEntry.h"
#include "EcmAxisInfo.h"
#include "ErrOut.h"
#include "NetCtxtConst.h"
#include "SharedWord.h"
#include "SlaveChecks.h"
#include "WdmMgr.h"

namespace vexo {
namespace {

// The first axis of a drive slave: the low byte of its station address less
// one (-1 when that byte is 0).
int FirstAxisOfSlave(const TEcSlvEntry& slave) {
    // Station address 0x1003 gives axis 2; the high byte plays no part.
    return static_cast<int>(LoadField(slave.Info, SlvInfo::StaAddr) & 0xFF) - 1;
}

int SectionOffset(int net, std::uint16_t slvIdx, std::uint8_t sect, std::uint32_t kind, int* err) {
    SetErr(err, ecErr_None);
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    if (ctxt == nullptr) {
        SetErr(err, ecErr_NoNetCtxt);
        return 0;
    }
    // The slave table has 1000 entries whatever an index may say.
    if (slvIdx >= kMaxSlaves) {
        SetErr(err, ecErr_BadSlave);
        return 0;
    }
    const TEcSlvEntry& slave = ctxt->SlvTbl[slvIdx];
    // For a slave with an axis type neither sect nor kind is looked at, so each section number
    // gives the same offset.
    if (LoadField(slave.Info, SlvInfo::AxisType) != 0) {
        const int axis = FirstAxisOfSlave(slave);
        // The axis is derived from an address, so it is checked at both ends before it indexes the
        // axis table.
        if (axis < 0 || axis >= static_cast<int>(kMaxAxes)) {
            SetErr(err, ecErr_OutOfRange);
            return 0;
        }
        return LoadShared(ctxt->AxisTbl[axis].StsOfs);
    }
    const std::optional<std::uint32_t> unit = NthPdoUnit(slave, sect, kind);
    if (!unit) {
        SetErr(err, ecErr_OutOfRange);
        return 0;
    }
    const int start = static_cast<int>(PdoUnitDesc::LogStart.get(*unit));
    // Input units hold their start with the bias, output units without it. The result may be
    // negative for an input start below the bias, which the buffer routine tests for.
    return kind == PdoUnitDesc::kKindInput ? start - static_cast<int>(kInputAddrBias) : start;
}

}  // namespace

std::optional<std::uint32_t> NthPdoUnit(const TEcSlvEntry& slave, std::uint8_t sect, std::uint32_t kind) {
    unsigned found = 0;
    for (const std::uint32_t& unitWord : slave.PdoUnit) {
        // The word is loaded once, so the active bit, the kind and the returned start all come
        // from the same reading of shared memory.
        const std::uint32_t unit = LoadShared(unitWord);
        if (PdoUnitDesc::Active.get(unit) == 0 || PdoUnitDesc::Kind.get(unit) != kind) continue;
        // Only matching units advance the count. With active units input, output, input, section 1
        // of the inputs is the third unit.
        if (found++ == sect) return unit;
    }
    return std::nullopt;
}

int _ecSlv_InPDO_GetOffset(int net, std::uint16_t slvIdx, std::uint8_t sect, int* err) {
    return SectionOffset(net, slvIdx, sect, PdoUnitDesc::kKindInput, err);
}

int _ecSlv_OutPDO_GetOffset(int net, std::uint16_t slvIdx, std::uint8_t sect, int* err) {
    return SectionOffset(net, slvIdx, sect, PdoUnitDesc::kKindOutput, err);
}

std::uint8_t* _ecSlv_InPDO_GetBufPtr(int net, std::uint16_t staAddr, std::uint8_t sect, int* err) {
    int error = ecErr_None;
    std::uint8_t* address = nullptr;
    const int slvIdx = _ecSlv_AddrToIndex(net, staAddr, &error);
    if (slvIdx >= 0) {
        const int offset = _ecSlv_InPDO_GetOffset(net, static_cast<std::uint16_t>(slvIdx), sect, &error);
        // The section comes from the shared slave table: an address outside
        // the image is never handed out.
        if (error == ecErr_None && (offset < 0 || offset >= static_cast<int>(kPdoImageSize))) error = ecErr_ImageAddr;
        // Skipped after an error, so the lookup cannot overwrite the code of the offset step.
        InPDOImage* image = error == ecErr_None ? WdmMgr().GetInPdoImage(net, &error) : nullptr;
        if (image != nullptr) address = image->Bytes + offset;
    }
    SetErr(err, error);
    return address;
}

}  // namespace vexo
