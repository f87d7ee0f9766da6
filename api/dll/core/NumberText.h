#pragma once
// Testing and converting number texts (settings values, XML conversions,
// position-correction files).

#include <cstdint>

namespace vexo {

// Whether the text, with blanks trimmed at both ends, is non-empty and made
// only of decimal digits, a sign as its first character and, when allowed,
// 'x' or 'X' as the second character after a first '0', hexadecimal letters
// anywhere, and one decimal point. So with hexadecimal allowed "12ab", "ff"
// and "0x" pass, "1-2" and "+0x10" do not.
bool _ecUtl_IsNumStr(const char* text, bool hexAllowed, bool pointAllowed);
bool _ecUtl_IsIntStr(const char* text, bool hexAllowed);
bool _ecUtl_IsRealStr(const char* text, bool hexAllowed);

// The value of the hexadecimal digits (a leading 0x or 0X skipped), in
// unsigned 32-bit arithmetic that wraps. Callers test the characters first;
// any other character counts as the digit 0. A null text gives 0.
std::uint32_t _ecUtl_HexStrToInt(const char* text);

// Converts a number text: "0x.." as hexadecimal; an integer text as a signed
// decimal number up to the first character that is not a digit (so "ff"
// gives 0; values beyond 32 bits saturate); a text with a point as a decimal
// fraction truncated toward zero. `ok` (optional) receives 1, or 0 with
// result 0 when the text is not a number text.
int _ecUtl_StrToInt(const char* text, int* ok = nullptr);
// The same rules with a floating-point result (an integer text is read as a
// decimal number up to its first non-digit).
double _ecUtl_StrToDouble(const char* text, int* ok = nullptr);

}  // namespace vexo
