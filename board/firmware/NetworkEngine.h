#pragma once
// The firmware's model of one network: its virtual segment, its cycle work
// and its network commands, plus the script interface tests use to drive it.
//
// The cycle work, in order: state changes due in this cycle are carried out
// (and their deferred answers handed to the firmware), process data are
// exchanged with the slaves, the state areas are updated, a waiting
// output-bit event is posted and the processing time is written. The
// owner then posts due answers, raises the cycle interrupt and serves the
// DMA channels.
//
// AL state requests (command 20) complete at once by default: the answer is
// final and done. With a delay of n cycles the command is answered final at
// once (the request returns its index while the driver keeps tracking the
// command), carried out in the n-th cycle after it and then answered done.
//
// A committed configuration (command 2) configures the slaves and the drive
// axes; the cycle then also runs the axes' motion engines around the
// process-data exchange (they drive the drives' control words and targets)
// and writes the motion status section of the axes. Servo and alarm-reset
// commands are answered once the drive carried them out.
//
// Every entry point is safe from any thread; one mutex guards the network.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "hw/Board.h"
#include "BoardDescription.h"
#include "firmware/DcSetupPhase.h"
#include "firmware/DriveAxes.h"
#include "firmware/Firmware.h"
#include "firmware/FirmwareSettings.h"
#include "firmware/NetworkConfig.h"
#include "firmware/OnboardIo.h"
#include "firmware/OutputBitEvents.h"
#include "firmware/ProcessDataExchange.h"
#include "firmware/StateAreas.h"
#include "slaves/VirtualNetwork.h"

namespace sim {

// What the firmware's command families work on, under the engine's lock.
struct NetworkModel {
  VirtualNetwork& network;
  NetworkConfig& config;
  DriveAxes& axes;
  FirmwareSettings& settings;
};
struct NetworkView {
  const VirtualNetwork& network;
  const NetworkConfig& config;
  const DriveAxes& axes;
  const FirmwareSettings& settings;
};

class NetworkEngine {
 public:
  // State requests that may wait for their cycle; more are refused.
  static constexpr std::size_t kMaxWaitingStateChanges = 32;
  // Cycles between the one that sees a servo or alarm-reset request carried
  // out and its answer: by then the input image showing it has gone out.
  static constexpr std::uint32_t kDriveAnswerLagCycles = 2;
  // A start taken from an error state is answered once the host holds an
  // input image that shows it: an input transfer that started after the
  // cycle showing the start has finished. While the host fetches no images
  // (the input channel off, the network below SAFE-OP) it is answered
  // kDriveAnswerLagCycles after that cycle, or at once when the fetching
  // stops; a host that fetches none of this network's images has it after
  // kStartShownLimitCycles.
  static constexpr std::uint64_t kStartShownLimitCycles = 1000;

  // `network` is one of `board`'s; its description passed CheckBoardDescription.
  NetworkEngine(Board& board, Firmware& firmware, int network);
  NetworkEngine(const NetworkEngine&) = delete;
  NetworkEngine& operator=(const NetworkEngine&) = delete;

  // --- The cycle thread.
  void RunCycle();

  // --- Command handlers (the firmware thread).
  CommandReply SetAlState(const FirmwareCommand& command);
  CommandReply ScanSlaves(const FirmwareCommand& command);
  // Command 27, a step of the distributed-clock set-up (see DcSetupPhase).
  CommandReply DcStep(const FirmwareCommand& command);
  // Runs `handler(NetworkModel)` under the network's lock and returns what it returns.
  template <class Handler>
  decltype(auto) Serve(Handler&& handler) {
    std::lock_guard lock(mutex_);
    return handler(NetworkModel{network_, config_, axes_, settings_});
  }
  // The firmware restarted: the configuration, the host-configuration flag,
  // the axes' settings and the firmware's settings are gone, the slaves are
  // back to their descriptions and in INIT.
  void Restart();

  // --- Script interface. Slave indexes out of range are refused (false,
  // nothing, 0) and change nothing.
  // Runs `reader(NetworkView)` under the network's lock and returns what it returns.
  template <class Reader>
  decltype(auto) Inspect(Reader&& reader) const {
    std::lock_guard lock(mutex_);
    return reader(NetworkView{network_, config_, axes_, settings_});
  }
  std::size_t SlaveCount() const;
  std::uint8_t NetworkState() const;
  // The state byte the board publishes for the slave (0 when absent).
  std::uint8_t SlaveStateByte(std::size_t slave) const;
  std::optional<std::uint16_t> SlaveRegister16(std::size_t slave, std::uint16_t address) const;
  std::optional<SlaveIdentity> Identity(std::size_t slave) const;

