/*
 * Queues output-bit events and hands them to the driver one by one, each call of Deliver posting
 * at most one and only while the flag is clear.
 */
#include "firmware/OutputBitEvents.h"

#include "hw/BoardLayout.h"

namespace sim {

using namespace layout;

bool OutputBitEvents::Queue(const OutputBitEvent& event) {
  if (event.byte > kMaxByte || waiting_.size() >= kMaxWaiting) return false;
  waiting_.push_back(event);
  return true;
}

void OutputBitEvents::Deliver(MemoryArea& dualPort) {
  if (waiting_.empty() || (dualPort.Load32(kOutputBitEventFlag) & 1u) != 0) return;
  const OutputBitEvent& event = waiting_.front();
  // Byte 5, bit 3 gives 0x00030005.
  dualPort.Store32(kOutputBitEventAddress, event.byte | (std::uint32_t{event.bit} << 16));
  dualPort.Store32(kOutputBitEventValue, event.value);
  // The flag goes up last, so a driver that sees it finds address and value already written.
  dualPort.Modify32(kOutputBitEventFlag, 0, 1u);
  waiting_.pop_front();
}

}  // namespace sim
