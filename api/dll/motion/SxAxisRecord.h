#pragma once
// The status record of an axis as the mapped input image holds it, read
// field by field: each read loads the bytes afresh (the driver rewrites the
// image every cycle), and a field that would reach past the image's end
// reads 0, so a record laid out near the end never leads a read outside it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "NetCtxtConst.h"
#include "VexoEcatRecords.h"

namespace vexo {

class AxisRecordView {
 public:
    // The axis's record (CWdmMgr::GetAxisStsPtr, its error through err);
    // nothing without one.
    static std::optional<AxisRecordView> Of(int net, int axis, int* err);

    template <class Value>
    Value Field(std::size_t offset) const {
        if (offset + sizeof(Value) > room_) return Value{};
        const volatile std::uint8_t* at = record_ + offset;
        std::uint8_t bytes[sizeof(Value)];
        for (std::size_t i = 0; i < sizeof(Value); ++i) bytes[i] = at[i];
        Value value;
        std::memcpy(&value, bytes, sizeof(Value));
        return value;
    }

    // Whether a field lies wholly inside the image; a reader whose answer
    // must not be a stand-in 0 checks it first.
    bool Holds(std::size_t offset, std::size_t size) const { return offset + size <= room_; }

    std::uint8_t RecType() const { return Field<std::uint8_t>(offsetof(TEcmAxisStatus, RecType)); }
    std::int16_t Mst() const { return Field<std::int16_t>(offsetof(TEcmAxisStatus, Mst)); }
    std::uint16_t Flg() const { return Field<std::uint16_t>(offsetof(TEcmAxisStatus, Flg)); }
    std::uint16_t DI() const { return Field<std::uint16_t>(offsetof(TEcmAxisStatus, DI)); }
    TEcmAxisStatus* Address() const { return reinterpret_cast<TEcmAxisStatus*>(const_cast<std::uint8_t*>(record_)); }

 private:
    AxisRecordView(const std::uint8_t* record, std::size_t room) : record_(record), room_(room) {}

    const std::uint8_t* record_;
    std::size_t room_;  // bytes from the record to the image's end
};

}  // namespace vexo
