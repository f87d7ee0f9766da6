/*
 * Runs one network's cycle, answers its commands and gives tests a way to disturb its slaves and
 * drives. The cycle thread, the command handlers and the script calls share the network, its axes
 * and its configuration under mutex_. Commands that cannot finish at once leave an entry in
 * stateChanges_, or a request with the axes, and RunCycle posts their answers in a later cycle.
 * Changes of the AL state go through ApplyState, which also publishes the new state to the
 * dual-port memory.
 */
#include "firmware/NetworkEngine.h"

#include <algorithm>

#include "slaves/AlState.h"
#include "hw/BoardLayout.h"
#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"
#include "firmware/ConfiguredSlaves.h"

namespace sim {

using namespace layout;

// The initialisers run in the order the members are declared, so settings_ can take its size from
// network_. The at() calls throw for a network the description does not have. driveOutputs_
// captures this, which holds because the engine can be neither copied nor moved.
NetworkEngine::NetworkEngine(Board& board, Firmware& firmware, int network)
    : firmware_(firmware),
      inputDma_(board.InputDma()),
      index_(network),
      period_(std::chrono::duration<double>(
                  board.Description().networks.at(static_cast<std::size_t>(network)).cycleTime)
                  .count()),
      dualPort_(board.DualPortArea(network)),
      processData_(board.ProcessDataArea(network)),
      network_(board.Description().networks.at(static_cast<std::size_t>(network))),
      axes_(AxisCapacityOf(board.SubsystemId())),
      settings_(network_.SlaveCount()),
      driveOutputs_([this](std::size_t slave, VirtualSlave& drive) { axes_.WriteDriveOutputs(slave, drive); }) {
  std::lock_guard lock(mutex_);
  // Room for the most starts ever held, so that adding one during a cycle does not allocate.
  heldStarts_.reserve(kMaxHeldStarts);
  for (VirtualSlave& slave : network_.Slaves()) {
    if (ServoDrive* drive = slave.Drive()) drive->SetCyclePeriod(period_);
  }
  stateAreas_.WriteFirmwareInfo(dualPort_, board.Description().firmware);
  PublishNetworkState();
  stateAreas_.WriteProcessingTimes(dualPort_, 0, 0);
}

// Does the cycle's work under mutex_ and collects the answers in local arrays, then posts them to
// the firmware once the lock is released.
void NetworkEngine::RunCycle() {
  // Taken before the lock, so time spent waiting for mutex_ counts as processing time.
  const auto started = Clock::now();
  struct StateAnswer {
    DspCmdHdr command;
    std::int32_t outcome;
  };
  std::array<StateAnswer, kMaxWaitingStateChanges> answered{};
  std::size_t answeredCount = 0;
  std::array<DriveAxes::FinishedRequest, DriveAxes::kMaxFinishedPerCycle> driveRequests{};
  std::size_t driveRequestCount = 0;
  std::array<DspCmdHdr, kMaxHeldStarts> shownStarts{};
  std::size_t shownStartCount = 0;
  {
    std::lock_guard lock(mutex_);
    ++cycles_;
    // Looks at starts held by earlier cycles only; one held further down is first checked in the
    // next cycle.
    shownStartCount = TakeShownStarts(shownStarts);
    // Due cycles never decrease along the queue, so looking at the front is enough. SetAlState
    // keeps at most kMaxWaitingStateChanges entries, so answered has room for all that fall due
    // together.
    while (!stateChanges_.empty() && stateChanges_.front().dueCycle <= cycles_) {
      const std::int32_t outcome = ApplyState(stateChanges_.front().target);
      answered[answeredCount++] = {stateChanges_.front().command, outcome};
      stateChanges_.pop_front();
    }
    network_.SetConfiguredSlaves(config_.SlaveCount());
    network_.BringBackReturnedSlaves();
    axes_.Supervise(network_, processData_, onboardIo_.Inputs());
    axes_.BeginCycle(network_, period_);
    axes_.RunCompares(processData_, outputBitEvents_, onboardIo_);
    axes_.RunPathTriggers(onboardIo_);
    onboardIo_.Run();
    // Has to come before the exchange writes this cycle's image, since it asks whether the
    // previous one was fetched.
    CountMissedImage();
    // The exchange sits between BeginCycle and EndCycle, and calls on driveOutputs_ to put the
    // axes' outputs into their drive slaves.
    processDataExchange_.Run(network_, processData_, dualPort_, driveOutputs_);
    axes_.EndCycle(network_);
    axes_.WriteMotionSection(network_, processData_);
    // Follows the motion section, the last part of the image, so that the transfer count noted
    // belongs to the complete image.
    NoteImageWritten();
    driveRequestCount = axes_.TakeFinishedRequests(driveRequests);
    // Starts from an error state whose record this cycle wrote wait for the
    // transfer that brings it to the host (the driver reads the image that
    // came with an answer as the state after the command).
    if (HostFetchesImages()) {
      // Read after the image is complete: a transfer already counted here may have begun before
      // the start was in the image, so only a later one proves that the host has it.
      const std::uint64_t transfersBefore = inputDma_.TransfersStarted();
      std::size_t kept = 0;
      for (std::size_t i = 0; i < driveRequestCount; ++i) {
        const DriveAxes::FinishedRequest& request = driveRequests[i];
        // Held starts leave the array and the others close up. If the middle one of three requests
        // is held, the first and third end up at 0 and 1 and the count becomes 2.
        if (request.start && heldStarts_.size() < kMaxHeldStarts) {
          heldStarts_.push_back({request.command, transfersBefore, cycles_});
        } else {
          driveRequests[kept++] = request;  // no room: answered as the others
        }
      }
      driveRequestCount = kept;
    }
    PublishNetworkState();
    outputBitEvents_.Deliver(dualPort_);

    const auto measured = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
    // A scripted time replaces the measured one and also enters the maximum, which never falls.
    const auto last = scriptedProcessingTime_.value_or(static_cast<std::uint32_t>(measured));
    longestProcessingTime_ = std::max(longestProcessingTime_, last);
    stateAreas_.WriteProcessingTimes(dualPort_, last, longestProcessingTime_);
  }
  // The requests were answered when the commands came; these answers end the
  // driver's tracking of the commands.
  for (std::size_t i = 0; i < answeredCount; ++i) {
    firmware_.PostDeferredAnswer(index_, answered[i].command, true, StateAnswerOf(answered[i].outcome));
  }
  // Posted without the lag used below, because these starts have already done their waiting in
  // heldStarts_.
  for (std::size_t i = 0; i < shownStartCount; ++i) {
    firmware_.PostDeferredAnswer(index_, shownStarts[i], false, Answer::Completed());
  }
  // These requests were answered "not yet": this answer is their answer. It
  // follows the input image that shows the drive's new state, so that an
  // application reading the status after the answer sees it.
  for (std::size_t i = 0; i < driveRequestCount; ++i) {
    const DriveAxes::FinishedRequest& request = driveRequests[i];
    firmware_.PostDeferredAnswer(index_, request.command, false,
                                 request.carriedOut ? Answer::Completed() : Answer::Failed(result::kDriveRequestFailed),
                                 DeferredDue::AfterCycles(kDriveAnswerLagCycles));
  }
}

// Both conditions are needed: the input channel must be enabled and the network in a state that
// exchanges inputs.
bool NetworkEngine::HostFetchesImages() const {
  return inputDma_.Enabled() && al::ExchangesInputs(network_.CycleState());
}

// An unchanged transfer count means that nothing fetched the last image. If 7 was noted and the
// count is still 7, the image was missed; at 8 it was carried. Images written or due to be
// overwritten while the host fetches none are not counted.
void NetworkEngine::CountMissedImage() {
  if (imageAwaitsTransfer_ && HostFetchesImages() && inputDma_.TransfersFrom(index_) == transfersAtImage_) {
    ++imagesMissed_;
  }
}

void NetworkEngine::NoteImageWritten() {
  imageAwaitsTransfer_ = HostFetchesImages();
  transfersAtImage_ = inputDma_.TransfersFrom(index_);
}

std::uint64_t NetworkEngine::InputImagesMissed() const {
  std::lock_guard lock(mutex_);
  return imagesMissed_;
}

// The predicate copies each start that is due into out and has it erased from heldStarts_. When
// out is full, the rest stay for a later cycle. A start held in cycle 500 goes out in cycle 1500
// at the latest if no transfer shows it, and at the next check once the host stops fetching.
std::size_t NetworkEngine::TakeShownStarts(std::span<DspCmdHdr> out) {
  const bool fetching = HostFetchesImages();
  std::size_t count = 0;
  std::erase_if(heldStarts_, [&](const HeldStart& held) {
    const bool shown = !fetching || inputDma_.FinishedSince(held.transfersBefore, index_) ||
                       cycles_ - held.cycle >= kStartShownLimitCycles;
    if (!shown || count == out.size()) return false;
    out[count++] = held.command;
    return true;
  });
  return count;
}

CommandReply NetworkEngine::SetAlState(const FirmwareCommand& command) {
  if (command.payload.empty() || !al::IsState(command.payload[0])) {
    return CommandReply::AtOnce(Answer::Failed(ecErr_OutOfRange));
  }
  const std::uint8_t target = command.payload[0];
  std::lock_guard lock(mutex_);
  // The queue must be empty as well: after the delay is set back to 0, a new request may not
  // overtake those still waiting.
  if (stateChangeDelay_ == 0 && stateChanges_.empty()) {
    // A slave that stops short fails the request; the slaves' states and AL
    // status codes tell which and why.
    return CommandReply::AtOnce(StateAnswerOf(ApplyState(target)));
  }
  if (stateChanges_.size() >= kMaxWaitingStateChanges) return CommandReply::AtOnce(Answer::Failed(ecErr_OutOfRange));
  // Requests complete in the order they came, never before an earlier one.
  const std::uint64_t due = std::max(cycles_ + std::max<std::uint32_t>(stateChangeDelay_, 1),
                                     stateChanges_.empty() ? 0 : stateChanges_.back().dueCycle);
  // With a delay of 3, a request made at cycle 100 is due in 103. A second one made then with the
  // delay back at 0 would be due in 101 but is moved to 103, and both run in that cycle in order.
  stateChanges_.push_back({target, command.header, due});
  return CommandReply::AtOnce(Answer::With(0, vexo::DspAnsFlag::Final, {}));
}

// Counts the slaves present now, not the configured ones; the lock covers only the count.
CommandReply NetworkEngine::ScanSlaves(const FirmwareCommand&) {
  std::uint32_t found = 0;
  {
    std::lock_guard lock(mutex_);
    found = network_.PresentCount();
  }
  Answer answer = Answer::Completed();
  answer.data.AssignRecord(found);
  return CommandReply::AtOnce(answer);
}

// The packet goes back whole with its answer field filled in. A refused step still completes the
// command, with 0 in that field; only a payload that is no DcStepPacket fails it. The state is
// published afterwards because Take is handed dcReady_ and may change it.
CommandReply NetworkEngine::DcStep(const FirmwareCommand& command) {
  auto packet = RecordIn<DcStepPacket>(command.payload);
  if (!packet) return CommandReply::AtOnce(Answer::Failed(result::kBadPayload));
  std::lock_guard lock(mutex_);
  packet->answer = dcSetup_.Take(packet->step, packet->slaveCount, network_.PresentCount(), dcReady_) ? 1 : 0;
  PublishNetworkState();
  Answer answer = Answer::Completed();
  answer.data.AssignRecord(*packet);
  return CommandReply::AtOnce(answer);
}

// The order matters: the configuration and dcReady_ are reset before ApplyState, which takes the
// slave count, now 0, from config_ and publishes the DC-ready bit.
void NetworkEngine::Restart() {
  std::lock_guard lock(mutex_);
  dcSetup_.Reset();
  dcReady_ = false;
  config_.Clear();
  config_.SetHostConfigFlag(0);
  axes_.Unmap();
  axes_.ResetSettings();
  settings_.Clear();
  RestoreSlaves(network_);
  ApplyState(al::kInit);
  onboardIo_.SetOutputs(0);
}

std::int32_t NetworkEngine::ApplyState(std::uint8_t target) {
  // The configured count may have changed since the last cycle passed it on, so it is refreshed
  // before the request.
  network_.SetConfiguredSlaves(config_.SlaveCount());
  const bool reached = network_.RequestState(target);
  // The axes' drives take starts as their slaves' new states say from now
  // on, not from the next cycle: a start made as soon as the network reads
  // OP finds its drive there.
  axes_.NoteReachability(network_);
  PublishNetworkState();
  if (reached) return 0;
  // With no slave present the failure is reported as no answer; with at least one, as a refused
  // state.
  return network_.PresentCount() != 0 ? result::kStateRefused : result::kNoSlaveAnswered;
}

Answer NetworkEngine::StateAnswerOf(std::int32_t outcome) {
  return outcome == 0 ? Answer::Completed() : Answer::Failed(outcome);
}

void NetworkEngine::PublishNetworkState() {
  // The slaves' bytes first: whoever reads the network's state finds each
  // present slave's byte already at least that state.
  stateAreas_.PublishSlaveStates(dualPort_, network_);
  stateAreas_.WriteNetworkState(dualPort_, network_.State(), network_.CycleState(), dcReady_);
}

std::size_t NetworkEngine::SlaveCount() const {
  std::lock_guard lock(mutex_);
  return network_.SlaveCount();
}

std::uint8_t NetworkEngine::NetworkState() const {
  std::lock_guard lock(mutex_);
  return network_.State();
}

std::uint8_t NetworkEngine::SlaveStateByte(std::size_t slave) const {
  std::lock_guard lock(mutex_);
  const VirtualSlave* found = Find(slave);
  return found != nullptr ? found->StateByte() : 0;
}

std::optional<std::uint16_t> NetworkEngine::SlaveRegister16(std::size_t slave, std::uint16_t address) const {
  std::lock_guard lock(mutex_);
  const VirtualSlave* found = Find(slave);
  // Both bytes of the register must lie inside the memory. The sum is made in 32 bits, so 0xFFFF
  // gives 0x10001 and is refused.
  if (found == nullptr || std::uint32_t{address} + 2 > kEscMemorySize) return std::nullopt;
  return found->Register16(address);
}

std::optional<SlaveIdentity> NetworkEngine::Identity(std::size_t slave) const {
  std::lock_guard lock(mutex_);
  const VirtualSlave* found = Find(slave);
  if (found == nullptr) return std::nullopt;
  return found->Description().identity;
}

bool NetworkEngine::SetSlaveInputs(std::size_t slave, std::size_t offset, std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  VirtualSlave* found = Find(slave);
  // The offset is checked first so that the subtraction cannot wrap. With 8 input bytes and offset
  // 6, two bytes are accepted and three refused.
  if (found == nullptr || offset > found->Sizes().inputs || bytes.size() > found->Sizes().inputs - offset) return false;
  return found->WriteMemory(kInputRam + static_cast<std::uint32_t>(offset), bytes);
}

std::vector<std::uint8_t> NetworkEngine::SlaveInputs(std::size_t slave) const {
  std::lock_guard lock(mutex_);
  const VirtualSlave* found = Find(slave);
  if (found == nullptr) return {};
  // The buffer's size decides how much is read; the caller gets a copy that later cycles do not
  // change.
  std::vector<std::uint8_t> bytes(found->Sizes().inputs);
  found->ReadMemory(kInputRam, bytes);
  return bytes;
}

std::vector<std::uint8_t> NetworkEngine::SlaveOutputs(std::size_t slave) const {
  std::lock_guard lock(mutex_);
  const VirtualSlave* found = Find(slave);
  if (found == nullptr) return {};
  std::vector<std::uint8_t> bytes(found->Sizes().outputs);
  found->ReadMemory(kOutputRam, bytes);
  return bytes;
}

bool NetworkEngine::SetSlavePresent(std::size_t slave, bool present) {
  std::lock_guard lock(mutex_);
  if (Find(slave) == nullptr) return false;
  network_.SetPresent(slave, present);
  return true;
}

bool NetworkEngine::SetSlaveLink(std::size_t slave, int port, bool up) {
  std::lock_guard lock(mutex_);
  return network_.SetLink(slave, port, up);
}

bool NetworkEngine::RaiseErrorCounter(std::size_t slave, EscErrorCounter counter, int port, unsigned count) {
  std::lock_guard lock(mutex_);
  VirtualSlave* found = Find(slave);
  return found != nullptr && found->Registers().AddErrors(counter, port, count);
}

// The refusal takes effect when a later request asks for the state; this call does not move the
// slave.
bool NetworkEngine::RefuseState(std::size_t slave, std::uint8_t state, std::uint16_t alStatusCode) {
  std::lock_guard lock(mutex_);
  VirtualSlave* found = Find(slave);
  if (found == nullptr || !al::IsState(state)) return false;
  found->RefuseState(state, alStatusCode);
  return true;
}

bool NetworkEngine::RefuseNextStateChange(std::size_t slave, std::uint16_t alStatusCode) {
  std::lock_guard lock(mutex_);
  VirtualSlave* found = Find(slave);
  if (found == nullptr) return false;
  found->RefuseNextChange(alStatusCode);
  return true;
}

bool NetworkEngine::ClearRefusal(std::size_t slave) {
  std::lock_guard lock(mutex_);
  VirtualSlave* found = Find(slave);
  if (found == nullptr) return false;
  found->ClearRefusal();
  return true;
}

// Does not wait behind queued command 20 requests, which still run in their own cycles. True only
// says that the value is an AL state: a slave may have refused it, and the outcome is dropped.
bool NetworkEngine::RequestAlState(std::uint8_t state) {
  if (!al::IsState(state)) return false;
  std::lock_guard lock(mutex_);
  ApplyState(state);
  return true;
}

// Applies to requests made from now on; those already queued keep their due cycle.
void NetworkEngine::SetStateChangeDelay(std::uint32_t cycles) {
  std::lock_guard lock(mutex_);
  stateChangeDelay_ = cycles;
}

void NetworkEngine::SetDcReady(bool ready) {
  std::lock_guard lock(mutex_);
  dcReady_ = ready;
  // Puts the bit into the state word at once instead of with the next cycle.
  PublishNetworkState();
}

bool NetworkEngine::DcReady() const {
  std::lock_guard lock(mutex_);
  return dcReady_;
}

bool NetworkEngine::DcSetupOpen() const {
  std::lock_guard lock(mutex_);
  return dcSetup_.Open();
}

void NetworkEngine::RefuseDcStep(std::optional<std::uint8_t> step) {
  std::lock_guard lock(mutex_);
  dcSetup_.Refuse(step);
}

void NetworkEngine::SetFirmwareInfo(const FirmwareInfo& info) {
  std::lock_guard lock(mutex_);
  stateAreas_.WriteFirmwareInfo(dualPort_, info);
}

// Used from the next processing time written on. The longest time is not reset, so a larger
// earlier value stays.
void NetworkEngine::SetProcessingTime(std::optional<std::uint32_t> microseconds) {
  std::lock_guard lock(mutex_);
  scriptedProcessingTime_ = microseconds;
}

// The event waits in outputBitEvents_ until RunCycle delivers it; false means that it was not
// queued.
bool NetworkEngine::PostOutputBitEvent(const OutputBitEvent& event) {
  std::lock_guard lock(mutex_);
  return outputBitEvents_.Queue(event);
}

std::size_t NetworkEngine::OutputBitEventsWaiting() const {
  std::lock_guard lock(mutex_);
  return outputBitEvents_.Waiting();
}

}  // namespace sim

