// Torque and deviation monitors (requests 790-812): the channels of a
// network's axes, their statistics and thresholds, and the per-cycle
// sampling the input cycle runs on the driver's copy of the input image.
//
// The 240 bytes of statistics pass between the caller and a driver copy
// outside the list's lock; channels are made before the lock is taken and
// freed after it is released.

#include <cstdint>
#include <mutex>

#include "EcErrCode.h"
#include "RequestBuffer.h"
#include "Trace.h"
#include "UserMemory.h"
#include "vexoecatdevice.h"

namespace vexo {

namespace {

constexpr std::size_t kSlotNet = 1;
constexpr std::size_t kSlotAxis = 2;
constexpr std::size_t kSlotArg = 3;  // enable, statistics address or section
constexpr std::size_t kSlotKind = 4;
constexpr std::size_t kSlotValue = 5;

constexpr std::uint32_t kKindTorque = 0;

wdm::UserProcess& CallerOf(const RequestBuffer& request) { return request.Irp().File()->Process(); }

template <class T>
void Reply(RequestBuffer& request, std::int32_t result, const T& value) {
  request.SetIrpOutBuf_WithData(result, &value, sizeof value);
}

// The axis's channel, with the lookup's debug line when there is one.
MPMonChannel* FindTraced(MPMonList& list, std::uint16_t axis) {
  MPMonChannel* channel = list.Find(axis);
  if (channel != nullptr)
    wdm::DebugPrint("CMPMonChannel(Axis=%d) is found pChannel = 0x%x\n", axis,
                    static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(channel)));
  return channel;
}

// The caller's records of a statistics transfer; false once the request
// is answered (no channel, no address, unreadable records). A read takes
// them first too, so that their unused bytes go back as they came.
bool FetchRecords(RequestBuffer& request, MPMonList& list, std::uint16_t axis, MPMonChannel::Transfer& records) {
  {
    std::lock_guard lock(list.Lock);
    if (FindTraced(list, axis) == nullptr) {
      request.SetIrpOutBuf(ecErr_DrvNoMonChan);
      return false;
    }
  }
  const std::uint64_t address = request.Address(kSlotArg);
  if (address == 0) {
    request.SetIrpOutBuf(0);
    return false;
  }
  if (!wdm::CopyFromUser(CallerOf(request), records.data(), address, sizeof records)) {
    request.SetIrpOutBuf(ecErr_NullData);
    return false;
  }
  return true;
}

}  // namespace

void VexoECATDevice::CMPMonChannel_OnInPDO(unsigned net, const std::uint8_t* image) {
  MPMonList& monitors = *mpMon_[net];
  std::lock_guard lock(monitors.Lock);
  monitors.OnInPDO(image, NetCtxt(net).AxisTbl);
}

void VexoECATDevice::MPMon_RemoveAll() {
  for (unsigned net = 0; net < kNetsPerBoard; ++net) {
    MPMonList::Channels removed;
    std::lock_guard lock(mpMon_[net]->Lock);
    removed = mpMon_[net]->TakeAll();
  }
}

// Creates the axis's channel; -150 when it has one already, when the axis
// is none the cycle samples, or when memory is short.
std::int32_t VexoECATDevice::MPMon_Create(unsigned net, std::uint16_t axis, bool enable) {
  if (axis >= kMaxAxes) return ecErr_NoMemory;
  std::optional<MPMonList::Channels> node = MPMonList::Prepare(static_cast<std::uint16_t>(net), axis);
  if (!node) return ecErr_NoMemory;
  node->front().Enable = enable ? 1 : 0;
  std::lock_guard lock(mpMon_[net]->Lock);
  if (MPMonChannel* existing = FindTraced(*mpMon_[net], axis)) {
    if (!enable) return ecErr_NoMemory;
    existing->Enable = 1;
    return 0;
  }
  return mpMon_[net]->Link(*node) ? 0 : ecErr_NoMemory;
}

void VexoECATDevice::API_MPMon_AddAxis(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  request.SetIrpOutBuf(MPMon_Create(net, request.Value16(kSlotAxis), false));
}

void VexoECATDevice::API_MPMon_DelAxis(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  MPMonList::Channels removed;
  {
    std::lock_guard lock(mpMon_[net]->Lock);
    removed = mpMon_[net]->Take(request.Value16(kSlotAxis));
  }
  request.SetIrpOutBuf(0);
}

void VexoECATDevice::API_MPMon_SetAxisEnable(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  const std::uint16_t axis = request.Value16(kSlotAxis);
  if (request.Value8(kSlotArg) != 0) {
    // An axis no channel can be made for stays without one.
    MPMon_Create(net, axis, true);
  } else {
    std::lock_guard lock(mpMon_[net]->Lock);
    if (MPMonChannel* channel = FindTraced(*mpMon_[net], axis)) channel->Enable = 0;
  }
  request.SetIrpOutBuf(0);
}

