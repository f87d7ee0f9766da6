/*
 * Holds an INI file as plain lines and works out their meaning afresh on each lookup through
 * ParseLine, so an edit has no index to keep up to date. FindSection turns a name into a range of
 * line indexes, and FindKey and EndOfContent search within that range. Queries and edits build on
 * these three. A range holds only until lines_ changes, so each edit finds its own.
 */
#include "ProfileDocument.h"

#include <algorithm>

namespace win {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

enum class LineKind { Blank, Comment, Section, Key, Other };

struct ParsedLine {
  LineKind kind = LineKind::Other;
  std::string_view name;   // section name or key
  std::string_view value;  // key lines only
};

// The order of the tests decides: ";a=b" is a comment and "[a=b]" a section, although both hold an
// '='. The split is at the first '=', so " k = a=b " gives "k" and "a=b". The returned views point
// into `line` and must not outlive it.
ParsedLine ParseLine(std::string_view line) {
  const std::string_view text = TrimBlanks(line);
  if (text.empty()) return {LineKind::Blank, {}, {}};
  if (text.front() == ';') return {LineKind::Comment, {}, {}};
  if (text.front() == '[') {
    std::string_view name = text.substr(1);
    // Text after the bracket is ignored: "[ Main ] x" names "Main".
    if (const auto close = name.find(']'); close != std::string_view::npos) name = name.substr(0, close);
    return {LineKind::Section, TrimBlanks(name), {}};
  }
  if (const auto eq = text.find('='); eq != std::string_view::npos) {
    return {LineKind::Key, TrimBlanks(text.substr(0, eq)), TrimBlanks(text.substr(eq + 1))};
  }
  // The whole trimmed text goes into `name`, from where SectionLines takes it.
  return {LineKind::Other, text, {}};
}

std::string_view Unquote(std::string_view value) {
  // A lone quote is both first and last character; without the size test it would pass for a pair
  // and be lost.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

std::string KeyLine(std::string_view key, std::string_view value) {
  std::string line(key);
  line += '=';
  line += value;
  return line;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // The sizes must be compared first, since std::equal reads as many characters from b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

ProfileDocument ProfileDocument::Parse(std::string_view text) {
  ProfileDocument document;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    document.lines_.emplace_back(line);
    // The last line may lack its LF. Without this exit, npos + 1 would wrap to 0, nothing would be
    // removed and the loop would not end. A text that does end in LF gives no extra empty line.
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  return document;
}

std::string ProfileDocument::Text() const {
  std::string text;
  for (const auto& line : lines_) {
    text += line;
    text += '\n';
  }
  return text;
}

std::optional<ProfileDocument::SectionRange> ProfileDocument::FindSection(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const ParsedLine parsed = ParseLine(lines_[i]);
    if (parsed.kind != LineKind::Section || !EqualsNoCase(parsed.name, section)) continue;
    // The section runs to the next header of whatever name. A later section with the same name is
    // not merged into it.
    std::size_t end = i + 1;
    while (end < lines_.size() && ParseLine(lines_[end]).kind != LineKind::Section) ++end;
    return SectionRange{i, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> ProfileDocument::FindKey(const SectionRange& range, std::string_view key) const {
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    const ParsedLine parsed = ParseLine(lines_[i]);
    if (parsed.kind == LineKind::Key && EqualsNoCase(parsed.name, key)) return i;
  }
  return std::nullopt;
}

// Gives the index just after the last line that is not blank, and at least the one after the
// header. For "[a]", "x=1", "", "[b]" the range of "a" ends at 3 and this returns 2. Comments
// count as content.
std::size_t ProfileDocument::EndOfContent(const SectionRange& range) const {
  std::size_t end = range.end;
  while (end > range.header + 1 && ParseLine(lines_[end - 1]).kind == LineKind::Blank) --end;
  return end;
}

std::optional<std::string> ProfileDocument::Value(std::string_view section, std::string_view key) const {
  const auto range = FindSection(section);
  if (!range) return std::nullopt;
  const auto index = FindKey(*range, key);
  if (!index) return std::nullopt;
  return std::string(Unquote(ParseLine(lines_[*index]).value));
}

std::vector<std::string> ProfileDocument::SectionNames() const {
  std::vector<std::string> names;
  for (const auto& line : lines_) {
    // A section name that occurs twice in the file is listed twice.
    if (const ParsedLine parsed = ParseLine(line); parsed.kind == LineKind::Section) names.emplace_back(parsed.name);
  }
  return names;
}

std::vector<std::string> ProfileDocument::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  if (const auto range = FindSection(section)) {
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
      if (const ParsedLine parsed = ParseLine(lines_[i]); parsed.kind == LineKind::Key) names.emplace_back(parsed.name);
    }
  }
  return names;
}

std::optional<std::vector<std::string>> ProfileDocument::SectionLines(std::string_view section) const {
  const auto range = FindSection(section);
  if (!range) return std::nullopt;
  std::vector<std::string> result;
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    const ParsedLine parsed = ParseLine(lines_[i]);
    // The line is rebuilt from its trimmed parts, so " a = 1 " comes out as "a=1".
    if (parsed.kind == LineKind::Key) result.push_back(KeyLine(parsed.name, parsed.value));
    else if (parsed.kind == LineKind::Other) result.emplace_back(parsed.name);
  }
  return result;
}

bool ProfileDocument::HasSection(std::string_view section) const { return FindSection(section).has_value(); }

bool ProfileDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
  const auto range = FindSection(section);
  if (!range) {
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(KeyLine(key, value));
    return true;
  }
  if (const auto index = FindKey(*range, key)) {
    // Keep the key as spelled in the file; only the value changes.
    std::string line = KeyLine(ParseLine(lines_[*index]).name, value);
    // The comparison is by the line's exact text: setting "1" on "k = 1" rewrites it as "k=1" and
    // counts as a change.
    if (line == lines_[*index]) return false;
    lines_[*index] = std::move(line);
    return true;
  }
  // A new key goes before the blank lines that part this section from the next, so it stays next
  // to the other entries.
  const auto at = static_cast<std::ptrdiff_t>(EndOfContent(*range));
  lines_.insert(lines_.begin() + at, KeyLine(key, value));
  return true;
}

