// The position-correction loaders: the one-dimensional table from a text
// file of "reference command position, measured motor position" lines, and
// the two-dimensional grid from an XML file ("PC-2D" with a "Header" of
// "TargetAxis" and "ReferAxis" and a "Table" of comma-separated rows).

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ApiCallFrame.h"
#include "DebugOutput.h"
#include "ErrOut.h"
#include "FileSystemUtil.h"
#include "Files.h"
#include "InstanceRoot.h"
#include "Markup.h"
#include "NumberText.h"
#include "PosCorrOps.h"
#include "StringUtil.h"
#include "SxExportFrame.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// One row of the one-dimensional table as the loader collects it.
struct TPosCorrData {
    double RefCmdPos;
    double ActMotorPos;
};
static_assert(sizeof(TPosCorrData) == 16);

// Rows and their indexes travel as 16-bit values.
constexpr std::size_t kMaxFileRows = 0xFFFF;
// A read takes at most this many characters; a longer line is read in pieces.
constexpr int kLineChars = 511;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The row a line gives: two decimal numbers separated by the first comma.
std::optional<TPosCorrData> RowOf(std::string line) {
    _ecUtl_StrTrim(line);
    if (line.empty()) return std::nullopt;
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) return std::nullopt;
    std::string before = line.substr(0, comma);
    std::string after = line.substr(comma + 1);
    _ecUtl_StrTrim(before);
    _ecUtl_StrTrim(after);
    if (!_ecUtl_IsRealStr(before.c_str(), false) || !_ecUtl_IsRealStr(after.c_str(), false)) return std::nullopt;
    return TPosCorrData{std::strtod(before.c_str(), nullptr), std::strtod(after.c_str(), nullptr)};
}

// The rows of the file in order; nothing when reading fails.
std::optional<std::vector<TPosCorrData>> ReadRows(std::FILE* file) {
    std::vector<TPosCorrData> rows;
    char buffer[kLineChars + 1];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
        if (const std::optional<TPosCorrData> row = RowOf(buffer)) rows.push_back(*row);
    }
    if (std::ferror(file)) return std::nullopt;
    return rows;
}

// A header attribute: its decimal value, 0 when absent or not a number.
double AttribValue(const xml::Markup& doc, const char* name) {
    return std::strtod(doc.GetChildAttrib(name).c_str(), nullptr);
}

std::int32_t StepCount(const xml::Markup& doc) {
    const double count = std::trunc(AttribValue(doc, "StepCount"));
    if (!(std::fabs(count) < 2147483648.0)) return 0;
    return static_cast<std::int32_t>(count);
}

// Sends the grid values of the table text: rows separated by line feeds,
// values by commas, blanks and other characters ignored. A field that is
// not a number keeps its column; values beyond the grid are not sent.
bool SendGrid(int net, int axis, const std::string& text, const TPosCorr2DHeader& header, int* err) {
    std::string field;
    std::int32_t row = 0;
    std::int32_t column = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        const bool numberChar = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
        if (numberChar) field.push_back(c);
        if (c != ',' && c != '\n' && at + 1 != text.size()) continue;
        if (!field.empty()) {
            char* end = nullptr;
            const double value = std::strtod(field.c_str(), &end);
            const bool isNumber = end == field.c_str() + field.size() && std::isfinite(value);
            if (isNumber && row < header.ReferStepCount && column < header.TargetStepCount) {
                char shown[128];
                std::snprintf(shown, sizeof shown, column == 0 ? "%10s" : ", %10s", field.c_str());
                win::OutputDebugStringA(shown);
                int error = 0;
                ecmSxCfg_PosCorr2D_SetTableData(net, axis, row, column, value, &error);
                if (error != 0) {
                    SetErr(err, error);
                    return false;
                }
            }
            field.clear();
            ++column;
        }
        if (c == '\n' && column > 0) {
            win::OutputDebugStringA("\n");
            ++row;
            column = 0;
        }
    }
    SetErr(err, 0);
    return true;
}

}  // namespace

