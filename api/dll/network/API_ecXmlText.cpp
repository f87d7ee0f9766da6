// The ecXml_ conversions of ESI value texts: HexDecValue numbers ("#x1A",
// "#1024", "1024") and booleans.

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <strings.h>

#include "ApiCallFrame.h"
#include "ErrOut.h"
#include "EsiDocuments.h"
#include "NumberText.h"
#include "TextEdit.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

bool HasHexPrefix(const char* text) { return text[0] == '0' && (text[1] == 'x' || text[1] == 'X'); }

// A decimal integer text (an optional sign, then digits) as the 32 bits of
// its value: 0 to 4294967295, or -2147483648 to -1 as their two's
// complement, so that a product code of 2^31 or more reads as the unsigned
// value it is (as the hexadecimal form does). Nothing for a value that does
// not fit 32 bits.
std::optional<std::uint32_t> DecimalBits(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

}  // namespace

VEXO_API int32_t ecXml_Str2HexDec(char* szText, int* pErrCode) {
    CApiCallFrame trace(kCallClassUtility, "ecXml_Str2HexDec");
    _ecDlog_LogEnter(trace.Log(), "ecXml_Str2HexDec (%s, 0x%x): ", TraceText(szText), TraceAddr(pErrCode));
    SetErr(pErrCode, ecErr_None);
    if (szText == nullptr || *szText == '\0') return trace.ReturnEarly<int32_t>(0, ecErr_OutOfRange, pErrCode);
    _ecUtl_TrimSpaces(szText);
    const char* number = nullptr;
    if (szText[0] == '#' && szText[1] == 'x') {
        szText[0] = '0';  // "#x1A" becomes the C form "0x1A"
        number = szText;
    } else if (szText[0] == '#') {
        number = szText + 1;
    } else if (_ecUtl_IsIntStr(szText, false)) {
        number = szText;
    }
    if (number != nullptr && _ecUtl_IsIntStr(number, false)) {
        const std::optional<std::uint32_t> bits = DecimalBits(number);
        return trace.Return<int32_t>(bits ? static_cast<int32_t>(*bits) : 0, bits ? ecErr_None : ecErr_OutOfRange,
                                     pErrCode);
    }
    int converted = 0;
    const int value = number != nullptr ? _ecUtl_StrToInt(number, &converted) : 0;
    return trace.Return<int32_t>(converted != 0 ? value : 0, converted != 0 ? ecErr_None : ecErr_OutOfRange,
                                 pErrCode);
}

VEXO_API uint8_t ecXml_Str2Bool(char* szText, int* pErrCode) {
    CApiCallFrame trace(kCallClassUtility, "ecXml_Str2Bool");
    _ecDlog_LogEnter(trace.Log(), "ecXml_Str2Bool (%s, 0x%x): ", TraceText(szText), TraceAddr(pErrCode));
    SetErr(pErrCode, ecErr_None);
    if (szText == nullptr || *szText == '\0') return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    _ecUtl_TrimSpaces(szText);
    // An integer text is decimal, or hexadecimal with its 0x: "ff" is no number.
    if (_ecUtl_IsIntStr(szText, false) || (HasHexPrefix(szText) && _ecUtl_IsIntStr(szText, true)))
        return trace.Return<uint8_t>(_ecUtl_StrToInt(szText) != 0 ? 1 : 0, ecErr_None, pErrCode);
    if (strcasecmp(szText, "true") == 0) return trace.Return<uint8_t>(1, ecErr_None, pErrCode);
    if (strcasecmp(szText, "false") == 0) return trace.Return<uint8_t>(0, ecErr_None, pErrCode);
    return trace.Return<uint8_t>(0, ecErr_OutOfRange, pErrCode);
}
