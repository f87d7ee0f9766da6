#pragma once
// Conversion of document text (UTF-8) into the process's local 8-bit code
// page, for readers that hand texts on as plain char strings.

#include <string>
#include <string_view>

namespace xml {

// The local code page of this system is UTF-8 (the processes run in a UTF-8
// locale), so the text is returned unchanged. Should a non-UTF-8 locale ever
// have to be served, this is the one place to convert.
std::string Utf8ToLocal(std::string_view utf8);

}  // namespace xml
