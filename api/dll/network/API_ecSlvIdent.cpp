// The ecSlv_ exports that identify a slave and act on its state: product and
// type information, the AL state, index and address conversion, the
// reverse-connection mark and the reset of its controller.

#include <cstdint>
#include <cstring>
#include <span>

#include "ApiCallFrame.h"
#include "DspCmdSender.h"
#include "EcSlvEntry.h"
#include "ErrOut.h"
#include "ExportPrecheck.h"
#include "NetCtxtConst.h"
#include "NetFlags.h"
#include "SlaveChecks.h"
#include "network/SlaveAlState.h"
#include "SlvCmdCodes.h"
#include "network/SlaveFrame.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"

using namespace vexo;

namespace {

// The AxisType value in a slave's Info word for which ecSlv_GetTypeInfo_A reports a servo axis.
constexpr std::uint32_t kServoAxisType = 1;
// Reported as the first channel when a slave has none. As the largest 16-bit value it is also the
// start of the minimum search in DigitalChans.
constexpr std::uint16_t kNoChannel = 0xFFFF;
// The SII words of the identity, in the order of TEcSlvProdInfo.
constexpr std::uint16_t kIdentityWords[] = {8, 10, 12, 14};
// Resets that may cost the board its configuration: the first slave, every
// slave, and the station address the board uses for its own purposes.
constexpr int kEverySlave = -1;
constexpr std::uint16_t kRestartCheckAddr = 0x02FF;

// A slave's channels as a start and a length. count == 0 with first == kNoChannel means no
// channels. A gap between two maps of one slave cannot be expressed: only the lowest number and
// the total are kept.
struct ChanRange {
    std::uint16_t first = kNoChannel;
    std::uint16_t count = 0;
};

// Digital maps: channels are numbered by the maps' global channel.
ChanRange DigitalChans(std::span<const TEcDioChanMap> maps, std::uint16_t slvIdx) {
    ChanRange range;
    for (const TEcDioChanMap& map : maps) {
        if (LoadShared(map.SlvIdx) != slvIdx) continue;
        // Two maps of one slave, starting at 16 and at 8 with 8 channels each, give first = 8 and
        // count = 16. Taking the minimum makes the result independent of the table order.
        range.count = static_cast<std::uint16_t>(range.count + LoadShared(map.NumChans));
        range.first = std::min(range.first, LoadShared(map.StaGlobChan));
    }
    return range;
}

// Analog maps: one channel per map, numbered by its place in the table.
ChanRange AnalogChans(std::span<const TEcAioChanMap> maps, std::uint16_t slvIdx) {
    ChanRange range;
    for (std::size_t i = 0; i < maps.size(); ++i) {
        if (LoadShared(maps[i].SlvIdx) != slvIdx) continue;
        // The first hit fixes the start, and count tells whether there was one. If the table's
        // maps belong to slaves 5, 3, 3, slave 3 gets first = 1 and count = 2.
        if (range.count == 0) range.first = static_cast<std::uint16_t>(i);
        ++range.count;
    }
    return range;
}

// Views the used part of a context table without copying it. The array reference makes the
// compiler insist on a table of exactly kMaxChanMaps entries, and the stored count is bounded by
// the same number so that the span stays inside the table.
template <class Map>
std::span<const Map> Maps(const Map (&table)[kMaxChanMaps], const std::uint16_t& count) {
    return {table, BoundedCount(LoadShared(count), kMaxChanMaps)};
}

// Sends the reset for both exports. The command itself is always addressed to slave 0; the real
// target travels in the packet, and addressing says whether slave is an index or a station
// address. Both callers ignore the return value and use err.
std::int32_t SendEscReset(int net, std::uint16_t addressing, std::uint16_t slave, int* err) {
    TEcEscResetPacket packet{addressing, slave};
    return _ecGn_SendDspCmd(net, 0, SlvCmd::ResetEsc, sizeof packet, &packet, err);
}

}  // namespace

