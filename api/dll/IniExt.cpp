/*
 * Walks a settings file in file order through one open stream, and separately picks single items
 * out of item lists. A scan must be opened first; seeking a section leaves the stream just behind
 * its header, from where key lines can be read up to the next header. Section and key reads share
 * that one stream position, so each call moves the place where the next one starts.
 */
#include "IniExt.h"

#include <algorithm>
#include <cstring>

#include "IniItemList.h"
#include "ProfileFile.h"

namespace vexo {
namespace {

// Callers must have ruled out a size of 0, because size - 1 would wrap and lift the limit on the
// copy.
void CopyCut(const std::string& text, char* buffer, std::size_t size) {
  const std::size_t count = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
}

std::string WithoutLeadingBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

CIniExt::~CIniExt() { CloseScan(); }

bool CIniExt::GetItem(const char* itemList, int index, char* buffer, std::size_t size) {
  if (itemList == nullptr || buffer == nullptr || size == 0 || index < 0) return false;
  const char* item = itemList;
  for (int i = 0; i < index; ++i) {
    // The empty item closes the list, so stepping past it would read beyond the list's memory.
    if (*item == '\0') return false;
    item += std::strlen(item) + 1;
  }
  if (*item == '\0') return false;
  CopyCut(item, buffer, size);
  return true;
}

bool CIniExt::OpenScan() {
  CloseScan();
  if (!HasPath()) return false;
  // The same file the private-profile functions read for this name.
  scan_.open(win::ProfileFilePath(GetPathName().c_str()), std::ios::binary);
  return scan_.is_open();
}

void CIniExt::CloseScan() {
  if (scan_.is_open()) scan_.close();
  // Drops the end-of-file and failure bits that earlier reads may have left on the stream.
  scan_.clear();
}

bool CIniExt::ReadLine(std::string& line) {
  if (!scan_.is_open() || !std::getline(scan_, line)) return false;
  // The stream is binary, so the carriage return of a CRLF line end is still in the line.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kMaxLineChars) line.resize(kMaxLineChars);
  return true;
}

bool CIniExt::ReadNextSectionName(char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return false;
  std::string line;
  while (ReadLine(line)) {
    const std::string text = WithoutLeadingBlanks(line);
    if (text.empty() || text.front() != '[') continue;
    const auto close = text.find(']');
    // For "[abc]" the bracket is found at 4, so 3 characters are taken from position 1.
    CopyCut(text.substr(1, close == std::string::npos ? std::string::npos : close - 1), buffer,
            size);
    return close != std::string::npos;
  }
  return false;
}

bool CIniExt::SeekSection(const char* section) {
  if (section == nullptr || !scan_.is_open()) return false;
  // Reading to the end sets the failure bit, with which the rewind would do nothing.
  scan_.clear();
  scan_.seekg(0);
  const std::string wanted = TrimIniBlanks(section);
  // Room for the longest line ReadLine returns plus a terminator, so no name is cut before it is
  // compared.
  std::string name(kMaxLineChars + 1, '\0');
  while (ReadNextSectionName(name.data(), name.size())) {
    if (TrimIniBlanks(name.c_str()) == wanted) return true;
  }
  return false;
}

bool CIniExt::ReadNextKeyLine(char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0 || !scan_.is_open()) return false;
  for (;;) {
    // Taken before the read, so that a section line can be given back.
    const std::streampos lineStart = scan_.tellg();
    std::string line;
    if (!ReadLine(line)) return false;
    if (const auto comment = line.find(';'); comment != std::string::npos) line.resize(comment);
    const std::string text = TrimIniBlanks(line);
    if (text.empty()) continue;
    if (text.front() == '[') {
      // A section line at the very end of the file may have set the end-of-file bit. Going back
      // lets ReadNextSectionName return this section next; until then further calls here keep
      // returning false.
      scan_.clear();
      scan_.seekg(lineStart);
      return false;
    }
    CopyCut(text, buffer, size);
    return true;
  }
}

}  // namespace vexo
