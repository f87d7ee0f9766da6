// Analog outputs: raw and scaled writes of the analog-output channels by
// global or slave-local number, their read-back, the slave holding a channel
// and the channel count. The writers take no lock once the outputs'
// synchronisation is done (the output mutex only while it is pending): a
// field over several bytes may reach the board half-updated when the
// driver's copy of the image falls between the byte writes.

#include "SlaveChecks.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"
#include "io/AioChannel.h"
#include "io/ImageBits.h"
#include "io/IoExportFrame.h"
#include "network/OutputSync.h"

using namespace vexo;

namespace {

// Output record `chan` with the output image and the network's context;
// nothing with the error.
std::optional<AioField> OutputField(int net, std::uint32_t chan, PdoImage*& image, WdmNetCtxt*& ctxt,
                                    int* error) {
    // Image and context are filled in before the field is looked up, so they are set, possibly to
    // null, even when no field results. Callers must test the field before they dereference the
    // image.
    const TWdmNetEntry* entry = WdmMgr().GetNetEntry(net);
    image = entry != nullptr ? entry->OutPdo : nullptr;
    ctxt = entry != nullptr ? entry->NetCtxt : nullptr;
    return AioFieldOf(kAoSide, ctxt, chan, image != nullptr, error);
}

// Finds the field, then hands its byte range and the actual write to WriteSynchronisedOutputs,
// returning 1 on success and 0 otherwise. The range comes from start bit and width together,
// because an 8-bit field starting at bit 4 touches two bytes. The cast to unsigned keeps the bit
// pattern of a negative value, so -1 is passed on as 0xFFFFFFFF.
uint8_t WriteOutputRaw(int net, std::uint32_t chan, std::int32_t value, int* error) {
    PdoImage* image = nullptr;
    WdmNetCtxt* ctxt = nullptr;
    const auto field = OutputField(net, chan, image, ctxt, error);
    if (!field) return 0;
    // Bytes still waiting for their synchronisation from the board would get
    // the board's value back.
    return WriteSynchronisedOutputs(net, ctxt, field->byte, FieldBytes(field->startBit, field->bits), error,
                                    [&] { WriteAioRaw(*image, *field, static_cast<std::uint32_t>(value)); })
               ? 1
               : 0;
}

// What output record `chan` holds: exactly its bits, sign-extended for a
// signed field when asked.
std::uint32_t _ecao_GetOutValue(int net, std::uint32_t chan, bool signExtend, int* error) {
    // The context is fetched only because OutputField delivers it. Reading back does not go
    // through the output synchronisation and returns what the image holds at that moment.
    PdoImage* image = nullptr;
    WdmNetCtxt* ctxt = nullptr;
    const auto field = OutputField(net, chan, image, ctxt, error);
    // For a signed 16-bit field holding -1 the result is 0xFFFFFFFF with sign extension and 65535
    // without.
    return field ? ReadAioRaw(*image, *field, signExtend) : 0;
}

// Writes `value` in the scale (min, span) through ecaoSetChanVal_I.
uint8_t WriteOutputScaled(int net, std::uint32_t chan, double value, int* error, bool mapScale, double min,
                          double max) {
    // Only the field's description is needed for the conversion, so the image flag is passed as
    // true; the raw write below does the lookup again with the real image.
    const auto field = AioFieldOf(kAoSide, WdmMgr().GetNetCtxt(net, nullptr), chan, true, error);
    if (!field) return 0;
    // With the map's scale the min and max arguments are ignored; otherwise the span is their
    // plain difference, so 0 and 10 give 10.
    const double span = mapScale ? MapSpan(field->scaleMin, field->scaleMax) : max - min;
    // Has to precede the conversion, which must get the lower bound and the span from the same
    // range.
    if (mapScale) min = field->scaleMin;
    const auto raw = UnscaleAioValue(*field, value, min, span, error);
    // A refused conversion ends before the write, so the output keeps its previous value.
    if (!raw) return 0;
    // Using the exported writer sends scaled values through the same synchronised write as raw
    // ones, with a call frame and log entry of their own.
    return ecaoSetChanVal_I(net, chan, static_cast<int32_t>(*raw), error);
}

// The counterpart of WriteOutputScaled: it reads the raw field and converts it to the scale.
// Because the field holds a whole number, the result can differ slightly from the value once
// written.
double ReadOutputScaled(int net, std::uint32_t chan, int* error, bool mapScale, double min, double max) {
    // Sign extension is requested so that a negative output is scaled as negative and not as a
    // large positive number.
    const std::uint32_t raw = _ecao_GetOutValue(net, chan, true, error);
    // Checked through the error because 0 is also a normal raw output value.
    if (*error != ecErr_None) return 0.0;
    const auto field = AioFieldOf(kAoSide, WdmMgr().GetNetCtxt(net, nullptr), chan, true, error);
    if (!field) return 0.0;
    // Lower bound and span must be chosen exactly as in WriteOutputScaled, or a value written in a
    // range would read back differently in that same range.
    const double span = mapScale ? MapSpan(field->scaleMin, field->scaleMax) : max - min;
    return ScaleAioRaw(*field, raw, mapScale ? field->scaleMin : min, span);
}

}  // namespace

