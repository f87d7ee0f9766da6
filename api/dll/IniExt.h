#pragma once
// CIniExt: CIni plus a reader of item lists and a sequential scanner that
// walks the file's sections and key lines in file order (the private-profile
// functions only look things up by name).

#include <cstddef>
#include <fstream>
#include <string>

#include "Ini.h"

namespace vexo {

class CIniExt : public CIni {
 public:
  // Lines longer than this are cut to it by the scanner.
  static constexpr std::size_t kMaxLineChars = 2047;

  CIniExt() = default;
  explicit CIniExt(const char* pathName) : CIni(pathName) {}
  ~CIniExt() override;
  CIniExt(const CIniExt&) = delete;
  CIniExt& operator=(const CIniExt&) = delete;

  // Copies the item at `index` (from 0) of an item list into the buffer, cut
  // to size - 1 characters and terminated. False when the list ends before
  // that item or an argument is unusable.
  static bool GetItem(const char* itemList, int index, char* buffer, std::size_t size);

  // Opens the file for scanning (closing an earlier scan); false when it
  // cannot be opened.
  bool OpenScan();
  void CloseScan();
  bool IsScanOpen() const { return scan_.is_open(); }

  // Reads lines until one that, after leading blanks, begins with '['; copies
  // the name up to ']' (cut to size - 1 characters, terminated) and returns
  // true when ']' was there. False at the end of the file, when no scan is
  // open, or when that line has no ']'.
  bool ReadNextSectionName(char* buffer, std::size_t size);
  // Rewinds and reads section names until one equals `section` (both
  // trimmed, case-sensitive); the scan then stands behind that section line.
  bool SeekSection(const char* section);
  // The next key line of the current section: cut at the first ';', trimmed,
  // empty lines skipped, copied out cut to size - 1 characters. A section line
  // ends the section: the scan is set back to it and false returned.
  bool ReadNextKeyLine(char* buffer, std::size_t size);

 private:
  // The next line without its line end, cut to kMaxLineChars; false at the
  // end of the file or when no scan is open.
  bool ReadLine(std::string& line);

  std::ifstream scan_;
};

}  // namespace vexo
