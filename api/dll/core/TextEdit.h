#pragma once
// In-place edits of C texts: trimming blanks, testing a prefix and cutting a
// text at a token (used to cut comments off settings values).

#include <cstddef>

namespace vexo {

// Remove blanks (the space character only, not tabs) at the start, the end or
// both; a text of blanks only becomes empty. A null text is left alone.
void _ecUtl_TrimLeftSpaces(char* text);
void _ecUtl_TrimRightSpaces(char* text);
void _ecUtl_TrimSpaces(char* text);

// Whether the text begins with the token (false for null arguments).
bool _ecUtl_StartsWith(const char* text, const char* token);

// Ends the text where the token first begins and copies what follows the
// token's first character into `rest` (cut to restSize - 1 characters,
// terminated); returns the number of characters copied. When the token does
// not occur (or is null or empty) the text stays whole, `rest` is emptied and
// the text's length is returned. A null text returns 0.
std::size_t _ecUtl_CutAtToken(char* text, const char* token, char* rest, std::size_t restSize);

}  // namespace vexo
