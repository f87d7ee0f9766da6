/*
 * Works through each channel's queue of steps, one step at a time. Append stamps a step and queues
 * it, Run arms the channel, and Advance, once per cycle, first settles the step under way and then
 * starts further ones until one needs time, one fails or the list is empty. The step under way
 * stays at the front of its list until CompleteStep pops it, so stepRunning and list.front()
 * belong together.
 */
#include "motion/ListMotion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

namespace sim::motion {

namespace {

// Steps started in one cycle by one channel at most: settings and output
// changes complete at once, so a long run of them spreads over cycles.
constexpr int kMaxStepsPerCycle = 16;

}  // namespace

void ListMotion::Begin(int channel, std::uint64_t axes) {
  // Keeps an axis in one channel at most. Steps already queued elsewhere keep their own axis
  // masks.
  for (int other = 0; other < kChannels; ++other) channels_[Index(other)].axes &= ~axes;
  Channel& state = channels_[Index(channel)];
  // The step id counter outlives the reset, while the list, the step parameters and the counters
  // start over. A step under way is forgotten without its axes being stopped.
  const std::int32_t nextId = state.nextId;
  state = Channel{};
  state.begun = true;
  state.axes = axes;
  state.nextId = nextId;
}

void ListMotion::End(int channel) {
  Channel& state = channels_[Index(channel)];
  const std::int32_t nextId = state.nextId;
  state = Channel{};
  state.nextId = nextId;
}

int ListMotion::ChannelOf(std::uint64_t axes) const {
  if (axes == 0) return -1;
  for (int channel = 0; channel < kChannels; ++channel) {
    const Channel& state = channels_[Index(channel)];
    if (state.begun && (state.axes & axes) != 0) return channel;
  }
  return -1;
}

bool ListMotion::Append(int channel, ListStep step) {
  Channel& state = channels_[Index(channel)];
  if (state.list.size() >= capacity_) {
    ++listFullRefusals_;
    return false;
  }
  step.id = state.nextId++;
  step.param1 = state.param1;
  step.param2 = state.param2;
  state.list.push_back(std::move(step));
  // A run that had worked off its list wakes up for the new step; a stopped or failed channel
  // waits for Run.
  if (state.state == ListRunState::Finished) state.state = ListRunState::Running;
  return true;
}

bool ListMotion::Run(int channel) {
  Channel& state = channels_[Index(channel)];
  if (!state.begun) return false;
  state.state = state.list.empty() ? ListRunState::Finished : ListRunState::Running;
  return true;
}

void ListMotion::Stop(int channel, std::uint8_t mode, bool clear, StepRunner& runner) {
  Channel& state = channels_[Index(channel)];
  if (state.stepRunning) {
    runner.StopAxes(state.list.front().axes, mode);
    // The stopped step counts as completed and leaves the list, so a later run begins with the
    // step behind it.
    CompleteStep(state);
  }
  if (clear) state.list.clear();
  if (state.begun) state.state = ListRunState::Stopped;
}

void ListMotion::Clear(int channel) {
  Channel& state = channels_[Index(channel)];
  // Advance still reads the front step while it is under way, so that one stays. A failed step is
  // no longer running and is dropped with the rest.
  const auto keep = state.stepRunning ? std::min<std::size_t>(state.list.size(), 1) : 0;
  state.list.resize(keep);
}

void ListMotion::SetStepParams(int channel, std::int32_t first, std::int32_t second) {
  Channel& state = channels_[Index(channel)];
  state.param1 = first;
  state.param2 = second;
}

std::array<std::int32_t, 2> ListMotion::StepParams(int channel) const {
  const Channel& state = channels_[Index(channel)];
  return {state.param1, state.param2};
}

std::int32_t ListMotion::Remaining(int channel) const {
  return static_cast<std::int32_t>(channels_[Index(channel)].list.size());
}

std::array<std::int32_t, 3> ListMotion::RunStepInfo(int channel) const {
  const Channel& state = channels_[Index(channel)];
  return {state.lastId, state.stepIndex, state.completed};
}

std::array<std::int32_t, 2> ListMotion::RunStepParams(int channel) const {
  const Channel& state = channels_[Index(channel)];
  return {state.lastParam1, state.lastParam2};
}

void ListMotion::Advance(StepRunner& runner) {
  ++cycle_;
  for (int channel = 0; channel < kChannels; ++channel) {
    Channel& state = channels_[Index(channel)];
    if (state.begun && state.state == ListRunState::Running) AdvanceChannel(channel, state, runner);
  }
}

void ListMotion::AdvanceChannel(int channel, Channel& state, StepRunner& runner) {
  if (state.stepRunning) {
    const ListStep& step = state.list.front();
    if (step.code == kListDelayStep) {
      if (state.delayCycles > 0) --state.delayCycles;
      if (state.delayCycles > 0) return;
    } else if (runner.AnyMoving(step.axes)) {
      return;
    } else if (!runner.MovesCompleted(step.axes)) {
      // The mark makes the next run resume this move instead of executing it anew. A command
      // refused at its start fails without being marked.
      state.list.front().cut = true;
      FailStep(state);
      return;
    }
    CompleteStep(state);
  }
  for (int started = 0; started < kMaxStepsPerCycle && !state.list.empty(); ++started) {
    const Start start = StartStep(channel, state, runner);
    if (start == Start::Running) return;
    if (start == Start::Failed) {
      FailStep(state);
      return;
    }
    CompleteStep(state);
  }
  // With steps left over after the bound, the channel stays running and goes on in the next cycle.
  if (state.list.empty()) state.state = ListRunState::Finished;
}

ListMotion::Start ListMotion::StartStep(int channel, Channel& state, StepRunner& runner) {
  const ListStep& step = state.list.front();
  state.stepRunning = true;
  state.stepIndex = state.completed;  // a failed step taken again keeps its index
  state.lastId = step.id;
  state.lastParam1 = step.param1;
  state.lastParam2 = step.param2;
  // Recorded before the outcome is known, so a refused step shows up too, and a step taken again
  // shows up twice.
  history_.push_back({channel, cycle_, step});
  if (history_.size() > kHistoryLimit) history_.pop_front();

  if (step.code == kListDelayStep) {
    std::int32_t milliseconds = 0;
    if (step.payload.size() >= 8) std::memcpy(&milliseconds, step.payload.data() + 4, sizeof milliseconds);
    // Rounded up, so a delay is not cut short: 5 ms at a 2 ms cycle gives 3 cycles, and a delay
    // started in cycle 10 completes in cycle 13. A negative time or a payload under 8 bytes gives
    // no delay.
    const double cycles = std::ceil(std::max(0, milliseconds) / 1000.0 / cyclePeriod_);
    state.delayCycles = static_cast<std::uint64_t>(cycles);
    return state.delayCycles == 0 ? Start::Completed : Start::Running;
  }
  if (step.code == kListOutputStep) {
    runner.SwitchOutput(step);
    return Start::Completed;
  }
  // A setting completes at once; a move started completes when its axes
  // are idle, seen from the next cycle on.
  if (!(step.cut ? runner.Resume(step) : runner.Execute(step))) return Start::Failed;
  // A command that leaves none of the step's axes moving completes here, without MovesCompleted
  // being asked.
  return runner.AnyMoving(step.axes) ? Start::Running : Start::Completed;
}

void ListMotion::CompleteStep(Channel& state) {
  if (!state.stepRunning) return;
  state.stepRunning = false;
  state.delayCycles = 0;
  state.list.pop_front();
  ++state.completed;
}

void ListMotion::FailStep(Channel& state) {
  state.stepRunning = false;
  state.delayCycles = 0;
  state.state = ListRunState::Failed;
}

// A smaller capacity does not shorten a longer list; it refuses appends until the list has drained
// below it.
void ListMotion::SetCapacity(std::size_t steps) { capacity_ = std::clamp<std::size_t>(steps, 1, kMaxCapacity); }

std::vector<ExecutedStep> ListMotion::TakeHistory() {
  std::vector<ExecutedStep> taken(std::make_move_iterator(history_.begin()), std::make_move_iterator(history_.end()));
  history_.clear();
  return taken;
}

}  // namespace sim::motion