bool ProfileDocument::DeleteKey(std::string_view section, std::string_view key) {
  const auto range = FindSection(section);
  if (!range) return false;
  const auto index = FindKey(*range, key);
  if (!index) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*index));
  return true;
}

bool ProfileDocument::DeleteSection(std::string_view section) {
  const auto range = FindSection(section);
  if (!range) return false;
  // Blank lines before the next header go too, since the range includes them. If the name occurs
  // again further down, later lookups find that section.
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->header),
               lines_.begin() + static_cast<std::ptrdiff_t>(range->end));
  return true;
}

bool ProfileDocument::ReplaceSection(std::string_view section, const std::vector<std::string>& lines) {
  auto range = FindSection(section);
  if (!range) {
    lines_.push_back("[" + std::string(section) + "]");
    lines_.insert(lines_.end(), lines.begin(), lines.end());
    return true;
  }
  // Blank lines that separate this section from the next one stay.
  const std::size_t bodyEnd = EndOfContent(*range);
  const auto first = lines_.begin() + static_cast<std::ptrdiff_t>(range->header + 1);
  // The header line stays as spelled. With "[a]", "x=1", "", "[b]" and the new line "y=2", only
  // index 1 is erased, and the result is "[a]", "y=2", "", "[b]".
  lines_.erase(first, lines_.begin() + static_cast<std::ptrdiff_t>(bodyEnd));
  // The position is worked out again because the erase has invalidated `first`.
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(range->header + 1), lines.begin(), lines.end());
  // Reports a change even when the new lines equal the old ones.
  return true;
}

}  // namespace win
