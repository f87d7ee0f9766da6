#pragma once
// CIni: typed access to one settings file through the private-profile
// functions. One object per file; each user makes a local object, uses it and
// lets it go. Every call opens the file anew, so objects on the same file in
// other threads or processes see each other's single writes; a
// read-modify-write (AddTo..., Copy..., Move...) is not atomic.
//
// Conventions shared by every operation:
// - A null section or key makes a reader return its default (or an empty
//   text / empty list) and a writer return false, without touching the file.
// - A missing file or key is not an error for the readers: they give the
//   default. Writers report whether the platform write succeeded.
// - An object without a path reads defaults and fails every write.
// - Item lists are consecutive NUL-terminated items followed by an empty item
//   (a final extra NUL). Functions that fill an item list return the number of
//   bytes used without the closing empty item; the size needed to hold the
//   whole list is that number + 1.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexo {

class CIni {
 public:
  // Default text used to tell a missing key from an empty one.
  static constexpr const char* kMarkerDefault = "{63788286-AE30-4D6B-95DF-3B451C1C79F9}";
  // Typed readers look at no more than this many characters of a value.
  static constexpr std::size_t kTypedValueChars = 64;

  CIni() = default;
  explicit CIni(const char* pathName);
  virtual ~CIni();
  CIni(const CIni&) = default;
  CIni& operator=(const CIni&) = default;
  CIni(CIni&&) = default;
  CIni& operator=(CIni&&) = default;

  // --- path of the file ---
  // A non-null path replaces the stored one; null empties it.
  void SetPathName(const char* pathName);
  std::string GetPathName() const { return path_; }
  // Copies the path into the buffer (at most length bytes, terminated only
  // when shorter) and returns the number of characters copied.
  std::size_t CopyPathName(char* buffer, std::size_t length) const;

  // --- strings ---
  // Reads the whole value (the default or the empty text when missing), copies
  // at most length bytes into the buffer and returns min(value length,
  // length). The copy is terminated only when the value is shorter than
  // length: pass a zeroed buffer one byte longer than length.
  std::size_t GetString(const char* section, const char* key, char* buffer, std::size_t length,
                        const char* defaultValue = nullptr) const;
  // The whole value, however long.
  std::string GetString(const char* section, const char* key,
                        const char* defaultValue = nullptr) const;
  // A null value writes the empty text.
  bool WriteString(const char* section, const char* key, const char* value) const;
  // Writes the present value followed by the text.
  bool AppendToString(const char* section, const char* key, const char* text) const;

  // --- numbers ---
  // Radix 2, 8 or 16; any other radix means 10. An empty value gives the
  // default. Leading blanks and a sign are accepted, a minus sign negates
  // modulo 2^32, conversion stops at the first character that is not a digit
  // of the radix, and a number above 32 bits gives all ones.
  int GetInt(const char* section, const char* key, int defaultValue, int radix = 10) const;
  unsigned GetUInt(const char* section, const char* key, unsigned defaultValue,
                   int radix = 10) const;
  // Radix 2 writes the binary digits (no leading zeros), 8 octal, 16 capital
  // hexadecimal (both of the value taken as unsigned), any other decimal.
  bool WriteInt(const char* section, const char* key, int value, int radix = 10) const;
  bool WriteUInt(const char* section, const char* key, unsigned value, int radix = 10) const;
  bool AddToInt(const char* section, const char* key, int increment, int radix = 10) const;
  bool AddToUInt(const char* section, const char* key, unsigned increment, int radix = 10) const;

  double GetDouble(const char* section, const char* key, double defaultValue) const;
  // Six decimals, or `precision` decimals when precision is above 0.
  bool WriteDouble(const char* section, const char* key, double value, int precision = 0) const;
  bool AddToDouble(const char* section, const char* key, double increment,
                   int precision = 0) const;

  // "true" or "yes" in any case, or a non-zero decimal number, read as true.
  bool GetBool(const char* section, const char* key, bool defaultValue) const;
  bool WriteBool(const char* section, const char* key, bool value) const;
  bool ToggleBool(const char* section, const char* key) const;

