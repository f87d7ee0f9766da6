#pragma once
// The device object of one board: owns the board's windows, the shared
// blocks of both networks, the interrupt, DPC and timer, and serves every
// request of the library through one control code.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "AxisMarkNet.h"
#include "BoardWindows.h"
#include "DmaAdapter.h"
#include "CmpOneNet.h"
#include "DiLtcNet.h"
#include "Dpc.h"
#include "DspCommand.h"
#include "DspNetLists.h"
#include "InQueNet.h"
#include "InterruptLine.h"
#include "MPMonList.h"
#include "NetMarkTable.h"
#include "NetBlocks.h"
#include "OutPDOUnitTable.h"
#include "PdoDmaChannel.h"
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
  // Copies bytes of the network's input image from `offset` under the image
  // lock, so that a reader in the host never sees an input cycle's copy half
  // done; the range is cut to the image.
  void ReadInPDOImage(unsigned net, std::uint32_t offset, std::span<std::uint8_t> out) const;
  const BoardWindows& Windows() const { return windows_; }

  // Read and write requests taken from the queue.
  void SerialRead(wdm::Irp& irp);
  void SerialWrite(wdm::Irp& irp);

  // Per-cycle release of tracked board commands: the input cycle calls it
  // after each input copy of the network.
  void DspTrack_OnInPDO(unsigned net);

  // The DPC's work for the interrupt words the interrupt routine collected
  // (answers, cycles, finished transfers). Takes the DPC lock itself.
  void DpcForIsr(std::uint32_t word0, std::uint32_t word1);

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
  // `marked`: the axes the command starts; a refusal takes back the marks
  // it placed, else the axes move on.
  wdm::NTSTATUS DspAnswer_Immediate(RequestBuffer& request, unsigned net, const DspCommand& command,
                                    const DspCmdHdr& answer, std::span<const std::uint8_t> data,
                                    const MarkedAxes& marked);
  void OnCommandDispatchReturned(unsigned net, const wdm::Irp& irp, std::uint16_t seq);
  bool WaitMailboxFlag(unsigned net, std::uint32_t flag, bool set, std::uint32_t limitMs) const;
  bool DspCmd_WaitAckClear(unsigned net, std::uint32_t limitMs);
  // Whether the board's immediate answer to the command just posted came
  // within its wait, and fits the driver's copy of it.
  enum class ImmediateAnswer { Came, Missing, TooLong };
  ImmediateAnswer DspCmd_WaitImmediateAnswer(unsigned net, DspCmdHdr& answer,
                                             std::array<std::uint8_t, kDspMaxAnswerData>& data);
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
  // Result: the axes the command starts, and those it marked move-pending
  // that were not marked before.
  MarkedAxes DspCmd_MirrorToNetCtxt(unsigned net, const wdm::FileObject* file, const DspCmdHdr& command,
                                  std::span<const std::uint8_t> payload);
  void DspAnswer_MirrorToNetCtxt(unsigned net, const DspCmdHdr& answer, std::span<const std::uint8_t> data);
  void MirrorNetCfg(WdmNetCtxt& ctx, std::span<const std::uint8_t> header);
  void MirrorPdoSect(TEcPdoLogicSect (&sections)[kMaxPdoSects], std::uint16_t target,
                     std::span<const std::uint8_t> bytes);
  void MirrorChanMap(WdmNetCtxt& ctx, std::span<const std::uint8_t> bytes);
  void MirrorNetAlState(unsigned net, std::span<const std::uint8_t> payload);
  void SlvEntry_SetCfgBits(unsigned net, std::uint16_t target, std::span<const std::uint8_t> payload);
  void IxMap_Set(unsigned net, std::uint16_t seq, std::span<const std::uint8_t> payload);
  // The board's answer to command `seq` of `code`: a map command's outcome
  // once the answer tells it (refused, or done).
  void IxMap_OnAnswer(unsigned net, std::uint16_t seq, std::uint16_t code, const DspCmdHdr& answer);

  // Move-pending marks of the axes. The marking calls return the axes they
  // mark, and those of them that were not marked before; a mark remembers
  // the state its 14 was written over.
  MarkedAxes Axis_MarkCmdBusy(unsigned net, unsigned axis, bool takeImageLock);
  // A stop: the mark ends, or, while the axis's fast start waits for its
  // answer, ends once that answer took the start.
  void Axis_ClearCmdBusy(unsigned net, unsigned axis);
  MarkedAxes Axis_MarkByMask(unsigned net, std::span<const std::uint8_t> payload, bool mark);
  MarkedAxes Axis_MarkByMap(unsigned net, std::span<const std::uint8_t> payload, bool mark);
  // Homing of a list of axes: the configured axes it lists.
  MarkedAxes Axis_MarkByList(unsigned net, std::span<const std::uint8_t> payload);
  // The mark of the axis ends, and with it the hold of a start the board
  // took whose move does not show yet.
  void Axis_EndMark(unsigned net, unsigned axis);
  // Under the image lock: the axis moves on from how its last start ended:
  // a refusal it shows, and every handle's refusal of it, are history (its
  // AxisMoveOn counts on when there is one).
  void Axis_MoveOn(unsigned net, unsigned axis);
  // Start `seq` of `started`, whose marks the mirror placed, is about to be
  // posted by `file`: a fast start moves the axes on and is kept until its
  // answer (FastStart_*); a start that is not fast ends the handle's record
  // of its earlier fast starts of those axes. False, with nothing changed,
  // when a fast start cannot be kept: it must not be posted.
  bool Axis_StartPosted(unsigned net, std::uint16_t seq, AxisMask started, const wdm::FileObject* file, bool fast,
                        std::uint16_t timeoutMs);
  // A start that is not fast, which the board did not refuse at once: the
  // axes move on, and their marks count their 20 ms from now, when the
  // board took the start (a mark that ran out meanwhile is set again).
  // (Under the command lock no other start was posted since.)
  void Axis_StartTaken(unsigned net, AxisMask started);
  // A mark of the axis that is still set counts its 20 ms from this cycle:
  // the board took its start now, and shows the move only some cycles after.
  void Axis_RestampMark(unsigned net, unsigned axis);
  // Each input cycle, on the image being prepared, under the image lock.
  void Axis_UpdateCmdBusy(unsigned net, std::uint8_t* image);
  // The marks of `axes` that are still set end, and the motion state 14
  // they wrote reads 0 again: the start the board refused, or, on a network
  // that exchanges no process data, every start (no image would end them).
  void Axis_UndoMarks(unsigned net, AxisMask axes);
  // Each cycle interrupt: NetFlags::ProcessData follows the state the
  // network's process data run in; when they stop, the axes that showed a
  // motion read it ended (Axis_ShowCutMotions).
  void NoteProcessData(unsigned net, std::uint8_t runState);
  // Under the image lock, on `image`: the axes whose record shows a motion
  // read as the board ends a motion whose drive left operation.
  void Axis_ShowCutMotions(unsigned net, std::uint8_t* image);

  // Fast starts (flag 0x10): nobody reads their answer, so the axes show
  // it, and the posting handle's record keeps it. Posted: the start's marks
  // hold until its answer comes. Answered (a deferred answer with 0x10): a
  // refusal ends the marks and the axes read the board's result as their
  // motion state until they move on. A start whose answer does not come
  // within its time ends the same way, with ecErr_DrvNoAnswer.
  void FastStart_Answered(unsigned net, const DspCmdHdr& answer);
  // Timer: starts whose answer never came leave (an answer the board has
  // written already is taken first); stop: every start leaves unanswered.
  void FastStart_Age(unsigned net);
  void FastStart_ForgetAll();
  // A closing handle's starts report to nobody any more.
  void FastStart_EndPoster(AppFileCtxt& context);
  // Under the image lock: `start`, which left the table, ended without a
  // move (`result` < 0): its poster's record keeps it, and its axes that no
  // other start holds read it.
  void FastStart_EndUnmoved(unsigned net, const FastStartTable::Start& start, std::int32_t result);
  // Under the image lock: the marks of the `axes` whose stop came while
  // their start waited for its answer end now.
  void FastStart_EndStopped(unsigned net, AxisMask axes);
  // Under the image lock, on `image`: the refusals the axes show, and the
  // end of the handles' own refusals of axes the board shows moving again.
  void Axis_ShowRefusals(unsigned net, std::uint8_t* image);
  // The axis moves on (servo-on, alarm reset, mode change): a refusal it
  // shows ends.
  void Axis_ForgetRefusal(unsigned net, unsigned axis);
  // Request 892: how the caller's handle's fast starts of a network ended.
  void API_FastStart_Outcomes(RequestBuffer& request);

  // Output units: initial values of a slave's outputs and their requests.
  void OutPDOUnit_BuildTable(unsigned net, unsigned slaveCount);
  void OutPDOUnit_InitSlave(unsigned net, unsigned slave);
  // The table's record count (0 without a table).
  std::size_t OutPDOUnit_Count(unsigned net);
  void API_OutPDO_SetInitValMode(RequestBuffer& request);
  void API_OutPDO_GetInitValMode(RequestBuffer& request);
  void API_OutPDO_SetInitVal(RequestBuffer& request);
  void API_OutPDO_GetInitVal(RequestBuffer& request);
  void API_SyncOPDO(RequestBuffer& request);
  // The owned marks of a network (requests 890, 891), and every mark a
  // closing handle still holds.
  void API_NetMark(RequestBuffer& request, bool take);
  void NetMark_EndHolder(wdm::FileObject* file);
  // The unit a request names, or null with the reply -5030.
  OutPDOUnitEntry* LookupOutUnit(RequestBuffer& request, unsigned net, unsigned slave, unsigned unit);

  // Process-image DMA (under the DPC lock) and the input cycle.
  bool InPDO_StartDMA(unsigned net, std::uint32_t length);
  bool OutPDO_StartDMA(unsigned net, std::uint32_t length);
  void InPDO_OnDMADone();
  void OutPDO_OnDMADone();
  // One network's input cycle on its finished transfer; its output completion.
  void InPDO_CycleNet(unsigned net);
  void OutPDO_FinishNet(unsigned net);
  bool InPDO_AbortDMA();
  bool OutPDO_AbortDMA();
  void InPDO_SetupDMA();
  void OutPDO_SetupDMA();
  void InPDO_TeardownDMA();
  void OutPDO_TeardownDMA();
  // Copies of `InPDOSize` and `OutPDOSize`, bounded to the image.
  std::uint32_t InPDOSize(unsigned net) const;
  std::uint32_t OutPDOSize(unsigned net) const;
  // The output transfer started from a request (command 20): under the DPC lock.
  void OutPDO_StartFromRequest(unsigned net);

  // Input capture (requests 30-153): channels of the applications and the
  // common triggers of each network.
  void API_InQue_ClearChanList(RequestBuffer& request);
  void API_InQue_AddChannel(RequestBuffer& request);
  void API_InQue_DelChannel(RequestBuffer& request);
  void API_InQue_GetNumDataDescItems(RequestBuffer& request);
  void API_InQue_GetDataDesc(RequestBuffer& request);
  void API_InQue_GetQueSizeInfo(RequestBuffer& request);
  void API_InQue_SetTrgEnv(RequestBuffer& request, bool start);
  void API_InQue_GetTrgEnv(RequestBuffer& request, bool start);
  void API_InQue_StartChannel(RequestBuffer& request);
  void API_InQue_StopChannel(RequestBuffer& request);
  void API_InQue_GetQueuedCount(RequestBuffer& request);
  void API_InQue_Deque(RequestBuffer& request);
  void API_InQue_PeekData(RequestBuffer& request);
  void API_InQue_AddCommonTrg(RequestBuffer& request);
  void API_InQue_DelCommonTrg(RequestBuffer& request);
  void API_InQue_SetCommonTrgByte(RequestBuffer& request, bool enable);
  // The closing application's channels and common triggers of a network.
  void InQue_RemoveApp(unsigned net, std::int32_t appNumber);

  // Torque and deviation monitors (requests 790-812), shared by every
  // application of the board.
  void API_MPMon_AddAxis(RequestBuffer& request);
  void API_MPMon_DelAxis(RequestBuffer& request);
  void API_MPMon_SetAxisEnable(RequestBuffer& request);
  void API_MPMon_GetAxisStatus(RequestBuffer& request);
  void API_MPMon_ReadAxisData(RequestBuffer& request);
  void API_MPMon_WriteAxisData(RequestBuffer& request);
  void API_MPMon_ClearAll(RequestBuffer& request);
  void API_MPMon_ResetAxisData(RequestBuffer& request);
  void API_MPMon_ResetSectData(RequestBuffer& request);
  void API_MPMon_SetThreshVal(RequestBuffer& request);
  void API_MPMon_GetThreshVal(RequestBuffer& request);
  std::int32_t MPMon_Create(unsigned net, std::uint16_t axis, bool enable);
  // Every channel of both networks (the last application closed).
  void MPMon_RemoveAll();

  // Per-cycle services, in the order the input cycle runs them.
  void InQue_OnInPDO(unsigned net, const std::uint8_t* image);
  void InQueCommonTrg_OnInPDO(unsigned net, const std::uint8_t* image);
  void CMPMonChannel_OnInPDO(unsigned net, const std::uint8_t* image);
  void CmpOne_OnInPDO(unsigned net, const std::uint8_t* image);
  void DiLtc_OnInPDO(unsigned net, const std::uint8_t* image);
  // Digital-input latch channels (requests 880-887); the closing
  // application's channels of a network, and every channel at a stop.
  void API_DiLtc_AddChannel(RequestBuffer& request);
  void API_DiLtc_DelChannel(RequestBuffer& request);
  void API_DiLtc_SetFilter(RequestBuffer& request);
  void API_DiLtc_GetFilter(RequestBuffer& request);
  void API_DiLtc_GetOnCount(RequestBuffer& request);
  void API_DiLtc_ResetOnCount(RequestBuffer& request);
  void API_DiLtc_SetLogicInvert(RequestBuffer& request);
  void API_DiLtc_GetLogicInvert(RequestBuffer& request);
  void DiLtc_RemoveApp(unsigned net, std::int32_t appNumber);
  void DiLtc_RemoveAll();
  // Compare notifications (requests 850, 851); the enable of the requesting
  // application's notification of an axis (its board command 900); the
  // closing application's notifications of a network, and every one at a stop.
  void API_CmpOne_SetHandler(RequestBuffer& request);
  void API_CmpOne_SetEnv(RequestBuffer& request);
  void CmpOne_SetEnable(unsigned net, const wdm::FileObject* file, unsigned axis, bool enable);
  void CmpOne_RemoveApp(unsigned net, std::int32_t appNumber);
  void CmpOne_RemoveAll();

  // Interrupt, DPC and timer.
  bool Isr();
  void SlaveState_Update(unsigned net);
  void OutBitEvent_Apply(unsigned net);
  void OnTimer();

  void StopHardware();
  std::uint64_t MapView(wdm::UserProcess& process, const wdm::SharedBlock& block);
  // List-motion and point-table channels of a process whose handle closes:
  // once that process has ended, each active one it owned is left without
  // an owner, for the house-keeping process to end (EcmQueCtl.h).
  void OrphanChannelsOfEnded(wdm::UserProcess& process);
  static constexpr std::chrono::milliseconds kOwnerEndWait{2000};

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
  // What the driver keeps of each network's axes beside their marks.
  std::array<AxisMarkNet, kNetsPerBoard> axisMarks_;
  std::array<std::unique_ptr<DspNetLists>, kNetsPerBoard> dspLists_;
  bool mailboxOpen_ = false;  // under the command lock: started and not stopped
  std::array<std::uint8_t, kDspMaxAnswerData> deferredAnswerData_;  // the DPC's
  // Process-image DMA: one channel per direction, shared by the networks,
  // and the input image between its DMA buffer and `InPDOImage` (the DPC's).
  wdm::DmaAdapter dmaAdapter_;
  PdoDmaChannel inDma_{board::kInDmaRegs, windows_};
  PdoDmaChannel outDma_{board::kOutDmaRegs, windows_};
  std::array<std::uint8_t, kPdoImageSize> inStaging_{};
  // Output units per network; swapped and read under the output lock.
  std::array<OutPDOUnitTablePtr, kNetsPerBoard> outUnits_;
  // Input capture per network.
  std::array<std::unique_ptr<InQueNet>, kNetsPerBoard> inQue_;
  // Latch channels per network.
  std::array<std::unique_ptr<DiLtcNet>, kNetsPerBoard> diLtc_;
  // Axis monitors per network.
  std::array<std::unique_ptr<MPMonList>, kNetsPerBoard> mpMon_;
  // Compare notifications per network.
  std::array<std::unique_ptr<CmpOneNet>, kNetsPerBoard> cmpOne_;
  NetMarkTable netMarks_;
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