VEXO_API int32_t ecmSxCfg_PosCorr_SetTableFromFile(int nNetID, int nAxisID, const char* pFilePath, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_PosCorr_SetTableFromFile");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_PosCorr_SetTableFromFile (0x%x, %d, %s, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, TraceText(pFilePath), TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<int32_t>(0, check, pErrCode);
    if (pFilePath == nullptr) return trace.ReturnEarly<int32_t>(0, ecErr_FileNotFound, pErrCode);
    if (!_ecUtl_FileExists(pFilePath)) return trace.ReturnEarly<int32_t>(0, ecErr_NoEsiFile, pErrCode);

    const std::unique_ptr<std::FILE, FileCloser> file(win::OpenFile(pFilePath, "r"));
    if (!file) return trace.ReturnEarly<int32_t>(0, ecErr_FileOpen, pErrCode);
    std::optional<std::vector<TPosCorrData>> rows = ReadRows(file.get());
    if (!rows || rows->empty()) return trace.Return<int32_t>(0, ecErr_None, pErrCode);
    // Row counts and indexes travel as 16 bits: a longer table cannot be sent whole.
    if (rows->size() > kMaxFileRows) return trace.Return<int32_t>(0, ecErr_BadSize, pErrCode);

    int error = 0;
    if (!_ecmSxCfg_PosCorr_SetTableSize(nNetID, nAxisID, static_cast<int>(rows->size()), &error)) {
        return trace.Return<int32_t>(0, error, pErrCode);
    }
    for (std::size_t index = 0; index < rows->size(); ++index) {
        const TPosCorrData& row = (*rows)[index];
        if (!_ecmSxCfg_PosCorr_SetTableData(nNetID, nAxisID, static_cast<int>(index), row.RefCmdPos, row.ActMotorPos,
                                            &error)) {
            return trace.Return<int32_t>(0, error, pErrCode);
        }
    }
    return trace.Return<int32_t>(static_cast<int32_t>(rows->size()), ecErr_None, pErrCode);
}

VEXO_API uint8_t ecmSxCfg_PosCorr2D_SetTableFromFile(int nNetID, int nAxisID, const char* pFilePath, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_PosCorr2D_SetTableFromFile");
    xml::Markup doc;
    if (pFilePath != nullptr) doc.Load(pFilePath);
    // A document that did not load has no "PC-2D".
    if (!doc.FindElem("PC-2D") || !doc.IntoElem() || !doc.FindElem("Header") || !doc.FindChildElem("TargetAxis")) {
        return trace.ReturnEarly<uint8_t>(0, ecErr_FileRead, pErrCode);
    }
    TPosCorr2DHeader header{};
    header.TargetStartPos = AttribValue(doc, "StartPos");
    header.TargetStepSize = static_cast<float>(AttribValue(doc, "StepSize"));
    header.TargetStepCount = StepCount(doc);
    if (!doc.FindChildElem("ReferAxis")) return trace.ReturnEarly<uint8_t>(0, ecErr_FileRead, pErrCode);
    header.ReferStartPos = AttribValue(doc, "StartPos");
    header.ReferStepSize = static_cast<float>(AttribValue(doc, "StepSize"));
    header.ReferStepCount = StepCount(doc);
    header.ReferAxis = std::atoi(doc.GetChildDataLocal().c_str());

    int error = 0;
    if (!ecmSxCfg_PosCorr2D_SetTableHeader(nNetID, nAxisID, &header, &error)) {
        return trace.Return<uint8_t>(0, error, pErrCode);
    }
    if (!doc.FindElem("Table")) return trace.Return<uint8_t>(0, ecErr_FileRead, pErrCode);
    if (!SendGrid(nNetID, nAxisID, doc.GetData(), header, &error)) return trace.Return<uint8_t>(0, error, pErrCode);
    return trace.Return<uint8_t>(1, ecErr_None, pErrCode);
}
