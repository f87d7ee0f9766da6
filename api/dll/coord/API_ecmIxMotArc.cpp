// Arc moves of a map (by a point and an angle, by two points and an
// integer, through three points; relative and absolute; in the four forms)
// and the helical move.

#include <cstdint>
#include <cstring>

#include "ErrOut.h"
#include "IxCmdCodes.h"
#include "IxExportFrame.h"
#include "IxPayload.h"
#include "IxRouter.h"
#include "IxStatus.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// An arc: its code, payload and the values its ENTER line shows.
struct Arc {
    // The command code and the payload length travel with the payload, so SendArc can send any of
    // the three kinds without knowing which one it holds.
    std::uint16_t code;
    std::uint16_t length;
    // Which member is in use follows from the builder that filled it: ArcAng, ArcPos or Arc3P. The
    // members share one address, so SendArc can pass the union's address together with length.
    union {
        IxArcAngPayload ang;
        IxArc4Payload<std::int32_t> pos;
        IxArc4Payload<float> threePoints;
    } payload;
};

// Builds the point-and-angle arc. The two coordinates stay double; only the angle is narrowed to
// float. Whether they are relative or absolute is decided by code alone.
Arc ArcAng(std::uint16_t code, int map, double first, double second, double angle) {
    Arc arc{code, sizeof(IxArcAngPayload), {}};
    arc.payload.ang = {map, first, second, static_cast<float>(angle)};
    return arc;
}
// Builds the arc from two points, given as four coordinates, and an integer that is sent as a
// 32-bit integer.
Arc ArcPos(std::uint16_t code, int map, double c1, double c2, double c3, double c4, int value) {
    Arc arc{code, sizeof(IxArc4Payload<std::int32_t>), {}};
    arc.payload.pos = {map, {c1, c2, c3, c4}, value};
    return arc;
}
// The same four coordinates as in ArcPos, but the last field is a float. The two need separate
// payload types because the bits differ: 1 as an integer is 0x00000001, as a float 0x3F800000.
Arc Arc3P(std::uint16_t code, int map, double c1, double c2, double c3, double c4, double value) {
    Arc arc{code, sizeof(IxArc4Payload<float>), {}};
    arc.payload.threePoints = {map, {c1, c2, c3, c4}, static_cast<float>(value)};
    return arc;
}

// The arc builder: a map of fewer than two axes is refused (-50).
std::uint32_t SendArc(int net, int map, bool fast, Arc& arc, int* err) {
    // The list itself is not used here; _ecmIx_GetAxisList needs a place to write it, and only the
    // count it returns matters.
    std::uint16_t axes[kMaxAxes];
    if (_ecmIx_GetAxisList(net, map, axes) < 2) {
        // Returning 0 with this code is how ArcExport sees the refusal: 0 is not a command index,
        // and nothing has been sent.
        SetErr(err, ecErr_IxMapTooFewAxes);
        return 0;
    }
    return _ecmIx_SendCmd(net, map, fast, IxCmd::kTarget, arc.code, arc.length, &arc.payload, err);
}

// Common body of every arc export: trace, check, send, then wait if the form asks for it. The arc
// comes ready built, and the same numbers come again as values, at full double precision, for the
// ENTER line. Their order and types must match the placeholders in argFormat.
template <class... Values>
std::int32_t ArcExport(const char* name, const char* argFormat, IxForm form, int net, int map, Arc arc, int* err,
                       Values... values) {
    CApiCallFrame trace(kCallClassCommand, name);
    if (TApiCallLog* log = trace.Log()) {
        // The format is put together first. "%%s" leaves a "%s" for the name, and argFormat is
        // inserted as plain text, so its own placeholders survive for LogEnter. The longest of the
        // three argument formats gives 41 characters, well inside 96. This is done only when the
        // call is being logged.
        char format[96];
        std::snprintf(format, sizeof format, "%%s %s", argFormat);
        _ecDlog_LogEnter(log, format, name, static_cast<unsigned>(net), map, values..., TraceAddr(err));
    }
    if (const int check = IxPrecheckCode(net, map)) return trace.ReturnEarly(0, check, err);
    int error = 0;
    const std::uint32_t index = SendArc(net, map, form == IxForm::Fast, arc, &error);
    // The fast form leaves through ReturnEarly when the map has too few axes, whereas its other
    // results use Return below. The start form takes Return in both cases.
    if (form == IxForm::Fast && error == ecErr_IxMapTooFewAxes) return trace.ReturnEarly(0, error, err);
    // Start and Fast do not wait: they return the command index, or 0 with the error when sending
    // failed.
    if (form == IxForm::Start || form == IxForm::Fast) return trace.Return(static_cast<std::int32_t>(index), error, err);
    // Only the two waiting forms get here. With no index there is no move to wait for, so the
    // send's error is returned at once.
    if (index == 0) return trace.ReturnEarly(0, error, err);
    // The form is passed along because Blocking and Pumped wait differently. The result, not the
    // index, becomes the return value.
    const std::int32_t result = _ecmIx_WaitMoveEnd(form, net, map, index, error);
    return trace.Return(result, error, err);
}

