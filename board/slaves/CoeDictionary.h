#pragma once
// A slave's CoE object dictionary. Two sides use it:
//   - the slave's model (a drive, an I/O module) reads and writes entries
//     freely with Value/SetValue and Get/Set, and may watch the master's
//     writes of an object with OnWrite (to take a new mode of operation,
//     say, or to refuse a value it cannot take);
//   - the master reaches it through SDO transfers (UploadEntry,
//     DownloadEntry), which follow the entries' access bits for the slave's
//     AL state and their sizes, and answer CoE abort codes.
// A model that reads or writes entries every cycle keeps them as plain
// fields of its own and binds the entries to them (Bind): both sides then
// see one value, and the model's cycle needs no lookup.
// Not thread-safe: the slave's network guards it.

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "slaves/CoeObject.h"

namespace sim {

class CoeDictionary {
 public:
  // Called before a master's write of an entry of the watched object is
  // stored, with the dictionary and the bytes written: 0 lets them be
  // stored, an abort code refuses the write (nothing changes). The hook may
  // change other entries through the dictionary it is given (dictionaries
  // move with their slaves, so a hook never keeps one of its own).
  using WriteHook = std::function<std::uint32_t(CoeDictionary& dictionary, std::uint16_t index,
                                                std::uint8_t subIndex, std::span<const std::uint8_t> value)>;

  CoeDictionary() = default;
  // A copy holds its values itself, bound to no field (the fields belong
  // to the model of the original); a move keeps the bindings.
  CoeDictionary(const CoeDictionary& other);
  CoeDictionary& operator=(const CoeDictionary& other);
  CoeDictionary(CoeDictionary&&) noexcept = default;
  CoeDictionary& operator=(CoeDictionary&&) noexcept = default;
  ~CoeDictionary() = default;

  // Adds the object, replacing one with the same index (a hook on the index
  // stays, and so does the binding of a replaced entry whose new one has
  // the same size, the new value going to the field). Entries without a
  // default value take their present value as it.
  void Add(coe::Object object);
  bool Remove(std::uint16_t index);
  const coe::Object* Find(std::uint16_t index) const;
  const coe::Entry* FindEntry(std::uint16_t index, std::uint8_t subIndex) const;
  std::size_t Size() const { return objects_.size(); }
  // Every object in ascending index order.
  const std::map<std::uint16_t, coe::Object>& Objects() const { return objects_; }

  // The indexes on object list `listType`, ascending: 1 every object, 2 the
  // objects with an entry mappable into a receive PDO, 3 into a transmit
  // PDO, 4 with an entry kept for a device replacement, 5 with a start-up
  // setting. Nothing for another type.
  std::optional<std::vector<std::uint16_t>> List(std::uint16_t listType) const;
  static constexpr std::uint16_t kListTypes = 5;

  // --- The slave model's side: no access rules, no hooks.
  std::optional<std::span<const std::uint8_t>> Value(std::uint16_t index, std::uint8_t subIndex) const;
  // False (nothing changed) for a missing entry or bytes the entry cannot hold.
  bool SetValue(std::uint16_t index, std::uint8_t subIndex, std::span<const std::uint8_t> bytes);
  template <class T>
    requires std::is_arithmetic_v<T>
  std::optional<T> Get(std::uint16_t index, std::uint8_t subIndex) const {
    const auto bytes = Value(index, subIndex);
    if (!bytes || bytes->size() != sizeof(T)) return std::nullopt;
    T value;
    std::memcpy(&value, bytes->data(), sizeof value);
    return value;
  }
  template <class T>
    requires std::is_arithmetic_v<T>
  bool Set(std::uint16_t index, std::uint8_t subIndex, T value) {
    std::uint8_t bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    return SetValue(index, subIndex, bytes);
  }

  // Every entry back to its default value (the slave powered up).
  void RestoreDefaults();

  // The entry's present value lives in `T` from now on, which takes it at
  // once; `field` must outlive the binding (until the entry is removed or
  // the dictionary destroyed). False (nothing bound) for a missing entry,
  // a string, or an entry whose size is not sizeof(T).
  template <class T>
    requires std::is_arithmetic_v<T>
  bool Bind(std::uint16_t index, std::uint8_t subIndex, T& field) {
    return BindBytes(index, subIndex, std::span<std::uint8_t, sizeof(T)>(reinterpret_cast<std::uint8_t*>(&field), sizeof(T)));
  }

  // Watches the master's writes of object `index`; an empty hook stops watching.
  void OnWrite(std::uint16_t index, WriteHook hook);

  // --- The master's side. `alState` is the slave's AL state (2 PRE-OP,
  // 3 BOOT, 4 SAFE-OP, 8 OP); the caller has made sure the mailbox works.
  struct Upload {
    std::uint32_t abortCode = 0;  // 0: done
    std::vector<std::uint8_t> data;
  };
  Upload UploadEntry(std::uint16_t index, std::uint8_t subIndex, std::uint8_t alState) const;
  // 0 when the bytes were stored, else the abort code.
  std::uint32_t DownloadEntry(std::uint16_t index, std::uint8_t subIndex, std::span<const std::uint8_t> bytes,
                              std::uint8_t alState);

 private:
  coe::Entry* MutableEntry(std::uint16_t index, std::uint8_t subIndex);
  bool BindBytes(std::uint16_t index, std::uint8_t subIndex, std::span<std::uint8_t> field);

  std::map<std::uint16_t, coe::Object> objects_;
  std::map<std::uint16_t, WriteHook> hooks_;
};

}  // namespace sim
