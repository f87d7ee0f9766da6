/*
 * Keeps a slave's objects in a map ordered by index, with each entry found by its sub-index as a
 * position in a vector. A value lives either in the entry's own bytes or, once bound, in a field
 * of the slave's model, and reads and writes go through Bytes and Assign so that callers need not
 * know which. The model's calls skip access bits and hooks, while the SDO calls check existence,
 * access for the AL state and, for a write, size and hook before anything is stored.
 */
#include "slaves/CoeDictionary.h"

#include <algorithm>
#include <utility>

#include "slaves/AlState.h"

namespace sim {

using namespace coe;

namespace {

// The access bits that allow reading and writing in `alState`.
struct StateAccess {
  std::uint16_t read;
  std::uint16_t write;
};

// The state bits are masked out first, so an error flag beside them does not change the choice.
// States other than SAFE-OP and OP fall to the PRE-OP bits.
StateAccess AccessIn(std::uint8_t alState) {
  switch (alState & al::kStateMask) {
    case al::kSafeOp:
      return {access::kReadSafeOp, access::kWriteSafeOp};
    case al::kOp:
      return {access::kReadOp, access::kWriteOp};
    default:  // PRE-OP, BOOT
      return {access::kReadPreOp, access::kWritePreOp};
  }
}

// Sizes compare in whole bytes: a 12-bit entry needs exactly (12 + 7) / 8 = 2, while a string of
// 80 bits takes 0 to 10.
bool Fits(const Entry& entry, std::size_t size) {
  const std::size_t bytes = ByteLength(entry.bitLength);
  return type::IsString(entry.dataType) ? size <= bytes : size == bytes;
}

// 0 means no filter, which is how list 1 comes to hold every object.
std::uint16_t ListBit(std::uint16_t listType) {
  switch (listType) {
    case 2:
      return access::kRxPdoMappable;
    case 3:
      return access::kTxPdoMappable;
    case 4:
      return access::kBackup;
    case 5:
      return access::kSetting;
    default:
      return 0;
  }
}

}  // namespace

// The member copy still points at the original's fields, so each bound value is read through its
// pointer before the pointer is cleared.
CoeDictionary::CoeDictionary(const CoeDictionary& other) : objects_(other.objects_), hooks_(other.hooks_) {
  for (auto& [index, object] : objects_) {
    for (Entry& entry : object.entries) {
      if (entry.field == nullptr) continue;
      const auto bytes = entry.Bytes();
      entry.value.assign(bytes.begin(), bytes.end());
      entry.field = nullptr;
    }
  }
}

// The temporary is detached from the fields and then moved in. Without the self check, assigning a
// dictionary to itself would drop its bindings.
CoeDictionary& CoeDictionary::operator=(const CoeDictionary& other) {
  if (this != &other) *this = CoeDictionary(other);
  return *this;
}

void CoeDictionary::Add(Object object) {
  for (Entry& entry : object.entries) {
    if (entry.field != nullptr) {  // taken from a bound dictionary: the value itself
      const auto bytes = entry.Bytes();
      entry.value.assign(bytes.begin(), bytes.end());
      entry.field = nullptr;
    }
    // Must come before the rebinding below, which empties the value.
    if (entry.defaultValue.empty()) entry.defaultValue = entry.value;
  }
  const std::uint16_t index = object.index;
  if (const Object* replaced = Find(index)) {
    for (std::size_t sub = 0; sub < object.entries.size() && sub < replaced->entries.size(); ++sub) {
      const Entry& old = replaced->entries[sub];
      Entry& entry = object.entries[sub];
      // A binding carries over only if the new value fills the field exactly, since the copy below
      // writes straight into the model's memory. Otherwise the new entry keeps its own bytes.
      if (old.field == nullptr || type::IsString(entry.dataType) ||
          ByteLength(entry.bitLength) != ByteLength(old.bitLength) || !Fits(entry, entry.value.size())) {
        continue;
      }
      entry.field = old.field;
      std::copy(entry.value.begin(), entry.value.end(), entry.field);
      entry.value.clear();
    }
  }
  objects_.insert_or_assign(index, std::move(object));
}

bool CoeDictionary::BindBytes(std::uint16_t index, std::uint8_t subIndex, std::span<std::uint8_t> field) {
  Entry* entry = MutableEntry(index, subIndex);
  if (entry == nullptr || type::IsString(entry->dataType) || ByteLength(entry->bitLength) != field.size()) return false;
  const auto present = entry->Bytes();
  // An entry added without a value has no bytes to hand over, so the field starts at zero.
  if (present.size() == field.size()) {
    std::copy(present.begin(), present.end(), field.begin());
  } else {
    std::fill(field.begin(), field.end(), std::uint8_t{0});
  }
  entry->field = field.data();
  entry->value.clear();
  return true;
}

bool CoeDictionary::Remove(std::uint16_t index) { return objects_.erase(index) != 0; }

const Object* CoeDictionary::Find(std::uint16_t index) const {
  const auto it = objects_.find(index);
  return it == objects_.end() ? nullptr : &it->second;
}

const Entry* CoeDictionary::FindEntry(std::uint16_t index, std::uint8_t subIndex) const {
  const Object* object = Find(index);
  if (object == nullptr || subIndex >= object->entries.size()) return nullptr;
  return &object->entries[subIndex];
}

Entry* CoeDictionary::MutableEntry(std::uint16_t index, std::uint8_t subIndex) {
  return const_cast<Entry*>(FindEntry(index, subIndex));
}

std::optional<std::vector<std::uint16_t>> CoeDictionary::List(std::uint16_t listType) const {
  if (listType < 1 || listType > kListTypes) return std::nullopt;
  const std::uint16_t bit = ListBit(listType);
  std::vector<std::uint16_t> indexes;
  for (const auto& [index, object] : objects_) {
    bool listed = bit == 0;
    // One matching entry is enough, and the object is still listed once.
    for (const Entry& entry : object.entries) listed = listed || (entry.access & bit) != 0;
    if (listed) indexes.push_back(index);
  }
  return indexes;
}

std::optional<std::span<const std::uint8_t>> CoeDictionary::Value(std::uint16_t index, std::uint8_t subIndex) const {
  const Entry* entry = FindEntry(index, subIndex);
  if (entry == nullptr) return std::nullopt;
  return entry->Bytes();
}

bool CoeDictionary::SetValue(std::uint16_t index, std::uint8_t subIndex, std::span<const std::uint8_t> bytes) {
  Entry* entry = MutableEntry(index, subIndex);
  if (entry == nullptr || !Fits(*entry, bytes.size())) return false;
  entry->Assign(bytes);
  return true;
}

void CoeDictionary::RestoreDefaults() {
  for (auto& [index, object] : objects_) {
    for (Entry& entry : object.entries) {
      // A bound entry whose default has another size, such as an empty one, keeps its present
      // value, because Assign would not fill the field exactly.
      if (entry.field == nullptr || Fits(entry, entry.defaultValue.size())) entry.Assign(entry.defaultValue);
    }
  }
}

void CoeDictionary::OnWrite(std::uint16_t index, WriteHook hook) {
  if (hook) {
    hooks_.insert_or_assign(index, std::move(hook));
  } else {
    hooks_.erase(index);
  }
}

CoeDictionary::Upload CoeDictionary::UploadEntry(std::uint16_t index, std::uint8_t subIndex,
                                                 std::uint8_t alState) const {
  const Object* object = Find(index);
  if (object == nullptr) return {abort::kNoObject, {}};
  if (subIndex >= object->entries.size()) return {abort::kNoSubIndex, {}};
  const Entry& entry = object->entries[subIndex];
  if ((entry.access & AccessIn(alState).read) == 0) {
    // An entry readable in some other state answers with the device state code, one readable in
    // none with write-only.
    return {(entry.access & access::kRead) != 0 ? abort::kDeviceState : abort::kWriteOnly, {}};
  }
  const auto bytes = entry.Bytes();
  return {0, {bytes.begin(), bytes.end()}};
}

// For a 16-bit entry, 3 bytes are too long and 1 byte is too short.
std::uint32_t CoeDictionary::DownloadEntry(std::uint16_t index, std::uint8_t subIndex,
                                           std::span<const std::uint8_t> bytes, std::uint8_t alState) {
  const Object* object = Find(index);
  if (object == nullptr) return abort::kNoObject;
  if (subIndex >= object->entries.size()) return abort::kNoSubIndex;
  const Entry& entry = object->entries[subIndex];
  if ((entry.access & AccessIn(alState).write) == 0) {
    return (entry.access & access::kWrite) != 0 ? abort::kDeviceState : abort::kReadOnly;
  }
  const std::size_t size = ByteLength(entry.bitLength);
  if (bytes.size() > size) return abort::kLengthTooHigh;
  if (!Fits(entry, bytes.size())) return abort::kLengthTooLow;
  if (const auto hook = hooks_.find(index); hook != hooks_.end()) {
    // A copy: the hook may replace itself or the object.
    const WriteHook watch = hook->second;
    if (const std::uint32_t refused = watch(*this, index, subIndex, bytes)) return refused;
  }
  // Looked up and measured again, because the hook may have removed or replaced the object,
  // leaving the earlier reference dangling.
  Entry* stored = MutableEntry(index, subIndex);
  if (stored == nullptr || !Fits(*stored, bytes.size())) return abort::kGeneral;
  stored->Assign(bytes);
  return 0;
}

}  // namespace sim
