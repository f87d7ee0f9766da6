#pragma once
// The device object of one board: owns the board's windows, the shared
// blocks of both networks, the interrupt, DPC and timer, and serves every
// request of the library through one control code.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "BoardWindows.h"
#include "Dpc.h"
#include "DspCommand.h"
#include "DspNetLists.h"
#include "InterruptLine.h"
#include "NetBlocks.h"
#include "PnpDevice.h"
#include "SpinLock.h"
#include "Timer.h"
#include "vexoecatqueue.h"

namespace vexo {

class RequestBuffer;
struct AppFileCtxt;

class VexoECATDevice final : public wdm::PnpDevice {
 public:
  static constexpr const char* kBaseName = "VexoECATMaster";

  // Throws std::system_error when the shared blocks cannot be created.
  VexoECATDevice(wdm::PhysicalDevice& physicalDevice, std::uint32_t unit);
  ~VexoECATDevice() override;

  std::uint32_t Unit() const { return unit_; }
  unsigned GetNetCount() const { return netCount_.load(std::memory_order_acquire); }
  std::uint16_t SubsysId() const { return subsysId_; }
  std::int32_t AppCount() const { return appCount_.load(std::memory_order_acquire); }

  WdmNetCtxt& NetCtxt(unsigned net) const { return nets_[net]->Ctx(); }
  std::uint8_t* InPDOImage(unsigned net) const { return nets_[net]->InImage(); }
  std::uint8_t* OutPDOImage(unsigned net) const { return nets_[net]->OutImage(); }
  const BoardWindows& Windows() const { return windows_; }

  // Read and write requests taken from the queue.
  void SerialRead(wdm::Irp& irp);
  void SerialWrite(wdm::Irp& irp);

  // Per-cycle release of tracked board commands: the input cycle calls it
  // after each input copy of the network.
  void DspTrack_OnInPDO(unsigned net);

 protected:
  wdm::NTSTATUS Create(wdm::Irp& irp) override;
  wdm::NTSTATUS Close(wdm::Irp& irp) override;
  wdm::NTSTATUS CleanUp(wdm::Irp& irp) override;
  wdm::NTSTATUS Read(wdm::Irp& irp) override;
  wdm::NTSTATUS Write(wdm::Irp& irp) override;
  wdm::NTSTATUS DeviceControl(wdm::Irp& irp) override;
  wdm::NTSTATUS SystemControl(wdm::Irp& irp) override;
  wdm::NTSTATUS DefaultPnp(wdm::Irp& irp) override;
  wdm::NTSTATUS DefaultPower(wdm::Irp& irp) override;
  wdm::NTSTATUS OnStartDevice() override;
  wdm::NTSTATUS OnStopDevice() override;
  wdm::NTSTATUS OnRemoveDevice() override;

 private:
  friend class VexoECATQueue;

  // Request dispatch (control code 0x80002000, every number but 500).
  void DispatchRequest(RequestBuffer& request);
  void API_GetBoardId(RequestBuffer& request);
  void API_GetDebugData(RequestBuffer& request);
  void API_GetVersion(RequestBuffer& request);
  void API_Outp(RequestBuffer& request, unsigned width);
  void API_Inp(RequestBuffer& request, unsigned width);
  void API_ReadInPDO(RequestBuffer& request);
  void API_GetAlState(RequestBuffer& request);
  void API_GetViewAddr(RequestBuffer& request);
  void RawWrite(RequestBuffer& request, unsigned width);
  void RawRead(RequestBuffer& request, unsigned width);
  // Network slot check shared by the per-network requests: false (and the
  // reply -5001) when the port is not on this board.
  bool CheckNet(RequestBuffer& request, std::uint32_t net);

