#pragma once
// Started driver devices on quiet boards, for timing the driver's per-cycle
// work: the board is plain memory whose network state reads OP, whose
// doorbell is acknowledged at once and whose DMA channels finish at once
// and never interrupt, so a benchmark that runs the DPC's cycle work itself
// times only the driver. Every network is in OP with its host tables built,
// an axis with a pending move and a number of tracked board commands.

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchProcess.h"
#include "DspCmdHdr.h"
#include "Irp.h"
#include "NetFlags.h"
#include "PhysicalDevice.h"
#include "WdmRequest.h"
#include "vexoecatdevice.h"
#include "vexoecatdriver.h"

namespace bench_support {

inline constexpr std::uint32_t kIntCycle = 0x2;
inline constexpr std::uint32_t kDmaFinished = 0x100 | 0x200;
// Window 0: the input DMA channel's host-address register.
inline constexpr std::uint32_t kInputDmaHostAddress = 0x84;

// A board of plain memory: the network state byte reads OP, a doorbell
// acknowledges the posted command at once, and a DMA start runs until the
// driver's next read of the channel's command/status byte.
class QuietBoard final : public wdm::BoardBus {
 public:
  explicit QuietBoard(std::uint16_t subsysId) : subsysId_(subsysId) {
    for (int window = 0; window < kWindowCount; ++window) windows_[window].assign(window == 0 ? 0x100 : 0x10000, 0);
    for (std::uint32_t area : {0x0000u, 0x4000u}) windows_[1][area + 0x2000] = 8;
    windows_[0][0xA8] = windows_[0][0xA9] = 0x10;
  }
  std::uint16_t ConfigRead16(std::uint32_t offset) override { return offset == 0x2E ? subsysId_ : 0; }
  std::size_t WindowSize(int window) const override { return windows_[window].size(); }
  std::uint8_t Read8(int window, std::uint32_t offset) override {
    if (window == 0 && (offset == 0xA8 || offset == 0xA9)) {
      bool& running = running_[offset - 0xA8];
      const std::uint8_t status = static_cast<std::uint8_t>((windows_[0][offset] & ~0x10) | (running ? 0 : 0x10));
      running = false;
      return status;
    }
    return Read<std::uint8_t>(window, offset);
  }
  std::uint16_t Read16(int window, std::uint32_t offset) override { return Read<std::uint16_t>(window, offset); }
  std::uint32_t Read32(int window, std::uint32_t offset) override { return Read<std::uint32_t>(window, offset); }
  void Write8(int window, std::uint32_t offset, std::uint8_t value) override {
    if (window == 0 && (offset == 0xA8 || offset == 0xA9) && (value & 0x2) != 0) running_[offset - 0xA8] = true;
    Write(window, offset, value);
  }
  void Write16(int window, std::uint32_t offset, std::uint16_t value) override {
    Write(window, offset, value);
    if (window == 1 && (offset == 0x8010 || offset == 0x9010) && value == 1)
      Write(1, offset == 0x8010 ? 0x600u : 0x4600u, std::uint32_t{0});  // acknowledged
  }
  void Write32(int window, std::uint32_t offset, std::uint32_t value) override { Write(window, offset, value); }
  void Attach(wdm::InterruptSink*, wdm::DmaMemory*) override {}

 private:
  template <class T>
  T Read(int window, std::uint32_t offset) {
    T value{};
    std::memcpy(&value, windows_[window].data() + offset, sizeof value);
    return value;
  }
  template <class T>
  void Write(int window, std::uint32_t offset, T value) {
    std::memcpy(windows_[window].data() + offset, &value, sizeof value);
  }

