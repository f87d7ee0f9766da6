// The ecSlv_ exports that reach a slave's controller: ESC registers, the AL
// status code register, the ESC watchdog and the SII EEPROM with its
// checksum. Each pair of exports (by index, by station address) shares one
// body that works on the slave index.

#include <cstdint>

#include "ApiCallFrame.h"
#include "DspCmdSender.h"
#include "SlvCmdCodes.h"
#include "network/HexTraceLine.h"
#include "SlvEscAccess.h"
#include "network/SlaveFrame.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// Largest watchdog time the 16-bit registers hold in their 100 us steps.
constexpr int kMaxEscWdtMs = 0xFFFF / 10;
// What the registers get for a negative time: 100 ms.
constexpr std::uint16_t kDefaultEscWdtSteps = 1000;
// Buffers of 128 bytes and more are not shown.
constexpr int kMaxTracedBytes = 128;

// Logs a buffer as one hex line for the read and write bodies below. The limit drops the whole
// line instead of shortening it: 127 bytes are shown in full, 128 leave no trace of the data.
void TraceData(TApiCallLog* log, const char* name, const void* data, int n, const char* each = " %02x",
               const char* prefix = "") {
    if (n < kMaxTracedBytes) TraceHexLine(log, name, data, n, each, prefix);
}

// Shared body of the two register read exports. Checks run in a fixed order, slave first and size
// second, and the driver is reached only when both pass. ReturnEarly ends a call refused by a
// check, Return one that got as far as the driver. buf must have room for n bytes.
int ReadReg(CApiCallFrame& trace, const SlvTarget& slave, int net, uint16_t reg, int n, void* buf, int* pErrCode) {
    // The lookup code comes before anything else, so a bad slave is reported even when the size is
    // bad too, and slave.index is not used after a failed lookup.
    if (slave.code != 0) return trace.ReturnEarly(0, slave.code, pErrCode);
    if (n < 1 || n > kMaxEscRegBytes) return trace.ReturnEarly(0, ecErr_OutOfRange, pErrCode);
    int error = 0;
    const int result = _ecSlv_ReadReg(net, slave.index, reg, n, buf, &error);
    // The bytes are logged only after an error-free read, since buf need not hold slave data
    // otherwise. The length is the requested n, not the driver's result.
    if (error == 0) TraceData(trace.Log(), "[out] pBuf[]", buf, n);
    return trace.Return(result, error, pErrCode);
}

// Shared body of the four register write exports; fast selects the _FF driver call. Apart from
// that call, fast changes the smallest accepted size and the layout of the traced data.
int WriteReg(CApiCallFrame& trace, const SlvTarget& slave, int net, uint16_t reg, int n, const void* data,
             int* pErrCode, bool fast) {
    if (slave.code != 0) return trace.ReturnEarly(0, slave.code, pErrCode);
    // With n = 0 a fast write passes and a plain one gets ecErr_OutOfRange. A null data pointer is
    // refused in both cases, even for n = 0, which is stricter than WriteEepr.
    if (n < (fast ? 0 : 1) || n > kMaxEscRegBytes || data == nullptr)
        return trace.ReturnEarly(0, ecErr_OutOfRange, pErrCode);
    // Traced before the driver call, so the log holds the bytes of a write that then fails. The
    // fast form puts its data on a new, indented line.
    TraceData(trace.Log(), "[in] pData[]", data, n, " %02x", fast ? "\n " : "");
    int error = 0;
    // Whatever the driver returns goes back to the caller unchanged, also when error is set, so
    // success has to be judged by the error code.
    const int index = fast ? _ecSlv_WriteReg_FF(net, slave.index, reg, n, data, &error)
                           : _ecSlv_WriteReg(net, slave.index, reg, n, data, &error);
    return trace.Return(index, error, pErrCode);
}

