#pragma once
// Markup: reads an XML document (device description files, the motion
// parameter file, the 2-D position-correction file) and walks it with a
// cursor, the way the library's readers expect.
//
// Position model. A document has one position made of three parts:
//   - the current level: the element whose children are being walked (the
//     document itself at the top, so the root element is found at that level);
//   - the current element: one child of the current level, or none ("before
//     the first element" of the level);
//   - the child position: one child of the current element, or none.
//
// Navigation:
//   - ResetPos(): top level, no current element, no child position.
//   - FindElem(name): searches the siblings that follow the current element
//     (from the first element of the level when there is none) and stops at
//     the first element whose tag equals `name` exactly (case matters);
//     non-matching siblings are skipped. An empty name matches any element.
//     The found element becomes current and the child position is cleared.
//     When nothing is found, false and the position is unchanged, so a reader
//     can try another name from the same place.
//   - FindElem(path): a name containing '/' is a path. "A/B/C" is relative:
//     A and B are found in turn and entered, C is found without entering it;
//     afterwards C is current and B is the current level. "/A/B/C" is the
//     same from the top (an implied ResetPos()). A path with an empty segment
//     ("A//B", "A/", "/") finds nothing. A path succeeds or fails as a whole:
//     on failure the position is what it was before the call.
//   - IntoElem(): the current element becomes the current level and its child
//     position (if any) the current element. False when there is no current
//     element.
//   - OutOfElem(): back to the parent level; the element that was the current
//     level becomes current again and the element that was current becomes
//     its child position, so FindElem/FindChildElem continue after them.
//     False (position unchanged) at the top level.
//   - FindChildElem(name): like FindElem, one level down: searches the
//     children of the current element after the child position. False when
//     there is no current element or no such child.
//   - SavePos(name) / RestorePos(name): remember the whole position under a
//     name (overwriting an earlier one of that name) and go back to it.
//     Restoring an unknown name fails and leaves the position unchanged.
//     Loading another document forgets every saved position.
//
// Reading (an empty text when there is no such element or attribute):
//   - GetTagName(), GetData(), GetAttrib(name): of the current element.
//   - GetChildTagName(), GetChildData(), GetChildAttrib(name): of the child.
//   - The data of an element is its text (character data and CDATA sections,
//     joined, with entities resolved and line ends normalised to '\n'). An
//     element that holds child elements has no data.
//   - Texts are returned as UTF-8, whatever the file's encoding was.
//     GetChildDataLocal() returns the child's data in the process's local
//     8-bit code page (see LocalText.h).
//
// Loading. Load() takes a file path, Windows style ("c:\dir\file.xml",
// translated to this system's layout) or native. LoadText() takes the
// document itself. Both replace any earlier document and return false for a
// file that cannot be read or a document that is not well-formed (unbalanced
// tags, not exactly one root element, text outside it, an attribute given
// twice, ...); LastError() then says why, and every navigation fails until a
// later load succeeds.
//
// A Markup is not guarded: one document must not be used by two threads at
// the same time.

#include <map>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace xml {

class Markup {
 public:
  Markup();
  // The position and the saved positions point into the document, so a
  // Markup stays where it was made; hold it by std::unique_ptr to pass it on.
  Markup(const Markup&) = delete;
  Markup& operator=(const Markup&) = delete;

  bool Load(std::string_view filePath);
  bool LoadText(std::string_view documentText);
  bool IsLoaded() const { return loaded_; }
  const std::string& LastError() const { return lastError_; }

  void ResetPos();
  bool FindElem(std::string_view nameOrPath = {});
  bool IntoElem();
  bool OutOfElem();
  bool FindChildElem(std::string_view name = {});

  bool SavePos(std::string_view name);
  bool RestorePos(std::string_view name);

  std::string GetTagName() const;
  std::string GetData() const;
  std::string GetAttrib(std::string_view name) const;

  std::string GetChildTagName() const;
  std::string GetChildData() const;
  std::string GetChildAttrib(std::string_view name) const;
  std::string GetChildDataLocal() const;

 private:
  struct Position {
    pugi::xml_node level;    // whose children are walked
    pugi::xml_node current;  // empty: before the first element of the level
    pugi::xml_node child;    // empty: before the first child of `current`
  };

  bool Parse(std::string_view bytes);
  void Clear(std::string error);
  bool FindPath(std::string_view path);

  pugi::xml_document document_;
  bool loaded_ = false;
  std::string lastError_;
  Position position_;
  std::map<std::string, Position, std::less<>> savedPositions_;
};

}  // namespace xml
