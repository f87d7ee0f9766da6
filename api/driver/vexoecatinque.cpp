// Input capture: the requests that make, configure, start, stop, drain and
// remove the capture channels of an application and the common triggers of
// a network, and the two per-cycle passes the input cycle runs.
//
// Every handle is looked up in the network's lists under the capture lock
// before use. Caller memory is read before the lock is taken and written
// after it is released, through driver memory; a channel is found again
// after each such copy, because the closing of its creator's handle may
// have removed it meanwhile. Memory is allocated before and freed after the
// lock.

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "AppFileCtxt.h"
#include "EcErrCode.h"
#include "RequestBuffer.h"
#include "UserMemory.h"
#include "vexoecatdevice.h"

namespace vexo {

namespace {

// Slots of requests 30-153 (slot 1 is the network).
constexpr std::size_t kSlotNet = 1;
// Several names share a slot because each request reads its slots its own way: slot 2 is a handle
// for most requests, but the address of the item list or of the trigger description when something
// is added.
constexpr std::size_t kSlotHandle = 2;
constexpr std::size_t kSlotItemsAddr = 2;
constexpr std::size_t kSlotItemCount = 3;
constexpr std::size_t kSlotDepth = 4;
constexpr std::size_t kSlotFlag = 5;
constexpr std::size_t kSlotArg = 3;  // item index, trigger address, interval, buffer, byte
constexpr std::size_t kSlotArg2 = 4;
constexpr std::size_t kSlotArg3 = 5;
constexpr std::size_t kSlotDescAddr = 2;

// API_InQue_AddCommonTrg reads just these bytes into a zeroed TEcInQueTrgCfg, so any field beyond
// them stays zero.
constexpr std::size_t kCommonTrgDescBytes = 16;
// Intervals are kept as signed 16-bit counts.
constexpr std::uint32_t kMaxInterval = 0x7FFF;
// Records pass to a caller through driver memory of at most this size.
constexpr std::size_t kTransferChunkBytes = 256 * 1024;

// The number that marks who owns a channel or common trigger. A file whose context is missing or
// of another type counts as application 0 instead of failing.
std::int32_t AppNumberOf(const RequestBuffer& request) {
  const auto* context = dynamic_cast<const AppFileCtxt*>(request.Irp().File()->fsContext.get());
  return context != nullptr ? context->AppNumber : 0;
}

// Caller addresses are valid only in this process, so the handlers pass it to every copy from or
// to the caller.
wdm::UserProcess& CallerOf(const RequestBuffer& request) { return request.Irp().File()->Process(); }

// The result and one value as the reply's data.
template <class T>
void Reply(RequestBuffer& request, std::int32_t result, const T& value) {
  request.SetIrpOutBuf_WithData(result, &value, sizeof value);
}

// A reply of `length` zero bytes after the result.
void ReplyZeros(RequestBuffer& request, std::int32_t result, std::size_t length) {
  // Sized for the largest reply that uses it, a trigger configuration; a longer request is cut to
  // this size, so the reply never reads past the array.
  const std::array<std::uint8_t, sizeof(TEcInQueTrgCfg)> zeros{};
  request.SetIrpOutBuf_WithData(result, zeros.data(), std::min(length, zeros.size()));
}

}  // namespace

void VexoECATDevice::InQue_OnInPDO(unsigned net, const std::uint8_t* image) {
  InQueNet& capture = *inQue_[net];
  // Held for the whole pass, so no request can unlink a channel or change its triggers while the
  // cycle is working on it.
  std::lock_guard lock(capture.Lock);
  capture.ChannelsOnInPDO(image);
}

void VexoECATDevice::InQueCommonTrg_OnInPDO(unsigned net, const std::uint8_t* image) {
  InQueNet& capture = *inQue_[net];
  std::lock_guard lock(capture.Lock);
  capture.CommonTrgsOnInPDO(image);
}

void VexoECATDevice::InQue_RemoveApp(unsigned net, std::int32_t appNumber) {
  InQueNet& capture = *inQue_[net];
  InQueNet::Channels channels;
  InQueNet::CommonTrgs triggers;
  {
    // Both kinds are taken under one hold of the lock, so the cycle cannot run between the two
    // removals and see only half of the application gone.
    std::lock_guard lock(capture.Lock);
    channels = capture.TakeChannelsOf(appNumber);
    triggers = capture.TakeCommonTrgsOf(appNumber);
  }
  // Freed here, outside the lock.
}

void VexoECATDevice::API_InQue_ClearChanList(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  // Declared outside the locked block on purpose: the taken channels are destroyed at the end of
  // the function, when the lock is free again. The other handlers that remove something do the
  // same.
  InQueNet::Channels removed;
  {
    std::lock_guard lock(inQue_[net]->Lock);
    // Takes the channels of the calling application only and leaves its common triggers in place.
    // Having no channels is no error; the reply is 0 either way.
    removed = inQue_[net]->TakeChannelsOf(AppNumberOf(request));
  }
  request.SetIrpOutBuf(0);
}

// Checks everything and builds the complete channel before linking it, so the cycle never meets
// one that is half set up. Every failure after the network check replies with handle 0 beside the
// error code, which keeps the reply the same length as on success.
void VexoECATDevice::API_InQue_AddChannel(RequestBuffer& request) {
  const std::uint64_t noHandle = 0;
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  const std::uint32_t count = request.Value(kSlotItemCount);
  // Must come before the copy, whose length is computed from this count: the array below holds
  // kInQueMaxItems entries and no more.
  if (count == 0 || count > kInQueMaxItems) {
    Reply(request, ecErr_OutOfRange, noHandle);
    return;
  }
  std::array<TEcInQueDataDesc, kInQueMaxItems> items{};
  if (!wdm::CopyFromUser(CallerOf(request), items.data(), request.Address(kSlotItemsAddr),
                         count * sizeof(TEcInQueDataDesc))) {
    Reply(request, ecErr_NullData, noHandle);
    return;
  }
  // Every item inside the valid part of the image, so the cycle copies
  // without checks.
  const std::uint32_t imageBytes = InPDOSize(net);
  std::uint32_t recordSize = 0;
  for (std::uint32_t item = 0; item < count; ++item) {
    // The end of the item may equal the image size but not pass it. With a 100-byte image,
    // position 96 and size 4 end at 100 and are accepted; position 97 with the same size is
    // refused.
    if (std::uint32_t{items[item].DataPdoPos} + items[item].DataSize > imageBytes) {
      Reply(request, ecErr_OutOfRange, noHandle);
      return;
    }
    // A record holds the data of all items, so its size is their sum: items of 4, 2 and 2 bytes
    // give records of 8 bytes.
    recordSize += items[item].DataSize;
  }

  // The list holds the one new channel and owns it until it is linked, so the early returns below
  // release it without further work.
  std::optional<InQueNet::Channels> node = InQueNet::PrepareChannel();
  if (!node) {
    Reply(request, ecErr_NoMemory, noHandle);
    return;
  }
  InQueChannel& channel = node->front();
  channel.Owner = AppNumberOf(request);
  channel.Flag = request.Value8(kSlotFlag);
  channel.ItemCount = static_cast<std::uint8_t>(count);
  channel.Items = items;
  const InQueFifo::Setup setup = channel.Fifo.Allocate(recordSize, request.Value(kSlotDepth));
  // Only these two outcomes refuse the channel. Any other result lets it be linked, which is why
  // the reading requests ask HasStorage before they touch records.
  if (setup == InQueFifo::Setup::TooLarge || setup == InQueFifo::Setup::NoMemory) {
    Reply(request, ecErr_NoMemory, noHandle);
    return;
  }
  // Read before linking. Once the channel is in the list and the lock is released, another thread
  // may remove it, and the reference into the node must not be used any more.
  const std::uint64_t handle = channel.Handle;
  bool linked;
  {
    std::lock_guard lock(inQue_[net]->Lock);
    linked = inQue_[net]->Link(*node);
  }
  if (!linked) {
    Reply(request, ecErr_NoMemory, noHandle);
    return;
  }
  Reply(request, 0, handle);
}

void VexoECATDevice::API_InQue_DelChannel(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  InQueNet::Channels removed;
  {
    std::lock_guard lock(inQue_[net]->Lock);
    // The application number goes along with the handle to limit what is taken. The result is not
    // examined: a handle that matches nothing also ends with reply 0.
    removed = inQue_[net]->TakeChannel(request.Address(kSlotHandle), AppNumberOf(request));
  }
  request.SetIrpOutBuf(0);
}

void VexoECATDevice::API_InQue_GetNumDataDescItems(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  std::uint32_t count = 0;
  {
    std::lock_guard lock(inQue_[net]->Lock);
    const InQueChannel* channel = inQue_[net]->FindChannel(request.Address(kSlotHandle));
    // The zero count is sent along with the error, so the caller gets a reply of the same length
    // in both cases.
    if (channel == nullptr) return Reply(request, ecErr_InQueBadHandle, count);
    count = channel->ItemCount;
  }
  Reply(request, 0, count);
}

void VexoECATDevice::API_InQue_GetDataDesc(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  // Taken as signed, so a huge value is caught by the test for negative numbers: 0xFFFFFFFF
  // becomes -1 and is answered with ecErr_OutOfRange.
  const auto index = static_cast<std::int32_t>(request.Value(kSlotArg));
  TEcInQueDataDesc item{};
  {
    std::lock_guard lock(inQue_[net]->Lock);
    const InQueChannel* channel = inQue_[net]->FindChannel(request.Address(kSlotHandle));
    if (channel == nullptr) return request.SetIrpOutBuf(ecErr_InQueBadHandle);
    if (index < 0 || index >= channel->ItemCount) return request.SetIrpOutBuf(ecErr_OutOfRange);
    // Copied out under the lock because the channel may be gone by the time the caller's memory is
    // written.
    item = channel->Items[static_cast<std::size_t>(index)];
  }
  const bool written = wdm::CopyToUser(CallerOf(request), request.Address(kSlotArg2), &item, sizeof item);
  request.SetIrpOutBuf(written ? 0 : ecErr_NullData);
}

void VexoECATDevice::API_InQue_GetQueSizeInfo(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  std::uint32_t recordSize;
  std::uint32_t capacity;
  std::uint8_t flag;
  {
    // The three values are read under one hold of the lock and so belong to the same channel, even
    // if it is removed before they are written out.
    std::lock_guard lock(inQue_[net]->Lock);
    const InQueChannel* channel = inQue_[net]->FindChannel(request.Address(kSlotHandle));
    if (channel == nullptr) return request.SetIrpOutBuf(ecErr_InQueBadHandle);
    recordSize = channel->Fifo.RecordSize();
    capacity = channel->Fifo.Capacity();
    flag = channel->Flag;
  }
  wdm::UserProcess& caller = CallerOf(request);
  bool written = true;
  // Each output is optional: address 0 skips it and is no error. After a failed copy the remaining
  // ones are not tried, but what was already written stays in the caller's memory.
  const auto put = [&](std::size_t slot, const void* value, std::size_t size) {
    const std::uint64_t address = request.Address(slot);
    if (written && address != 0) written = wdm::CopyToUser(caller, address, value, size);
  };
  put(kSlotArg, &recordSize, sizeof recordSize);
  put(kSlotArg2, &capacity, sizeof capacity);
  put(kSlotArg3, &flag, sizeof flag);
  request.SetIrpOutBuf(written ? 0 : ecErr_NullData);
}

// Serves both triggers of a channel; the flag picks the one to set. Everything is verified before
// Set is called, so a refused request leaves the old trigger as it was.
void VexoECATDevice::API_InQue_SetTrgEnv(RequestBuffer& request, bool start) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  const std::uint64_t address = request.Address(kSlotArg);
  TEcInQueTrgCfg cfg{};
  if (address != 0 && !wdm::CopyFromUser(CallerOf(request), &cfg, address, sizeof cfg))
    return request.SetIrpOutBuf(ecErr_NullData);
  const std::uint32_t imageBytes = InPDOSize(net);
  std::lock_guard lock(inQue_[net]->Lock);
  InQueChannel* channel = inQue_[net]->FindChannel(request.Address(kSlotHandle));
  if (channel == nullptr) return request.SetIrpOutBuf(ecErr_InQueBadHandle);
  // Comes after the lookup, so a request without a configuration still reports a bad handle and
  // otherwise changes nothing.
  if (address == 0) return request.SetIrpOutBuf(0);  // nothing to store
  // Stays null for the other modes, and also for the common mode with handle 0, which is accepted
  // as a trigger not tied to any common one.
  InQueCommonTrg* common = nullptr;
  if (cfg.TrgMode == kInQueModeCommon && cfg.CommonTrgHandle != 0) {
    // A common trigger of this network, or nothing is stored.
    common = inQue_[net]->FindCommonTrg(static_cast<std::uint64_t>(cfg.CommonTrgHandle));
    if (common == nullptr) return request.SetIrpOutBuf(ecErr_OutOfRange);
  }
  (start ? channel->Start : channel->Stop).Set(cfg, imageBytes, common);
  request.SetIrpOutBuf(0);
}

