// The ecXml_ exports that work with the devices an ESI file describes:
// finding a product in a document, finding the file of a folder that
// describes it, and reading the product's short description.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "ApiCallFrame.h"
#include "ErrOut.h"
#include "EsiDocuments.h"
#include "Files.h"
#include "TextEdit.h"
#include "TraceResult.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// Room for an attribute's number text.
constexpr int kValueTextBytes = 256;

// A null pointer writes no line at all; the enter line, which the callers write first, already
// shows the address as 0. This has to follow that enter line, or the parameters would appear ahead
// of their call.
void TraceProdInfo(TApiCallLog* log, const TEcSlvProdInfo* info) {
    if (info == nullptr) return;
    _ecDlog_LogParam(log, "   [in] *pProdInfo ={ VendId=0x%08X, ProdCode=0x%08X, RevNo=0x%08X, SerNo=0x%08X}\n",
                     info->VendId, info->ProdCode, info->RevNo, info->SerNo);
}

// Whether the current element's attribute is a number text of that value; a
// missing attribute is no number.
bool AttrIs(TEcXmlHandle handle, const char* attribute, std::uint32_t expected) {
    char text[kValueTextBytes] = {};
    int error = 0;
    // Stops at a missing attribute before the conversion, so an absent number can never match an
    // expected value of 0.
    if (ecXml_ReadElemAttr(handle, attribute, text, sizeof text, &error) == 0) return false;
    const auto value = static_cast<std::uint32_t>(ecXml_Str2HexDec(text, &error));
    // The conversion's error code counts as well as its value. Without it, a text that is not a
    // number could match whenever the expected value equals what the failed conversion returns.
    return error == ecErr_None && value == expected;
}

// The device the position is on (entered) describes the product.
bool DeviceMatches(TEcXmlHandle handle, const TEcSlvProdInfo& product) {
    int error = 0;
    // Only the first Type found is judged, and only by ProdCode and RevNo; VendId and SerNo play
    // no part in the match. The position is left on Type, so the caller has to step out of the
    // device itself.
    return ecXml_FindElem(handle, 0, "Type", &error) != 0 && AttrIs(handle, "ProductCode", product.ProdCode) &&
           AttrIs(handle, "RevisionNo", product.RevNo);
}

// Copies the "Name" element of the current level in the language: the first
// one for an empty language, else the one whose LcId matches, else the last.
void ReadNameIn(TEcXmlHandle handle, const char* language, char* field, int size) {
    std::string wanted = language != nullptr ? language : "";
    // For a text of spaces only, the search returns npos and the erase empties the string. The
    // next line then computes npos + 1, which wraps to 0, and erasing from 0 in an empty string is
    // allowed. "  1033 " becomes "1033 " and then "1033".
    wanted.erase(0, wanted.find_first_not_of(' '));
    wanted.erase(wanted.find_last_not_of(' ') + 1);
    int error = 0;
    // Each search goes on from the last Name found, and each hit overwrites the field. That is how
    // the last name remains as the fallback when no language matches. With no Name at all the
    // field is left untouched.
    while (ecXml_FindElem(handle, 0, "Name", &error) != 0) {
        ecXml_ReadElemData(handle, field, size, &error);
        if (wanted.empty()) return;
        // Cleared on every round, so a Name without LcId compares as an empty text and not as the
        // previous element's language.
        char lcid[kValueTextBytes] = {};
        ecXml_ReadElemAttr(handle, "LcId", lcid, sizeof lcid, &error);
        _ecUtl_TrimSpaces(lcid);
        if (wanted == lcid) return;
    }
}

// The name must be longer than the extension, so a file called just ".xml" does not count. The
// length test also keeps the pointer arithmetic from starting before the text.
bool EndsWithXml(const std::string& name) {
    constexpr std::size_t kExt = 4;
    return name.size() > kExt && strcasecmp(name.c_str() + name.size() - kExt, ".xml") == 0;
}