// Yields the slave's index, cut to 16 bits for the return type; ecaoGetSlaveID goes one step
// further and returns the address.
VEXO_API uint16_t ecaoGetSlaveIndex(int nNetID, uint32_t dwChan, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecaoGetSlaveIndex");
    _ecDlog_LogEnter(trace.Log(), "ecaoGetSlaveIndex (0x%x, %d, 0x%x): ", TraceNet(nNetID), dwChan, TraceAddr(pErrCode));
    return IoExport<uint16_t>(trace, nNetID, pErrCode, 0, [&](int* error) {
        return static_cast<uint16_t>(AioSlaveIndex(kAoSide, nNetID, dwChan, error));
    });
}

VEXO_API uint16_t ecaoGetSlaveID(int nNetID, uint32_t dwChan, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecaoGetSlaveID");
    _ecDlog_LogEnter(trace.Log(), "ecaoGetSlaveID (0x%x, %d, 0x%x): ", TraceNet(nNetID), dwChan, TraceAddr(pErrCode));
    return IoExport<uint16_t>(trace, nNetID, pErrCode, 0, [&](int* error) -> uint16_t {
        const std::uint32_t slvIdx = AioSlaveIndex(kAoSide, nNetID, dwChan, error);
        // Leaves before the translation, so the error of the channel lookup is the one the caller
        // sees and no unrelated address is returned.
        if (*error != ecErr_None) return 0;
        return static_cast<uint16_t>(_ecSlv_IndexToAddr(nNetID, static_cast<std::uint16_t>(slvIdx), error));
    });
}

// Counts the output side only; the inputs are numbered separately and counted by
// ecaiGetNumChannels.
VEXO_API uint32_t ecaoGetNumChannels(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecaoGetNumChannels");
    _ecDlog_LogEnter(trace.Log(), "ecaoGetNumChannels (0x%x, 0x%x): ", TraceNet(nNetID), TraceAddr(pErrCode));
    return IoExport<uint32_t>(trace, nNetID, pErrCode, 0,
                              [&](int* error) { return AioNumChannels(kAoSide, nNetID, error); });
}

// Serves callers directly and is also the last step of both scaled writers, so a change here
// affects ecaoSetChanVal_F and ecaoSetChanVal_FS as well.
VEXO_API uint8_t ecaoSetChanVal_I(int nNetID, uint32_t dwChan, int32_t nValue, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecaoSetChanVal_I");
    _ecDlog_LogEnter(trace.Log(), "ecaoSetChanVal_I (0x%x, %d, %d, 0x%x): ", TraceNet(nNetID), dwChan, nValue,
                     TraceAddr(pErrCode));
    return IoExport<uint8_t>(trace, nNetID, pErrCode, 0,
                             [&](int* error) { return WriteOutputRaw(nNetID, dwChan, nValue, error); });
}

// Turns the slave address and local number into a record number and then writes like
// ecaoSetChanVal_I, but by calling the helper directly, so there is no second call frame.
VEXO_API uint8_t ecaoSetChanVal_I_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int32_t nValue,
                                    int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecaoSetChanVal_I_L");
    _ecDlog_LogEnter(trace.Log(), "ecaoSetChanVal_I_L (0x%x, 0x%x, %d, %d, 0x%x): ", TraceNet(nNetID), wSlvAddr,
                     nLocChan, nValue, TraceAddr(pErrCode));
    return IoExport<uint8_t>(trace, nNetID, pErrCode, 0, [&](int* error) -> uint8_t {
        const auto record = AioLocalRecord(kAoSide, nNetID, wSlvAddr, nLocChan, error);
        // An unresolved local channel returns 0 before any output byte is touched.
        return record ? WriteOutputRaw(nNetID, *record, nValue, error) : 0;
    });
}