namespace sim {

bool NetworkEngine::RaiseDriveAlarm(int axis, std::uint16_t code) {
  std::lock_guard lock(mutex_);
  ServoAxis* drive = axes_.DriveOf(network_, axis);
  if (drive == nullptr) return false;
  drive->RaiseFault(code);
  return true;
}

bool NetworkEngine::HoldDriveAlarm(int axis, std::uint16_t code) {
  // WithDrive takes mutex_ itself, so this method must not lock it as well: the mutex is not
  // recursive and the call would hang.
  return WithDrive(axis, [code](ServoAxis& drive) { drive.RaiseAlarm(code); });
}

bool NetworkEngine::ClearDriveAlarm(int axis) {
  return WithDrive(axis, [](ServoAxis& drive) { drive.ClearAlarm(); });
}

bool NetworkEngine::SetFollowingError(int axis, std::int32_t counts) {
  std::lock_guard lock(mutex_);
  ServoAxis* drive = axes_.DriveOf(network_, axis);
  if (drive == nullptr) return false;
  drive->SetFollowingError(counts);
  return true;
}

bool NetworkEngine::DelayMoveStart(int axis, std::uint32_t cycles) {
  std::lock_guard lock(mutex_);
  // The delay is set in the axis's motion engine, not in its drive, so the check here is for an
  // engine.
  motion::AxisMotion* engine = axes_.Motion(axis);
  if (engine == nullptr) return false;
  engine->DelayNextStart(cycles);
  return true;
}

}  // namespace sim