// The folder's "*.xml" files in name order (case ignored, as a Windows folder
// lists them), without sub-folders.
std::vector<std::string> EsiFilesOf(const char* folder) {
    // The pattern lists everything in the folder, and the extension is tested here instead,
    // regardless of case.
    std::vector<std::string> names;
    const std::string pattern = std::string(folder) + "\\*";
    for (const win::FoundFile& found : win::FindFiles(pattern.c_str())) {
        if (!found.isDirectory && EndsWithXml(found.name)) names.push_back(found.name);
    }
    // The order matters because ecXml_LoadByProdInfo takes the first file that matches. Names that
    // differ only in case compare equal at first, so the byte order decides: "A.xml" comes before
    // "a.xml" and the result does not depend on the listing.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int order = strcasecmp(a.c_str(), b.c_str());
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

}  // namespace

// On a match the position stays on the Device element, ready for reading its attributes or
// stepping in, which ecXml_GetProdDesc relies on. Not found is no error: the result is 0 with
// ecErr_None, also for a null product or a document without the Devices path.
VEXO_API uint8_t ecXml_FindDeviceByProdInfo(TEcXmlHandle hXml, const TEcSlvProdInfo* pProdInfo, int* pErrCode) {
    CApiCallFrame trace(kCallClassUtility, "ecXml_FindDeviceByProdInfo");
    _ecDlog_LogEnter(trace.Log(), "ecXml_FindDeviceByProdInfo (0x%x, 0x%x, 0x%x): ", TraceHandle(hXml),
                     TraceAddr(pProdInfo), TraceAddr(pErrCode));
    TraceProdInfo(trace.Log(), pProdInfo);
    SetErr(pErrCode, ecErr_None);
    int error = 0;
    // The search starts from the root, so the caller's position has no influence on it. Stepping
    // into Devices makes the loop below run over its children.
    if (pProdInfo == nullptr || ecXml_FindElem(hXml, 1, "EtherCATInfo/Descriptions/Devices", &error) == 0 ||
        ecXml_IntoElem(hXml, &error) == 0)
        return trace.Return<uint8_t>(0, ecErr_None, pErrCode);
    while (ecXml_FindElem(hXml, 0, "Device", &error) != 0) {
        // Type is a child of Device, so the match has to look from inside. Stepping out again
        // afterwards lets the next search continue with the following Device.
        ecXml_IntoElem(hXml, &error);
        const bool match = DeviceMatches(hXml, *pProdInfo);
        ecXml_OutOfElem(hXml, &error);  // back on the Device element
        if (match) return trace.Return<uint8_t>(1, ecErr_None, pErrCode);
    }
    return trace.Return<uint8_t>(0, ecErr_None, pErrCode);
}

// Loads the folder's files one by one until one describes the product and returns that document
// still loaded. The caller owns the handle and gives it back with ecXml_Unload.
VEXO_API TEcXmlHandle ecXml_LoadByProdInfo(const char* szFolder, const TEcSlvProdInfo* pProdInfo,
                                           char* szFileNameBuf, int nBufLen, int* pErrCode) {
    CApiCallFrame trace(kCallClassUtility, "ecXml_LoadByProdInfo");
    _ecDlog_LogEnter(trace.Log(), "ecXml_LoadByProdInfo (%s, 0x%x, 0x%x): ", TraceText(szFolder),
                     TraceAddr(pProdInfo), TraceAddr(pErrCode));
    TraceProdInfo(trace.Log(), pProdInfo);
    SetErr(pErrCode, ecErr_None);
    if (szFolder == nullptr || pProdInfo == nullptr)
        return ReturnEarlyTraced(trace, kNoEsiHandle, ecErr_OutOfRange, pErrCode);
    for (const std::string& name : EsiFilesOf(szFolder)) {
        // A file that cannot be read ends the whole search.
        const auto path = _ecXml_JoinPath(szFolder, name);
        if (!path) return ReturnEarlyTraced(trace, kNoEsiHandle, ecErr_FileOpen, pErrCode);
        int error = 0;
        const std::int64_t handle = _ecXml_LoadDocument(*path, &error);
        // A document that fails to load ends the search with its own error code, even if a later
        // file would have matched.
        if (handle == kNoEsiHandle) return ReturnEarlyTraced(trace, kNoEsiHandle, error, pErrCode);
        if (ecXml_FindDeviceByProdInfo(handle, pProdInfo, &error) != 0) {
            // At least two bytes are needed for a character and the terminator. With less room or
            // no buffer the name is left out, and the call still succeeds.
            if (szFileNameBuf != nullptr && nBufLen > 1)
                _ecXml_CopyText(name, szFileNameBuf, static_cast<std::size_t>(nBufLen));
            // The search left the position on the matching Device; the caller gets the document at
            // its start, as after a plain load.
            ecXml_ResetPos(handle, &error);
            return ReturnTraced(trace, handle, ecErr_None, pErrCode);
        }
        // Documents without the product are released before the next one is loaded, so at most one
        // document of this search is held at a time.
        _ecXml_ReleaseDocument(handle);
    }
    return ReturnEarlyTraced(trace, kNoEsiHandle, ecErr_NoEsiFile, pErrCode);
}

