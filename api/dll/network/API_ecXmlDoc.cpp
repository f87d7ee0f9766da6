// The ecXml_ exports that load and free ESI documents and move through them.

#include <cstring>
#include <string>
#include <string_view>

#include "ApiCallFrame.h"
#include "ErrOut.h"
#include "EsiDocuments.h"
#include "TraceResult.h"
#include "VexoEcatSdk.h"

using namespace vexo;

// The folder may be an empty text but not null, while the file name must not be empty either. The
// returned handle stays loaded until ecXml_Unload is called with it.
VEXO_API TEcXmlHandle ecXml_LoadByFileName(const char* szFolder, const char* szFileName, int* pErrCode) {
    CApiCallFrame trace(kCallClassUtility, "ecXml_LoadByFileName");
    _ecDlog_LogEnter(trace.Log(), "ecXml_LoadByFileName (%s, %s, 0x%x): ", TraceText(szFolder), TraceText(szFileName),
                     TraceAddr(pErrCode));
    // Written up front so that the caller's variable is defined on every path; the exits below
    // overwrite it with their own code.
    SetErr(pErrCode, ecErr_None);
    if (szFolder == nullptr || szFileName == nullptr || *szFileName == '\0')
        return ReturnEarlyTraced(trace, kNoEsiHandle, ecErr_OutOfRange, pErrCode);
    const auto path = _ecXml_JoinPath(szFolder, szFileName);
    if (!path) return ReturnEarlyTraced(trace, kNoEsiHandle, ecErr_OutOfRange, pErrCode);
    int error = 0;
    const std::int64_t handle = _ecXml_LoadDocument(*path, &error);
    // The loader's own code is passed on, so the caller can tell a failed load from the
    // ecErr_OutOfRange given for unusable arguments.
    if (handle == kNoEsiHandle) return ReturnEarlyTraced(trace, kNoEsiHandle, error, pErrCode);
    return ReturnTraced(trace, handle, ecErr_None, pErrCode);
}

// Ends the life of a handle from either load export. The outcome of the release is not looked at,
// so the call reports ecErr_None for any handle.
VEXO_API void ecXml_Unload(TEcXmlHandle hXml, int* pErrCode) {
    CApiCallFrame trace(kCallClassUtility, "ecXml_Unload");
    _ecDlog_LogEnter(trace.Log(), "ecXml_Unload (0x%x, 0x%x): ", TraceHandle(hXml), TraceAddr(pErrCode));
    _ecXml_ReleaseDocument(hXml);
    SetErr(pErrCode, ecErr_None);
    // A void export has no value to pass to trace.Return, so the exit line and the error code are
    // written by hand here.
    _ecDlog_LogExit(trace.Log(), "Ret=void, Err=%d\n", ecErr_None);
}

// Moves the position to the element found. With bFromRoot 0 a repeated call goes on to the next
// match, which is what the counting and device loops are built on; with bFromRoot 1 each call
// starts over and finds the same element.
VEXO_API uint8_t ecXml_FindElem(TEcXmlHandle hXml, uint8_t bFromRoot, const char* szPath, int* pErrCode) {
    CApiCallFrame trace(kCallClassUtility, "ecXml_FindElem");
    _ecDlog_LogEnter(trace.Log(), "ecXml_FindElem (0x%x, %d, %s, 0x%x): ", TraceHandle(hXml), bFromRoot,
                     TraceText(szPath), TraceAddr(pErrCode));
    SetErr(pErrCode, ecErr_None);
    // The handle is looked up on every call and nothing is cached, so one that is no longer known
    // gives ecErr_BadHandle.
    const EsiDocument document = _ecXml_FindDocument(hXml);
    if (!document) return trace.ReturnEarly<uint8_t>(0, ecErr_BadHandle, pErrCode);
    // Every segment must name an element: an empty path, a leading or a
    // doubled slash, or a trailing one finds nothing.
    const std::string_view path = szPath != nullptr ? szPath : "";
    if (path.empty() || path.front() == '/') return trace.Return<uint8_t>(0, ecErr_None, pErrCode);
    // A path is found whole or not at all: a failed search leaves the
    // position where it was, also when it was to start from the root (a
    // leading slash tells the document to start there).
    const bool found = bFromRoot != 0 ? document->FindElem("/" + std::string(path)) : document->FindElem(path);
    // Not found is an ordinary answer, 0 with ecErr_None. Only the error code tells it from a bad
    // handle, which also returns 0.
    return trace.Return<uint8_t>(found ? 1 : 0, ecErr_None, pErrCode);
}

