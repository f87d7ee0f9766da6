// Homing settings of single axes: the homing mode, options, home offset
// (also with its options), the process's escape distance and the homing
// speed pattern (by rates or by times). Modes 1-99 are homing methods of
// the drive: the mode, the offset and the speeds also go to the drive's
// homing objects by SDO, before the board hears of them, and a drive that
// refuses them leaves the board's settings unsent. Choosing a drive method
// also hands the drive the offset and the speed pattern the board holds,
// whichever was set first.

#include <cmath>
#include <cstdint>
#include <optional>

#include "ApiCallFrame.h"
#include "AxisMaps.h"
#include "AxisSdo.h"
#include "AxisUnits.h"
#include "DspCmdSender.h"
#include "SxCmdCodes.h"
#include "SxExportFrame.h"
#include "SxPayload.h"
#include "SxSettingCmdCodes.h"
#include "SxSettingPayload.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"
#include "WdmNetEntry.h"

using namespace vexo;

namespace {

// The drive's CiA 402 homing objects.
constexpr std::uint16_t kObjHomingMethod = 0x6098;
constexpr std::uint16_t kObjHomeOffset = 0x607C;
constexpr std::uint16_t kObjHomingSpeeds = 0x6099;
// The pattern's Vel goes to sub-index 1 and its HomeSpecVel to sub-index 2, both as 32-bit counts.
constexpr std::uint8_t kSubSwitchSpeed = 1;
constexpr std::uint8_t kSubZeroSpeed = 2;
// The acceleration and deceleration objects for drives of kVendorWithProfileRates;
// WriteDriveSpeeds writes this pair in place of kObjHomingAcc.
constexpr std::uint16_t kObjProfileAcc = 0x6083;
constexpr std::uint16_t kObjProfileDec = 0x6084;
// CiA 402 has one homing acceleration for both ramps, so for drives that take this object the
// pattern's Acc is written and its Dec is not, although Dec must still fit the drive's counts.
constexpr std::uint16_t kObjHomingAcc = 0x609A;
// Drives of this vendor take the homing acceleration and deceleration in their profile objects.
constexpr std::uint32_t kVendorWithProfileRates = 0x83;

// Speed-profile modes of a homing pattern, as of the axes' speed patterns.
constexpr int kLastSpdMode = 2;

// A time below this gives rate 0; a rate below that gives time 0.
constexpr double kMinTime = 0.0001;
// Compared with the rate's absolute value in TimeOf, so a small negative rate also gives time 0
// and the division stays away from zero.
constexpr double kMinRate = 0.0000001;

// Mode 0, negative modes and modes from 100 up are the board's own: for them the setters leave the
// drive's objects alone.
bool IsDriveHomeMode(int mode) { return mode >= 1 && mode <= 99; }

// The axis's homing mode as the board holds it; 0 when the read fails.
int ReadHomeMode(int net, int axis) {
    // The request and the reply share this payload: it goes out with the axis and comes back with
    // the mode in Value.
    SxAxisIntPayload payload{axis, 0};
    int error = 0;
    _ecGn_SendDspCmd(net, SxCmd::kAxisTarget, SxCmd::kGetHomeMode, sizeof payload, &payload, &error);
    // The error itself is dropped. 0 is no drive method, so after a failed read the setters skip
    // the drive and go on to the board command, whose own error the caller then gets.
    return error == 0 ? payload.Value : 0;
}

// A user-unit distance or speed in whole counts (rounded as every
// conversion to counts is); none for a value that is not a number or whose
// counts do not fit 32 bits.
std::optional<std::int32_t> DistCounts(int net, int axis, double value) {
    // The value is scaled by the axis's units first and checked afterwards, so whether a distance
    // is accepted depends on the counts it comes to, not on the number the caller passed.
    return WholeCount(_ecmSx_DistToCnt(net, static_cast<std::uint16_t>(axis), value));
}
// Accelerations and decelerations are converted by this too, not speeds alone; see DriveSpeedsOf.
std::optional<std::int32_t> SpeedCounts(int net, int axis, double value) {
    return WholeCount(_ecmSx_SpeedToCnt(net, static_cast<std::uint16_t>(axis), value));
}

// Writes one 32-bit object and turns the SDO result into a bool, with the error through err. The
// size sent is that of the value, 4 bytes, so an object of another width needs its own call, as
// the 8-bit homing method has in ecmHomeCfg_SetMode.
bool WriteObject(int net, int axis, std::uint16_t object, std::uint8_t sub, std::int32_t value, int* err) {
    return _ecmSx_WriteAxisSdo(net, axis, object, sub, 0, sizeof value, &value, err) != 0;
}

// The speed pattern as the drive's homing objects take it, in counts.
struct DriveSpeeds {
    // The four fields follow the order in which DriveSpeedsOf lists its results; that initializer
    // is positional and all four have the same type, so a reordering here would swap values
    // without a compile error.
    std::int32_t vel = 0;
    std::int32_t homeSpecVel = 0;
    std::int32_t acc = 0;
    std::int32_t dec = 0;
};

// Converts the whole pattern before anything is written: if one of the four values does not fit,
// there is no result at all, and the drive is not left with half of a pattern.
std::optional<DriveSpeeds> DriveSpeedsOf(int net, int axis, double vel, double acc, double dec, double homeSpecVel) {
    const auto velCounts = SpeedCounts(net, axis, vel);
    const auto homeSpecVelCounts = SpeedCounts(net, axis, homeSpecVel);
    const auto accCounts = SpeedCounts(net, axis, acc);
    const auto decCounts = SpeedCounts(net, axis, dec);
    if (!velCounts || !homeSpecVelCounts || !accCounts || !decCounts) return std::nullopt;
    return DriveSpeeds{*velCounts, *homeSpecVelCounts, *accCounts, *decCounts};
}

// The speed pattern into the drive's homing objects: false at the first
// write that fails (its error through err).
bool WriteDriveSpeeds(int net, int axis, const DriveSpeeds& speeds, int* err) {
    // The two speeds go first, then the rates. A failed write ends the sequence and nothing is
    // rolled back, so objects written before it keep their new values in the drive.
    if (!WriteObject(net, axis, kObjHomingSpeeds, kSubSwitchSpeed, speeds.vel, err)) return false;
    if (!WriteObject(net, axis, kObjHomingSpeeds, kSubZeroSpeed, speeds.homeSpecVel, err)) return false;
    // The network's context is needed for its slave table, which tells the vendor of the drive
    // behind this axis.
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    if (ctxt == nullptr) return true;  // without a context the rates are left to the board
    // The slave table is indexed by slave, not by axis, hence the translation. An index outside
    // the table is caught in the next condition before the table is read, and such an axis is
    // handled like a drive with the standard homing acceleration object.
    const int slave = _ecmGn_AxisToSlaveIndex(net, axis, nullptr);
    const bool profileRates =
        slave >= 0 && slave < static_cast<int>(kMaxSlaves) && LoadShared(ctxt->SlvTbl[slave].VendId) == kVendorWithProfileRates;
    if (profileRates) {
        // The && keeps the order and stops at the first failure: if the acceleration is refused,
        // the deceleration is not tried, and err holds the error of the write that failed.
        return WriteObject(net, axis, kObjProfileAcc, 0, speeds.acc, err) &&
               WriteObject(net, axis, kObjProfileDec, 0, speeds.dec, err);
    }
    // The result of this last write is the result of the whole sequence, with its error in err.
    return WriteObject(net, axis, kObjHomingAcc, 0, speeds.acc, err);
}

// A speed pattern in user units into the drive's homing objects: -60 for
// speeds beyond the drive's counts, else false at the first write that fails.
bool WriteDrivePattern(int net, int axis, double vel, double acc, double dec, double homeSpecVel, int* err) {
    // Values are in user units up to here and in counts from here on. Since the conversion comes
    // before the first SDO, a pattern out of range leaves the drive's objects untouched.
    const std::optional<DriveSpeeds> speeds = DriveSpeedsOf(net, axis, vel, acc, dec, homeSpecVel);
    if (!speeds) {
        *err = ecErr_OutOfRange;
        return false;
    }
    return WriteDriveSpeeds(net, axis, *speeds, err);
}

// What a setter that may write the drive first sent: the board command's
// index and error, or its refusal (by the drive, or of a value neither
// could take), with nothing sent to the board.
struct Sent {
    // Stays 0 for a refusal, as no board command was sent.
    std::int32_t index = 0;
    int error = 0;
    // Kept apart from error because a board command that was sent can fail as well; Finish needs
    // to know which of the two happened.
    bool refused = false;
};

// The fields are filled by position: index 0, the given error, refused set.
Sent Refused(int error) { return Sent{0, error, true}; }

// Ends an export according to what was sent. After a refusal the result passed in is ignored and 0
// is returned with the refusal's error; otherwise the result goes out with the board command's
// error. Result is a parameter because some setters return the command index and others a uint8_t
// success flag.
template <class Result>
Result Finish(CApiCallFrame& trace, const Sent& sent, Result result, int* err) {
    return sent.refused ? trace.ReturnEarly<Result>(0, sent.error, err) : trace.Return(result, sent.error, err);
}

// The mode is checked as an int, before SendSpeedPatt narrows it to 16 bits: 65536 would otherwise
// arrive at the board as mode 0. NaN and infinity are refused here, also for board modes, where no
// conversion to counts would catch them. Signs are not checked.
bool IsPatternTaken(int spdMode, double vel, double acc, double dec, double homeSpecVel) {
    return spdMode >= 0 && spdMode <= kLastSpdMode && std::isfinite(vel) && std::isfinite(acc) && std::isfinite(dec) &&
           std::isfinite(homeSpecVel);
}

// The pattern to the drive (in a drive mode), then to the board (308). A
// pattern that the board or the drive cannot take is refused before
// anything is written to either.
Sent SendSpeedPatt(int net, int axis, int spdMode, double vel, double acc, double dec, double homeSpecVel) {
    // This check comes before the mode is read, so a pattern refused here causes no board traffic.
    if (!IsPatternTaken(spdMode, vel, acc, dec, homeSpecVel)) return Refused(ecErr_OutOfRange);
    // The mode is asked from the board at each call and not cached, so a mode change made between
    // two setter calls is taken into account.
    if (IsDriveHomeMode(ReadHomeMode(net, axis))) {
        int error = 0;
        // Returning here keeps the board's old pattern: the two sides are not meant to hold
        // different patterns because the drive refused the new one.
        if (!WriteDrivePattern(net, axis, vel, acc, dec, homeSpecVel, &error)) return Refused(error);
    }
    Sent sent;
    // The board takes the pattern as doubles in the caller's units, unlike the drive, which got
    // whole counts. The casts lose nothing for the mode, which is 0 to 2 by now.
    HomeSpeedPattPayload payload{static_cast<std::uint16_t>(axis), static_cast<std::uint16_t>(spdMode), vel, acc, dec,
                                 homeSpecVel};
    sent.index = _ecGn_SendDspCmd(net, SxCmd::kAxisTarget, SxCmd::kSetHomeSpeedPatt, sizeof payload, &payload, &sent.error);
    return sent;
}

// Reads the board's pattern into payload and returns whether that worked. err is written on
// success too and must not be null, so callers pass the address of a local. The payload is reset
// first because it is also the request: it has to carry the axis, and nothing from an earlier use
// should remain in it.
bool ReadSpeedPatt(int net, int axis, HomeSpeedPattPayload& payload, int* err) {
    payload = HomeSpeedPattPayload{static_cast<std::uint16_t>(axis), 0, 0.0, 0.0, 0.0, 0.0};
    int error = 0;
    _ecGn_SendDspCmd(net, SxCmd::kAxisTarget, SxCmd::kGetHomeSpeedPatt, sizeof payload, &payload, &error);
    *err = error;
    return error == 0;
}

// The rate that reaches vel within time: vel 100 in time 0.5 gives 200, and vel -100 gives 200 as
// well. Negative times fall below kMinTime and give 0. A NaN time fails the comparison and yields
// a NaN rate, which IsPatternTaken then refuses.
double RateOf(double vel, double time) { return time < kMinTime ? 0.0 : std::fabs(vel) / time; }
// The inverse of RateOf for reading back: vel 100 at rate 200 gives 0.5, whatever the signs. Not
// each time survives the round trip: with vel 0, or a time below kMinTime, the stored rate is 0
// and the time reads back as 0.
double TimeOf(double vel, double rate) { return std::fabs(rate) < kMinRate ? 0.0 : std::fabs(vel) / std::fabs(rate); }

// The offset in counts to the drive (in a drive mode), then
// `send(counts, &error)` to the board.
template <class Send>
Sent SetOffset(int net, int axis, std::int32_t counts, Send send) {
    // Both offset setters share this path and differ in the board command alone, which they pass
    // in as send. It is called at most once, and before this function returns, so their lambdas
    // can capture by reference.
    Sent sent;
    // The && ties the drive write to the mode: in a board mode the offset object is not touched
    // and the condition is false, so control goes straight to the board.
    if (IsDriveHomeMode(ReadHomeMode(net, axis)) && !WriteObject(net, axis, kObjHomeOffset, 0, counts, &sent.error)) {
        return Refused(sent.error);
    }
    // The board gets the same whole counts as the drive, so rounding cannot make the two offsets
    // differ.
    sent.index = send(counts, &sent.error);
    return sent;
}

// A drive homes with its own objects: when a drive method is chosen, the
// offset and the speed pattern the board holds (set while a board mode was
// chosen, perhaps) go to them first, as the setters write them in a drive
// method. A board that does not answer a read leaves that part of the drive
// as it is.
bool CopyBoardHomingToDrive(int net, int axis, int* err) {
    // Two errors are kept apart here: a failed board read goes into the local error and is not
    // reported, while a refusal by the drive goes through err and makes the function return false,
    // which stops the mode change.
    SxAxisIntPayload offset{axis, 0};
    int error = 0;
    _ecGn_SendDspCmd(net, SxCmd::kAxisTarget, SxCmd::kGetHomeOffset, sizeof offset, &offset, &error);
    // The board holds the offset in counts already, so it goes to the drive without a conversion.
    if (error == 0 && !WriteObject(net, axis, kObjHomeOffset, 0, offset.Value, err)) return false;
    HomeSpeedPattPayload pattern{};
    // A failed read makes the first operand true, which counts as success and skips the drive
    // write. A pattern that was read is in user units and passes through the conversion, so it can
    // still be refused as out of range.
    return !ReadSpeedPatt(net, axis, pattern, &error) ||
           WriteDrivePattern(net, axis, pattern.Vel, pattern.Acc, pattern.Dec, pattern.HomeSpecVel, err);
}

}  // namespace