// Shared body of the two ecSlv_ReadReg134ID exports. A return of 0 can be the value read or a
// failure; only the error code tells them apart.
uint16_t ReadReg134(CApiCallFrame& trace, const SlvTarget& slave, int net, int* pErrCode) {
    // The result type is spelled out because the literal 0 is an int, while this body returns 16
    // bits.
    if (slave.code != 0) return trace.ReturnEarly<uint16_t>(0, slave.code, pErrCode);
    int error = 0;
    const std::uint16_t value = _ecSlv_ReadReg134ID(net, slave.index, &error);
    return trace.Return(value, error, pErrCode);
}

// Shared body of the two EEPROM read exports. address counts 16-bit words while n counts bytes:
// the identity reader in API_ecSlvIdent.cpp moves two addresses on for each 4-byte field.
int ReadEepr(CApiCallFrame& trace, const SlvTarget& slave, int net, uint16_t address, int n, void* buf,
             int* pErrCode) {
    if (slave.code != 0) return trace.ReturnEarly(0, slave.code, pErrCode);
    // A size of 0 is accepted here and passed to the driver, whereas ReadReg refuses it.
    if (n < 0 || n > kMaxSiiBytes) return trace.ReturnEarly(0, ecErr_OutOfRange, pErrCode);
    int error = 0;
    const int result = _ecSlv_ReadEEPR(net, slave.index, address, n, buf, &error);
    if (error == 0) TraceData(trace.Log(), "[out] pBuf[]", buf, n, " 0x%02x");
    return trace.Return(result, error, pErrCode);
}

// Shared body of the four EEPROM write exports, with fast choosing the _FF driver call. It does
// not go through RenewCrc; that is a separate export for the caller to use.
int WriteEepr(CApiCallFrame& trace, const SlvTarget& slave, int net, uint16_t address, int n, const void* data,
              int* pErrCode, bool fast) {
    if (slave.code != 0) return trace.ReturnEarly(0, slave.code, pErrCode);
    // Null data is an error only when there are bytes to write, so a null pointer with n = 0 goes
    // on to the driver.
    if (n > kMaxSiiBytes || (data == nullptr && n > 0)) return trace.ReturnEarly(0, ecErr_OutOfRange, pErrCode);
    TraceData(trace.Log(), "[in] pData[]", data, n);
    int error = 0;
    const int index = fast ? _ecSlv_WriteEEPR_FF(net, slave.index, address, n, data, &error)
                           : _ecSlv_WriteEEPR(net, slave.index, address, n, data, &error);
    return trace.Return(index, error, pErrCode);
}

// Shared body of the two checksum exports. The result follows the driver's own bool, not the error
// code, and is turned into 1 or 0 because the exports return a byte.
uint8_t RenewCrc(CApiCallFrame& trace, const SlvTarget& slave, int net, int* pErrCode) {
    if (slave.code != 0) return trace.ReturnEarly<uint8_t>(0, slave.code, pErrCode);
    int error = 0;
    const bool renewed = _ecSlv_RenewCrcOfEEPR(net, slave.index, &error);
    return trace.Return<uint8_t>(renewed ? 1 : 0, error, pErrCode);
}