void VexoECATDevice::API_InQue_GetTrgEnv(RequestBuffer& request, bool start) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  TEcInQueTrgCfg cfg;
  {
    std::lock_guard lock(inQue_[net]->Lock);
    InQueChannel* channel = inQue_[net]->FindChannel(request.Address(kSlotHandle));
    // Zeros in the length of a configuration, so the reply has the same size as a successful one.
    if (channel == nullptr) return ReplyZeros(request, ecErr_InQueBadHandle, sizeof cfg);
    InQueTrigger& trigger = start ? channel->Start : channel->Stop;
    // Must be copied before the width is cut below; in the other order the first read would
    // already return the reduced width.
    cfg = trigger.Cfg;
    // The start trigger's width reads back as given once, then as the
    // width the cycle uses.
    if (start && trigger.Cfg.TrgDataSize > static_cast<std::int16_t>(kInQueMaxWatchedBytes))
      trigger.Cfg.TrgDataSize = kInQueMaxWatchedBytes;
  }
  Reply(request, 0, cfg);
}

void VexoECATDevice::API_InQue_StartChannel(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  const std::uint32_t interval = request.Value(kSlotArg);
  std::lock_guard lock(inQue_[net]->Lock);
  InQueChannel* channel = inQue_[net]->FindChannel(request.Address(kSlotHandle));
  if (channel == nullptr) return request.SetIrpOutBuf(ecErr_InQueBadHandle);
  // A larger count would not fit the signed 16-bit interval and never capture.
  if (interval > kMaxInterval) return request.SetIrpOutBuf(ecErr_OutOfRange);
  // The check above keeps the value at 32767 or less, so the cast preserves it; 32768 would have
  // turned into -32768.
  channel->StartCapture(static_cast<std::int16_t>(interval));
  request.SetIrpOutBuf(0);
}