// Fills in whatever the document offers and returns 1 even when the product is not described in
// it. The device fields are then empty, while the vendor name may still be set.
VEXO_API uint8_t ecXml_GetProdDesc(TEcXmlHandle hXml, const char* szLcId, const TEcSlvProdInfo* pProdInfo,
                                   TEcEsiProdDesc* pDesc, int* pErrCode) {
    CApiCallFrame trace(kCallClassUtility, "ecXml_GetProdDesc");
    _ecDlog_LogEnter(trace.Log(), "ecXml_GetProdDesc (0x%x, %s, 0x%x, 0x%x, 0x%x): ", TraceHandle(hXml),
                     TraceText(szLcId), TraceAddr(pProdInfo), TraceAddr(pDesc), TraceAddr(pErrCode));
    TraceProdInfo(trace.Log(), pProdInfo);
    SetErr(pErrCode, ecErr_None);
    if (pDesc == nullptr) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    // Runs before the handle is checked, so a caller with a bad handle also gets an empty
    // description and no stale text. Fields whose elements are missing keep these zeros.
    std::memset(pDesc, 0, sizeof *pDesc);
    if (hXml == 0) return trace.ReturnEarly<uint8_t>(0, ecErr_BadHandle, pErrCode);
    int error = 0;
    // A handle that is not 0 but belongs to no document fails here, and is therefore reported as
    // ecErr_XmlPosSave and not as ecErr_BadHandle.
    if (ecXml_SavePos(hXml, "SP1", &error) == 0) return trace.ReturnEarly<uint8_t>(0, ecErr_XmlPosSave, pErrCode);

    if (ecXml_FindElem(hXml, 1, "EtherCATInfo/Vendor", &error) != 0 && ecXml_IntoElem(hXml, &error) != 0)
        ReadNameIn(hXml, szLcId, pDesc->VendorName, sizeof pDesc->VendorName);

    // This search starts from the root again, so it does not matter that the vendor step moved the
    // position.
    if (ecXml_FindDeviceByProdInfo(hXml, pProdInfo, &error) != 0) {
        // Physics is an attribute of Device itself and must be read before stepping in.
        ecXml_ReadElemAttr(hXml, "Physics", pDesc->Physics, sizeof pDesc->Physics, &error);
        ecXml_IntoElem(hXml, &error);
        // Marks the place before the first child. Searches only move forward and ReadNameIn may
        // run through to the last Name, so each following search goes back here first; URL and
        // GroupType are then found wherever they stand among the children.
        ecXml_SavePos(hXml, "ZEB_SP1", &error);
        ReadNameIn(hXml, szLcId, pDesc->DeviceName, sizeof pDesc->DeviceName);
        ecXml_RestorePos(hXml, "ZEB_SP1", &error);
        ecXml_FindReadElemData(hXml, 0, "URL", pDesc->Url, sizeof pDesc->Url, &error);
        ecXml_RestorePos(hXml, "ZEB_SP1", &error);
        ecXml_FindReadElemData(hXml, 0, "GroupType", pDesc->GroupType, sizeof pDesc->GroupType, &error);
    }
    return trace.Return<uint8_t>(1, ecErr_None, pErrCode);
}
