/*
 * Reads request slots of 8 bytes and writes the reply into the same system buffer, so handlers
 * must fetch their slots before they write a reply. The reply length is only recorded here;
 * whoever completes the request passes it on.
 */
#include "RequestBuffer.h"

#include <algorithm>

#include "Trace.h"

namespace vexo {

RequestBuffer::RequestBuffer(wdm::Irp& irp)
    : irp_(irp), inputBytes_(std::min<std::size_t>(irp.inputLength, irp.systemBuffer.size())) {}

std::uint32_t RequestBuffer::Value(std::size_t slot) const {
  std::uint32_t value = 0;
  // Only the low half must have been sent: slot 1 needs 12 input bytes here, but 16 in Address.
  if (slot * 8 + sizeof value <= inputBytes_) std::memcpy(&value, Buffer() + slot * 8, sizeof value);
  return value;
}

std::uint64_t RequestBuffer::Address(std::size_t slot) const {
  std::uint64_t value = 0;
  if (HasSlots(slot + 1)) std::memcpy(&value, Buffer() + slot * 8, sizeof value);
  return value;
}

void RequestBuffer::PutResult(std::int32_t result) {
  if (BufferSize() >= sizeof result) std::memcpy(Buffer(), &result, sizeof result);
}

void RequestBuffer::SetIrpOutBuf(std::int32_t result) {
  PutResult(result);
  replyLength_ = sizeof result;
}

bool RequestBuffer::SetIrpOutBuf_WithData(std::int32_t result, const void* data, std::size_t length) {
  constexpr std::size_t kHead = sizeof(std::int32_t);
  bool fits = true;
  if (kHead + length > OutputLength()) {
    wdm::DebugPrint("[Warning] %s: {DataSize(%d) > OutBufSize(%d)} in the SetIrpOutBuf() function\n",
                    "SetIrpOutBuf_WithData", static_cast<int>(length), static_cast<int>(OutputLength()));
    // With 16 output bytes and 20 data bytes, 12 are kept, the reply is 16 long and the call
    // returns false.
    length = OutputLength() > kHead ? OutputLength() - kHead : 0;
    fits = false;
  }
  // The system buffer holds at least the output length; never write past it.
  length = std::min(length, BufferSize() > kHead ? BufferSize() - kHead : 0);
  // The data may lie in this same buffer, hence memmove, and the result is written afterwards
  // because it could overwrite source bytes at the start.
  if (length != 0) std::memmove(Buffer() + kHead, data, length);
  PutResult(result);
  replyLength_ = kHead + length;
  return fits;
}

}  // namespace vexo