// Reads the identity from the slave's EEPROM with four separate calls. They go through the
// exported read, so each one checks the slave again and leaves its own entry in the log.
VEXO_API uint8_t ecSlv_GetProdInfo_A(int nNetID, int nSlvIdx, TEcSlvProdInfo* pProdInfo, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_GetProdInfo_A");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_GetProdInfo_A (%d, %d, 0x%x, 0x%x): ", nNetID, nSlvIdx,
                     TraceAddr(pProdInfo), TraceAddr(pErrCode));
    const SlvTarget slave = SlaveTargetByIndex(nNetID, nSlvIdx);
    if (slave.code != 0) return trace.ReturnEarly<uint8_t>(0, slave.code, pErrCode);
    if (pProdInfo == nullptr) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    // Paired with kIdentityWords by position: word 8 fills VendId, 10 ProdCode, 12 RevNo and 14
    // SerNo. Both arrays must keep the same order and length.
    std::uint32_t* const fields[] = {&pProdInfo->VendId, &pProdInfo->ProdCode, &pProdInfo->RevNo, &pProdInfo->SerNo};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        int error = 0;
        // Each read takes 4 bytes, that is two EEPROM words, hence the step of two between the
        // addresses. The first failure ends the call, and fields read before it stay filled in the
        // caller's structure.
        if (ecSlv_ReadEEPR_A(nNetID, slave.index, kIdentityWords[i], sizeof(std::uint32_t), fields[i], &error) <= 0)
            return trace.Return<uint8_t>(0, error, pErrCode);
    }
    _ecDlog_LogParam(trace.Log(), "[out] pProdInfoBuf={VendId=0x%x, ProdCode=0x%x, RevNo=0x%x, SerNo=0x%x}",
                     pProdInfo->VendId, pProdInfo->ProdCode, pProdInfo->RevNo, pProdInfo->SerNo);
    return trace.Return<uint8_t>(1, ecErr_None, pErrCode);
}

// Resolves the address and hands over to the _A export, which also does the null check on
// pProdInfo. One call therefore shows up as two nested exports in the log.
VEXO_API uint8_t ecSlv_GetProdInfo(int nNetID, uint16_t wSlvAddr, TEcSlvProdInfo* pProdInfo, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_GetProdInfo");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_GetProdInfo (%d, 0x%x, 0x%x, 0x%x): ", nNetID, wSlvAddr,
                     TraceAddr(pProdInfo), TraceAddr(pErrCode));
    const SlvTarget slave = SlaveTargetByAddr(nNetID, wSlvAddr);
    if (slave.code != 0) return trace.ReturnEarly<uint8_t>(0, slave.code, pErrCode);
    int error = 0;
    // The inner call reports into a local variable, so the caller's pErrCode is set through this
    // export's own trace frame.
    const uint8_t result = ecSlv_GetProdInfo_A(nNetID, slave.index, pProdInfo, &error);
    return trace.Return(result, error, pErrCode);
}

// Builds its answer from the channel maps and the slave table in the network context; unlike the
// product information, nothing is read from the EEPROM.
VEXO_API uint8_t ecSlv_GetTypeInfo_A(int nNetID, int nSlvIdx, TEcSlvTypeInfo* pTypeInfo, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_GetTypeInfo_A");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_GetTypeInfo_A (%d, %d, 0x%x, 0x%x): ", nNetID, nSlvIdx,
                     TraceAddr(pTypeInfo), TraceAddr(pErrCode));
    const SlvTarget slave = SlaveTargetByIndex(nNetID, nSlvIdx);
    if (slave.code != 0) return trace.ReturnEarly<uint8_t>(0, slave.code, pErrCode);
    if (pTypeInfo == nullptr) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(nNetID, nullptr);
    if (ctxt == nullptr) return trace.ReturnEarly<uint8_t>(0, ecErr_NoNetCtxt, pErrCode);

    // Cleared only after every check has passed, so a refused call leaves the caller's structure
    // as it was.
    std::memset(pTypeInfo, 0, sizeof *pTypeInfo);
    // The two kinds are numbered differently: digital channels by the global channel stored in the
    // map, analog ones by the map's position in its table.
    const ChanRange di = DigitalChans(Maps(ctxt->DiChMap, ctxt->NumDiChMap), slave.index);
    const ChanRange dout = DigitalChans(Maps(ctxt->DoChMap, ctxt->NumDoChMap), slave.index);
    const ChanRange ai = AnalogChans(Maps(ctxt->AiChMap, ctxt->NumAiChMap), slave.index);
    const ChanRange ao = AnalogChans(Maps(ctxt->AoChMap, ctxt->NumAoChMap), slave.index);
    pTypeInfo->DiFirstChan = di.first;
    pTypeInfo->DiNumChans = di.count;
    pTypeInfo->DoFirstChan = dout.first;
    pTypeInfo->DoNumChans = dout.count;
    pTypeInfo->AiFirstChan = ai.first;
    pTypeInfo->AiNumChans = ai.count;
    pTypeInfo->AoFirstChan = ao.first;
    pTypeInfo->AoNumChans = ao.count;
    // Loaded once, so that the axis type and the station address below come from the same state of
    // the entry.
    const std::uint32_t info = LoadShared(ctxt->SlvTbl[slave.index].Info);
    const bool servo = SlvInfo::AxisType.get(info) == kServoAxisType;
    // The axis number is the low byte of the station address less one: 0x0203 gives 3 - 1 = 2. A
    // slave of another type gets -1.
    pTypeInfo->ServoAxis = servo ? static_cast<int16_t>((SlvInfo::StaAddr.get(info) & 0xFF) - 1) : int16_t{-1};
    pTypeInfo->NumServoAxes = servo ? 1 : 0;

    // The five groups form one log line: LogParam opens it, the LogText calls add to it and the
    // last one ends it. A slave without channels of a kind shows CH=65535, Num=0.
    _ecDlog_LogParam(trace.Log(), "[out] DI={CH=%d, Num=%d}", di.first, di.count);
    _ecDlog_LogText(trace.Log(), ", DO={CH=%d, Num=%d}", dout.first, dout.count);
    _ecDlog_LogText(trace.Log(), ", AI={CH=%d, Num=%d}", ai.first, ai.count);
    _ecDlog_LogText(trace.Log(), ", AO={CH=%d, Num=%d}", ao.first, ao.count);
    _ecDlog_LogText(trace.Log(), ", Servo={CH=%d, Num=%d}\n", pTypeInfo->ServoAxis, pTypeInfo->NumServoAxes);
    return trace.Return<uint8_t>(1, ecErr_None, pErrCode);
}