void VexoECATDevice::API_InQue_StopChannel(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  std::lock_guard lock(inQue_[net]->Lock);
  InQueChannel* channel = inQue_[net]->FindChannel(request.Address(kSlotHandle));
  if (channel == nullptr) return request.SetIrpOutBuf(ecErr_InQueBadHandle);
  // Only the running mark changes. The FIFO is left alone, so records captured before the stop can
  // still be counted, peeked and dequeued.
  channel->Running = false;
  request.SetIrpOutBuf(0);
}

void VexoECATDevice::API_InQue_GetQueuedCount(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  std::uint32_t queued = 0;
  {
    std::lock_guard lock(inQue_[net]->Lock);
    const InQueChannel* channel = inQue_[net]->FindChannel(request.Address(kSlotHandle));
    if (channel == nullptr) return Reply(request, ecErr_InQueBadHandle, queued);
    // A momentary value: while the channel runs, the cycle may add records before the caller sees
    // the reply.
    queued = channel->Fifo.Queued();
  }
  Reply(request, 0, queued);
}

// Records go to the caller in chunks through driver memory. Only requests
// remove records, one at a time under the command lock, and the cycle only
// adds behind them, so the records copied out are still the oldest when
// they are dropped. A failed copy drops nothing.
void VexoECATDevice::API_InQue_Deque(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  InQueNet& capture = *inQue_[net];
  const std::uint64_t handle = request.Address(kSlotHandle);
  const std::uint64_t buffer = request.Address(kSlotArg);
  const std::uint32_t wanted = request.Value(kSlotArg2);
  std::uint32_t moved = 0;
  std::uint32_t recordSize;
  {
    // This first look settles the errors and the record size before memory is allocated. The size
    // was fixed when the storage was allocated, before the channel was linked, so it holds for all
    // chunks.
    std::lock_guard lock(capture.Lock);
    const InQueChannel* channel = capture.FindChannel(handle);
    if (channel == nullptr) return Reply(request, ecErr_InQueBadHandle, moved);
    if (!channel->Fifo.HasStorage()) return Reply(request, ecErr_InQueNoStorage, moved);
    if (channel->Fifo.Queued() == 0) return Reply(request, ecErr_InQueEmpty, moved);
    recordSize = channel->Fifo.RecordSize();
  }
  // A success that moves and drops nothing. An empty queue has been reported by now, so even a
  // call without a buffer can end with ecErr_InQueEmpty.
  if (buffer == 0 || wanted == 0) return Reply(request, 0, moved);

  // As many whole records as fit the chunk, but no more than wanted: 100-byte records give 262144
  // / 100 = 2621. The lower bound of 1 lets a record longer than the chunk size through, one at a
  // time.
  const std::uint32_t chunkRecords =
      std::min(wanted, static_cast<std::uint32_t>(std::max<std::size_t>(1, kTransferChunkBytes / recordSize)));
  PoolBytes chunk = PoolBytes::Allocate(std::size_t{chunkRecords} * recordSize);
  if (!chunk) return Reply(request, ecErr_NoMemory, moved);
  std::int32_t result = 0;
  // With 6000 records of 100 bytes queued and 5000 wanted, the first round moves 2621 and the
  // second the remaining 2379.
  while (moved < wanted) {
    std::uint32_t count;
    {
      std::lock_guard lock(capture.Lock);
      const InQueChannel* channel = capture.FindChannel(handle);
      // The queue length is read again in each round, so records added meanwhile can still fill
      // the request. A removed channel counts as empty.
      count = channel == nullptr ? 0 : std::min({channel->Fifo.Queued(), wanted - moved, chunkRecords});
      if (count != 0) channel->Fifo.Copy(0, count, chunk.data());
    }
    // The queue ran dry or the channel is gone. Neither is an error at this point: the caller gets
    // result 0 and the number moved so far.
    if (count == 0) break;
    const std::uint64_t at = buffer + std::uint64_t{moved} * recordSize;
    if (!wdm::CopyToUser(CallerOf(request), at, chunk.data(), std::size_t{count} * recordSize)) {
      // Chunks from earlier rounds were delivered and dropped, so the reply carries their count
      // next to the error.
      result = ecErr_NullData;
      break;
    }
    {
      std::lock_guard lock(capture.Lock);
      // Dropping waits until the caller has the data. If the channel vanished during the copy
      // there is nothing left to drop, yet the records still count as moved.
      if (InQueChannel* channel = capture.FindChannel(handle)) channel->Fifo.Drop(count);
    }
    moved += count;
  }
  Reply(request, result, moved);
}

