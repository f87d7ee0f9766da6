// Digital-input latch channels: requests 880-887, which make, set, read and
// remove the calling application's channels, and the per-cycle pass of the
// input cycle that counts the inputs' activations.
//
// A channel is looked up by the calling application and the LogBitAddr of
// the request, so two applications watching the same input have two
// independent channels. Nothing of the caller's memory is touched: every
// value travels in the request's slots and reply.

#include <mutex>

#include "AppFileCtxt.h"
#include "EcErrCode.h"
#include "RequestBuffer.h"
#include "vexoecatdevice.h"

namespace vexo {

namespace {

constexpr std::size_t kSlotNet = 1;
constexpr std::size_t kSlotLogBitAddr = 2;
constexpr std::size_t kSlotValue = 3;

constexpr std::int32_t kNoChannel = ecErr_DiLtcNoChannel;

std::int32_t AppNumberOf(const RequestBuffer& request) {
  const auto* context = dynamic_cast<const AppFileCtxt*>(request.Irp().File()->fsContext.get());
  return context != nullptr ? context->AppNumber : 0;
}

// A request's outcome: the result and, for a getter, `length` bytes of `value`.
struct LtcReply {
  std::int32_t result;
  std::uint32_t value = 0;
  std::size_t length = 0;
};

// Runs `work(channel or null, value slot)` on the calling application's
// channel of the request's address under the list's lock, then replies.
template <class Work>
void Serve(DiLtcNet& latches, RequestBuffer& request, Work work) {
  const std::int32_t owner = AppNumberOf(request);
  const std::uint32_t address = request.Value(kSlotLogBitAddr);
  const std::uint32_t value = request.Value(kSlotValue);
  LtcReply reply{0};
  {
    std::lock_guard lock(latches.Lock);
    reply = work(latches.Find(owner, address), value);
  }
  if (reply.length == 0)
    request.SetIrpOutBuf(reply.result);
  else
    request.SetIrpOutBuf_WithData(reply.result, &reply.value, reply.length);
}

}  // namespace

void VexoECATDevice::DiLtc_OnInPDO(unsigned net, const std::uint8_t* image) {
  DiLtcNet& latches = *diLtc_[net];
  const std::uint32_t imageSize = InPDOSize(net);
  std::lock_guard lock(latches.Lock);
  latches.OnInPDO(image, imageSize);
}

void VexoECATDevice::DiLtc_RemoveApp(unsigned net, std::int32_t appNumber) {
  DiLtcNet::Channels removed;
  {
    std::lock_guard lock(diLtc_[net]->Lock);
    removed = diLtc_[net]->TakeOf(appNumber);
  }
  // Freed here, outside the lock.
}

void VexoECATDevice::DiLtc_RemoveAll() {
  for (unsigned net = 0; net < kNetsPerBoard; ++net) {
    DiLtcNet::Channels removed;
    std::lock_guard lock(diLtc_[net]->Lock);
    removed = diLtc_[net]->TakeAll();
  }
}

void VexoECATDevice::API_DiLtc_AddChannel(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  const std::uint32_t address = request.Value(kSlotLogBitAddr);
  const std::int32_t owner = AppNumberOf(request);
  auto node = DiLtcNet::PrepareChannel();
  if (!node) {
    request.SetIrpOutBuf(kNoChannel);
    return;
  }
  node->front().LogBitAddr = address;
  node->front().Owner = owner;
  bool linked = true;
  {
    std::lock_guard lock(diLtc_[net]->Lock);
    if (diLtc_[net]->Find(owner, address) == nullptr) linked = diLtc_[net]->Link(*node);
  }
  // An unused node (the channel existed) is freed here, outside the lock.
  request.SetIrpOutBuf(linked ? 0 : kNoChannel);
}

void VexoECATDevice::API_DiLtc_DelChannel(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  DiLtcNet::Channels removed;
  {
    std::lock_guard lock(diLtc_[net]->Lock);
    removed = diLtc_[net]->Take(AppNumberOf(request), request.Value(kSlotLogBitAddr));
  }
  request.SetIrpOutBuf(0);
}

void VexoECATDevice::API_DiLtc_SetFilter(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  Serve(*diLtc_[net], request, [](DiLtcChannel* channel, std::uint32_t value) {
    if (channel == nullptr) return LtcReply{kNoChannel};
    channel->Filter = static_cast<std::uint16_t>(value);
    return LtcReply{0};
  });
}

void VexoECATDevice::API_DiLtc_GetFilter(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  Serve(*diLtc_[net], request, [](DiLtcChannel* channel, std::uint32_t) {
    return LtcReply{0, channel != nullptr ? channel->Filter : 0u, 4};
  });
}

void VexoECATDevice::API_DiLtc_GetOnCount(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  Serve(*diLtc_[net], request, [](DiLtcChannel* channel, std::uint32_t clear) {
    if (channel == nullptr) return LtcReply{kNoChannel, 0, 4};
    const LtcReply reply{0, channel->OnCount, 4};
    if (static_cast<std::uint8_t>(clear) != 0) channel->OnCount = 0;
    return reply;
  });
}

void VexoECATDevice::API_DiLtc_ResetOnCount(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  const std::uint8_t* image = InPDOImage(net);
  const std::uint32_t imageSize = InPDOSize(net);
  Serve(*diLtc_[net], request, [&](DiLtcChannel* channel, std::uint32_t) {
    if (channel == nullptr) return LtcReply{kNoChannel};
    // An input active now counts again only after it has gone inactive.
    channel->Latched = channel->ActiveIn(image, imageSize) ? 1 : 0;
    channel->OnCount = 0;
    return LtcReply{0};
  });
}

void VexoECATDevice::API_DiLtc_SetLogicInvert(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  Serve(*diLtc_[net], request, [](DiLtcChannel* channel, std::uint32_t value) {
    if (channel == nullptr) return LtcReply{kNoChannel};
    channel->Invert = static_cast<std::uint8_t>(value);
    return LtcReply{0};
  });
}

void VexoECATDevice::API_DiLtc_GetLogicInvert(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  Serve(*diLtc_[net], request, [](DiLtcChannel* channel, std::uint32_t) {
    return LtcReply{0, channel != nullptr ? channel->Invert : 0u, 1};
  });
}

}  // namespace vexo