namespace {

// The frame of the exports that take only a handle and move the position.
template <class Move>
uint8_t MovePosition(const char* name, TEcXmlHandle hXml, int* pErrCode, Move move) {
    // The one name serves both the frame and the enter line, so the two cannot drift apart. It has
    // to be the export's own name.
    CApiCallFrame trace(kCallClassUtility, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, 0x%x): ", name, TraceHandle(hXml), TraceAddr(pErrCode));
    SetErr(pErrCode, ecErr_None);
    const EsiDocument document = _ecXml_FindDocument(hXml);
    if (!document) return trace.ReturnEarly<uint8_t>(0, ecErr_BadHandle, pErrCode);
    // The move runs only with a valid document, which is why the lambdas take a reference and need
    // no test of their own.
    return trace.Return<uint8_t>(move(*document) ? 1 : 0, ecErr_None, pErrCode);
}

}  // namespace

// Makes the children of the current element the level that later searches run on. Pair it with
// ecXml_OutOfElem, which leads back to the parent element.
VEXO_API uint8_t ecXml_IntoElem(TEcXmlHandle hXml, int* pErrCode) {
    return MovePosition("ecXml_IntoElem", hXml, pErrCode, [](xml::Markup& doc) { return doc.IntoElem(); });
}

VEXO_API uint8_t ecXml_OutOfElem(TEcXmlHandle hXml, int* pErrCode) {
    return MovePosition("ecXml_OutOfElem", hXml, pErrCode, [](xml::Markup& doc) { return doc.OutOfElem(); });
}

VEXO_API uint8_t ecXml_ResetPos(TEcXmlHandle hXml, int* pErrCode) {
    // The document's ResetPos yields no result to pass on, so the lambda supplies true and a valid
    // handle gives 1.
    return MovePosition("ecXml_ResetPos", hXml, pErrCode, [](xml::Markup& doc) {
        doc.ResetPos();
        return true;
    });
}

// Positions are kept by name, so several can be held at once, and a null name is treated as the
// empty one. The result is 0 if the document refuses to save.
VEXO_API uint8_t ecXml_SavePos(TEcXmlHandle hXml, const char* szName, int* pErrCode) {
    return MovePosition("ecXml_SavePos", hXml, pErrCode,
                        [szName](xml::Markup& doc) { return doc.SavePos(szName != nullptr ? szName : ""); });
}

// Must be given the same name as the save. Going back does not use up the saved position:
// ecXml_GetProdDesc restores the same one twice.
VEXO_API uint8_t ecXml_RestorePos(TEcXmlHandle hXml, const char* szName, int* pErrCode) {
    return MovePosition("ecXml_RestorePos", hXml, pErrCode,
                        [szName](xml::Markup& doc) { return doc.RestorePos(szName != nullptr ? szName : ""); });
}

// Splits the path at its last slash, goes to the parent and counts the children with the last
// name. "EtherCATInfo/Descriptions/Devices/Device" enters Devices and counts Device. The count
// moves the position and does not bring it back, so a caller who needs it must save it first.
VEXO_API int ecXml_GetNumElem(TEcXmlHandle hXml, uint8_t bFromRoot, const char* szPath, int* pErrCode) {
    CApiCallFrame trace(kCallClassUtility, "ecXml_GetNumElem");
    _ecDlog_LogEnter(trace.Log(), "ecXml_GetNumElem (0x%x, %d, %s, 0x%x): ", TraceHandle(hXml), bFromRoot,
                     TraceText(szPath), TraceAddr(pErrCode));
    SetErr(pErrCode, ecErr_None);
    if (_ecXml_FindDocument(hXml) == nullptr) return trace.ReturnEarly(0, ecErr_BadHandle, pErrCode);
    const std::string path = szPath != nullptr ? szPath : "";
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // An empty name would count elements of any name.
    if (name.empty()) return trace.ReturnEarly(0, ecErr_OutOfRange, pErrCode);
    // The parent has to be entered, or the count would run among its siblings. A path such as
    // "/Device" leaves an empty parent, which ecXml_FindElem never finds, so it ends as
    // ecErr_XmlPathNotFound.
    if (slash != std::string::npos) {
        int error = 0;
        if (ecXml_FindElem(hXml, bFromRoot, path.substr(0, slash).c_str(), &error) == 0 ||
            ecXml_IntoElem(hXml, &error) == 0)
            return trace.Return(0, ecErr_XmlPathNotFound, pErrCode);
    } else if (bFromRoot != 0) {
        // A bare name has no parent to look up, so starting from the root just means resetting.
        // Without bFromRoot the count covers only matches after the current position.
        ecXml_ResetPos(hXml, nullptr);
    }
    int count = 0;
    while (ecXml_FindElem(hXml, 0, name.c_str(), nullptr) != 0) ++count;
    // A count of 0 with ecErr_None means that the level was reached but holds no such element; a
    // missing parent reports ecErr_XmlPathNotFound instead.
    return trace.Return(count, ecErr_None, pErrCode);
}