  std::uint16_t subsysId_;
  std::array<std::vector<std::uint8_t>, kWindowCount> windows_;
  std::array<bool, 2> running_{};
};


// Started devices on quiet boards, every network in OP with its host tables
// built, an axis with a pending move, and `tracked` commands in each
// network's tracked list (sent without waiting, so never answered).
class QuietDevices {
 public:
  QuietDevices(int boards, int netsPerBoard, int tracked) {
    driver_.DriverEntry();
    for (int i = 0; i < boards; ++i) {
      pdos_.push_back(std::make_unique<wdm::PhysicalDevice>(
          std::make_unique<QuietBoard>(netsPerBoard == 2 ? vexo::kTwoPortDevSubsysId : 0xA551)));
      driver_.AddDevice(*pdos_.back());
      auto* device = static_cast<vexo::VexoECATDevice*>(driver_.Devices().at(static_cast<std::size_t>(i)));
      device->Start();
      devices_.push_back(device);
      files_.push_back(std::make_unique<wdm::FileObject>(process_));
      wdm::Irp open(wdm::IrpMajor::Create, files_.back().get(), nullptr);
      device->Dispatch(open);
      for (unsigned net = 0; net < device->GetNetCount(); ++net) Prepare(*device, *files_.back(), net, tracked);
    }
  }
  ~QuietDevices() {
    for (std::size_t i = 0; i < devices_.size(); ++i) {
      wdm::Irp cleanup(wdm::IrpMajor::Cleanup, files_[i].get(), nullptr);
      devices_[i]->Dispatch(cleanup);
      wdm::Irp close(wdm::IrpMajor::Close, files_[i].get(), nullptr);
      devices_[i]->Dispatch(close);
    }
    driver_.Unload();
  }

  void RunCycle() {
    for (vexo::VexoECATDevice* device : devices_) {
      device->DpcForIsr(kIntCycle, device->GetNetCount() == 2 ? kIntCycle : 0);
      device->DpcForIsr(kDmaFinished, 0);
    }
  }
  std::uint16_t LastPDOIdx() const { return devices_.front()->NetCtxt(0).LastPDOIdx; }
  vexo::VexoECATDevice& Device(std::size_t index) { return *devices_.at(index); }
  // Writes into the first device's input DMA buffer as its last transfer
  // was started: what the next cycle copies into the input image. False
  // before a start.
  bool WriteInputDma(std::uint32_t offset, const void* bytes, std::size_t length) {
    wdm::PhysicalDevice& pdo = *pdos_.front();
    const std::uint32_t busAddress = pdo.Bus().Read32(0, kInputDmaHostAddress);
    return busAddress != 0 && pdo.DmaMap().Write(busAddress + offset, bytes, length);
  }

  // A request of the control code on the first device's handle; the reply.
  std::vector<std::uint8_t> Request(const WdmReqBlock& block) {
    return Control(*devices_.front(), *files_.front(), block);
  }
  static std::vector<std::uint8_t> Control(vexo::VexoECATDevice& device, wdm::FileObject& file,
                                           const WdmReqBlock& block) {
    wdm::Irp irp(wdm::IrpMajor::DeviceControl, &file, nullptr);
    irp.ioControlCode = vexo::kWdmIoctlCode;
    irp.inputLength = sizeof block;
    irp.outputLength = 64;
    irp.systemBuffer.resize(sizeof block);
    std::memcpy(irp.systemBuffer.data(), &block, sizeof block);
    device.Dispatch(irp);
    return irp.systemBuffer;
  }

 private:
  static void Prepare(vexo::VexoECATDevice& device, wdm::FileObject& file, unsigned net, int tracked) {
    WdmNetCtxt& ctx = device.NetCtxt(net);
    vexo::SetBits(ctx.NetFlags, vexo::NetFlags::HostTablesBuilt);
    ctx.CycTime = 1000;
    ctx.AxisTbl[0].Flags |= 0x3;  // configured, a move pending
    ctx.AxisTbl[0].StsOfs = 4;
    for (int i = 0; i < tracked; ++i) SendUntracked(device, file, net);
  }
  static void SendUntracked(vexo::VexoECATDevice& device, wdm::FileObject& file, unsigned net) {
    DspCmdHdr hdr{};
    hdr.SetFlags(vexo::DspCmdFlag::NoWait);
    hdr.SetTarget(vexo::kDspTargetNet);
    hdr.Code = 1;
    hdr.Param = 0xFFFF;  // stays tracked for the whole run
    std::uint8_t header[vexo::kDspCmdSendBufSize] = {};
    std::memcpy(header, &hdr, sizeof hdr);
    WdmReqBlock block{};
    block.SetReqCode(WdmReqCode::CommandToDsp);
    block.SetValue(1, net);
    block.SetAddress(2, header);
    Control(device, file, block);
  }

  bench_support::ThisProcess process_;
  vexo::VexoECATDriver driver_;
  std::vector<std::unique_ptr<wdm::PhysicalDevice>> pdos_;
  std::vector<vexo::VexoECATDevice*> devices_;
  std::vector<std::unique_ptr<wdm::FileObject>> files_;
};

}  // namespace bench_support
