/*
 * Formats configuration records as text for the API call trace, with an In form for what a setter
 * receives and an Out form for what a getter delivers. Each public function returns at once when
 * there is no log, so callers need not test for one. A line is built in pieces: _ecDlog_WriteParam
 * opens it and _ecDlog_WriteText appends the rest, so the order of the writes is the order of the
 * text. Slave records share one routine driven by a table of formats, while channel maps arrive as
 * untyped memory and are decoded by map type.
 */
#include "CfgTraceLines.h"

#include <cstring>

#include "CfgCmdCodes.h"
#include "SlaveCfgRecord.h"

namespace vexo {
namespace {

// The slave-record lines differ between the setter and the getter only in
// their openings and indentation.
struct SlaveCfgFormats {
    // Each format must match, in number, order and type, the arguments TraceSlaveCfg passes with
    // it. The compiler does not check this, as the format warning is switched off around that
    // function.
    const char* head;
    const char* alias;
    const char* sm;
    const char* fmmu;
    const char* mbxCoE;
    const char* numObjs;
    const char* obj;
};

constexpr SlaveCfgFormats kSlaveIn{
    "   [in] pCfgData[%d] = {VendId=%x,  ProdCode=%x,  AutoAddr=%d,  PhysAddr=%x,",
    " Alias{Mode=%d, Size=%d, Reg=0x%x, Val=0x%x}",
    "\n        SM[%d] = {StaAddr=0x%x, Len=%d, CtlByte=0x%x, ActByte=0x%x},",
    "\n        FMMU[%d] = {StaLAddr=%d, Len=%d, LStaBit=%d, LStopBit=%d, StaPAddr=0x%x, PStaBit=%d, Type=%d, "
    "Activate=%d},",
    "\n        MbxCoE = 0x%08x",
    "\n        NumPdoAssObjs = %d",
    "\n         pPdoAssObj[%d] = {SmIdx=%d, NumAssVals=%d, AssVals={",
};

// The alias register and value are printed in decimal here but in hexadecimal by kSlaveIn: a
// register of 0x12 reads as 18 in this line.
constexpr SlaveCfgFormats kSlaveOut{
    "[out] pCfgData[%d] = {VendId=%x,  ProdCode=%x,  AutoAddr=%d,  PhysAddr=%x,",
    " Alias{Mode=%d, Size=%d, Reg=%d, Val=%d}",
    "\n         SM[%d] = {StaAddr=0x%x, Len=%d, CtlByte=0x%x, ActByte=0x%x},",
    "\n         FMMU[%d] = {StaLAddr=%d, Len=%d, LStaBit=%d, LStopBit=%d, StaPAddr=0x%x, PStaBit=%d, Type=%d, "
    "Activate=%d},",
    "\n         MbxCoE = 0x%08x",
    "\n         NumPdoAssObjs = %d",
    "\n          pPdoAssObj[%d] = {SmIdx=%d, NumAssVals=%d, AssVals={",
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void TraceSlaveCfg(TApiCallLog& log, const SlaveCfgFormats& f, int slvIdx, const TEcSlaveCfg& cfg) {
    const std::uint32_t bits = cfg.SlvCfgBits;
    _ecDlog_WriteParam(log, f.head, slvIdx, cfg.VendId, cfg.ProdCode, cfg.AutoAddr, cfg.PhysAddr);
    _ecDlog_WriteText(log, " SmIdx_OutMbx=%d,  SmIdx_InMbx=%d,  AxisType=%d,  NumSM=%d,  SmSyncMode=%d,",
                      SlvCfgBits::SmIdxOutMbx.get(bits), SlvCfgBits::SmIdxInMbx.get(bits),
                      SlvCfgBits::AxisType.get(bits), SlvCfgBits::NumSM.get(bits), SlvCfgBits::SmSyncMode.get(bits));
    _ecDlog_WriteText(log, f.alias, SlvCfgBits::AliasMode.get(bits), SlvCfgBits::AliasSize.get(bits), cfg.AliasReg,
                      cfg.AliasVal);
    // Keeps the index at 7 or below whatever the bit field holds. The NumSM printed above is the
    // stored value, so it can be larger than the number of SM entries listed.
    const unsigned numSm = std::min<unsigned>(SlvCfgBits::NumSM.get(bits), 8);
    for (unsigned i = 0; i < numSm; ++i) {
        const TEcSmCfg& sm = cfg.SM[i];
        _ecDlog_WriteText(log, f.sm, i, sm.StaAddr, sm.Len, sm.CtlByte, sm.ActByte);
    }
    // The FMMU entries have no count to go by, so all eight are listed, unused ones included.
    for (unsigned i = 0; i < 8; ++i) {
        const TEcFmmuCfg& fmmu = cfg.FMMU[i];
        _ecDlog_WriteText(log, f.fmmu, i, fmmu.StaLAddr, fmmu.Len, fmmu.LStaBit, fmmu.LStopBit, fmmu.StaPAddr,
                          fmmu.PStaBit, fmmu.Type, fmmu.Activate);
    }
    _ecDlog_WriteText(log, f.mbxCoE, cfg.MbxCoE);
    _ecDlog_WriteText(log, f.numObjs, cfg.NumPdoAssObjs);
    // Numbers the objects in the order they are visited; the lambda captures it by reference, so
    // it carries on from one object to the next.
    int objIdx = 0;
    ForEachPdoAssignObj(cfg, [&](const PdoAssignObj& obj) {
        _ecDlog_WriteText(log, f.obj, objIdx++, obj.smIdx, obj.numAssVals);
        // The loop is bounded by ValueCount(), not by the numAssVals just printed. The separator
        // belongs to the later values: 0x1600 and 0x1A00 come out as "0x1600, 0x1a00".
        for (std::size_t v = 0; v < obj.ValueCount(); ++v)
            _ecDlog_WriteText(log, v == 0 ? "0x%x" : ", 0x%x", obj.Value(v));
        // Closes both braces the obj format opened, that of AssVals and that of the object.
        _ecDlog_WriteText(log, "}}");
    });
    _ecDlog_WriteText(log, "\n");
}
#pragma GCC diagnostic pop

// Copies the bytes instead of casting the pointer, so the caller's buffer needs no particular
// alignment. It must hold at least a full TEcAioChanMap.
TEcAioChanMap AioMap(const void* map) {
    TEcAioChanMap aio;
    std::memcpy(&aio, map, sizeof aio);
    return aio;
}

TEcDioChanMap DioMap(const void* map) {
    TEcDioChanMap dio;
    std::memcpy(&dio, map, sizeof dio);
    return dio;
}

// The four values packed into the low 16 bits of an analog map's BitFields.
struct AioFields {
    unsigned staLogBit, bitLength, dataType, scaleType;
};
// From the lowest bit up, the fields are 4, 6, 3 and 3 bits wide. A BitFields of 0x2505 gives
// staLogBit 5, bitLength 16, dataType 1 and scaleType 1. Higher bits are masked off.
AioFields FieldsOf(const TEcAioChanMap& aio) {
    const std::uint32_t b = aio.BitFields;
    return {b & 0xF, (b >> 4) & 0x3F, (b >> 10) & 0x7, (b >> 13) & 0x7};
}

}  // namespace

void TraceNetCfgIn(TApiCallLog* log, const TEcNetCfgHeader& h) {
    if (log == nullptr) return;
    _ecDlog_WriteParam(*log, "   [in] *pNetCfgHeader ={ Ver=%d, CycTime=%d, NumOSects=%d, NumISects=%d, NumSlvs=%d,",
                       h.Ver, h.CycTime, h.NumOSects, h.NumISects, h.NumSlvs);
    _ecDlog_WriteText(*log, "   NumDiChMap=%d, NumDoChMap=%d, NumAiChMap=%d, NumAoChMap=%d}\n", h.NumDiChMap,
                      h.NumDoChMap, h.NumAiChMap, h.NumAoChMap);
}

void TraceNetCfgOut(TApiCallLog* log, const TEcNetCfgHeader& h) {
    if (log == nullptr) return;
    _ecDlog_WriteParam(*log, "[out] Ver=%d, CycTime=%d, NumOSects=%d, NumISects=%d, NumSlvs=%d,", h.Ver, h.CycTime,
                       h.NumOSects, h.NumISects, h.NumSlvs);
    _ecDlog_WriteText(*log, " NumDiChMap=%d, NumDoChMap=%d, NumAiChMap=%d, NumAoChMap=%d", h.NumDiChMap,
                      h.NumDoChMap, h.NumAiChMap, h.NumAoChMap);
}

void TraceSlaveCfgIn(TApiCallLog* log, int slvIdx, const TEcSlaveCfg& cfg) {
    if (log != nullptr) TraceSlaveCfg(*log, kSlaveIn, slvIdx, cfg);
}

void TraceSlaveCfgOut(TApiCallLog* log, int slvIdx, const TEcSlaveCfg& cfg) {
    if (log != nullptr) TraceSlaveCfg(*log, kSlaveOut, slvIdx, cfg);
}

// The map type alone decides how the memory is read: types up to kMapTypeDo as a digital map,
// anything above as an analog one. A wrong type would decode the other record's layout, so type
// and buffer must belong together.
void TraceChanMapIn(TApiCallLog* log, int mapType, const void* map) {
    if (log == nullptr) return;
    if (mapType <= kMapTypeDo) {
        const TEcDioChanMap dio = DioMap(map);
        _ecDlog_WriteParam(*log, "   *pChanMapData = {SlvIdx=%d, StaGlobChan=%d, StaLogAddr=%d, StaLogBit=%d, NumChans=%d}\n",
                           dio.SlvIdx, dio.StaGlobChan, dio.StaLogAddr, dio.StaLogBit, dio.NumChans);
        return;
    }
    const TEcAioChanMap aio = AioMap(map);
    const AioFields f = FieldsOf(aio);
    // The two analog branches differ only in how the line opens; the fields and their order are
    // the same.
    if (mapType == kMapTypeAi)
        _ecDlog_WriteParam(*log, "   *pChanMapData = {SlvIdx=%d, StaLogAddr=%d, StaLogBit=%d, BitLength=%d,",
                           aio.SlvIdx, aio.StaLogAddr, f.staLogBit, f.bitLength);
    else
        _ecDlog_WriteParam(*log, "\n *pChanMapData = {SlvIdx=%d, StaLogAddr=%d, StaLogBit=%d, BitLength=%d,",
                           aio.SlvIdx, aio.StaLogAddr, f.staLogBit, f.bitLength);
    _ecDlog_WriteText(*log, " DataType=%d, ScaleType=%d, ScaleMin=%g, ScaleMax=%g}\n", f.dataType, f.scaleType,
                      static_cast<double>(aio.ScaleMin), static_cast<double>(aio.ScaleMax));
}

// Decodes like TraceChanMapIn, but uses one opening for both analog types.
void TraceChanMapOut(TApiCallLog* log, int mapType, const void* map) {
    if (log == nullptr) return;
    if (mapType <= kMapTypeDo) {
        const TEcDioChanMap dio = DioMap(map);
        _ecDlog_WriteParam(*log, "[out] *pChanMapBuf = {SlvIdx=%d, StaGlobChan=%d, StaLogAddr=%d, StaLogBit=%d, NumChans=%d}\n",
                           dio.SlvIdx, dio.StaGlobChan, dio.StaLogAddr, dio.StaLogBit, dio.NumChans);
        return;
    }
    const TEcAioChanMap aio = AioMap(map);
    const AioFields f = FieldsOf(aio);
    _ecDlog_WriteParam(*log, "[out] *pChanMapBuf = {SlvIdx=%d, StaLogAddr=%d, StaLogBit=%d, BitLength=%d,", aio.SlvIdx,
                       aio.StaLogAddr, f.staLogBit, f.bitLength);
    _ecDlog_WriteText(*log, " DataType=%d, ScaleType=%d, ScaleMin=%g, ScaleMax=%g}\n", f.dataType, f.scaleType,
                      static_cast<double>(aio.ScaleMin), static_cast<double>(aio.ScaleMax));
}

}  // namespace vexo
