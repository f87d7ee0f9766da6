// The ecXml_ exports that read the current element of an ESI document: its
// tag name, its data and its attributes, alone or after a path search.

#include <cstring>
#include <string>

#include "ApiCallFrame.h"
#include "ErrOut.h"
#include "EsiDocuments.h"
#include "LocalText.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// Longest attribute text the trace shows.
constexpr std::size_t kMaxTracedAttrChars = 498;

// The checks the three reads share; 0 when the read may go on.
int ReadCheck(const EsiDocument& document, const char* buffer, int length) {
    // The handle test comes first because the later tests dereference the document.
    if (!document) return ecErr_BadHandle;
    // A length below 1 must stop here, since the callers cast it to size_t, where -1 would turn
    // into the largest possible size.
    if (buffer == nullptr || length < 1) return ecErr_OutOfRange;
    // An empty tag name stands for having no current element. Empty data or an empty attribute is
    // not tested, so such a read still counts as a success.
    if (document->GetTagName().empty()) return ecErr_NoXmlElem;
    return ecErr_None;
}

}  // namespace

// Returns 1 with the name in szBuf, or 0 with the code from ReadCheck. The name is copied as the
// document holds it, without the Utf8ToLocal conversion that the data and attribute reads apply.
VEXO_API uint8_t ecXml_GetTagName(TEcXmlHandle hXml, char* szBuf, int nBufLen, int* pErrCode) {
    CApiCallFrame trace(kCallClassUtility, "ecXml_GetTagName");
    _ecDlog_LogEnter(trace.Log(), "ecXml_GetTagName (0x%x, 0x%x, %d, 0x%x): ", TraceHandle(hXml), TraceAddr(szBuf),
                     nBufLen, TraceAddr(pErrCode));
    SetErr(pErrCode, ecErr_None);
    const EsiDocument document = _ecXml_FindDocument(hXml);
    if (const int code = ReadCheck(document, szBuf, nBufLen)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    _ecXml_CopyText(document->GetTagName(), szBuf, static_cast<std::size_t>(nBufLen));
    return trace.Return<uint8_t>(1, ecErr_None, pErrCode);
}

// Works like ecXml_GetTagName, but passes the element's data through Utf8ToLocal first, so nBufLen
// has to suit the converted text, whose byte count can differ from the UTF-8 one.
VEXO_API uint8_t ecXml_ReadElemData(TEcXmlHandle hXml, char* szDataBuf, int nBufLen, int* pErrCode) {
    CApiCallFrame trace(kCallClassUtility, "ecXml_ReadElemData");
    _ecDlog_LogEnter(trace.Log(), "ecXml_ReadElemData (0x%x, 0x%x): ", TraceHandle(hXml), TraceAddr(pErrCode));
    SetErr(pErrCode, ecErr_None);
    const EsiDocument document = _ecXml_FindDocument(hXml);
    if (const int code = ReadCheck(document, szDataBuf, nBufLen))
        return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    _ecXml_CopyText(xml::Utf8ToLocal(document->GetData()), szDataBuf, static_cast<std::size_t>(nBufLen));
    return trace.Return<uint8_t>(1, ecErr_None, pErrCode);
}

VEXO_API uint8_t ecXml_ReadElemAttr(TEcXmlHandle hXml, const char* szAttrName, char* szDataBuf, int nBufLen,
                                    int* pErrCode) {
    CApiCallFrame trace(kCallClassUtility, "ecXml_ReadElemAttr");
    _ecDlog_LogEnter(trace.Log(), "ecXml_ReadElemAttr (0x%x, 0x%x): ", TraceHandle(hXml), TraceAddr(pErrCode));
    SetErr(pErrCode, ecErr_None);
    const EsiDocument document = _ecXml_FindDocument(hXml);
    int code = ReadCheck(document, szDataBuf, nBufLen);
    // Runs only when the shared checks passed, so a bad handle or buffer is reported ahead of a
    // bad name. The null test has to precede the dereference.
    if (code == ecErr_None && (szAttrName == nullptr || *szAttrName == '\0')) code = ecErr_OutOfRange;
    if (code != ecErr_None) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    _ecXml_CopyText(xml::Utf8ToLocal(document->GetAttrib(szAttrName)), szDataBuf, static_cast<std::size_t>(nBufLen));
    // Measures the text now in the caller's buffer, not the attribute in the document. A text of
    // 498 characters is still traced, one of 499 is replaced by the notice; the caller gets the
    // same data either way.
    if (std::strlen(szDataBuf) > kMaxTracedAttrChars)
        _ecDlog_LogParam(trace.Log(),
                         "[out] szDataBuf[] = Data printing is canceled because data length is too much big\n");
    else
        _ecDlog_LogParam(trace.Log(), "[out] szDataBuf[] = %s\n", szDataBuf);
    return trace.Return<uint8_t>(1, ecErr_None, pErrCode);
}

// Chains two exports on the same handle: the search selects the element, and the read then takes
// whatever element the document has as current. The element found is passed on only through the
// document, and nothing here restores the earlier position.
VEXO_API uint8_t ecXml_FindReadElemData(TEcXmlHandle hXml, uint8_t bFromRoot, const char* szPath, char* szDataBuf,
                                        int nBufLen, int* pErrCode) {
    CApiCallFrame trace(kCallClassUtility, "ecXml_FindReadElemData");
    _ecDlog_LogEnter(trace.Log(), "ecXml_FindReadElemData (0x%x, %d, %s, 0x%x, %d, 0x%x): ", TraceHandle(hXml),
                     bFromRoot, TraceText(szPath), TraceAddr(szDataBuf), nBufLen, TraceAddr(pErrCode));
    SetErr(pErrCode, ecErr_None);
    // Receives the codes of the nested calls, so that this call's own frame can return and report
    // them.
    int error = 0;
    // A failed search ends the call before the buffer is looked at. With both a bad path and a
    // null buffer, the caller therefore sees the search's error.
    if (ecXml_FindElem(hXml, bFromRoot, szPath, &error) == 0) return trace.Return<uint8_t>(0, error, pErrCode);
    const uint8_t read = ecXml_ReadElemData(hXml, szDataBuf, nBufLen, &error);
    return trace.Return(read, error, pErrCode);
}

// The attribute counterpart of ecXml_FindReadElemData. The attribute name is checked only inside
// ecXml_ReadElemAttr, so an empty one is refused after the search has already run.
VEXO_API uint8_t ecXml_FindReadElemAttr(TEcXmlHandle hXml, uint8_t bFromRoot, const char* szPath,
                                        const char* szAttrName, char* szDataBuf, int nBufLen, int* pErrCode) {
    CApiCallFrame trace(kCallClassUtility, "ecXml_FindReadElemAttr");
    _ecDlog_LogEnter(trace.Log(), "ecXml_FindReadElemAttr (0x%x, %d, %s, 0x%x, %d, 0x%x): ", TraceHandle(hXml),
                     bFromRoot, TraceText(szPath), TraceAddr(szDataBuf), nBufLen, TraceAddr(pErrCode));
    SetErr(pErrCode, ecErr_None);
    int error = 0;
    if (ecXml_FindElem(hXml, bFromRoot, szPath, &error) == 0) return trace.Return<uint8_t>(0, error, pErrCode);
    const uint8_t read = ecXml_ReadElemAttr(hXml, szAttrName, szDataBuf, nBufLen, &error);
    return trace.Return(read, error, pErrCode);
}