// Works like ecSlv_GetProdInfo: look up the index, then let the _A export check the pointer and do
// the work.
VEXO_API uint8_t ecSlv_GetTypeInfo(int nNetID, uint16_t wSlvAddr, TEcSlvTypeInfo* pTypeInfo, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_GetTypeInfo");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_GetTypeInfo (%d, 0x%x, 0x%x, 0x%x): ", nNetID, wSlvAddr,
                     TraceAddr(pTypeInfo), TraceAddr(pErrCode));
    const SlvTarget slave = SlaveTargetByAddr(nNetID, wSlvAddr);
    if (slave.code != 0) return trace.ReturnEarly<uint8_t>(0, slave.code, pErrCode);
    int error = 0;
    const uint8_t result = ecSlv_GetTypeInfo_A(nNetID, slave.index, pTypeInfo, &error);
    return trace.Return(result, error, pErrCode);
}

VEXO_API uint8_t ecSlv_GetAlState_A(int nNetID, int nSlvIdx, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_GetAlState_A");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_GetAlState_A (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nSlvIdx,
                     TraceAddr(pErrCode));
    const SlvTarget slave = SlaveTargetByIndex(nNetID, nSlvIdx);
    if (slave.code != 0) return trace.ReturnEarly<uint8_t>(0, slave.code, pErrCode);
    int error = 0;
    const std::uint8_t state = _ecSlv_GetAlState(nNetID, slave.index, &error);
    return trace.Return(state, error, pErrCode);
}

// Calls the driver function itself instead of ecSlv_GetAlState_A, so a single call is logged. On a
// failed lookup the state returned is 0.
VEXO_API uint8_t ecSlv_GetAlState(int nNetID, uint16_t wSlvAddr, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_GetAlState");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_GetAlState (0x%x, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID), wSlvAddr,
                     TraceAddr(pErrCode));
    const SlvTarget slave = SlaveTargetByAddr(nNetID, wSlvAddr);
    if (slave.code != 0) return trace.ReturnEarly<uint8_t>(0, slave.code, pErrCode);
    int error = 0;
    const std::uint8_t state = _ecSlv_GetAlState(nNetID, slave.index, &error);
    return trace.Return(state, error, pErrCode);
}

// Requests a state change through a board command. A result of 1 says that the command reported no
// error; the state is not read back here, so use ecSlv_GetAlState_A to see what the slave reports.
VEXO_API uint8_t ecSlv_SetAlState_A(int nNetID, int nSlvIdx, int nState, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_SetAlState_A");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_SetAlState_A (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nSlvIdx, nState, TraceAddr(pErrCode));
    const SlvTarget slave = SlaveTargetByIndex(nNetID, nSlvIdx);
    if (slave.code != 0) return trace.ReturnEarly<uint8_t>(0, slave.code, pErrCode);
    // The command carries a single byte, so only the low 8 bits of nState are sent.
    auto state = static_cast<std::uint8_t>(nState);
    int error = 0;
    _ecGn_SendDspCmd(nNetID, slave.index, SlvCmd::SetAlState, sizeof state, &state, &error);
    return trace.Return<uint8_t>(error == ecErr_None ? 1 : 0, error, pErrCode);
}

