#pragma once
// The buffered request of the control code as the handlers see it: slots of
// the request block (bounded by the bytes the caller sent) and the two reply
// forms. Nothing here touches memory outside the request's system buffer.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Irp.h"

namespace vexo {

class RequestBuffer {
 public:
  explicit RequestBuffer(wdm::Irp& irp);

  wdm::Irp& Irp() const { return irp_; }
  // True when the caller sent slots 0 .. slotCount-1 whole.
  bool HasSlots(std::size_t slotCount) const { return slotCount * 8 <= inputBytes_; }
  std::int32_t ReqCode() const { return static_cast<std::int32_t>(Value(0)); }
  // Low 32 bits of a slot (0 when not sent).
  std::uint32_t Value(std::size_t slot) const;
  std::uint16_t Value16(std::size_t slot) const { return static_cast<std::uint16_t>(Value(slot)); }
  std::uint8_t Value8(std::size_t slot) const { return static_cast<std::uint8_t>(Value(slot)); }
  // A whole slot: an address in the calling process (0 when not sent).
  std::uint64_t Address(std::size_t slot) const;

  std::uint32_t OutputLength() const { return irp_.outputLength; }
  std::uint8_t* Buffer() const { return irp_.systemBuffer.data(); }
  std::size_t BufferSize() const { return irp_.systemBuffer.size(); }

  // Status-only reply: the result at byte 0, reply length 4.
  void SetIrpOutBuf(std::int32_t result);
  // The result and the data from byte 4; the data is cut to what the
  // caller's output buffer holds (false then). The result is always written.
  bool SetIrpOutBuf_WithData(std::int32_t result, const void* data, std::size_t length);
  // Reply of `length` bytes already in place at the start of the buffer.
  void SetReplyLength(std::size_t length) { replyLength_ = length; }
  std::size_t ReplyLength() const { return replyLength_; }

 private:
  void PutResult(std::int32_t result);

  wdm::Irp& irp_;
  std::size_t inputBytes_;
  std::size_t replyLength_ = 0;
};

}  // namespace vexo