// Value is in the units of the range stored in the map. The zeros passed for the range are
// placeholders that the map's scale replaces.
VEXO_API uint8_t ecaoSetChanVal_F(int nNetID, uint32_t dwChan, double Value, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecaoSetChanVal_F");
    _ecDlog_LogEnter(trace.Log(), "ecaoSetChanVal_F (0x%x, %d, %g, 0x%x): ", TraceNet(nNetID), dwChan, Value,
                     TraceAddr(pErrCode));
    return IoExport<uint8_t>(trace, nNetID, pErrCode, 0,
                             [&](int* error) { return WriteOutputScaled(nNetID, dwChan, Value, error, true, 0, 0); });
}

// The range is used for this conversion and not stored, so reading the value back in the same
// units takes ecaoGetOutValue_FS with the same Min and Max.
VEXO_API uint8_t ecaoSetChanVal_FS(int nNetID, uint32_t dwChan, double Value, double Min, double Max,
                                   int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecaoSetChanVal_FS");
    _ecDlog_LogEnter(trace.Log(), "ecaoSetChanVal_FS (0x%x, %d, %g, %g, %g, 0x%x): ", TraceNet(nNetID), dwChan, Value,
                     Min, Max, TraceAddr(pErrCode));
    return IoExport<uint8_t>(trace, nNetID, pErrCode, 0, [&](int* error) {
        return WriteOutputScaled(nNetID, dwChan, Value, error, false, Min, Max);
    });
}

// Returns the bare bits of the field without sign extension, unlike ecaiGetChanVal_I on the input
// side: a signed 16-bit output set to -2 reads back as 65534.
VEXO_API uint32_t ecaoGetOutValue_I(int nNetID, uint32_t dwChan, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecaoGetOutValue_I");
    _ecDlog_LogEnter(trace.Log(), "ecaoGetOutValue_I (0x%x, %d, 0x%x): ", TraceNet(nNetID), dwChan, TraceAddr(pErrCode));
    return IoExport<uint32_t>(trace, nNetID, pErrCode, 0,
                              [&](int* error) { return _ecao_GetOutValue(nNetID, dwChan, false, error); });
}

// Resolves the local channel first and then gives the same unsigned bit pattern as
// ecaoGetOutValue_I; a caller that expects negative numbers has to extend the sign itself.
VEXO_API uint32_t ecaoGetOutValue_I_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecaoGetOutValue_I_L");
    _ecDlog_LogEnter(trace.Log(), "ecaoGetOutValue_I_L (0x%x, 0x%x, %d, 0x%x): ", TraceNet(nNetID), wSlvAddr,
                     nLocChan, TraceAddr(pErrCode));
    return IoExport<uint32_t>(trace, nNetID, pErrCode, 0, [&](int* error) -> uint32_t {
        const auto record = AioLocalRecord(kAoSide, nNetID, wSlvAddr, nLocChan, error);
        return record ? _ecao_GetOutValue(nNetID, *record, false, error) : 0;
    });
}

// Reads back in the map's range, matching ecaoSetChanVal_F. A failed read gives 0.0, which can
// also be a real value, so the error code decides.
VEXO_API double ecaoGetOutValue_F(int nNetID, uint32_t dwChan, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecaoGetOutValue_F");
    _ecDlog_LogEnter(trace.Log(), "ecaoGetOutValue_F (0x%x, %d, 0x%x): ", TraceNet(nNetID), dwChan, TraceAddr(pErrCode));
    return IoExport<double>(trace, nNetID, pErrCode, 0.0,
                            [&](int* error) { return ReadOutputScaled(nNetID, dwChan, error, true, 0, 0); });
}

// Min and Max only shape the returned number; neither the image nor the map's range changes.
VEXO_API double ecaoGetOutValue_FS(int nNetID, uint32_t dwChan, double Min, double Max, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecaoGetOutValue_FS");
    _ecDlog_LogEnter(trace.Log(), "ecaoGetOutValue_FS (0x%x, %d, %g, %g, 0x%x): ", TraceNet(nNetID), dwChan, Min, Max,
                     TraceAddr(pErrCode));
    return IoExport<double>(trace, nNetID, pErrCode, 0.0,
                            [&](int* error) { return ReadOutputScaled(nNetID, dwChan, error, false, Min, Max); });
}