// These three formats must stay in step with the helpers below: net, map, the values in order,
// then the address of the error variable. kPosArgs has %d in the last value's place because ArcPos
// takes an int there; a double passed to it would be undefined behaviour.
constexpr const char* kAngArgs = "(0x%x, %d, %g, %g, %g, 0x%x): ";
constexpr const char* kPosArgs = "(0x%x, %d, %g, %g, %g, %g, %d, 0x%x): ";
constexpr const char* k3PArgs = "(0x%x, %d, %g, %g, %g, %g, %g, 0x%x): ";

// Gives the angle arcs their payload and their trace format. The coordinates and the angle are
// passed twice, once into the payload and once for the log, so the log shows the angle before it
// is narrowed to float.
std::int32_t Ang(const char* name, IxForm form, std::uint16_t code, int net, int map, double first, double second,
                 double angle, int* err) {
    return ArcExport(name, kAngArgs, form, net, map, ArcAng(code, map, first, second, angle), err, first, second,
                     angle);
}
// As Ang, for the arcs with an integer: value stays an int all the way, both into the payload and
// into the %d of kPosArgs.
std::int32_t Pos(const char* name, IxForm form, std::uint16_t code, int net, int map, double c1, double c2, double c3,
                 double c4, int value, int* err) {
    return ArcExport(name, kPosArgs, form, net, map, ArcPos(code, map, c1, c2, c3, c4, value), err, c1, c2, c3, c4,
                     value);
}
// As Pos, but value is a double that is logged as given and sent as a float.
std::int32_t ThreeP(const char* name, IxForm form, std::uint16_t code, int net, int map, double c1, double c2,
                    double c3, double c4, double value, int* err) {
    return ArcExport(name, k3PArgs, form, net, map, Arc3P(code, map, c1, c2, c3, c4, value), err, c1, c2, c3, c4,
                     value);
}

// The helical move: one position per map axis after the 32-bit value.
int HelicalExport(const char* name, bool fast, int net, int map, const double* positions, double value, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x, %g, 0x%x): ", name, static_cast<unsigned>(net), map,
                     TraceAddr(positions), value, TraceAddr(err));
    if (const int check = IxPrecheckCode(net, map)) return trace.ReturnEarly(0, check, err);
    // As with the arcs only the count is used. Here it also sets how many positions are read, how
    // many are traced and how long the command is.
    std::uint16_t axes[kMaxAxes];
    const int count = _ecmIx_GetAxisList(net, map, axes);
    // Null is accepted only when the map reports no axes, as nothing is then read from the list.
    if (positions == nullptr && count > 0) return trace.ReturnEarly(0, ecErr_NullData, err);
    IxHelicalPayload payload{map, static_cast<float>(value), {}};
    // The caller's array must hold one double per map axis, as no length is passed in. The guard
    // keeps a count of 0 or less away from the cast to size_t, where a negative number would turn
    // into an enormous one.
    if (count > 0) std::memcpy(payload.Positions, positions, sizeof(double) * static_cast<std::size_t>(count));
    if (TApiCallLog* log = trace.Log(); log != nullptr && count > 0) {
        _ecDlog_LogParam(log, "[in] PosList[] = {%g", positions[0]);
        for (int i = 1; i < count; ++i) _ecDlog_LogText(log, ", %g", positions[i]);
        _ecDlog_LogText(log, "}\n");
    }
    // Logged before the command goes out, so that the trace shows the axes as they were ahead of
    // the move.
    _ecmIx_TraceMapAxes(trace.Log(), "Before Move", net, map);
    int error = 0;
    // Only the used part of the payload is sent: 4 bytes for the map, 4 for the float value and 8
    // per axis. A map of three axes gives 8 + 24 = 32 bytes.
    const std::uint32_t index = _ecmIx_SendCmd(net, map, fast, IxCmd::kTarget, IxCmd::kHelical,
                                               static_cast<std::uint16_t>(8 + 8 * count), &payload, &error);
    return trace.Return(static_cast<int>(index), error, err);
}

}  // namespace

