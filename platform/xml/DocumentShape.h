#pragma once
// Well-formedness checks that the parser leaves to its caller: the parser
// accepts some documents that are not well-formed XML, and a reader must not
// silently pick one interpretation of them.

#include <string>

#include <pugixml.hpp>

namespace xml {

// Empty when the parsed document has exactly one root element, no text
// outside it, and no element that names an attribute twice; otherwise what
// is wrong, for an error message.
std::string FindShapeError(const pugi::xml_document& document);

}  // namespace xml