void VexoECATDevice::API_MPMon_GetAxisStatus(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  std::int32_t status = -1;
  {
    std::lock_guard lock(mpMon_[net]->Lock);
    if (const MPMonChannel* channel = FindTraced(*mpMon_[net], request.Value16(kSlotAxis)))
      status = channel->Enable != 0 ? 1 : 0;
  }
  Reply(request, 0, status);
}

void VexoECATDevice::API_MPMon_ReadAxisData(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  const std::uint16_t axis = request.Value16(kSlotAxis);
  MPMonChannel::Transfer records;
  if (!FetchRecords(request, *mpMon_[net], axis, records)) return;
  {
    std::lock_guard lock(mpMon_[net]->Lock);
    const MPMonChannel* channel = mpMon_[net]->Find(axis);
    if (channel == nullptr) return request.SetIrpOutBuf(ecErr_DrvNoMonChan);
    for (std::size_t section = 0; section < MPMonChannel::kSections; ++section)
      channel->Sections[section].CopyTo(records[section]);
  }
  const bool written =
      wdm::CopyToUser(CallerOf(request), request.Address(kSlotArg), records.data(), sizeof records);
  request.SetIrpOutBuf(written ? 0 : ecErr_NullData);
}

void VexoECATDevice::API_MPMon_WriteAxisData(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  const std::uint16_t axis = request.Value16(kSlotAxis);
  MPMonChannel::Transfer records;
  if (!FetchRecords(request, *mpMon_[net], axis, records)) return;
  // Under the lock the cycle cannot sample half-written sections.
  std::lock_guard lock(mpMon_[net]->Lock);
  MPMonChannel* channel = mpMon_[net]->Find(axis);
  if (channel == nullptr) return request.SetIrpOutBuf(ecErr_DrvNoMonChan);
  for (std::size_t section = 0; section < MPMonChannel::kSections; ++section)
    channel->Sections[section].CopyFrom(records[section]);
  request.SetIrpOutBuf(0);
}

void VexoECATDevice::API_MPMon_ClearAll(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  std::lock_guard lock(mpMon_[net]->Lock);
  mpMon_[net]->ForEach([](MPMonChannel& channel) { channel.ResetData(); });
  request.SetIrpOutBuf(0);
}

void VexoECATDevice::API_MPMon_ResetAxisData(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  std::lock_guard lock(mpMon_[net]->Lock);
  if (MPMonChannel* channel = FindTraced(*mpMon_[net], request.Value16(kSlotAxis))) channel->ResetData();
  request.SetIrpOutBuf(0);
}

void VexoECATDevice::API_MPMon_ResetSectData(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  const std::uint16_t section = request.Value16(kSlotArg);
  std::lock_guard lock(mpMon_[net]->Lock);
  MPMonChannel* channel = FindTraced(*mpMon_[net], request.Value16(kSlotAxis));
  if (channel != nullptr && section < MPMonChannel::kSections) channel->Sections[section] = MPMonSection{};
  request.SetIrpOutBuf(0);
}

// A new threshold counts anew: its over-threshold count starts at 0.
void VexoECATDevice::API_MPMon_SetThreshVal(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  const std::uint16_t section = request.Value16(kSlotArg);
  const std::uint32_t value = request.Value(kSlotValue);
  std::lock_guard lock(mpMon_[net]->Lock);
  MPMonChannel* channel = FindTraced(*mpMon_[net], request.Value16(kSlotAxis));
  if (channel == nullptr) return request.SetIrpOutBuf(ecErr_DrvNoMonChan);
  if (section < MPMonChannel::kSections) {
    MPMonSection& sect = channel->Sections[section];
    if (request.Value(kSlotKind) == kKindTorque) {
      sect.TorqThresh = static_cast<std::uint16_t>(value);
      sect.TorqOverCount = 0;
    } else {
      sect.DevThresh = value;
      sect.DevOverCount = 0;
    }
  }
  request.SetIrpOutBuf(0);
}

void VexoECATDevice::API_MPMon_GetThreshVal(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  const std::uint16_t section = request.Value16(kSlotArg);
  std::uint32_t value = 0;
  {
    std::lock_guard lock(mpMon_[net]->Lock);
    const MPMonChannel* channel = FindTraced(*mpMon_[net], request.Value16(kSlotAxis));
    if (channel == nullptr) return Reply(request, ecErr_DrvNoMonChan, value);
    if (section < MPMonChannel::kSections) {
      const MPMonSection& sect = channel->Sections[section];
      value = request.Value(kSlotKind) == kKindTorque ? sect.TorqThresh : sect.DevThresh;
    }
  }
  Reply(request, 0, value);
}

}  // namespace vexo