// --- Options.
VEXO_API int ecmHomeCfg_SetOption(int nNetID, int nAxisID, int nOptionID, int nValue, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmHomeCfg_SetOption");
    _ecDlog_LogEnter(trace.Log(), "ecmHomeCfg_SetOption (0x%x, %d, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, nOptionID, nValue, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, code, pErrCode);
    // The option and its value go to the board as given, without a check here, and the drive is
    // not involved in any homing mode.
    HomeOptionPayload payload{nAxisID, nOptionID, nValue};
    int error = 0;
    const std::int32_t index =
        _ecGn_SendDspCmd(nNetID, SxCmd::kAxisTarget, SxCmd::kSetHomeOption, sizeof payload, &payload, &error);
    return trace.Return(index, error, pErrCode);
}

VEXO_API int ecmHomeCfg_GetOption(int nNetID, int nAxisID, int nOptionID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmHomeCfg_GetOption");
    _ecDlog_LogEnter(trace.Log(), "ecmHomeCfg_GetOption (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, nOptionID, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, code, pErrCode);
    // The value starts at 0 and is replaced by the board's reply in the same payload.
    HomeOptionPayload payload{nAxisID, nOptionID, 0};
    int error = 0;
    _ecGn_SendDspCmd(nNetID, SxCmd::kAxisTarget, SxCmd::kGetHomeOption, sizeof payload, &payload, &error);
    // The value is returned whatever the error, and 0 can be a real setting, so a caller has to
    // look at the error code to know whether the option was read.
    return trace.Return(payload.Value, error, pErrCode);
}

// --- Mode.
VEXO_API int ecmHomeCfg_SetMode(int nNetID, int nAxisID, int nMode, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmHomeCfg_SetMode");
    _ecDlog_LogEnter(trace.Log(), "ecmHomeCfg_SetMode (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     nMode, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, code, pErrCode);
    int error = 0;
    // For a drive method the order is: method object, then the board's offset and pattern, then
    // the board's mode. The copy has to be explicit here because the setters write to the drive
    // only while the board reports a drive mode, which it may not have done when those values were
    // set.
    if (IsDriveHomeMode(nMode)) {
        // The homing method object is an 8-bit signed integer, so the value is narrowed and sent
        // as one byte; modes 1 to 99 fit without loss.
        const auto method = static_cast<std::int8_t>(nMode);
        _ecmSx_WriteAxisSdo(nNetID, nAxisID, kObjHomingMethod, 0, 0, sizeof method, &method, &error);
        // If the drive refuses any of it, the board keeps its former mode. The drive is not
        // restored: when the copy fails, the new method has already been written to it.
        if (error != 0 || !CopyBoardHomingToDrive(nNetID, nAxisID, &error)) return trace.ReturnEarly(0, error, pErrCode);
    }
    // Modes outside 1-99 arrive here directly, with error still 0 and no access to the drive.
    SxAxisIntPayload payload{nAxisID, nMode};
    const std::int32_t index =
        _ecGn_SendDspCmd(nNetID, SxCmd::kAxisTarget, SxCmd::kSetHomeMode, sizeof payload, &payload, &error);
    return trace.Return(index, error, pErrCode);
}

// Returns the mode the board holds; the drive's own method object is not read. Unlike
// ReadHomeMode, which gives 0 after a failure, this hands the error to the caller.
VEXO_API int ecmHomeCfg_GetMode(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmHomeCfg_GetMode");
    _ecDlog_LogEnter(trace.Log(), "ecmHomeCfg_GetMode (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, code, pErrCode);
    SxAxisIntPayload payload{nAxisID, 0};
    int error = 0;
    _ecGn_SendDspCmd(nNetID, SxCmd::kAxisTarget, SxCmd::kGetHomeMode, sizeof payload, &payload, &error);
    return trace.Return(payload.Value, error, pErrCode);
}

// --- Home offset.
VEXO_API int ecmHomeCfg_SetOffset(int nNetID, int nAxisID, double Offset, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmHomeCfg_SetOffset");
    _ecDlog_LogEnter(trace.Log(), "ecmHomeCfg_SetOffset (0x%x, %d, %g, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     Offset, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, code, pErrCode);
    // The conversion is done once, before either side is written, so an offset that does not fit
    // is refused with both the drive and the board unchanged.
    const std::optional<std::int32_t> offset = DistCounts(nNetID, nAxisID, Offset);
    if (!offset) return trace.ReturnEarly(0, ecErr_OutOfRange, pErrCode);
    // SetOffset decides whether the drive comes first; the lambda holds just the plain board
    // command for the offset.
    const Sent sent = SetOffset(nNetID, nAxisID, *offset, [&](std::int32_t counts, int* error) {
        SxAxisIntPayload payload{nAxisID, counts};
        return _ecGn_SendDspCmd(nNetID, SxCmd::kAxisTarget, SxCmd::kSetHomeOffset, sizeof payload, &payload, error);
    });
    return Finish(trace, sent, sent.index, pErrCode);
}

// Reads the board's offset, also in a drive mode. As it is held in whole counts, it can differ
// slightly from what was set: at 1000 counts per unit, 1.2344 is kept as 1234 counts and reads
// back as 1.234.
VEXO_API double ecmHomeCfg_GetOffset(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmHomeCfg_GetOffset");
    _ecDlog_LogEnter(trace.Log(), "ecmHomeCfg_GetOffset (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) {
        return ReturnWithText(trace, 0.0, 0, code, pErrCode, "Ret=%d, Err=%d\n");
    }
    SxAxisIntPayload payload{nAxisID, 0};
    int error = 0;
    _ecGn_SendDspCmd(nNetID, SxCmd::kAxisTarget, SxCmd::kGetHomeOffset, sizeof payload, &payload, &error);
    const double offset = _ecmSx_CntToDist(nNetID, static_cast<std::uint16_t>(nAxisID), payload.Value);
    // The log text prints the result with %d, so it gets an integer form of the offset, while the
    // caller gets the full double.
    return ReturnWithText(trace, offset, TraceInt(offset), error, pErrCode, "Ret=%d, Err=%d\n\n");
}

VEXO_API int ecmHomeCfg_SetOffsetEx(int nNetID, int nAxisID, double Offset, uint8_t IsMoveToZero, int nOffsetDir,
                                    int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmHomeCfg_SetOffsetEx");
    _ecDlog_LogEnter(trace.Log(), "ecmHomeCfg_SetOffsetEx (0x%x, %d, %g, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, Offset, IsMoveToZero, nOffsetDir, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, code, pErrCode);
    const std::optional<std::int32_t> offset = DistCounts(nNetID, nAxisID, Offset);
    if (!offset) return trace.ReturnEarly(0, ecErr_OutOfRange, pErrCode);
    const Sent sent = SetOffset(nNetID, nAxisID, *offset, [&](std::int32_t counts, int* error) {
        // The drive's offset object takes the counts alone; IsMoveToZero and the direction go to
        // the board and nowhere else. Setting and reading share one command code, so the
        // sub-operation in the payload tells the board which is meant.
        HomeOffsetExPayload payload{static_cast<std::uint16_t>(nAxisID), SxCmd::kSubOpSet, IsMoveToZero, nOffsetDir,
                                    counts};
        return _ecGn_SendDspCmd(nNetID, SxCmd::kAxisTarget, SxCmd::kHomeOffsetEx, sizeof payload, &payload, error);
    });
    return Finish(trace, sent, sent.index, pErrCode);
}

VEXO_API uint8_t ecmHomeCfg_GetOffsetEx(int nNetID, int nAxisID, double* pOffset, uint8_t* pIsMoveToZero,
                                        int* pOffsetDir, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmHomeCfg_GetOffsetEx");
    _ecDlog_LogEnter(trace.Log(), "ecmHomeCfg_GetOffsetEx (0x%x, %d, 0x%x, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, TraceAddr(pOffset), TraceAddr(pIsMoveToZero),
                     TraceAddr(pOffsetDir), TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // The same command as in ecmHomeCfg_SetOffsetEx, with the sub-operation for reading; the zeros
    // are places for the reply.
    HomeOffsetExPayload payload{static_cast<std::uint16_t>(nAxisID), SxCmd::kSubOpGet, 0, 0, 0};
    int error = 0;
    _ecGn_SendDspCmd(nNetID, SxCmd::kAxisTarget, SxCmd::kHomeOffsetEx, sizeof payload, &payload, &error);
    const double offset = _ecmSx_CntToDist(nNetID, static_cast<std::uint16_t>(nAxisID), payload.Counts);
    // Each output pointer may be null and is then skipped. The outputs are also written when the
    // read failed, so they mean something only if the function returned 1; after a failed precheck
    // they are not touched.
    if (pOffset != nullptr) *pOffset = offset;
    if (pIsMoveToZero != nullptr) *pIsMoveToZero = payload.IsMoveToZero;
    if (pOffsetDir != nullptr) *pOffsetDir = payload.OffsetDir;
    _ecDlog_LogParam(trace.Log(), "[out] *Offset=%g, *IsMoveToZero=%d, *OffsetDir=%d\n", offset, payload.IsMoveToZero,
                     payload.OffsetDir);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// --- Escape distance (kept by this process only).
VEXO_API uint8_t ecmHomeCfg_SetEscDist(int nNetID, int nAxisID, double EscDist, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmHomeCfg_SetEscDist");
    _ecDlog_LogEnter(trace.Log(), "ecmHomeCfg_SetEscDist (0x%x, %d, %g, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, EscDist, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // Kept in counts like the offset, with the same refusal of values that do not fit 32 bits.
    const std::optional<std::int32_t> distance = DistCounts(nNetID, nAxisID, EscDist);
    if (!distance) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    int error = 0;
    TEcmAxisHostSlot* slot = WdmMgr().GetAxisHostSlot(nNetID, static_cast<std::uint16_t>(nAxisID), &error);
    // Without a slot there is nowhere to keep the distance; the lookup's own error tells the
    // caller why.
    if (slot == nullptr) return trace.Return<uint8_t>(0, error, pErrCode);
    // No command goes to the board or the drive, so there is no command index to return, and the
    // function reports 1 for success instead.
    slot->EscDist = *distance;
    return trace.Return<uint8_t>(1, ecErr_None, pErrCode);
}

VEXO_API double ecmHomeCfg_GetEscDist(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmHomeCfg_GetEscDist");
    _ecDlog_LogEnter(trace.Log(), "ecmHomeCfg_GetEscDist (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) {
        return ReturnWithText(trace, 0.0, 0, code, pErrCode, "Ret=%d, Err=%d\n");
    }
    int error = 0;
    const TEcmAxisHostSlot* slot = WdmMgr().GetAxisHostSlot(nNetID, static_cast<std::uint16_t>(nAxisID), &error);
    // 0.0 stands both for a missing slot and for a distance of 0; the error from the slot lookup
    // tells them apart.
    const double distance =
        slot != nullptr ? _ecmSx_CntToDist(nNetID, static_cast<std::uint16_t>(nAxisID), slot->EscDist) : 0.0;
    return ReturnWithText(trace, distance, TraceInt(distance), error, pErrCode, "Ret=%d, Err=%d\n\n");
}

// --- Speed pattern.
VEXO_API int ecmHomeCfg_SetSpeedPatt(int nNetID, int nAxisID, int SpdMode, double Vel, double Acc, double Dec,
                                     double HomeSpecVel, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmHomeCfg_SetSpeedPatt");
    _ecDlog_LogEnter(trace.Log(), "ecmHomeCfg_SetSpeedPatt (0x%x, %d, %d, %g, %g, %g, %g, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, SpdMode, Vel, Acc, Dec, HomeSpecVel, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, code, pErrCode);
    // Acc and Dec are rates already and are passed on unchanged; the checks and the order of drive
    // and board are those of SendSpeedPatt.
    const Sent sent = SendSpeedPatt(nNetID, nAxisID, SpdMode, Vel, Acc, Dec, HomeSpecVel);
    return Finish(trace, sent, sent.index, pErrCode);
}

VEXO_API uint8_t ecmHomeCfg_SetSpeedPatt_Time(int nNetID, int nAxisID, int SpdMode, double Vel, double AccTime,
                                              double DecTime, double HomeSpecVel, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmHomeCfg_SetSpeedPatt_Time");
    _ecDlog_LogEnter(trace.Log(), "ecmHomeCfg_SetSpeedPatt_Time (0x%x, %d, %d, %g, %g, %g, %g, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, SpdMode, Vel, AccTime, DecTime, HomeSpecVel,
                     TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // The times are turned into rates before anything else, so the drive and the board see the
    // same kind of pattern as from ecmHomeCfg_SetSpeedPatt. Vel 100 with AccTime 0.5 and DecTime
    // 0.25 becomes Acc 200 and Dec 400.
    const Sent sent =
        SendSpeedPatt(nNetID, nAxisID, SpdMode, Vel, RateOf(Vel, AccTime), RateOf(Vel, DecTime), HomeSpecVel);
    // The index is compared with 0 rather than cast: narrowed to uint8_t, an index of 256 would
    // read as 0 and look like a failure.
    return Finish<uint8_t>(trace, sent, sent.index != 0 ? 1 : 0, pErrCode);
}

VEXO_API uint8_t ecmHomeCfg_GetSpeedPatt(int nNetID, int nAxisID, int* pSpdMode, double* pVel, double* pAcc,
                                         double* pDec, double* pHomeSpecVel, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmHomeCfg_GetSpeedPatt");
    _ecDlog_LogEnter(trace.Log(), "ecmHomeCfg_GetSpeedPatt(); (0x%x, %d, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, TraceAddr(pSpdMode), TraceAddr(pVel), TraceAddr(pAcc),
                     TraceAddr(pDec), TraceAddr(pHomeSpecVel), TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    HomeSpeedPattPayload payload{};
    int error = 0;
    const bool read = ReadSpeedPatt(nNetID, nAxisID, payload, &error);
    // Any output pointer may be null. After a failed board read the values are still copied out,
    // so the return value has to be checked before they are used.
    if (pSpdMode != nullptr) *pSpdMode = payload.SpdMode;
    if (pVel != nullptr) *pVel = payload.Vel;
    if (pAcc != nullptr) *pAcc = payload.Acc;
    if (pDec != nullptr) *pDec = payload.Dec;
    if (pHomeSpecVel != nullptr) *pHomeSpecVel = payload.HomeSpecVel;
    if (TApiCallLog* log = trace.Log()) {
        _ecDlog_LogParam(log, "[out] ");
        // The text is built piece by piece because it prints through the caller's pointers, and
        // those that are null must be left out.
        if (pSpdMode != nullptr) _ecDlog_LogText(log, "SpdMode=%d  ", *pSpdMode);
        if (pVel != nullptr) _ecDlog_LogText(log, "Vel=%g  ", *pVel);
        if (pAcc != nullptr) _ecDlog_LogText(log, "Acc=%g  ", *pAcc);
        if (pDec != nullptr) _ecDlog_LogText(log, "Dec=%g  ", *pDec);
        if (pHomeSpecVel != nullptr) _ecDlog_LogText(log, "HomeSpecVel=%g  ", *pHomeSpecVel);
        _ecDlog_LogText(log, "\n");
    }
    return trace.Return<uint8_t>(read ? 1 : 0, error, pErrCode);
}

VEXO_API uint8_t ecmHomeCfg_GetSpeedPatt_Time(int nNetID, int nAxisID, int* pSpdMode, double* pVel,
                                              double* pAccTime, double* pDecTime, double* pHomeSpecVel,
                                              int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmHomeCfg_GetSpeedPatt_Time");
    _ecDlog_LogEnter(trace.Log(), "ecmHomeCfg_GetSpeedPatt_Time(); (0x%x, %d, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, TraceAddr(pSpdMode), TraceAddr(pVel), TraceAddr(pAccTime),
                     TraceAddr(pDecTime), TraceAddr(pHomeSpecVel), TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    HomeSpeedPattPayload payload{};
    int error = 0;
    const bool read = ReadSpeedPatt(nNetID, nAxisID, payload, &error);
    // The board holds rates, so the times are worked out from the stored Vel: 100 with Acc 200
    // gives 0.5. They are computed into locals whether or not the caller asked for them.
    const double accTime = TimeOf(payload.Vel, payload.Acc);
    const double decTime = TimeOf(payload.Vel, payload.Dec);
    if (pSpdMode != nullptr) *pSpdMode = payload.SpdMode;
    if (pVel != nullptr) *pVel = payload.Vel;
    if (pAccTime != nullptr) *pAccTime = accTime;
    if (pDecTime != nullptr) *pDecTime = decTime;
    if (pHomeSpecVel != nullptr) *pHomeSpecVel = payload.HomeSpecVel;
    if (TApiCallLog* log = trace.Log()) {
        _ecDlog_LogParam(log, "[out] ");
        if (pSpdMode != nullptr) _ecDlog_LogText(log, "SpdMode=%d  ", *pSpdMode);
        if (pVel != nullptr) _ecDlog_LogText(log, "Vel=%g  ", *pVel);
        if (pAccTime != nullptr) _ecDlog_LogText(log, "Acc=%g  ", *pAccTime);
        if (pDecTime != nullptr) _ecDlog_LogText(log, "Dec=%g  ", *pDecTime);
        if (pHomeSpecVel != nullptr) _ecDlog_LogText(log, "HomeSpecVel=%g  ", *pHomeSpecVel);
        _ecDlog_LogText(log, "\n");
    }
    return trace.Return<uint8_t>(read ? 1 : 0, error, pErrCode);
}
