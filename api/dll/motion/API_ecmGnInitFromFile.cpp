// The motion-parameter file: one XML file configures every configured axis
// of a network. Devices/Device (Type "EtherCAT", ID the network or none)/
// Motions/Motion/AxisInfo holds an Axis element per axis (attribute ID, in
// ascending order); each holds the value elements below, in this order,
// every value handed to the setter export that owns it, so that it has
// exactly the effect of the same call by the application. The load stops at
// the first problem; what was applied before it stays applied.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "ApiCallFrame.h"
#include "ErrOut.h"
#include "ExportPrecheck.h"
#include "FileSystemUtil.h"
#include "SlaveChecks.h"
#include "VexoEcatSdk.h"
#include "network/EsiDocuments.h"

using namespace vexo;

namespace {

constexpr std::size_t kTextChars = 100;  // 99 characters and the end
constexpr std::uint8_t kMaxListedAxes = 64;
constexpr int kOperModeBase = 8;
constexpr int kProbeEdgeOption = 0;

// A value cut toward zero to 32 bits, saturated.
int TruncatedInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// The document, released on every exit.
class ParamDocument {
 public:
    explicit ParamDocument(TEcXmlHandle handle) : handle_(handle) {}
    ~ParamDocument() {
        if (handle_ != ecXml_NoHandle) ecXml_Unload(handle_, nullptr);
    }
    ParamDocument(const ParamDocument&) = delete;
    ParamDocument& operator=(const ParamDocument&) = delete;

    TEcXmlHandle Handle() const { return handle_; }
    bool Find(const char* name) { return ecXml_FindElem(handle_, 0, name, nullptr) == 1; }
    bool Into() { return ecXml_IntoElem(handle_, nullptr) == 1; }
    bool Out() { return ecXml_OutOfElem(handle_, nullptr) == 1; }
    // The attribute's text; empty when absent.
    const char* Attr(const char* name) {
        text_[0] = '\0';
        if (ecXml_ReadElemAttr(handle_, name, text_, kTextChars, nullptr) != 1) text_[0] = '\0';
        return text_;
    }
    // The next element of that name after the one read before; its text.
    const char* Value(const char* name) {
        if (!Find(name)) return nullptr;
        text_[0] = '\0';
        ecXml_ReadElemData(handle_, text_, kTextChars, nullptr);
        return text_;
    }

 private:
    TEcXmlHandle handle_;
    char text_[kTextChars] = {};
};

// The values of an axis as the file gives them, read element by element.
class AxisValues {
 public:
    AxisValues(ParamDocument& document) : document_(document) {}
    // False (the load's error -165) when the element is missing.
    bool Float(const char* name, double& value) {
        const char* text = document_.Value(name);
        if (text == nullptr) return false;
        value = std::strtod(text, nullptr);
        return true;
    }
    bool Int(const char* name, int& value) {
        const char* text = document_.Value(name);
        if (text == nullptr) return false;
        value = static_cast<int>(std::strtol(text, nullptr, 10));
        return true;
    }
    bool Text(const char* name, char (&value)[kTextChars]) {
        const char* text = document_.Value(name);
        if (text == nullptr) return false;
        std::snprintf(value, kTextChars, "%s", text);
        return true;
    }