// Tells the board, then writes both watchdog registers (both even when the
// first write fails); the error is the first any step reported.
uint8_t SetEscWdt(CApiCallFrame& trace, const SlvTarget& slave, int net, int timeMs, int* pErrCode) {
    if (slave.code != 0) return trace.ReturnEarly<uint8_t>(0, slave.code, pErrCode);
    // The limit is 65535 / 10 = 6553 ms, which gives 65530 steps. 6554 ms would need 65540 and
    // wrap to 4 in 16 bits. Negative times pass on purpose, as they select the default below.
    if (timeMs > kMaxEscWdtMs) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    // The board gets the caller's time as it is, negative values included; only the registers get
    // the default in its place.
    TEcEscWdtPacket packet{kEscWdtSet, {}, timeMs};
    int error = 0;
    _ecGn_SendDspCmd(net, slave.index, SlvCmd::EscWatchdog, sizeof packet, &packet, &error);
    // When the board command fails, neither register is written and that error is the one
    // returned.
    if (error == 0) {
        // 50 ms becomes 500 steps, and -1 becomes 1000. Zero is not treated as negative, so it is
        // written as 0 steps.
        const std::uint16_t steps = timeMs < 0 ? kDefaultEscWdtSteps : static_cast<std::uint16_t>(timeMs * 10);
        // The driver is called directly because WriteReg would end the traced call through
        // trace.Return after the first register.
        for (const std::uint16_t reg : {EscReg::PdiWatchdog, EscReg::PdWatchdog}) {
            int writeError = 0;
            _ecSlv_WriteReg(net, slave.index, reg, sizeof steps, &steps, &writeError);
            // Keeps the earliest error: if both writes fail, the PDI one is reported; if only the
            // second fails, its error is taken because error is still 0.
            if (error == 0) error = writeError;
        }
    }
    // A result of 0 does not mean that nothing changed: the board, and one of the registers, may
    // already have the new time.
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// Shared body of the two watchdog queries. It asks the board with the same command SetEscWdt sends
// and does not read the registers, so the answer is the time the board reports.
int GetEscWdt(CApiCallFrame& trace, const SlvTarget& slave, int net, int* pErrCode) {
    if (slave.code != 0) return trace.ReturnEarly(0, slave.code, pErrCode);
    TEcEscWdtPacket packet{kEscWdtGet, {}, 0};
    int error = 0;
    // The packet is both request and reply: TimeMs goes out as 0 and is read back from the same
    // buffer after the call.
    _ecGn_SendDspCmd(net, slave.index, SlvCmd::EscWatchdog, sizeof packet, &packet, &error);
    // On failure the packet content is ignored and 0 returned, so a caller needs the error code to
    // tell a failure from a reported time of 0.
    return trace.Return(error == 0 ? packet.TimeMs : 0, error, pErrCode);
}

}  // namespace

// The export pattern used throughout: open the trace frame, log the arguments, then resolve the
// slave and run the shared body. Keeping the lookup last means a call with a bad slave is still
// logged with its arguments.
VEXO_API int ecSlv_ReadReg_A(int nNetID, int nSlvIdx, uint16_t wRegAddr, int nSize, void* pBuf, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_ReadReg_A");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_ReadReg_A (0x%x, %d, 0x%x, %d, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     nSlvIdx, wRegAddr, nSize, TraceAddr(pBuf), TraceAddr(pErrCode));
    return ReadReg(trace, SlaveTargetByIndex(nNetID, nSlvIdx), nNetID, wRegAddr, nSize, pBuf, pErrCode);
}

// Differs from the _A form only in the lookup: the station address is turned into an index first,
// and from there on both take the same path.
VEXO_API int ecSlv_ReadReg(int nNetID, uint16_t wSlvAddr, uint16_t wRegAddr, int nSize, void* pBuf, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_ReadReg");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_ReadReg (0x%x, 0x%x, 0x%x, %d, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     wSlvAddr, wRegAddr, nSize, TraceAddr(pBuf), TraceAddr(pErrCode));
    return ReadReg(trace, SlaveTargetByAddr(nNetID, wSlvAddr), nNetID, wRegAddr, nSize, pBuf, pErrCode);
}

// The closing false selects the plain driver write, which needs at least one byte.
VEXO_API int ecSlv_WriteReg_A(int nNetID, int nSlvIdx, uint16_t wRegAddr, int nSize, const void* pData,
                              int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_WriteReg_A");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_WriteReg_A (0x%x, %d, 0x%x, %d, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nSlvIdx, wRegAddr, nSize, TraceAddr(pData), TraceAddr(pErrCode));
    return WriteReg(trace, SlaveTargetByIndex(nNetID, nSlvIdx), nNetID, wRegAddr, nSize, pData, pErrCode, false);
}

VEXO_API int ecSlv_WriteReg(int nNetID, uint16_t wSlvAddr, uint16_t wRegAddr, int nSize, const void* pData,
                            int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_WriteReg");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_WriteReg (0x%x, 0x%x, 0x%x, %d, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     wSlvAddr, wRegAddr, nSize, TraceAddr(pData), TraceAddr(pErrCode));
    return WriteReg(trace, SlaveTargetByAddr(nNetID, wSlvAddr), nNetID, wRegAddr, nSize, pData, pErrCode, false);
}