// Checks the network and the index itself instead of using SlaveTargetByIndex, and answers for any
// slot of the slave table.
VEXO_API uint8_t ecSlv_IsReverseConnected_A(int nNetID, int nSlvIdx, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_IsReverseConnected_A");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_IsReverseConnected_A (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nSlvIdx, TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // Guards the table access below: valid indexes run from 0 to kMaxSlaves - 1.
    if (nSlvIdx < 0 || nSlvIdx >= static_cast<int>(kMaxSlaves))
        return trace.ReturnEarly<uint8_t>(0, ecErr_BadSlave, pErrCode);
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(nNetID, nullptr);
    if (ctxt == nullptr) return trace.ReturnEarly<uint8_t>(0, ecErr_NoNetCtxt, pErrCode);
    const bool reversed = (LoadShared(ctxt->SlvTbl[nSlvIdx].Info) & SlvInfo::kReversed) != 0;
    return trace.Return<uint8_t>(reversed ? 1 : 0, ecErr_None, pErrCode);
}

// Returns 1 once the checks have passed, whatever became of the command; a failed send shows only
// in pErrCode.
VEXO_API uint8_t ecSlv_ResetEsc_A(int nNetID, int nSlvIdx, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_ResetEsc_A");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_ResetEsc_A (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nSlvIdx,
                     TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // Any index the slave table can hold, or every slave; a larger one would
    // reach the board cut to 16 bits and reset another slave.
    if (nSlvIdx < kEverySlave || nSlvIdx >= static_cast<int>(kMaxSlaves))
        return trace.ReturnEarly<uint8_t>(0, ecErr_BadSlave, pErrCode);
    int error = 0;
    // For every slave, the cast turns -1 into 0xFFFF, which is what the packet carries.
    SendEscReset(nNetID, kEscResetByIndex, static_cast<std::uint16_t>(nSlvIdx), &error);
    // The restart check is requested whether or not the send reported an error. If the context is
    // not available, the mark is skipped without changing the result.
    if (nSlvIdx == 0 || nSlvIdx == kEverySlave) {
        if (WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(nNetID, nullptr)) SetBits(ctxt->NetFlags, NetFlags::RestartCheck);
    }
    return trace.Return<uint8_t>(1, error, pErrCode);
}

// Sends the station address as it is, without looking up an index. No range check is needed, since
// every 16-bit value fits the packet. As in the _A form, a failed send shows only in pErrCode.
VEXO_API uint8_t ecSlv_ResetEsc(int nNetID, uint16_t wSlvAddr, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_ResetEsc");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_ResetEsc (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), wSlvAddr,
                     TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    int error = 0;
    SendEscReset(nNetID, kEscResetByAddr, wSlvAddr, &error);
    if (wSlvAddr == kRestartCheckAddr) {
        if (WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(nNetID, nullptr)) SetBits(ctxt->NetFlags, NetFlags::RestartCheck);
    }
    return trace.Return<uint8_t>(1, error, pErrCode);
}

// Has no trace frame, so the call is not logged here and errors are written straight to pErrCode.
VEXO_API int ecSlv_SlvIdx2PhysAddr(int nNetID, int nSlvIdx, int* pErrCode) {
    // Must come before the cast to 16 bits, which would turn 65536 into 0 and give the address of
    // the first slave.
    if (nSlvIdx < 0 || nSlvIdx >= static_cast<int>(kMaxSlaves)) {
        // The network's own errors come first, as the conversion gives them.
        SetErr(pErrCode, WdmMgr().IsValidNet(nNetID, nullptr) ? ecErr_BadSlave : ecErr_BadNet);
        return -1;
    }
    return static_cast<int>(_ecSlv_IndexToAddr(nNetID, static_cast<std::uint16_t>(nSlvIdx), pErrCode));
}

// The reverse conversion. It needs no check of its own, as the address already has the width the
// driver function takes; result and error code are the driver's.
VEXO_API int ecSlv_PhysAddr2SlvIdx(int nNetID, uint16_t wSlvAddr, int* pErrCode) {
    return _ecSlv_AddrToIndex(nNetID, wSlvAddr, pErrCode);
}