void VexoECATDevice::API_InQue_PeekData(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  InQueNet& capture = *inQue_[net];
  const std::uint64_t handle = request.Address(kSlotHandle);
  const std::uint64_t buffer = request.Address(kSlotArg);
  const std::uint32_t first = request.Value(kSlotArg2);
  const std::uint32_t wanted = request.Value(kSlotArg3);
  std::uint32_t copied = 0;
  std::uint32_t recordSize;
  std::uint32_t available;
  {
    std::lock_guard lock(capture.Lock);
    const InQueChannel* channel = capture.FindChannel(handle);
    if (channel == nullptr) return Reply(request, ecErr_InQueBadHandle, copied);
    if (!channel->Fifo.HasStorage()) return Reply(request, ecErr_InQueNoStorage, copied);
    recordSize = channel->Fifo.RecordSize();
    const std::uint32_t queued = channel->Fifo.Queued();
    // The comparison keeps the unsigned subtraction from wrapping. With 10 queued, first 7 and
    // wanted 5, min(5, 3) gives 3; with first 12 nothing is available.
    available = first < queued ? std::min(wanted, queued - first) : 0;
  }
  // A short result does not stop the copy: in the case of 3 available out of 5 wanted, the three
  // records are delivered together with ecErr_InQueShort. An empty queue is reported this way too,
  // not as ecErr_InQueEmpty.
  std::int32_t result = available < wanted ? ecErr_InQueShort : 0;
  if (buffer == 0 || available == 0) {
    // Without a buffer the positions queued are counted as if copied.
    copied = buffer == 0 ? available : 0;
    return Reply(request, result, copied);
  }
  // Bounded by what is available, not by what was asked for, so a request far larger than the
  // queue does not enlarge the buffer.
  const std::uint32_t chunkRecords =
      std::min(available, static_cast<std::uint32_t>(std::max<std::size_t>(1, kTransferChunkBytes / recordSize)));
  PoolBytes chunk = PoolBytes::Allocate(std::size_t{chunkRecords} * recordSize);
  if (!chunk) return Reply(request, ecErr_NoMemory, copied);
  while (copied < available) {
    std::uint32_t count;
    {
      std::lock_guard lock(capture.Lock);
      const InQueChannel* channel = capture.FindChannel(handle);
      // Only requests remove records, so the positions still hold them.
      count = channel == nullptr ? 0 : std::min(available - copied, chunkRecords);
      // Nothing is dropped here, so the position moves on with the count copied, whereas
      // API_InQue_Deque reads from position 0 each time.
      if (count != 0) channel->Fifo.Copy(first + copied, count, chunk.data());
    }
    // Inside the loop at least one record is outstanding, so zero can only mean that the channel
    // was removed; the result found earlier is kept.
    if (count == 0) break;
    const std::uint64_t at = buffer + std::uint64_t{copied} * recordSize;
    if (!wdm::CopyToUser(CallerOf(request), at, chunk.data(), std::size_t{count} * recordSize)) {
      // Replaces a short result, so the caller learns of the failed copy first; the count still
      // covers the chunks that arrived.
      result = ecErr_NullData;
      break;
    }
    copied += count;
  }
  Reply(request, result, copied);
}