// The closing true selects the _FF driver write, for which a size of 0 is accepted.
VEXO_API int ecSlv_WriteReg_A_FF(int nNetID, int nSlvIdx, uint16_t wRegAddr, int nSize, const void* pData,
                                 int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_WriteReg_A_FF");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_WriteReg_A_FF (0x%x, %d, 0x%x, %d, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nSlvIdx, wRegAddr, nSize, TraceAddr(pData), TraceAddr(pErrCode));
    return WriteReg(trace, SlaveTargetByIndex(nNetID, nSlvIdx), nNetID, wRegAddr, nSize, pData, pErrCode, true);
}

VEXO_API int ecSlv_WriteReg_FF(int nNetID, uint16_t wSlvAddr, uint16_t wRegAddr, int nSize, const void* pData,
                               int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_WriteReg_FF");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_WriteReg_FF (0x%x, 0x%x, 0x%x, %d, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), wSlvAddr, wRegAddr, nSize, TraceAddr(pData), TraceAddr(pErrCode));
    return WriteReg(trace, SlaveTargetByAddr(nNetID, wSlvAddr), nNetID, wRegAddr, nSize, pData, pErrCode, true);
}

VEXO_API uint16_t ecSlv_ReadReg134ID_A(int nNetID, int nSlvIdx, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_ReadReg134ID_A");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_ReadReg134ID_A (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nSlvIdx,
                     TraceAddr(pErrCode));
    return ReadReg134(trace, SlaveTargetByIndex(nNetID, nSlvIdx), nNetID, pErrCode);
}

// The station address is logged in decimal here, while the other by-address exports of this file
// use hex: 0x3E9 appears as 1001.
VEXO_API uint16_t ecSlv_ReadReg134ID(int nNetID, uint16_t wSlvAddr, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_ReadReg134ID");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_ReadReg134ID (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), wSlvAddr,
                     TraceAddr(pErrCode));
    return ReadReg134(trace, SlaveTargetByAddr(nNetID, wSlvAddr), nNetID, pErrCode);
}

// ecSlv_GetProdInfo_A is built on this export and takes a result above 0 as success, so that
// meaning of the return value has to stay.
VEXO_API int ecSlv_ReadEEPR_A(int nNetID, int nSlvIdx, uint16_t wSiiAddr, int nSize, void* pBuf, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_ReadEEPR_A");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_ReadEEPR_A (0x%x, %d, 0x%x, %d, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nSlvIdx, wSiiAddr, nSize, TraceAddr(pBuf), TraceAddr(pErrCode));
    return ReadEepr(trace, SlaveTargetByIndex(nNetID, nSlvIdx), nNetID, wSiiAddr, nSize, pBuf, pErrCode);
}

VEXO_API int ecSlv_ReadEEPR(int nNetID, uint16_t wSlvAddr, uint16_t wSiiAddr, int nSize, void* pBuf, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_ReadEEPR");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_ReadEEPR (0x%x, 0x%x, 0x%x, %d, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     wSlvAddr, wSiiAddr, nSize, TraceAddr(pBuf), TraceAddr(pErrCode));
    return ReadEepr(trace, SlaveTargetByAddr(nNetID, wSlvAddr), nNetID, wSiiAddr, nSize, pBuf, pErrCode);
}

// Traced as a command, not as a query like the reads. The size is in bytes although the address is
// in words.
VEXO_API int ecSlv_WriteEEPR_A(int nNetID, int nSlvIdx, uint16_t wSiiAddr, int nSize, const void* pData,
                               int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_WriteEEPR_A");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_WriteEEPR_A (0x%x, %d, 0x%x, %d, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nSlvIdx, wSiiAddr, nSize, TraceAddr(pData), TraceAddr(pErrCode));
    return WriteEepr(trace, SlaveTargetByIndex(nNetID, nSlvIdx), nNetID, wSiiAddr, nSize, pData, pErrCode, false);
}

