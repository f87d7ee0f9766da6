/*
 * Builds the complete answer to an information request as a byte vector, then deals it out in
 * pieces. The three service functions look up the dictionary and return either data with a
 * response op code or an abort code with no data. An exchange takes over the bytes of one answer:
 * Start gives the first piece and Next the following ones until none is left. The pieces are views
 * into the exchange's own buffer, not copies.
 */
#include "slaves/SdoInfo.h"

#include <algorithm>
#include <utility>

namespace sim::sdoinfo {

using namespace coe;

namespace {

// Low byte first: 0x1234 is stored as 0x34, 0x12.
void Put16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutText(std::vector<std::uint8_t>& bytes, const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}

Response Error(std::uint32_t abortCode) { return {abortCode, kErrorRequest, {}}; }

}  // namespace

Response OdList(const CoeDictionary& dictionary, std::uint16_t listType) {
  Response response{0, kOdListResponse, {}};
  Put16(response.data, listType);
  if (listType == 0) {
    for (std::uint16_t type = 1; type <= CoeDictionary::kListTypes; ++type) {
      // The result is used without a test, so the dictionary has to give a list, even an empty
      // one, for each type from 1 to kListTypes.
      Put16(response.data, static_cast<std::uint16_t>(dictionary.List(type)->size()));
    }
    return response;
  }
  const auto list = dictionary.List(listType);
  if (!list) return Error(abort::kValueRange);
  for (const std::uint16_t index : *list) Put16(response.data, index);
  return response;
}

Response ObjectDescription(const CoeDictionary& dictionary, std::uint16_t index) {
  const Object* object = dictionary.Find(index);
  if (object == nullptr) return Error(abort::kNoObject);
  Response response{0, kObjectDescriptionResponse, {}};
  Put16(response.data, object->index);
  Put16(response.data, object->dataType);
  response.data.push_back(object->MaxSubIndex());
  response.data.push_back(object->objectCode);
  PutText(response.data, object->name);
  return response;
}

Response EntryDescription(const CoeDictionary& dictionary, std::uint16_t index, std::uint8_t subIndex,
                          std::uint8_t valueInfo) {
  const Object* object = dictionary.Find(index);
  if (object == nullptr) return Error(abort::kNoObject);
  if (subIndex >= object->entries.size()) return Error(abort::kNoSubIndex);
  const Entry& entry = object->entries[subIndex];
  const std::uint8_t given = valueInfo & kDefaultValue;
  Response response{0, kEntryDescriptionResponse, {}};
  Put16(response.data, index);
  response.data.push_back(subIndex);
  response.data.push_back(given);
  Put16(response.data, entry.dataType);
  Put16(response.data, entry.bitLength);
  Put16(response.data, entry.access);
  // The default value's bytes carry no length of their own; the name follows them directly.
  if (given != 0) response.data.insert(response.data.end(), entry.defaultValue.begin(), entry.defaultValue.end());
  PutText(response.data, entry.name);
  return response;
}

Fragment Exchange::Start(Response response) {
  opCode_ = response.opCode;
  data_ = std::move(response.data);
  next_ = 0;
  return Take();
}

std::optional<Fragment> Exchange::Next() {
  // Take clears the flag along with the last fragment, so the call after that one gives nothing.
  if (!inProgress_) return std::nullopt;
  return Take();
}

void Exchange::Drop() {
  inProgress_ = false;
  data_.clear();
  next_ = 0;
}

Fragment Exchange::Take() {
  const std::size_t begin = next_;
  const std::size_t count = std::min(vexo::kSdoInfoDataBytes, data_.size() - begin);
  next_ += count;
  // Rounded up to whole fragments. For 1000 bytes in pieces of 384, the calls leave 616, 232 and 0
  // bytes, so they report 2, 1 and 0 fragments left. An empty response still gives one fragment,
  // with no data and none left.
  const std::size_t left = (data_.size() - next_ + vexo::kSdoInfoDataBytes - 1) / vexo::kSdoInfoDataBytes;
  inProgress_ = left != 0;
  return {static_cast<std::uint8_t>(opCode_ | (inProgress_ ? vexo::SdoInfoOp::Incomplete : 0)), static_cast<std::uint16_t>(left),
          std::span<const std::uint8_t>(data_).subspan(begin, count)};
}

}  // namespace sim::sdoinfo
