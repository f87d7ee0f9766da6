/*
 * Loads a document into memory and moves a cursor of three node handles over it. Load translates
 * the path and reads the whole file, then meets LoadText in Parse, which accepts a document only
 * if both the parser and FindShapeError do. The handles point into `document_`, so replacing the
 * document also drops the position and the saved positions. The readers work on whichever handle
 * they are given, and an empty handle yields empty text.
 */
#include "Markup.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "DocumentShape.h"
#include "Files.h"
#include "InstanceRoot.h"
#include "LocalText.h"

namespace xml {
namespace {

// Keep top-level text so that it can be refused; everything else as usual.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_fragment;

bool NameMatches(pugi::xml_node element, std::string_view name) {
  return name.empty() || std::string_view(element.name()) == name;
}

// The first element after `from` among the children of `level` (from the
// first child when `from` is empty) whose tag matches `name`.
pugi::xml_node NextElement(pugi::xml_node level, pugi::xml_node from, std::string_view name) {
  pugi::xml_node node = from ? from.next_sibling() : level.first_child();
  for (; node; node = node.next_sibling()) {
    if (node.type() == pugi::node_element && NameMatches(node, name)) return node;
  }
  return {};
}

std::string ElementData(pugi::xml_node element) {
  std::string data;
  for (pugi::xml_node node : element.children()) {
    switch (node.type()) {
      // Text gathered before the child is dropped too: "<a>x<b/></a>" gives "", not "x".
      case pugi::node_element:
        return {};
      case pugi::node_pcdata:
      case pugi::node_cdata:
        data += node.value();
        break;
      default:
        break;  // comments, processing instructions
    }
  }
  return data;
}

std::string AttributeValue(pugi::xml_node element, std::string_view name) {
  if (!element || name.empty()) return {};
  // At most one attribute can match, since Parse refuses a document with a repeated one.
  for (pugi::xml_attribute a : element.attributes()) {
    if (std::string_view(a.name()) == name) return a.value();
  }
  return {};
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& contents, std::string& error) {
  if (!win::FileExists(path.c_str())) {
    error = "no such file: " + path.string();
    return false;
  }
  // Under the instance root, opened as the root's files are (Files.h).
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(win::OpenFile(path.c_str(), "rb"), &std::fclose);
  if (!in) {
    error = "cannot open " + path.string();
    return false;
  }
  contents.clear();
  char chunk[8192];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, in.get())) > 0) contents.append(chunk, got);
  // fread returns 0 at the end of the file and on an error alike; without this check a file cut
  // short by a read error would go on to the parser.
  if (std::ferror(in.get()) != 0) {
    error = "cannot read " + path.string();
    return false;
  }
  return true;
}

}  // namespace

Markup::Markup() { ResetPos(); }

bool Markup::Load(std::string_view filePath) {
  if (filePath.empty()) {
    Clear("empty file path");
    return false;
  }
  const std::optional<std::string> translated = win::TranslatePath(filePath);
  if (!translated) {
    Clear("not using the instance root for " + std::string(filePath));
    return false;
  }
  const std::filesystem::path path = *translated;
  std::string contents;
  std::string error;
  if (!ReadWholeFile(path, contents, error)) {
    Clear(std::move(error));
    return false;
  }
  return Parse(contents);
}

bool Markup::LoadText(std::string_view documentText) { return Parse(documentText); }

bool Markup::Parse(std::string_view bytes) {
  Clear({});
  // load_buffer parses its own copy of the bytes, so the caller's buffer may go once Parse
  // returns.
  const pugi::xml_parse_result result =
      document_.load_buffer(bytes.data(), bytes.size(), kParseOptions, pugi::encoding_auto);
  std::string error;
  if (!result) {
    error = std::string(result.description()) + " at byte " + std::to_string(result.offset);
  } else {
    error = FindShapeError(document_);
  }
  if (!error.empty()) {
    // A refused document may still have left nodes behind; clearing again removes them and keeps
    // the reason.
    Clear(std::move(error));
    return false;
  }
  loaded_ = true;
  return true;
}

// Resetting the document destroys its nodes, so every handle into it has to go in the same call:
// the saved positions are dropped and the cursor is set back to the document.
void Markup::Clear(std::string error) {
  document_.reset();
  loaded_ = false;
  lastError_ = std::move(error);
  savedPositions_.clear();
  ResetPos();
}

// The level is the document node itself, which OutOfElem compares with to recognise the top.
void Markup::ResetPos() { position_ = Position{document_, {}, {}}; }

bool Markup::FindElem(std::string_view nameOrPath) {
  if (!loaded_) return false;
  if (nameOrPath.find('/') != std::string_view::npos) return FindPath(nameOrPath);
  pugi::xml_node found = NextElement(position_.level, position_.current, nameOrPath);
  if (!found) return false;
  position_.current = found;
  position_.child = {};
  return true;
}

// Takes the path one segment at a time through FindElem, which does not come back here because a
// segment holds no '/'. For "/A/B" it resets, finds A, enters it, then finds B and returns with A
// as the level and B as the current element.
bool Markup::FindPath(std::string_view path) {
  const Position before = position_;
  // FindElem calls this only for a text containing '/', so there is a first character to look at.
  if (path.front() == '/') {
    ResetPos();
    path.remove_prefix(1);
  }
  while (true) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    // An empty segment has to stop the walk here, because FindElem would take an empty name as
    // matching any element.
    if (segment.empty() || !FindElem(segment)) break;
    if (slash == std::string_view::npos) return true;
    // FindElem has just cleared the child position, so the next segment is searched from the first
    // child.
    IntoElem();
    path.remove_prefix(slash + 1);
  }
  position_ = before;
  return false;
}

bool Markup::IntoElem() {
  if (!position_.current) return false;
  // The new position is built in full from the old one before it is assigned, so the members can
  // be read while being replaced.
  position_ = Position{position_.current, position_.child, {}};
  return true;
}

bool Markup::OutOfElem() {
  if (!loaded_ || position_.level == document_) return false;
  // With level A, current B and child C, this gives A's parent as the level, A as current and B as
  // the child; C is forgotten.
  position_ = Position{position_.level.parent(), position_.level, position_.current};
  return true;
}

bool Markup::FindChildElem(std::string_view name) {
  if (!position_.current) return false;
  // The search starts after the last child found, so repeated calls with one name step through the
  // matching children.
  pugi::xml_node found = NextElement(position_.current, position_.child, name);
  if (!found) return false;
  position_.child = found;
  return true;
}

bool Markup::SavePos(std::string_view name) {
  if (!loaded_) return false;
  auto it = savedPositions_.find(name);
  if (it == savedPositions_.end()) {
    savedPositions_.emplace(std::string(name), position_);
  } else {
    it->second = position_;
  }
  return true;
}

bool Markup::RestorePos(std::string_view name) {
  // A failed load has emptied the map, so this fails then without a check of `loaded_`.
  auto it = savedPositions_.find(name);
  if (it == savedPositions_.end()) return false;
  position_ = it->second;
  return true;
}

std::string Markup::GetTagName() const { return position_.current.name(); }
std::string Markup::GetData() const { return ElementData(position_.current); }
std::string Markup::GetAttrib(std::string_view name) const {
  return AttributeValue(position_.current, name);
}

std::string Markup::GetChildTagName() const { return position_.child.name(); }
std::string Markup::GetChildData() const { return ElementData(position_.child); }
std::string Markup::GetChildAttrib(std::string_view name) const {
  return AttributeValue(position_.child, name);
}
std::string Markup::GetChildDataLocal() const { return Utf8ToLocal(GetChildData()); }

}  // namespace xml