VEXO_API int ecSlv_WriteEEPR(int nNetID, uint16_t wSlvAddr, uint16_t wSiiAddr, int nSize, const void* pData,
                             int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_WriteEEPR");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_WriteEEPR (0x%x, 0x%x, 0x%x, %d, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), wSlvAddr, wSiiAddr, nSize, TraceAddr(pData), TraceAddr(pErrCode));
    return WriteEepr(trace, SlaveTargetByAddr(nNetID, wSlvAddr), nNetID, wSiiAddr, nSize, pData, pErrCode, false);
}

VEXO_API int ecSlv_WriteEEPR_A_FF(int nNetID, int nSlvIdx, uint16_t wSiiAddr, int nSize, const void* pData,
                                  int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_WriteEEPR_A_FF");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_WriteEEPR_A_FF (0x%x, %d, 0x%x, %d, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nSlvIdx, wSiiAddr, nSize, TraceAddr(pData), TraceAddr(pErrCode));
    return WriteEepr(trace, SlaveTargetByIndex(nNetID, nSlvIdx), nNetID, wSiiAddr, nSize, pData, pErrCode, true);
}

// Takes the same checks as the plain EEPROM write; unlike the register writes, the fast form has
// no size rule of its own.
VEXO_API int ecSlv_WriteEEPR_FF(int nNetID, uint16_t wSlvAddr, uint16_t wSiiAddr, int nSize, const void* pData,
                                int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_WriteEEPR_FF");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_WriteEEPR_FF (0x%x, 0x%x, 0x%x, %d, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), wSlvAddr, wSiiAddr, nSize, TraceAddr(pData), TraceAddr(pErrCode));
    return WriteEepr(trace, SlaveTargetByAddr(nNetID, wSlvAddr), nNetID, wSiiAddr, nSize, pData, pErrCode, true);
}

VEXO_API uint8_t ecSlv_RenewCrcOfEEPR_A(int nNetID, int nSlvIdx, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_RenewCrcOfEEPR_A");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_RenewCrcOfEEPR_A (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nSlvIdx,
                     TraceAddr(pErrCode));
    return RenewCrc(trace, SlaveTargetByIndex(nNetID, nSlvIdx), nNetID, pErrCode);
}

VEXO_API uint8_t ecSlv_RenewCrcOfEEPR(int nNetID, uint16_t wSlvAddr, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_RenewCrcOfEEPR");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_RenewCrcOfEEPR (0x%x, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     wSlvAddr, TraceAddr(pErrCode));
    return RenewCrc(trace, SlaveTargetByAddr(nNetID, wSlvAddr), nNetID, pErrCode);
}

// Accepts up to 6553 ms. Any negative time sets the registers to their default.
VEXO_API uint8_t ecSlv_SetEscWDT_A(int nNetID, int nSlvIdx, int nTimeMs, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_SetEscWDT_A");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_SetEscWDT_A (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID), nSlvIdx,
                     nTimeMs, TraceAddr(pErrCode));
    return SetEscWdt(trace, SlaveTargetByIndex(nNetID, nSlvIdx), nNetID, nTimeMs, pErrCode);
}

VEXO_API uint8_t ecSlv_SetEscWDT(int nNetID, uint16_t wSlvAddr, int nTimeMs, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_SetEscWDT");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_SetEscWDT (0x%x, 0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), wSlvAddr,
                     nTimeMs, TraceAddr(pErrCode));
    return SetEscWdt(trace, SlaveTargetByAddr(nNetID, wSlvAddr), nNetID, nTimeMs, pErrCode);
}

// Returns milliseconds, the unit ecSlv_SetEscWDT_A takes, not register steps.
VEXO_API int ecSlv_GetEscWDT_A(int nNetID, int nSlvIdx, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_GetEscWDT_A");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_GetEscWDT_A (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nSlvIdx,
                     TraceAddr(pErrCode));
    return GetEscWdt(trace, SlaveTargetByIndex(nNetID, nSlvIdx), nNetID, pErrCode);
}

VEXO_API int ecSlv_GetEscWDT(int nNetID, uint16_t wSlvAddr, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_GetEscWDT");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_GetEscWDT (0x%x, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID), wSlvAddr,
                     TraceAddr(pErrCode));
    return GetEscWdt(trace, SlaveTargetByAddr(nNetID, wSlvAddr), nNetID, pErrCode);
}
