/*
 * Hands the text back as a copy, without checking its encoding.
 */
#include "LocalText.h"

namespace xml {

std::string Utf8ToLocal(std::string_view utf8) { return std::string(utf8); }

}  // namespace xml
