#pragma once
// List motion of one network: eight channels, each owning a set of axes and
// a bounded list of steps (motion commands for its axes, delays, output
// changes) that it executes one after the other once it runs. A step starts
// only when the previous one has completed: a motion step completes when
// every axis it moves is idle again, a delay when its time has passed, a
// setting or an output change at once.
//
// A step the board does not carry out fails the run: a command the board
// refuses (an emergency stop in force, a bad value), or a move that ends
// without having run to its end (cut short by an emergency stop, or ended
// in an error state such as a drive alarm or a software limit). The
// channel then stands in the failed state: the step that failed is the
// step its run information names, and it stays first in the list with
// every step behind it, none of them counted as completed. A new run takes
// the failed step again; a clear (or a stop that clears) drops it. A motion
// step that was cut short is taken up again where it was cut: its move goes
// on to the end point it had (a relative move does not start over from
// where the axes stand), so the list still ends where it was programmed.
//
// The model decides what runs when; carrying out a step (dispatching its
// command, switching an output) and telling whether axes still move is the
// firmware's, through StepRunner. Not thread-safe: its owner guards it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace sim::motion {

inline constexpr std::uint16_t kListDelayStep = 670;
inline constexpr std::uint16_t kListOutputStep = 672;

// Run states of a channel, as the board reports them.
enum class ListRunState : std::int32_t { Idle = 0, Running = 1, Stopped = 2, Finished = 3, Failed = -1 };

struct ListStep {
  std::uint16_t code = 0;
  std::vector<std::uint8_t> payload;
  std::uint64_t axes = 0;  // axes whose idleness completes a motion step
  std::int32_t id = 0;     // the channel's step id when the step was taken
  std::int32_t param1 = 0;
  std::int32_t param2 = 0;
  bool cut = false;        // its motion started and was cut short
};

// A step as it was carried out, for the script interface.
struct ExecutedStep {
  int channel = 0;
  std::uint64_t cycle = 0;
  ListStep step;
};

class StepRunner {
 public:
  virtual ~StepRunner() = default;
  // Carries out a motion or setting step's command; false when refused.
  virtual bool Execute(const ListStep& step) = 0;
  // Takes a cut motion step up again: its move goes on to the end point it
  // had; false when refused.
  virtual bool Resume(const ListStep& step) = 0;
  // Switches the output a step names (payload of an output step).
  virtual void SwitchOutput(const ListStep& step) = 0;
  virtual bool AnyMoving(std::uint64_t axes) = 0;
  // Whether every axis ran its last move to its end (see AxisMotion::LastMoveCompleted).
  virtual bool MovesCompleted(std::uint64_t axes) = 0;
  // Stops the axes: slowing down (mode 0) or at once.
  virtual void StopAxes(std::uint64_t axes, std::uint8_t mode) = 0;
};

class ListMotion {
 public:
  static constexpr int kChannels = 8;
  static constexpr std::size_t kDefaultCapacity = 32;
  static constexpr std::size_t kMaxCapacity = 4096;
  static constexpr std::size_t kHistoryLimit = 65536;

  explicit ListMotion(double cyclePeriod) : cyclePeriod_(cyclePeriod) {}

  static bool ValidChannel(int channel) { return channel >= 0 && channel < kChannels; }

  // Begins `channel` for the axes of `axes`, dropping its list; axes that
  // another channel held pass to this one.
  void Begin(int channel, std::uint64_t axes);
  // Ends the channel: its list is dropped and its axes released; a running
  // motion step goes on to its end on its own.
  void End(int channel);
  bool Begun(int channel) const { return channels_[Index(channel)].begun; }
  // The begun channel that holds any axis of `axes`, or -1.
  int ChannelOf(std::uint64_t axes) const;

  // Appends a step; false when the list is full (nothing stored).
  bool Append(int channel, ListStep step);
  bool Run(int channel);
  // Stops the run: the running motion step's axes stop by `mode` (0 slow
  // down, other at once) and that step ends; `clear` also drops the steps
  // not yet started.
  void Stop(int channel, std::uint8_t mode, bool clear, StepRunner& runner);
  // Drops the steps not yet started.
  void Clear(int channel);

  void SetStepId(int channel, std::int32_t id) { channels_[Index(channel)].nextId = id; }
  std::int32_t StepId(int channel) const { return channels_[Index(channel)].nextId; }
  void SetStepParams(int channel, std::int32_t first, std::int32_t second);
  std::array<std::int32_t, 2> StepParams(int channel) const;

  ListRunState RunState(int channel) const { return channels_[Index(channel)].state; }
  // Steps not yet completed, the running one included.
  std::int32_t Remaining(int channel) const;
  // {id of the running or last step, index of that step since the begin,
  // steps completed since the begin}.
  std::array<std::int32_t, 3> RunStepInfo(int channel) const;
  // The parameters of the running or last step.
  std::array<std::int32_t, 2> RunStepParams(int channel) const;
  std::uint64_t Axes(int channel) const { return channels_[Index(channel)].axes; }

  // One cycle: every running channel completes its running step when it is
  // done and starts the following ones that may start.
  void Advance(StepRunner& runner);

  void SetCapacity(std::size_t steps);
  std::size_t Capacity() const { return capacity_; }
  std::uint64_t ListFullRefusals() const { return listFullRefusals_; }
  // The steps carried out since the history was last taken (oldest first;
  // the oldest are dropped beyond kHistoryLimit).
  std::vector<ExecutedStep> TakeHistory();

 private:
  struct Channel {
    bool begun = false;
    std::uint64_t axes = 0;
    std::deque<ListStep> list;
    ListRunState state = ListRunState::Idle;
    bool stepRunning = false;  // list.front() is under way
    std::uint64_t delayCycles = 0;
    std::int32_t nextId = 0;
    std::int32_t param1 = 0;
    std::int32_t param2 = 0;
    std::int32_t lastId = 0;
    std::int32_t lastParam1 = 0;
    std::int32_t lastParam2 = 0;
    std::int32_t stepIndex = -1;
    std::int32_t completed = 0;
  };
  static std::size_t Index(int channel) { return static_cast<std::size_t>(channel); }
  void AdvanceChannel(int channel, Channel& state, StepRunner& runner);
  enum class Start { Running, Completed, Failed };
  Start StartStep(int channel, Channel& state, StepRunner& runner);
  void CompleteStep(Channel& state);
  // The running (or just started) step was not carried out: the run stops
  // on it, leaving it first in the list.
  void FailStep(Channel& state);

  double cyclePeriod_;
  std::array<Channel, kChannels> channels_{};
  std::size_t capacity_ = kDefaultCapacity;
  std::uint64_t listFullRefusals_ = 0;
  std::uint64_t cycle_ = 0;
  std::deque<ExecutedStep> history_;
};

}  // namespace sim::motion