// --- Arc by a point and an angle.
VEXO_API int ecmIxMot_ArcAng_R_Start(int nNetID, int nMapID, double First, double Second, double Angle, int* pErrCode) {
    return Ang("ecmIxMot_ArcAng_R_Start", IxForm::Start, IxCmd::kArcAngR, nNetID, nMapID, First, Second, Angle, pErrCode);
}
// The fast form also returns the command index; ArcExport hands IxForm::Fast to the router as its
// fast flag.
VEXO_API int ecmIxMot_ArcAng_R_Start_FF(int nNetID, int nMapID, double First, double Second, double Angle,
                                        int* pErrCode) {
    return Ang("ecmIxMot_ArcAng_R_Start_FF", IxForm::Fast, IxCmd::kArcAngR, nNetID, nMapID, First, Second, Angle,
               pErrCode);
}
// Waits for the move and returns the result of the wait, not an index, which is why it fits into a
// uint8_t.
VEXO_API uint8_t ecmIxMot_ArcAng_R(int nNetID, int nMapID, double First, double Second, double Angle, int* pErrCode) {
    return static_cast<uint8_t>(
        Ang("ecmIxMot_ArcAng_R", IxForm::Blocking, IxCmd::kArcAngR, nNetID, nMapID, First, Second, Angle, pErrCode));
}
// Waits like the blocking form but with IxForm::Pumped, which is passed on to the wait.
VEXO_API uint8_t ecmIxMot_ArcAng_R_NB(int nNetID, int nMapID, double First, double Second, double Angle,
                                      int* pErrCode) {
    return static_cast<uint8_t>(
        Ang("ecmIxMot_ArcAng_R_NB", IxForm::Pumped, IxCmd::kArcAngR, nNetID, nMapID, First, Second, Angle, pErrCode));
}
// From here on the same four forms are repeated with the absolute code. Nothing else changes,
// neither the checks nor the payload layout.
VEXO_API int ecmIxMot_ArcAng_A_Start(int nNetID, int nMapID, double First, double Second, double Angle, int* pErrCode) {
    return Ang("ecmIxMot_ArcAng_A_Start", IxForm::Start, IxCmd::kArcAngA, nNetID, nMapID, First, Second, Angle, pErrCode);
}
VEXO_API int ecmIxMot_ArcAng_A_Start_FF(int nNetID, int nMapID, double First, double Second, double Angle,
                                        int* pErrCode) {
    return Ang("ecmIxMot_ArcAng_A_Start_FF", IxForm::Fast, IxCmd::kArcAngA, nNetID, nMapID, First, Second, Angle,
               pErrCode);
}
VEXO_API uint8_t ecmIxMot_ArcAng_A(int nNetID, int nMapID, double First, double Second, double Angle, int* pErrCode) {
    return static_cast<uint8_t>(
        Ang("ecmIxMot_ArcAng_A", IxForm::Blocking, IxCmd::kArcAngA, nNetID, nMapID, First, Second, Angle, pErrCode));
}
VEXO_API uint8_t ecmIxMot_ArcAng_A_NB(int nNetID, int nMapID, double First, double Second, double Angle,
                                      int* pErrCode) {
    return static_cast<uint8_t>(
        Ang("ecmIxMot_ArcAng_A_NB", IxForm::Pumped, IxCmd::kArcAngA, nNetID, nMapID, First, Second, Angle, pErrCode));
}