  // The slave's own process data: inputs it reports (written here), outputs
  // it holds (read here), relative to the start of each.
  bool SetSlaveInputs(std::size_t slave, std::size_t offset, std::span<const std::uint8_t> bytes);
  std::vector<std::uint8_t> SlaveInputs(std::size_t slave) const;
  std::vector<std::uint8_t> SlaveOutputs(std::size_t slave) const;

  bool SetSlavePresent(std::size_t slave, bool present);
  // Takes the link at a slave's port down or up (see VirtualNetwork::SetLink).
  bool SetSlaveLink(std::size_t slave, int port, bool up);
  // Errors seen on the wire at a slave: the controller's counter grows by
  // `count`, saturating at 0xFF (`port` for the per-port counters).
  bool RaiseErrorCounter(std::size_t slave, EscErrorCounter counter, int port, unsigned count);
  // The slave refuses to enter `state`, reporting `alStatusCode`.
  bool RefuseState(std::size_t slave, std::uint8_t state, std::uint16_t alStatusCode);
  // The slave refuses the next change of its state, whatever the state
  // asked for, reporting `alStatusCode`; later changes go through.
  bool RefuseNextStateChange(std::size_t slave, std::uint16_t alStatusCode);
  bool ClearRefusal(std::size_t slave);

  // Carries out an AL state request at once, as command 20 would; false for
  // a value that is no AL state.
  bool RequestAlState(std::uint8_t state);
  // Cycles between command 20 and its effect; 0: at once.
  void SetStateChangeDelay(std::uint32_t cycles);

  // The DC-ready bit of the network's state word; a set-up (command 27)
  // also sets and clears it.
  void SetDcReady(bool ready);
  bool DcReady() const;
  bool DcSetupOpen() const;
  // The board refuses this step of command 27 (nothing: no refusal).
  void RefuseDcStep(std::optional<std::uint8_t> step);
  void SetFirmwareInfo(const FirmwareInfo& info);
  // A fixed processing time instead of the measured one; nothing: measured.
  void SetProcessingTime(std::optional<std::uint32_t> microseconds);

  // Queues an output-bit event, posted with a coming cycle.
  bool PostOutputBitEvent(const OutputBitEvent& event);
  std::size_t OutputBitEventsWaiting() const;

  // --- Drive axes (configured axes only; false for any other).
  // The axis's drive faults with the CiA 402 error `code`.
  bool RaiseDriveAlarm(int axis, std::uint16_t code);
  // The same, but the alarm's cause stays until ClearDriveAlarm: no alarm
  // reset takes the drive out of its fault before (see ServoAxis::RaiseAlarm).
  bool HoldDriveAlarm(int axis, std::uint16_t code);
  bool ClearDriveAlarm(int axis);
  // The drive's position loop gets slower, so that it trails the command by
  // `counts` more at a move's top speed (see ServoAxis::SetFollowingError).
  bool SetFollowingError(int axis, std::int32_t counts);
  // The axis's next move starts, and shows, only `cycles` cycles after it was taken.
  bool DelayMoveStart(int axis, std::uint32_t cycles);
  // Runs `work(ServoAxis&)` on the axis's drive under the network's lock:
  // the machine around its motor (home switch, index pulses, probe inputs),
  // its settling; false for an axis without a drive.
  template <class Work>
  bool WithDrive(int axis, Work&& work) {
    std::lock_guard lock(mutex_);
    ServoAxis* drive = axes_.DriveOf(network_, axis);
    if (drive == nullptr) return false;
    work(*drive);
    return true;
  }
  // The cycle time the engines and drives run at, in seconds.
  double CyclePeriod() const { return period_; }

  // Cycles whose input image no transfer carried to the host before the
  // next cycle wrote over it, counted while the host fetches images (the
  // input channel enabled, the network in SAFE-OP or OP): images the
  // driver never received.
  std::uint64_t InputImagesMissed() const;

