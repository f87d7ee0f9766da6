// Board commands (request 500): the driver's copy of the caller's command,
// sequence numbers, posting into the network's mailbox, the immediate
// answer and the hand-over of requests that wait for a deferred answer.

#include <array>
#include <chrono>
#include <mutex>

#include "BoardLayout.h"
#include "Clock.h"
#include "Level.h"
#include "EcErrCode.h"
#include "NetCtxtConst.h"
#include "RequestBuffer.h"
#include "Trace.h"
#include "UserMemory.h"
#include "vexoecatdevice.h"

namespace vexo {

using namespace board;

namespace {

constexpr std::uint32_t kAckWaitMs = 100;
constexpr std::uint32_t kImmediateAnswerWaitMs = 200;
constexpr int kErrorTraceLevel = 1;
// A command posted late but posted: its call goes on, so the line is no error.
constexpr int kWarningTraceLevel = 2;
constexpr std::size_t kCommandSlots = 4;  // request number, network, header, payload

}  // namespace

wdm::NTSTATUS VexoECATDevice::CommandToDsp(wdm::Irp& irp, RequestBuffer& request) {
  const std::uint32_t net = request.Value(1);
  if (net >= GetNetCount()) {
    // Nothing posted, no sequence number used.
    request.SetIrpOutBuf(ecErr_DrvBadPort);
    wdm::TraceLine(kErrorTraceLevel, "-- %s (): ec=%d\n", "VexoECATDevice::API_CommadToDSP", ecErr_DrvBadPort);
    return CompleteRequest(irp, wdm::STATUS_SUCCESS, request.ReplyLength());
  }
  DspCommand command;
  if (!request.HasSlots(kCommandSlots)) {
    request.SetIrpOutBuf(ecErr_OutOfRange);
    return CompleteRequest(irp, wdm::STATUS_SUCCESS, request.ReplyLength());
  }
  if (!ReadCallerCommand(request, command)) {
    request.SetIrpOutBuf(ecErr_NullData);
    return CompleteRequest(irp, wdm::STATUS_SUCCESS, request.ReplyLength());
  }
  if ((command.Hdr.Flags() & DspCmdFlag::NoWait) == 0) ReserveEarlyAnswers(*dspLists_[net]);

  wdm::NTSTATUS status;
  {
    std::lock_guard lock(commandLock_);
    status = API_CommadToDSP(request, net, command);
  }
  if (status != wdm::STATUS_PENDING) return CompleteRequest(irp, wdm::STATUS_SUCCESS, request.ReplyLength());
  // From here on the request may complete on another thread at any moment.
  OnCommandDispatchReturned(net, irp, command.Hdr.Seq);
  return wdm::STATUS_PENDING;
}

bool VexoECATDevice::ReadCallerCommand(const RequestBuffer& request, DspCommand& command) {
  wdm::UserProcess& process = request.Irp().File()->Process();
  if (!wdm::CopyFromUser(process, &command.Hdr, request.Address(2), sizeof command.Hdr)) return false;
  const std::uint16_t bytes = command.PostedBytes();
  return bytes == 0 || wdm::CopyFromUser(process, command.Payload.data(), request.Address(3), bytes);
}

// Fills the reserve of nodes the DPC stores early answers in (it may not
// allocate); after a start, only a reserve left short by a lack of memory
// is filled.
void VexoECATDevice::ReserveEarlyAnswers(DspNetLists& lists) {
  std::size_t wanted;
  {
    std::lock_guard lock(lists.earlyLock);
    wanted = lists.early.SparesWanted();
  }
  if (wanted == 0) return;
  DspEarlyAnswerList::Nodes nodes = DspEarlyAnswerList::Prepare(wanted);
  std::lock_guard lock(lists.earlyLock);
  lists.early.AddSpares(nodes);
}

wdm::NTSTATUS VexoECATDevice::API_CommadToDSP(RequestBuffer& request, unsigned net, DspCommand& command) {
  if (!mailboxOpen_) {
    // The hardware is stopped: nobody will answer.
    request.SetIrpOutBuf(ecErr_DrvNoAnswer);
    return wdm::STATUS_SUCCESS;
  }
  WdmNetCtxt& ctx = NetCtxt(net);
  const std::uint16_t seq = NextCounter16(LoadShared(ctx.DspCmdSeq));
  command.Hdr.Seq = seq;
  StoreShared(ctx.DspCmdSeq, seq);
  const wdm::FileObject* file = request.Irp().File();
  const MarkedAxes marked = DspCmd_MirrorToNetCtxt(net, file, command.Hdr, command.PostedPayload());
  const bool unattended = (command.Hdr.Flags() & DspCmdFlag::NoWait) != 0;
  // Before the board can see it: the answer then always finds the start. A
  // fast start that cannot be kept until its answer is not posted: nobody
  // would learn how it ended.
  if (marked.named != 0 && !Axis_StartPosted(net, seq, marked.named, file, unattended, command.Hdr.Param)) {
    Axis_UndoMarks(net, marked.fresh);
    request.SetIrpOutBuf(ecErr_DrvFastStartsFull);
    return wdm::STATUS_SUCCESS;
  }
  lastPostStamp_.store(wdm::Clock::PerformanceCounter(), std::memory_order_relaxed);

  if (!DspCmd_WaitAckClear(net, kAckWaitMs))
    wdm::TraceLine(kWarningTraceLevel, "[ERROR] Waitting Clear of 'DSP Cmd Ack' Timeout!!!\n");
  // Tracked before the board can see it: a deferred answer that overtakes
  // the immediate one then finds its entry. The immediate answer decides
  // below whether it stays.
  TrackCommand(net, seq, false, 0, command.Hdr.Param);
  windows_.WriteMailboxFlag(net, kImmAnsFlag, 0);  // a stale answer is never taken

  const std::uint16_t posted = command.PostedBytes();
  windows_.WriteNetMem(net, kCmdPayload, command.Payload.data(), posted);
  command.Hdr.SetFlags(command.Hdr.Flags() | DspCmdFlag::Posted);
  command.Hdr.Result = 0;
  windows_.WriteNetMem(net, kCmdHdr, &command.Hdr, sizeof command.Hdr);
  windows_.WriteMailboxFlag(net, kCmdFlag, 1);
  windows_.DspDoorbell(net);

  if (unattended) {
    request.SetIrpOutBuf_WithData(seq, command.Payload.data(), posted);
    return wdm::STATUS_SUCCESS;
  }

  DspCmdHdr answer;
  std::array<std::uint8_t, kDspMaxAnswerData> data;
  const ImmediateAnswer immediate = DspCmd_WaitImmediateAnswer(net, answer, data);
  if (immediate != ImmediateAnswer::Came) {
    // Which command of which process failed, so that the line can be told
    // from the calls of the process that sent it.
    const int caller = request.Irp().File()->Process().ProcessId();
    if (immediate == ImmediateAnswer::Missing) {
      wdm::TraceLine(kErrorTraceLevel,
                     "<Error> Immediate Answer Timeout!!! Network %u gave command %u (target %u) of process %d no "
                     "answer within %u ms: the request fails with %d\n",
                     net, command.Hdr.Code, command.Hdr.Target(), caller, kImmediateAnswerWaitMs, ecErr_DrvNoAnswer);
    } else {
      wdm::TraceLine(kErrorTraceLevel,
                     "<Error> The immediate answer of network %u to command %u (target %u) of process %d holds %u "
                     "bytes, more than %zu: the request fails with %d\n",
                     net, command.Hdr.Code, command.Hdr.Target(), caller, answer.DataLen, data.size(),
                     ecErr_DrvNoAnswer);
    }
    UntrackCommand(net, seq);
    request.SetIrpOutBuf(ecErr_DrvNoAnswer);
    return wdm::STATUS_SUCCESS;
  }
  return DspAnswer_Immediate(request, net, command, answer, std::span(data.data(), answer.DataLen), marked);
}

wdm::NTSTATUS VexoECATDevice::DspAnswer_Immediate(RequestBuffer& request, unsigned net, const DspCommand& command,
                                                  const DspCmdHdr& answer, std::span<const std::uint8_t> data,
                                                  const MarkedAxes& marked) {
  const std::uint16_t flags = answer.Flags();
  const bool final = (flags & DspAnsFlag::Final) != 0;
  const bool done = (flags & DspAnsFlag::Done) != 0;
  const bool hold = (flags & DspAnsFlag::Hold) != 0;
  const std::uint16_t seq = command.Hdr.Seq;
  IxMap_OnAnswer(net, seq, command.Hdr.Code, answer);
  // A refused start moves nothing: its axes read as before once its caller
  // has the refusal. No other command was posted since (the command lock).
  if (answer.Result < 0 && (final || done)) {
    if (marked.fresh != 0) Axis_UndoMarks(net, marked.fresh);
  } else if (marked.named != 0) {
    Axis_StartTaken(net, marked.named);
  }

  // The command is tracked (unanswered) since it was posted.
  if (final) {
    if (answer.Result < 0) {
      UntrackCommand(net, seq);
      request.SetIrpOutBuf_WithData(answer.Result, data.data(), data.size());
      return wdm::STATUS_SUCCESS;
    }
    if (done) {
      if (hold) {
        MarkTrackedAnswered(net, seq);
      } else {
        UntrackCommand(net, seq);
      }
      DspAnswer_MirrorToNetCtxt(net, answer, data);
    }
    request.SetIrpOutBuf_WithData(seq, data.data(), data.size());
    return wdm::STATUS_SUCCESS;
  }
  if (done) {
    // The board answers for itself here: its own sequence number and parameter.
    UntrackCommand(net, seq);
    request.SetIrpOutBuf_WithData(answer.Result < 0 ? answer.Result : answer.Seq, data.data(), data.size());
    if (hold) TrackCommand(net, answer.Seq, true, LoadShared(NetCtxt(net).LastPDOIdx), answer.Param);
    DspAnswer_MirrorToNetCtxt(net, answer, data);
    return wdm::STATUS_SUCCESS;
  }

  // Not yet: the request waits for the deferred answer (and stays tracked).
  DspNetLists& lists = *dspLists_[net];
  auto node = DspPendingList::Prepare(request.Irp(), command.Hdr, wdm::Clock::Milliseconds());
  bool added = false;
  if (node) {
    std::lock_guard lock(lists.pendingLock);
    added = lists.pending.Append(*node);
  }
  if (!added) {
    request.SetIrpOutBuf(ecErr_DrvPendListFull);
    return wdm::STATUS_SUCCESS;
  }
  request.Irp().MarkPending();
  return wdm::STATUS_PENDING;
}

void VexoECATDevice::TrackCommand(unsigned net, std::uint16_t seq, bool answered, std::uint16_t stamp,
                                  std::uint16_t timeoutMs) {
  DspNetLists& lists = *dspLists_[net];
  const std::uint32_t now = wdm::Clock::Milliseconds();
  std::lock_guard lock(lists.trackedLock);
  lists.tracked.DspTrack_Add(seq, answered, stamp, timeoutMs, now);
}

void VexoECATDevice::UntrackCommand(unsigned net, std::uint16_t seq) {
  DspNetLists& lists = *dspLists_[net];
  std::lock_guard lock(lists.trackedLock);
  lists.tracked.Remove(seq);
}

void VexoECATDevice::MarkTrackedAnswered(unsigned net, std::uint16_t seq) {
  DspNetLists& lists = *dspLists_[net];
  const std::uint16_t lastPdoIdx = LoadShared(NetCtxt(net).LastPDOIdx);
  std::lock_guard lock(lists.trackedLock);
  lists.tracked.SetAnswered(seq, lastPdoIdx);
}

// The handler has returned: the DPC may complete the request now. An answer
// that came while it could not is matched by a DPC run queued here, so the
// request does not wait for the network's next interrupt.
void VexoECATDevice::OnCommandDispatchReturned(unsigned net, const wdm::Irp& irp, std::uint16_t seq) {
  DspNetLists& lists = *dspLists_[net];
  bool answered;
  {
    std::lock_guard early(lists.earlyLock);
    {
      std::lock_guard pending(lists.pendingLock);
      if (!lists.pending.SetDispatchReturned(irp)) return;  // completed already (stop, clean-up)
    }
    answered = lists.early.Contains(seq);
  }
  if (answered && dpc_) dpc_->Insert(net == 0 ? kIntAnswer : 0, net == 1 ? kIntAnswer : 0);
}

// The board's processor usually answers within microseconds; a poll that
// waits longer (the processor was asleep, or the machine is busy) sleeps
// until the board writes its mailboxes, where the board can tell, instead of
// spinning through the wait. Never at raised level, which must not wait.
bool VexoECATDevice::WaitMailboxFlag(unsigned net, std::uint32_t flag, bool set, std::uint32_t limitMs) const {
  constexpr std::int64_t kSpinUs = 15;
  constexpr std::chrono::microseconds kLongestSleep{1000};
  const std::uint32_t start = wdm::Clock::Milliseconds();
  const std::int64_t spinSince = wdm::Clock::PerformanceCounter();
  const bool maySleep = !wdm::AtRaisedLevel();
  for (;;) {
    const std::uint32_t mark = windows_.MailboxMark();
    if (windows_.MailboxFlagSet(net, flag) == set) return true;
    if (wdm::Clock::HasElapsed(start, limitMs)) return false;
    if (maySleep && wdm::Clock::MicrosecondsSince(spinSince) >= kSpinUs &&
        windows_.AwaitMailboxWrite(mark, kLongestSleep)) {
      continue;
    }
    wdm::Clock::YieldProcessor();
  }
}

bool VexoECATDevice::DspCmd_WaitAckClear(unsigned net, std::uint32_t limitMs) {
  return WaitMailboxFlag(net, kCmdFlag, false, limitMs);
}

VexoECATDevice::ImmediateAnswer VexoECATDevice::DspCmd_WaitImmediateAnswer(
    unsigned net, DspCmdHdr& answer, std::array<std::uint8_t, kDspMaxAnswerData>& data) {
  const bool came = WaitMailboxFlag(net, kImmAnsFlag, true, kImmediateAnswerWaitMs);
  windows_.WriteMailboxFlag(net, kImmAnsFlag, 0);
  if (!came) return ImmediateAnswer::Missing;
  windows_.ReadNetMem(net, kImmAnsHdr, &answer, sizeof answer);
  if (answer.DataLen > data.size()) return ImmediateAnswer::TooLong;
  windows_.ReadNetMem(net, kImmAnsData, data.data(), answer.DataLen);
  return ImmediateAnswer::Came;
}

}  // namespace vexo
