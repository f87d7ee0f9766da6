/*
 * Looks for shape errors in a parsed document in two passes. The first counts the elements at the
 * top level and stops at text there; only if it finds nothing wrong does the second visit the
 * nodes below, in document order, for a repeated attribute. The first error found is the one
 * returned.
 */
#include "DocumentShape.h"

#include <cstring>

namespace xml {
namespace {

std::string TopLevelError(const pugi::xml_document& document) {
  int elements = 0;
  for (pugi::xml_node node : document.children()) {
    switch (node.type()) {
      case pugi::node_element:
        ++elements;
        break;
      case pugi::node_pcdata:
      case pugi::node_cdata:
        return "text outside the root element";
      default:
        break;  // declaration, comments, processing instructions, doctype
    }
  }
  if (elements == 0) return "no root element";
  if (elements > 1) return "more than one root element";
  return {};
}

bool HasDuplicateAttribute(pugi::xml_node element) {
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute()) {
      if (std::strcmp(a.name(), b.name()) == 0) return true;
    }
  }
  return false;
}

// Iterative walk: a deeply nested document must not exhaust the stack.
std::string AttributeError(const pugi::xml_document& document) {
  pugi::xml_node node = document.first_child();
  while (node) {
    if (node.type() == pugi::node_element && HasDuplicateAttribute(node)) {
      return std::string("attribute given twice in element <") + node.name() + ">";
    }
    // Children come first, then the next sibling. At the end of a branch the walk climbs until an
    // ancestor has a sibling; the document has neither sibling nor parent, so climbing past it
    // leaves `node` empty and ends the loop.
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling()) node = node.parent();
    if (node) node = node.next_sibling();
  }
  return {};
}

}  // namespace

std::string FindShapeError(const pugi::xml_document& document) {
  std::string error = TopLevelError(document);
  if (error.empty()) error = AttributeError(document);
  return error;
}

}  // namespace xml