 private:
    ParamDocument& document_;
};

// Ends the axis's coupling, then applies its 37 values in the file's order;
// the error of the step that failed, else 0.
int ApplyAxis(int net, int axis, ParamDocument& document) {
    AxisValues values(document);
    int error = 0;
    const auto failed = [&error] { return error != 0; };
    const int missing = ecErr_XmlPathNotFound;

    // A following axis takes no operation mode: a coupling of the axis
    // (perhaps made by this same file before) ends first, and the file's
    // coupling elements decide whether it follows again.
    ecmMsCtl_StopSlv(net, axis, &error);
    if (failed()) return error;

    double unitDist = 0, unitSpeed = 0;
    if (!values.Float("UnitDistance", unitDist)) return missing;
    ecmSxCfg_SetUnitDist(net, axis, unitDist, &error);
    if (failed()) return error;
    if (!values.Float("UnitSpeed", unitSpeed)) return missing;
    ecmSxCfg_SetUnitSpeed(net, axis, unitSpeed, &error);
    if (failed()) return error;

    int speedMode = 0;
    double work = 0, acc = 0, dec = 0, vIni = 0, vEnd = 0, jerk = 0;
    if (!values.Int("Speed_Mode", speedMode) || !values.Float("Speed_Work", work) || !values.Float("Speed_Accel", acc) ||
        !values.Float("Speed_Decel", dec) || !values.Float("Speed_Init", vIni) || !values.Float("Speed_End", vEnd))
        return missing;
    ecmSxCfg_SetSpeedPatt(net, axis, static_cast<std::uint32_t>(speedMode), vIni, vEnd, work, acc, dec, &error);
    if (failed()) return error;
    if (!values.Float("Speed_Jerk", jerk)) return missing;
    ecmSxCfg_SetJerkRatio(net, axis, jerk, &error);
    if (failed()) return error;

    int homeMode = 0;
    double homeWork = 0, homeAcc = 0, homeDec = 0, homeReverse = 0;
    if (!values.Int("HomeSpeed_Mode", homeMode) || !values.Float("HomeSpeed_Work", homeWork) ||
        !values.Float("HomeSpeed_Accel", homeAcc) || !values.Float("HomeSpeed_Decel", homeDec) ||
        !values.Float("HomeSpeed_Reverse", homeReverse))
        return missing;
    ecmHomeCfg_SetSpeedPatt(net, axis, homeMode, homeWork, homeAcc, homeDec, homeReverse, &error);
    if (failed()) return error;
    int homingMode = 0;
    if (!values.Int("Home_Mode", homingMode)) return missing;
    ecmHomeCfg_SetMode(net, axis, homingMode, &error);
    if (failed()) return error;
    double homeOffset = 0, probeEdge = 0;
    if (!values.Float("Home_Offset", homeOffset)) return missing;
    ecmHomeCfg_SetOffset(net, axis, homeOffset, &error);
    if (failed()) return error;
    if (!values.Float("TouchProbe_Edge", probeEdge)) return missing;
    ecmHomeCfg_SetOption(net, axis, kProbeEdgeOption, TruncatedInt(probeEdge), &error);
    if (failed()) return error;

    int ringEnable = 0, ringDirection = 0;
    double ringMax = 0;
    if (!values.Int("RingCounter_Enable", ringEnable)) return missing;
    ecmSxCfg_Ring_SetEnable(net, axis, static_cast<std::uint8_t>(ringEnable), &error);
    if (failed()) return error;
    if (!values.Int("RingCounter_Direction", ringDirection)) return missing;
    ecmSxCfg_Ring_SetDirMode(net, axis, ringDirection, &error);
    if (failed()) return error;
    if (!values.Float("RingCounter_Max", ringMax)) return missing;
    ecmSxCfg_Ring_SetPosRange(net, axis, ringMax, &error);
    if (failed()) return error;

    int operMode = 0;
    if (!values.Int("Mode_Control", operMode)) return missing;
    ecmSxCfg_SetOperMode(net, axis, operMode + kOperModeBase, &error);
    // A board that does not serve the operation mode keeps its own.
    if (error == ecErr_BoardNotServed) error = 0;
    if (failed()) return error;

    int limitEnable = 0, limitStop = 0;
    double limitNeg = 0, limitPos = 0;
    if (!values.Int("SoftLimit_Enable", limitEnable) || !values.Float("SoftLimit_N", limitNeg) ||
        !values.Float("SoftLimit_P", limitPos) || !values.Int("SoftLimit_StopMode", limitStop))
        return missing;
    ecmSxCfg_SetSoftLimit(net, axis, limitEnable, limitNeg, limitPos, limitStop, &error);
    if (failed()) return error;

    char coupling[kTextChars] = {};
    if (!values.Text("MasterSlave_Enable", coupling)) return missing;
    if (std::strcmp(coupling, "1") == 0) {
        int master = 0;
        double ratio = 0;
        if (!values.Int("MasterSlave_MasterAxisID", master) || !values.Float("MasterSlave_Ratio", ratio)) return missing;
        ecmMsCfg_SetSlvEnv(net, axis, master, ratio, &error);
        if (failed()) return error;
        ecmMsCtl_StartSlv(net, axis, &error);
        if (failed()) return error;
    }
    // Any other text leaves the axis uncoupled, as it is since its first step.

    static constexpr struct {
        const char* element;
        int property;
    } kProperties[] = {{"Inposition_Enable", 30}, {"Alarm_StopMode", 20}, {"EL_StopMode", 0}, {"EL_N_Ignore", 70},
                       {"EL_P_Ignore", 71},       {"EL_N_SignalType", 72}, {"EL_P_SignalType", 73}};
    for (const auto& property : kProperties) {
        int value = 0;
        if (!values.Int(property.element, value)) return missing;
        ecmSxCfg_SetMioProp(net, axis, property.property, value, &error);
        if (failed()) return error;
    }

    int inpEnable = 0;
    double inpRange = 0;
    if (!values.Int("MasterInposition_Enable", inpEnable) || !values.Float("MasterInposition_Range", inpRange))
        return missing;
    ecmSxCfg_SetMastInp(net, axis, static_cast<std::uint8_t>(inpEnable), inpRange, &error);
    return error;
}

// Enters Devices and the first Device for the network, then Motions,
// Motion and AxisInfo; false when any of them is missing.
bool EnterAxisInfo(ParamDocument& document, int net) {
    if (!document.Find("Devices") || !document.Into()) return false;
    bool found = false;
    while (!found && document.Find("Device")) {
        if (std::strcmp(document.Attr("Type"), "EtherCAT") != 0) continue;
        const char* id = document.Attr("ID");
        found = id[0] == '\0' || std::strtol(id, nullptr, 10) == net;
    }
    return found && document.Into() && document.Find("Motions") && document.Into() && document.Find("Motion") &&
           document.Into() && document.Find("AxisInfo") && document.Into();
}

int LoadFile(int net, const char* path) {
    if (path == nullptr || !_ecUtl_FileExists(path)) return ecErr_FileNotFound;
    int error = 0;
    ParamDocument document(_ecXml_LoadDocument(path, &error));
    if (document.Handle() == ecXml_NoHandle) return ecErr_FileOpen;
    if (!EnterAxisInfo(document, net)) return ecErr_XmlPathNotFound;

    std::uint8_t axes[kMaxListedAxes] = {};
    const std::uint16_t count = ecmGn_GetAxisList(net, axes, kMaxListedAxes, &error);
    if (error != 0) return error;
    for (std::uint16_t k = 0; k < count && k < kMaxListedAxes; ++k) {
        const int axis = axes[k];
        bool applied = false;
        while (!applied && document.Find("Axis")) {
            const char* id = document.Attr("ID");
            if (id[0] == '\0') continue;
            const long number = std::strtol(id, nullptr, 10);
            // An element of an axis before this one (not configured) is passed over.
            if (number < axis) continue;
            if (number > axis) return ecErr_XmlPathNotFound;
            // The axis's own slave must be one of the network's.
            int slaveError = 0;
            const int slave = ecmGn_AxisToSlaveIndex(net, axis, &slaveError);
            if (slaveError != 0 || slave < 0 || !_ecSlv_IsValidIndex(net, static_cast<std::uint16_t>(slave), nullptr))
                return ecErr_BadSlave;
            if (!document.Into()) return ecErr_XmlPathNotFound;
            if (const int failed = ApplyAxis(net, axis, document)) return failed;
            document.Out();
            applied = true;
        }
        if (!applied) break;  // no further Axis element: later axes keep their settings
    }
    return 0;
}

}  // namespace

VEXO_API uint8_t ecmGn_InitFromFile(int nNetID, const char* pFilePath, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmGn_InitFromFile");
    _ecDlog_LogEnter(trace.Log(), "ecmGn_InitFromFile (0x%x, %s, 0x%x): ", static_cast<unsigned>(nNetID),
                     pFilePath != nullptr ? pFilePath : "(null)", TraceAddr(pErrCode));
    SetErr(pErrCode, 0);
    if (const int check = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    const int error = LoadFile(nNetID, pFilePath);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}
