/*
 * Copies request slots into a zeroed fixed-size block, passes it to the driver in one control call
 * and trims the reply to what came back; the view-address request runs on that same path.
 */
#include "DriverRequests.h"

#include <algorithm>
#include <array>

namespace e2e_driver {

Reply Request(win::DeviceHandle& handle, const Slots& slots, RequestShape shape) {
  // Room for more than a whole block, so that oversized inputs can be sent too.
  std::array<std::uint64_t, 2 * vexo::kWdmReqSlots> block{};
  std::copy_n(slots.begin(), std::min(slots.size(), block.size()), block.begin());
  const win::DWORD inputLength = std::min<win::DWORD>(shape.inputLength, sizeof block);
  Reply reply;
  reply.bytes.assign(shape.outputLength, 0);
  reply.done = handle.IoControl(shape.controlCode, block.data(), inputLength, reply.bytes.data(), shape.outputLength);
  // The minimum stops an overlarge reported count from growing the buffer; done.bytes keeps the
  // reported count.
  reply.bytes.resize(std::min<std::size_t>(reply.done.bytes, reply.bytes.size()));
  return reply;
}

ViewAddress RequestViewAddress(win::DeviceHandle& handle, WdmReqCode which, std::uint32_t net) {
  ViewAddress view;
  const Reply reply = Request(handle, {Code(which), net, 1, Addr(&view.address)});
  view.result = reply.Completed() ? reply.Result() : -1;
  return view;
}

}  // namespace e2e_driver
