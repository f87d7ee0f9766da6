#pragma once
// The text of one INI file as a list of lines, with the lookups and edits the
// private-profile functions need. Lines keep their text as read (minus the
// line end) so that an edit changes only the lines it is about.
//
// A section starts at a line whose first non-blank character is '['; its
// name is the text up to ']' (or the end of the line), trimmed. Inside a
// section, a line holding '=' is a key line: the key is the trimmed text
// before the first '=', the value the trimmed text after it. Lines starting
// with ';' are comments. Names compare case-insensitively (ASCII letters);
// the first matching section and the first matching key win.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

class ProfileDocument {
 public:
  // Splits at LF; a CR before the LF is dropped, so CRLF files read alike.
  static ProfileDocument Parse(std::string_view text);
  // The document with every line ended by LF.
  std::string Text() const;

  // The value of a key, trimmed, with one pair of matching quotes removed.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  std::vector<std::string> SectionNames() const;
  // Key names of the first matching section (empty when it is missing).
  std::vector<std::string> KeyNames(std::string_view section) const;
  // The section's entries as "key=value" (trimmed, quotes kept), lines
  // without '=' as they stand; comments and blank lines left out.
  std::optional<std::vector<std::string>> SectionLines(std::string_view section) const;
  bool HasSection(std::string_view section) const;

  // Each edit returns whether the document changed.
  bool SetValue(std::string_view section, std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view section, std::string_view key);
  bool DeleteSection(std::string_view section);
  // Replaces the body of the section (created at the end when missing).
  bool ReplaceSection(std::string_view section, const std::vector<std::string>& lines);

  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  struct SectionRange {
    std::size_t header;  // index of the "[name]" line
    std::size_t end;     // one past the last line of the section
  };
  std::optional<SectionRange> FindSection(std::string_view section) const;
  std::optional<std::size_t> FindKey(const SectionRange& range, std::string_view key) const;
  std::size_t EndOfContent(const SectionRange& range) const;

  std::vector<std::string> lines_;
};

// ASCII case-insensitive equality, as profile names compare.
bool EqualsNoCase(std::string_view a, std::string_view b);
// Trims blanks (space, tab, CR, LF, VT, FF) at both ends.
std::string_view TrimBlanks(std::string_view text);

}  // namespace win