void VexoECATDevice::API_InQue_AddCommonTrg(RequestBuffer& request) {
  const std::uint64_t noHandle = 0;
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  TEcInQueTrgCfg cfg{};
  if (!wdm::CopyFromUser(CallerOf(request), &cfg, request.Address(kSlotDescAddr), kCommonTrgDescBytes))
    return Reply(request, ecErr_NullData, noHandle);
  std::optional<InQueNet::CommonTrgs> node = InQueNet::PrepareCommonTrg();
  if (!node) return Reply(request, ecErr_NoMemory, noHandle);
  InQueCommonTrg& trigger = node->front();
  trigger.Owner = AppNumberOf(request);
  // Configured while still private to this request, so the cycle finds the trigger complete from
  // its first pass.
  trigger.Configure(cfg, InPDOSize(net));
  // Kept in a local for the same reason as in API_InQue_AddChannel: after linking, the node may no
  // longer be touched.
  const std::uint64_t handle = trigger.Handle;
  bool linked;
  {
    std::lock_guard lock(inQue_[net]->Lock);
    linked = inQue_[net]->Link(*node);
  }
  if (!linked) return Reply(request, ecErr_NoMemory, noHandle);
  Reply(request, 0, handle);
}

void VexoECATDevice::API_InQue_DelCommonTrg(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  const std::uint64_t handle = request.Address(kSlotHandle);
  // Handle 0 stands for no trigger and is refused. Any other value is answered with 0, even when
  // no trigger was found under it.
  if (handle == 0) return request.SetIrpOutBuf(ecErr_OutOfRange);
  InQueNet::CommonTrgs removed;
  {
    std::lock_guard lock(inQue_[net]->Lock);
    removed = inQue_[net]->TakeCommonTrg(handle);
  }
  request.SetIrpOutBuf(0);
}

// One handler for two bytes of a common trigger: the flag selects Enable or State. The lock is the
// one the cycle's passes take, so a pass sees the old value or the new one throughout.
void VexoECATDevice::API_InQue_SetCommonTrgByte(RequestBuffer& request, bool enable) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  std::lock_guard lock(inQue_[net]->Lock);
  InQueCommonTrg* trigger = inQue_[net]->FindCommonTrg(request.Address(kSlotHandle));
  if (trigger == nullptr) return request.SetIrpOutBuf(ecErr_OutOfRange);
  (enable ? trigger->Enable : trigger->State) = request.Value8(kSlotArg);
  request.SetIrpOutBuf(0);
}

}  // namespace vexo