  // --- I/O modules (slaves of a digital or analog I/O kind; false, nothing
  // for any other slave or channel). Inputs set here go into the slave's
  // inputs at once; a script gives one value per coming cycle (see IoModule).
  // Either takes the place of the channels' signals from the description.
  bool SetDigitalInputs(std::size_t slave, std::uint32_t bits);
  // One digital input to `level`, or the other way than it reads (nothing);
  // the level it reads now.
  std::optional<bool> SetDigitalInput(std::size_t slave, int channel, std::optional<bool> level);
  // An analog input to the raw value nearest `value` in the module's units
  // (clamped to its field); the raw value.
  std::optional<std::int32_t> SetAnalogInputValue(std::size_t slave, int channel, double value);
  bool ScriptDigitalInputs(std::size_t slave, std::vector<std::uint32_t> perCycle);
  bool SetAnalogInput(std::size_t slave, int channel, std::int32_t raw);
  bool ScriptAnalogInput(std::size_t slave, int channel, std::vector<std::int32_t> perCycle);
  // What an output module's terminals drive: the outputs it received while
  // the slave is in OP, 0 (its safe state) otherwise; analog values raw,
  // sign-extended for a signed module.
  std::optional<std::uint32_t> DigitalOutputs(std::size_t slave) const;
  std::optional<std::int32_t> AnalogOutput(std::size_t slave, int channel) const;

  // --- The board's own digital inputs and outputs.
  void SetOnboardInputs(std::uint8_t bits);
  void ScriptOnboardInputs(std::vector<std::uint8_t> perCycle);
  std::uint8_t OnboardOutputs() const;
  // Command 62: the payload's first byte becomes the output byte.
  CommandReply SetOnboardOutputs(const FirmwareCommand& command);

 private:
  struct StateChange {
    std::uint8_t target;
    DspCmdHdr command;
    std::uint64_t dueCycle;
  };
  using Clock = std::chrono::steady_clock;

  // Under mutex_. 0 when every present slave reached `target`; else the
  // board result: a slave refused, or no slave answers.
  std::int32_t ApplyState(std::uint8_t target);
  static Answer StateAnswerOf(std::int32_t outcome);
  // The slaves' state bytes, then the network's state as its slaves are now
  // into the information block: the network never reads ahead of a slave.
  void PublishNetworkState();
  const VirtualSlave* Find(std::size_t slave) const {
    return slave < network_.SlaveCount() ? &network_.Slave(slave) : nullptr;
  }
  VirtualSlave* Find(std::size_t slave) {
    return slave < network_.SlaveCount() ? &network_.Slave(slave) : nullptr;
  }

  struct HeldStart {
    DspCmdHdr command;
    std::uint64_t transfersBefore;  // input transfers started before its image was written
    std::uint64_t cycle;
  };
  // Under mutex_: whether the host fetches this network's input images.
  bool HostFetchesImages() const;
  // Under mutex_: moves the held starts whose image the host holds into `out`; returns how many.
  std::size_t TakeShownStarts(std::span<DspCmdHdr> out);
  // Under mutex_, around the writing of this cycle's input image.
  void CountMissedImage();
  void NoteImageWritten();

  Firmware& firmware_;
  const DmaChannel& inputDma_;
  const int index_;
  const double period_;
  MemoryArea dualPort_;
  MemoryArea processData_;

  mutable std::mutex mutex_;
  VirtualNetwork network_;
  NetworkConfig config_;
  DriveAxes axes_;
  FirmwareSettings settings_;
  FirmwareOutputs driveOutputs_;  // the axes' outputs into their drive slaves
  ProcessDataExchange processDataExchange_;
  StateAreas stateAreas_;
  OutputBitEvents outputBitEvents_;
  OnboardIo onboardIo_{dualPort_};
  std::deque<StateChange> stateChanges_;
  std::uint32_t stateChangeDelay_ = 0;
  std::uint64_t cycles_ = 0;
  // The last image written while the host fetched images, and the input
  // transfers from this network's area by then.
  bool imageAwaitsTransfer_ = false;
  std::uint64_t transfersAtImage_ = 0;
  std::uint64_t imagesMissed_ = 0;
  std::vector<HeldStart> heldStarts_;  // at most kMaxHeldStarts, reserved
  static constexpr std::size_t kMaxHeldStarts = DriveAxes::kMaxFinishedPerCycle;
  bool dcReady_ = false;
  DcSetupPhase dcSetup_;
  std::optional<std::uint32_t> scriptedProcessingTime_;
  std::uint32_t longestProcessingTime_ = 0;
};

}  // namespace sim
