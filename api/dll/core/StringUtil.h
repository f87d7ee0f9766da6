#pragma once
// Helpers on std::string texts: copying, taking parts, finding and counting
// characters, splitting at a character, and small edits of number texts.
// Indexes are signed; an index outside the text gives the documented empty
// or -1 result, never an exception.

#include <string>

namespace vexo {

// The target emptied and filled with the text (empty for null).
void _ecUtl_StrCopy(std::string& target, const char* text);
void _ecUtl_StrAssign(std::string& target, const std::string& source);

// `count` characters from `start` on (-1: to the end; cut at the end); empty
// when start is negative or not below the length.
void _ecUtl_StrMid(const std::string& text, std::string& out, int start, int count);
// The `count` characters that end at `endIndex` (inclusive), or everything
// from the start up to it when count is negative or larger than endIndex + 1;
// empty when endIndex is negative or not below the length.
void _ecUtl_StrLeftOf(const std::string& text, std::string& out, int endIndex, int count);

// First index of the character from `start` towards the end, or towards the
// start when backwards; -1 when absent or start is outside the text.
int _ecUtl_StrFindChar(const std::string& text, char character, int start, bool backwards);
// How often the character occurs from `start` on.
int _ecUtl_StrCountChar(const std::string& text, char character, int start);

// Finds the character (the first, or the last when fromEnd). `before` (when
// given) receives the characters in front of it when its index is above 0;
// `after` those behind it when its index is below length - 1. Returns the
// index; -1 when absent, and then `before` stays as it was and `after`
// receives the whole text.
int _ecUtl_StrSplitAtChar(const std::string& text, char character, std::string* before,
                          std::string* after, bool fromEnd);

// Every character a digit, '.', '+' or '-', with at most one point (an empty
// text passes).
bool _ecUtl_StrIsNumber(const std::string& text);
// White space removed at both ends.
void _ecUtl_StrTrim(std::string& text);
// Deletes `count` characters from `position` on, at most to the end; returns
// the new length.
int _ecUtl_StrDelete(std::string& text, int position, int count);
// Deletes every white-space character from `start` on; returns how many.
int _ecUtl_StrRemoveSpaces(std::string& text, int start);
// Keeps the integer part, the point and at most `digits` fraction digits,
// without rounding (the integer part alone for 0 digits); a text without a
// point stays as it is.
void _ecUtl_StrCutDecimals(std::string& numberText, int digits);

}  // namespace vexo