  // Board commands (request 500) and their answers.
  wdm::NTSTATUS CommandToDsp(wdm::Irp& irp, RequestBuffer& request);
  bool ReadCallerCommand(const RequestBuffer& request, DspCommand& command);
  void ReserveEarlyAnswers(DspNetLists& lists);
  // Under the command lock: success (reply in `request`) or pending.
  wdm::NTSTATUS API_CommadToDSP(RequestBuffer& request, unsigned net, DspCommand& command);
  wdm::NTSTATUS DspAnswer_Immediate(RequestBuffer& request, unsigned net, const DspCommand& command,
                                    const DspCmdHdr& answer, std::span<const std::uint8_t> data);
  void OnCommandDispatchReturned(unsigned net, const wdm::Irp& irp, std::uint16_t seq);
  bool WaitMailboxFlag(unsigned net, std::uint32_t flag, bool set, std::uint32_t limitMs) const;
  bool DspCmd_WaitAckClear(unsigned net, std::uint32_t limitMs);
  bool DspCmd_WaitImmediateAnswer(unsigned net, DspCmdHdr& answer, std::array<std::uint8_t, kDspMaxAnswerData>& data);
  void TrackCommand(unsigned net, std::uint16_t seq, bool answered, std::uint16_t stamp, std::uint16_t timeoutMs);
  void UntrackCommand(unsigned net, std::uint16_t seq);
  void MarkTrackedAnswered(unsigned net, std::uint16_t seq);
  void DspAnswer_Receive(unsigned net);
  void DspAnswer_MatchEarly(unsigned net);
  void CompleteWithAnswer(wdm::Irp& irp, const DspCmdHdr& answer, std::span<const std::uint8_t> data);
  void AgeCommandLists(unsigned net);
  // Requests of a closing handle still waiting for an answer end now.
  void CompletePendingOf(const wdm::FileObject* file);
  // Stop: every list emptied, waiting requests ended.
  void EmptyCommandLists();
  // Entries of a network's pending list.
  std::uint32_t PendingCommandCount(unsigned net) const;

  // Configuration mirror of commands and answers into the shared context.
  void DspCmd_MirrorToNetCtxt(unsigned net, const DspCmdHdr& command, std::span<const std::uint8_t> payload);
  void DspAnswer_MirrorToNetCtxt(unsigned net, const DspCmdHdr& answer, std::span<const std::uint8_t> data);

  // Interrupt, DPC and timer.
  bool Isr();
  void DpcForIsr(std::uint32_t word0, std::uint32_t word1);
  void SlaveState_Update(unsigned net);
  void OutBitEvent_Apply(unsigned net);
  void OnTimer();

  void StopHardware();
  std::uint64_t MapView(wdm::UserProcess& process, const wdm::SharedBlock& block);

  std::uint32_t unit_;
  BoardWindows windows_;
  std::atomic<std::int32_t> appCount_{0};
  std::int32_t appNumberCounter_ = 0;
  std::uint16_t subsysId_ = 0;
  std::atomic<unsigned> netCount_{kNetsPerBoard};

  wdm::WaitLock openCloseLock_{wdm::LockRank::Command, "open/close"};
  wdm::WaitLock commandLock_{wdm::LockRank::Command, "command"};
  wdm::SpinLock dpcLock_{wdm::LockRank::Dpc, "dpc"};
  std::array<std::unique_ptr<wdm::SpinLock>, kNetsPerBoard> imageLock_;
  std::array<std::unique_ptr<wdm::SpinLock>, kNetsPerBoard> outputLock_;

  std::array<std::unique_ptr<NetBlocks>, kNetsPerBoard> nets_;
  std::array<std::unique_ptr<DspNetLists>, kNetsPerBoard> dspLists_;
  bool mailboxOpen_ = false;  // under the command lock: started and not stopped
  std::array<std::uint8_t, kDspMaxAnswerData> deferredAnswerData_;  // the DPC's
  std::array<std::atomic<std::uint32_t>, kNetsPerBoard> lastCycleIrqMs_{};
  std::atomic<std::int64_t> lastPostStamp_{0};

  VexoECATQueue readQueue_{*this};
  VexoECATQueue writeQueue_{*this};
  VexoECATQueue cleanupQueue_{*this};

  wdm::InterruptConnection interrupt_;
  std::optional<wdm::Dpc> dpc_;
  std::optional<wdm::PeriodicTimer> timer_;
};

}  // namespace vexo
