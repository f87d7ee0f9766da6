#pragma once
// The SDO Information services of a slave: the whole response of each
// request as CoE defines it (object-dictionary list, object description,
// entry description), and the exchange that hands it to the master in
// fragments of at most vexo::kSdoInfoDataBytes (384) data bytes.
//
// Response data:
//   list, type 0:   u16 list type 0, then the lengths of lists 1 to 5 (u16 each)
//   list, type k:   u16 list type k, then the u16 indexes of the list
//   object:         u16 index, u16 data type, u8 max sub-index, u8 object code, name
//   entry:          u16 index, u8 sub-index, u8 value info, u16 data type,
//                   u16 bit length, u16 object access, the values the value
//                   info asked for and has, then the entry's name

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "EcCoePacket.h"
#include "slaves/CoeDictionary.h"

namespace sim::sdoinfo {

// Response op codes (bits 0-6 of the header byte), each its request's
// (vexo::SdoInfoOp) plus one, and the error request.
inline constexpr std::uint8_t kOdListResponse = vexo::SdoInfoOp::GetOdList + 1;
inline constexpr std::uint8_t kObjectDescriptionResponse = vexo::SdoInfoOp::GetObjDesc + 1;
inline constexpr std::uint8_t kEntryDescriptionResponse = vexo::SdoInfoOp::GetEntryDesc + 1;
inline constexpr std::uint8_t kErrorRequest = 7;

// Value-info bits of an entry-description request.
inline constexpr std::uint8_t kUnitType = 0x08;
inline constexpr std::uint8_t kDefaultValue = 0x10;
inline constexpr std::uint8_t kMinimumValue = 0x20;
inline constexpr std::uint8_t kMaximumValue = 0x40;

// A service's whole response, or the abort code of its error request.
struct Response {
  std::uint32_t abortCode = 0;
  std::uint8_t opCode = 0;
  std::vector<std::uint8_t> data;
};

Response OdList(const CoeDictionary& dictionary, std::uint16_t listType);
Response ObjectDescription(const CoeDictionary& dictionary, std::uint16_t index);
// The simulated entries carry a default value; unit type, minimum and
// maximum are not given, so the response's value info holds only the
// default-value bit of the request.
Response EntryDescription(const CoeDictionary& dictionary, std::uint16_t index, std::uint8_t subIndex,
                          std::uint8_t valueInfo);

struct Fragment {
  std::uint8_t header = 0;  // response op code, vexo::SdoInfoOp::Incomplete while more follow
  std::uint16_t fragmentsLeft = 0;
  std::span<const std::uint8_t> data;  // valid until the exchange changes
};

// One exchange at a time: a new request replaces the one in progress.
class Exchange {
 public:
  // Starts the exchange of `response` (not an error) and gives its first fragment.
  Fragment Start(Response response);
  // The next fragment of the exchange in progress; nothing when none is.
  std::optional<Fragment> Next();
  bool InProgress() const { return inProgress_; }
  void Drop();

 private:
  Fragment Take();

  std::uint8_t opCode_ = 0;
  std::vector<std::uint8_t> data_;
  std::size_t next_ = 0;  // first byte of the next fragment
  bool inProgress_ = false;
};

}  // namespace sim::sdoinfo
