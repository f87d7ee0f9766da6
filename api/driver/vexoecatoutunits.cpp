// Output units: initial values of a slave's outputs when its network is
// commanded into OP or the slave leaves OP, the requests that set a unit's
// mode and user value (701-704), and the copy of the board's present
// outputs of synchronised units into `OutPDOImage` (888).
//
// The table is built at passive level and swapped in under the output lock;
// modes and buffers change under the command lock and, because the DPC reads
// them, under the output lock too. Memory is allocated before and freed after
// the output lock; caller bytes pass through kernel memory first.

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <utility>

#include "BoardLayout.h"
#include "EcErrCode.h"
#include "EcSlvEntry.h"
#include "RequestBuffer.h"
#include "Trace.h"
#include "UserMemory.h"
#include "vexoecatdevice.h"

namespace vexo {

using namespace board;

namespace {

constexpr int kUnitTraceLevel = 4;
constexpr std::uint8_t kHandshakeIdle = 0;
constexpr std::uint8_t kHandshakeRequest = 1;

// Slots of requests 701-704 and 888.
constexpr std::size_t kSlotNet = 1;
constexpr std::size_t kSlotSlave = 2;
constexpr std::size_t kSlotUnit = 3;
constexpr std::size_t kSlotMode = 4;
constexpr std::size_t kSlotOffset = 4;
constexpr std::size_t kSlotLength = 5;
constexpr std::size_t kSlotSetBytes = 6;
constexpr std::size_t kSlotCountOut = 5;
constexpr std::size_t kSlotSyncNet = 2;
constexpr std::size_t kSlotSyncSlave = 3;

// Where unit `entry` of `slave` lies in the output image: the logical
// address of its descriptor; false when it would not fit in the image.
bool UnitPlace(const WdmNetCtxt& ctx, unsigned slave, const OutPDOUnitEntry& entry, std::uint32_t& offset) {
  const std::uint32_t desc = LoadShared(ctx.SlvTbl[slave].PdoUnit[entry.DescIdx]);
  offset = PdoUnitDesc::LogStart.get(desc);
  return FitsInImage(offset, entry.Length);
}

}  // namespace

std::size_t VexoECATDevice::OutPDOUnit_Count(unsigned net) {
  std::lock_guard lock(*outputLock_[net]);
  return outUnits_[net] ? outUnits_[net]->Count() : 0;
}

void VexoECATDevice::OutPDOUnit_BuildTable(unsigned net, unsigned slaveCount) {
  OutPDOUnitTablePtr table;
  if (BoundedCount(slaveCount, kMaxSlaves) != 0) {
    table = OutPDOUnitTable::Build(NetCtxt(net), slaveCount);
    if (!table) wdm::TraceLine(1, "OutPDO unit table of %u slaves: no memory\n", slaveCount);
  }
  {
    std::lock_guard lock(*outputLock_[net]);
    std::swap(outUnits_[net], table);
  }
  // The old table and its value buffers go here, outside the lock.
}

void VexoECATDevice::OutPDOUnit_InitSlave(unsigned net, unsigned slave) {
  WdmNetCtxt& ctx = NetCtxt(net);
  std::lock_guard lock(*outputLock_[net]);
  OutPDOUnit* record = outUnits_[net] ? outUnits_[net]->Slave(slave) : nullptr;
  if (record == nullptr) return;
  std::uint8_t* image = OutPDOImage(net);
  bool synchronised = false;
  for (unsigned unit = 0; unit < record->UnitCount; ++unit) {
    const OutPDOUnitEntry& entry = record->Units[unit];
    std::uint32_t offset = 0;
    const bool fits = UnitPlace(ctx, slave, entry, offset);
    std::uint8_t handshake = kHandshakeIdle;
    switch (entry.Mode) {
      case OutInitMode::Zeros:
        if (fits) std::memset(image + offset, 0, entry.Length);
        wdm::TraceLine(kUnitTraceLevel, "Slv(%d) OutPDO Unit(%d) Init with Zeror\n", static_cast<int>(slave),
                       static_cast<int>(unit));
        break;
      case OutInitMode::UserValue:
        if (!entry.Value) break;
        if (fits) std::memcpy(image + offset, entry.Value.data(), entry.Length);
        wdm::TraceLine(kUnitTraceLevel, "Slv(%d) OutPDO Unit(%d) Init by User Define Value\n",
                       static_cast<int>(slave), static_cast<int>(unit));
        break;
      case OutInitMode::Synchronise:
        StoreShared(ctx.SyncOPDODone, std::uint8_t{0});
        StoreShared(ctx.SyncOPDOReq, std::uint8_t{0});
        if (fits) std::memset(image + offset, 0, entry.Length);
        handshake = kHandshakeRequest;
        synchronised = true;
        break;
      case OutInitMode::None: break;
    }
    windows_.WriteNetMem(net, kOutputSyncHandshake + slave, &handshake, 1);
  }
  if (synchronised) {
    StoreShared(ctx.SyncOPDOReq, std::uint8_t{1});
    // Cleared again now that the handshake bytes are written: the library
    // takes the network up before it reads the bytes and marks it done only
    // if it is still taken up, so a pass that ran while this slave was being
    // asked for cannot hide the slave.
    StoreShared(ctx.SyncOPDODone, std::uint8_t{0});
  }
}

OutPDOUnitEntry* VexoECATDevice::LookupOutUnit(RequestBuffer& request, unsigned net, unsigned slave, unsigned unit) {
  OutPDOUnitEntry* entry = outUnits_[net] ? outUnits_[net]->Unit(slave, unit) : nullptr;
  if (entry == nullptr) request.SetIrpOutBuf(ecErr_DrvNoOutUnit);
  return entry;
}

// Requests 701-704 and 888 run under the command lock, as do the table's
// builds: the table and its modes stay put while a request looks at them.
void VexoECATDevice::API_OutPDO_SetInitValMode(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  OutPDOUnitEntry* entry = LookupOutUnit(request, net, request.Value16(kSlotSlave), request.Value8(kSlotUnit));
  if (entry == nullptr) return;
  const std::uint32_t modeValue = request.Value(kSlotMode);
  if (modeValue >= kOutInitModeCount) {
    request.SetIrpOutBuf(ecErr_OutOfRange);
    return;
  }
  const auto mode = static_cast<OutInitMode>(modeValue);
  if (mode != entry->Mode) {
    PoolBytes value;
    if (mode == OutInitMode::UserValue) value = PoolBytes::Allocate(entry->Length);  // may fail: no buffer then
    {
      std::lock_guard lock(*outputLock_[net]);
      std::swap(entry->Value, value);
      entry->Mode = mode;
    }
    // The unit's previous buffer is freed here.
  }
  request.SetIrpOutBuf(0);
}

void VexoECATDevice::API_OutPDO_GetInitValMode(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  const OutPDOUnitEntry* entry = LookupOutUnit(request, net, request.Value16(kSlotSlave), request.Value8(kSlotUnit));
  if (entry == nullptr) return;
  const auto mode = static_cast<std::uint32_t>(entry->Mode);
  request.SetIrpOutBuf_WithData(0, &mode, sizeof mode);
}

void VexoECATDevice::API_OutPDO_SetInitVal(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  OutPDOUnitEntry* entry = LookupOutUnit(request, net, request.Value16(kSlotSlave), request.Value8(kSlotUnit));
  if (entry == nullptr) return;
  if (entry->Mode != OutInitMode::UserValue) return request.SetIrpOutBuf(ecErr_DrvNotInitValMode);
  if (!entry->Value) return request.SetIrpOutBuf(ecErr_DrvNoValueBuffer);
  const std::uint32_t offset = request.Value8(kSlotOffset);
  if (offset >= entry->Length) return request.SetIrpOutBuf(ecErr_DrvNoOutUnit);
  const std::uint32_t length = std::min<std::uint32_t>(request.Value8(kSlotLength), entry->Length - offset);
  std::array<std::uint8_t, 0x100> bytes;  // the length slot is 8-bit
  if (length != 0 &&
      !wdm::CopyFromUser(request.Irp().File()->Process(), bytes.data(), request.Address(kSlotSetBytes), length)) {
    return request.SetIrpOutBuf(ecErr_NullData);
  }
  {
    std::lock_guard lock(*outputLock_[net]);
    std::memcpy(entry->Value.data() + offset, bytes.data(), length);
  }
  request.SetIrpOutBuf(0);
}

void VexoECATDevice::API_OutPDO_GetInitVal(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  wdm::UserProcess& process = request.Irp().File()->Process();
  const std::uint64_t countAddr = request.Address(kSlotCountOut);
  std::uint32_t count = 0;
  if (countAddr != 0 && !wdm::CopyToUser(process, countAddr, &count, sizeof count))
    return request.SetIrpOutBuf(ecErr_NullData);
  const OutPDOUnitEntry* entry = LookupOutUnit(request, net, request.Value16(kSlotSlave), request.Value8(kSlotUnit));
  if (entry == nullptr) return;
  if (entry->Mode != OutInitMode::UserValue) return request.SetIrpOutBuf(ecErr_DrvNotInitValMode);
  if (!entry->Value) return request.SetIrpOutBuf(ecErr_DrvNoValueBuffer);
  const std::uint32_t offset = request.Value8(kSlotOffset);
  if (offset >= entry->Length) return request.SetIrpOutBuf(ecErr_DrvNoOutUnit);
  // No one else changes the buffer while the command lock is held.
  const std::uint32_t length = entry->Length - offset;
  const std::size_t room = request.OutputLength() > 4 ? request.OutputLength() - 4 : 0;
  count = static_cast<std::uint32_t>(std::min<std::size_t>(length, room));
  if (countAddr != 0 && !wdm::CopyToUser(process, countAddr, &count, sizeof count))
    return request.SetIrpOutBuf(ecErr_NullData);
  request.SetIrpOutBuf_WithData(0, entry->Value.data() + offset, length);
}

void VexoECATDevice::API_SyncOPDO(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotSyncNet);
  if (!CheckNet(request, net)) return;
  const unsigned slave = request.Value(kSlotSyncSlave);
  OutPDOUnit* record = outUnits_[net] ? outUnits_[net]->Slave(slave) : nullptr;
  if (record != nullptr) {
    const WdmNetCtxt& ctx = NetCtxt(net);
    std::array<std::uint8_t, kPdoImageSize> unitBytes;
    for (const OutPDOUnitEntry& entry : record->Active()) {
      std::uint32_t offset = 0;
      if (entry.Mode != OutInitMode::Synchronise || !UnitPlace(ctx, slave, entry, offset)) continue;
      windows_.ReadNetMem(net, kBoardOutputCopy + offset, unitBytes.data(), entry.Length);
      std::lock_guard lock(*outputLock_[net]);
      std::memcpy(OutPDOImage(net) + offset, unitBytes.data(), entry.Length);
    }
  }
  request.SetIrpOutBuf(0);
}

}  // namespace vexo