// --- Arc by two points and an integer.
#define VEXO_ARC_POS(NAME, FORM, CODE, RESULT)                                                                     \
    VEXO_API RESULT NAME(int nNetID, int nMapID, double C1, double C2, double C3, double C4, int nValue,            \
                         int* pErrCode) {                                                                           \
        return static_cast<RESULT>(Pos(#NAME, FORM, CODE, nNetID, nMapID, C1, C2, C3, C4, nValue, pErrCode));       \
    }
// Each line defines one export. NAME is used twice, as the function's name and, through #NAME, as
// the text in the trace, so the two cannot drift apart. RESULT goes with the form: int for the two
// that return a command index, uint8_t for the two that return the result of a wait.
VEXO_ARC_POS(ecmIxMot_ArcPos_R_Start, IxForm::Start, IxCmd::kArcPosR, int)
VEXO_ARC_POS(ecmIxMot_ArcPos_R_Start_FF, IxForm::Fast, IxCmd::kArcPosR, int)
VEXO_ARC_POS(ecmIxMot_ArcPos_R, IxForm::Blocking, IxCmd::kArcPosR, uint8_t)
VEXO_ARC_POS(ecmIxMot_ArcPos_R_NB, IxForm::Pumped, IxCmd::kArcPosR, uint8_t)
VEXO_ARC_POS(ecmIxMot_ArcPos_A_Start, IxForm::Start, IxCmd::kArcPosA, int)
VEXO_ARC_POS(ecmIxMot_ArcPos_A_Start_FF, IxForm::Fast, IxCmd::kArcPosA, int)
VEXO_ARC_POS(ecmIxMot_ArcPos_A, IxForm::Blocking, IxCmd::kArcPosA, uint8_t)
VEXO_ARC_POS(ecmIxMot_ArcPos_A_NB, IxForm::Pumped, IxCmd::kArcPosA, uint8_t)
#undef VEXO_ARC_POS

// --- Arc through three points.
#define VEXO_ARC_3P(NAME, FORM, CODE, RESULT)                                                                      \
    VEXO_API RESULT NAME(int nNetID, int nMapID, double C1, double C2, double C3, double C4, double Value,          \
                         int* pErrCode) {                                                                           \
        return static_cast<RESULT>(ThreeP(#NAME, FORM, CODE, nNetID, nMapID, C1, C2, C3, C4, Value, pErrCode));     \
    }
VEXO_ARC_3P(ecmIxMot_Arc3P_R_Start, IxForm::Start, IxCmd::kArc3PR, int)
VEXO_ARC_3P(ecmIxMot_Arc3P_R_Start_FF, IxForm::Fast, IxCmd::kArc3PR, int)
VEXO_ARC_3P(ecmIxMot_Arc3P_R, IxForm::Blocking, IxCmd::kArc3PR, uint8_t)
VEXO_ARC_3P(ecmIxMot_Arc3P_R_NB, IxForm::Pumped, IxCmd::kArc3PR, uint8_t)
VEXO_ARC_3P(ecmIxMot_Arc3P_A_Start, IxForm::Start, IxCmd::kArc3PA, int)
VEXO_ARC_3P(ecmIxMot_Arc3P_A_Start_FF, IxForm::Fast, IxCmd::kArc3PA, int)
VEXO_ARC_3P(ecmIxMot_Arc3P_A, IxForm::Blocking, IxCmd::kArc3PA, uint8_t)
VEXO_ARC_3P(ecmIxMot_Arc3P_A_NB, IxForm::Pumped, IxCmd::kArc3PA, uint8_t)
#undef VEXO_ARC_3P

// --- Helical move.
VEXO_API int ecmIxMot_Helical_Start(int nNetID, int nMapID, const double* PosList, double Value, int* pErrCode) {
    // There is no waiting form of the helical move: both exports return the command index, or 0
    // with an error.
    return HelicalExport("ecmIxMot_Helical_Start", false, nNetID, nMapID, PosList, Value, pErrCode);
}
// The fast twin of the start.
VEXO_API int ecmIxMot_Helical_Start_FF(int nNetID, int nMapID, const double* PosList, double Value, int* pErrCode) {
    return HelicalExport("ecmIxMot_Helical_Start_FF", true, nNetID, nMapID, PosList, Value, pErrCode);
}
// The helix turns in the plane of the map's first two axes: there is no
// master to choose. Both report success and change nothing.
VEXO_API int ecmIxCfg_Helical_SetMaster(int nNetID, int nMapID, int nMaster, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmIxCfg_Helical_SetMaster");
    _ecDlog_LogEnter(trace.Log(), "ecmIxCfg_Helical_SetMaster (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nMapID, nMaster, TraceAddr(pErrCode));
    // The network and map are still checked, so a bad map number is reported even though nMaster
    // has no effect.
    if (const int check = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly(0, check, pErrCode);
    return trace.Return(0, 0, pErrCode);
}
// pMaster is used for its address in the trace only; the caller's variable keeps the value it had.
VEXO_API int ecmIxCfg_Helical_GetMaster(int nNetID, int nMapID, int* pMaster, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmIxCfg_Helical_GetMaster");
    _ecDlog_LogEnter(trace.Log(), "ecmIxCfg_Helical_GetMaster (0x%x, %d, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     nMapID, TraceAddr(pMaster), TraceAddr(pErrCode));
    if (const int check = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly(0, check, pErrCode);
    return trace.Return(0, 0, pErrCode);
}