  char GetChar(const char* section, const char* key, char defaultValue) const;
  bool WriteChar(const char* section, const char* key, char value) const;

  // --- hexadecimal byte blocks (two capital digits per byte) ---
  bool WriteHexBytes(const char* section, const char* key, const void* data,
                     std::size_t count) const;
  bool AppendHexBytes(const char* section, const char* key, const void* data,
                      std::size_t count) const;
  // The value must hold hexadecimal digits only and more than `skipBytes`
  // bytes; converts the bytes after the skipped ones, at most `length` of
  // them, and returns the count. A null buffer returns the count available.
  std::size_t GetHexBytes(const char* section, const char* key, void* buffer, std::size_t length,
                          std::size_t skipBytes = 0) const;
  std::array<std::uint8_t, 8> GetHexBytes8(const char* section, const char* key,
                                           const std::array<std::uint8_t, 8>& defaultValue) const;
  std::array<std::uint8_t, 16> GetHexBytes16(
      const char* section, const char* key, const std::array<std::uint8_t, 16>& defaultValue) const;
  bool WriteHexBytes8(const char* section, const char* key,
                      const std::array<std::uint8_t, 8>& value) const;
  bool WriteHexBytes16(const char* section, const char* key,
                       const std::array<std::uint8_t, 16>& value) const;

  // --- delimited arrays ---
  // Splits the value at every delimiter (null means ","; an empty delimiter
  // keeps the whole value as one item) into an item list; with `trim` each
  // item loses blanks, tabs, CR and LF at both ends; empty items are left
  // out. The list always fits the buffer: items that do not fit are dropped,
  // whole. A null buffer returns the bytes the whole list needs (without its
  // closing empty item).
  std::size_t GetArrayItems(const char* section, const char* key, char* buffer, std::size_t size,
                            const char* delimiter = ",", bool trim = true) const;
  // Empties the array, then adds the trimmed items in order.
  void GetArray(const char* section, const char* key, std::vector<std::string>& items,
                const char* delimiter = ",") const;
  // Joins the first `count` items (all when negative) with the delimiter.
  bool WriteArray(const char* section, const char* key, const std::vector<std::string>& items,
                  int count = -1, const char* delimiter = ",") const;

  // --- sections and keys ---
  // The section's key=value lines.
  std::size_t GetSectionLines(const char* section, char* buffer, std::size_t size) const;
  void GetSectionLines(const char* section, std::vector<std::string>& lines) const;
  // The trimmed text before the first '=' of each line; lines without '=' or
  // starting with it are skipped.
  std::size_t GetKeyNames(const char* section, char* buffer, std::size_t size) const;
  void GetKeyNames(const char* section, std::vector<std::string>& keys) const;
  std::size_t GetSectionNames(char* buffer, std::size_t size) const;
  void GetSectionNames(std::vector<std::string>& sections) const;

  bool HasSection(const char* section) const;  // case-insensitive
  bool HasKey(const char* section, const char* key) const;
  bool DeleteSection(const char* section) const;
  bool DeleteKey(const char* section, const char* key) const;
  bool CopySection(const char* source, const char* target, bool failIfExists) const;
  bool CopyKey(const char* sourceSection, const char* sourceKey, const char* targetSection,
               const char* targetKey, bool failIfExists) const;
  bool MoveSection(const char* source, const char* target, bool failIfExists = false) const;
  bool MoveKey(const char* sourceSection, const char* sourceKey, const char* targetSection,
               const char* targetKey, bool failIfExists = false) const;

 protected:
  bool HasPath() const { return !path_.empty(); }

 private:
  // The whole value, read with a buffer that grows by 512 characters until it
  // fits; the default (or empty) without section or key.
  std::string ReadValue(const char* section, const char* key, const char* defaultValue) const;
  // At most kTypedValueChars characters of the value, empty when missing.
  std::string ReadTypedValue(const char* section, const char* key) const;
  // A section's lines and the file's section names, each list read whole.
  std::vector<std::string> ReadSectionLines(const char* section) const;
  std::vector<std::string> ReadSectionNames() const;

  std::string path_;
};

}  // namespace vexo
