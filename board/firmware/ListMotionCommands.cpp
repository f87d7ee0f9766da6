/*
 * Turns motion commands for the axes of a begun channel into steps of that channel's list and
 * carries the steps out from the cycle. Route, installed as the dispatch's router, works out a
 * command's axes and appends a copy to the channel that holds them, while Serve answers the list
 * commands themselves. RunCycle passes a Runner to lists_, and through it a due step returns to
 * its ordinary handler. All of them share lists_ under mutex_, which is held before the engine is
 * entered.
 */
#include "firmware/ListMotionCommands.h"

#include <algorithm>
#include <cstring>

#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"
#include "firmware/InterpolationCommands.h"
#include "firmware/MotionCommands.h"

namespace sim {

namespace {

using motion::ListMotion;
using motion::ListStep;

#pragma pack(push, 1)
struct ChannelPayload {
  std::int32_t channel;
};
struct BeginPayload {
  std::int32_t channel;
  std::uint32_t axesLow;
  std::uint32_t axesHigh;
};
// The channel takes two bytes here, not four, so the mode sits at byte 2 and the clear flag at
// byte 4.
struct StopPayload {
  std::uint16_t channel;
  std::uint8_t mode;
  std::uint8_t reserved;
  std::int32_t clear;
};
struct RatioPayload {
  std::int32_t channel;
  float ratio;
};
struct StepIdPayload {
  std::uint16_t channel;
  std::uint16_t subOp;
  std::int32_t id;
};
struct StepParamsPayload {
  std::uint16_t channel;
  std::uint16_t subOp;
  std::int32_t first;
  std::int32_t second;
};
// One record serves the four channel queries; those with a single answer use only the first value.
struct ChannelValuesPayload {
  std::int32_t channel;
  std::int32_t values[3];
};
// SwitchOutput acts on the bit address and the state alone; the channel number and the value are
// carried but not read there.
struct OutputStepPayload {
  std::int32_t channel;
  std::int32_t channelNumber;
  std::uint32_t bitAddress;
  std::int32_t value;
  std::uint8_t state;
  std::uint8_t reserved[3];
};
#pragma pack(pop)
static_assert(sizeof(BeginPayload) == 12);
static_assert(sizeof(StopPayload) == 8);
static_assert(sizeof(RatioPayload) == 8);
static_assert(sizeof(StepIdPayload) == 8);
static_assert(sizeof(StepParamsPayload) == 12);
static_assert(sizeof(ChannelValuesPayload) == 16);
static_assert(sizeof(OutputStepPayload) == 20);

// Bit addresses: image byte in bits 0-13, kind in bits 14-15 (2: the board's
// own outputs), bit number from bit 16.
constexpr std::uint32_t kBitAddrByteMask = 0x3FFF;
constexpr unsigned kBitAddrKindShift = 14;
constexpr std::uint32_t kBitAddrKindOnboard = 2;
constexpr unsigned kBitAddrBitShift = 16;
constexpr int kOnboardOutputBits = 8;

// A shift by a negative count or by 64 and more is undefined, so an axis outside 0-63 gives an
// empty mask instead.
std::uint64_t AxisBit(std::int64_t axis) {
  return axis >= 0 && axis < 64 ? std::uint64_t{1} << axis : 0;
}

// Tells where a step's payload names what it addresses: an axis in four bytes, an axis in two
// bytes, or a map in four. None marks commands that do not become steps through Route.
enum class StepKind { None, AxisInt32, AxisUint16, Map };

StepKind KindOf(std::uint16_t code) {
  switch (code) {
    case command::kMoveVelocity:
    case command::kMoveRelative:
    case command::kMoveAbsolute:
    case command::kMoveRelativeInTime:
    case command::kMoveAbsoluteInTime:
      return StepKind::AxisInt32;
    case command::kSetSpeedPattern:
    case command::kSetJerkRatio:
    case command::kSpeedRatio:
    case command::kMinAccDecTime:
    case command::kJerkMode:
    case command::kJerks:
    case command::kSecondaryAcc:
    case command::kSecondaryDec:
    case command::kSetSpeedPatternTimes:
      return StepKind::AxisUint16;
    case command::kSetMapSpeed:
    case command::kSetMapJerkRatio:
    case command::kMasterWeights:
    case command::kSplineStart:
    case command::kPolylineStart:
    case command::kMoveVia:
    case command::kHelical:
      return StepKind::Map;
    default:
      // The range covers the line and arc codes 230 to 237. The map stop (239), the new passing
      // point (246) and the map speed override (248) stay out of it, so they act at once even on a
      // listed map.
      return code >= command::kLineRelative && code <= command::kArc3PAbsolute ? StepKind::Map : StepKind::None;
  }
}

// The payload is copied because the command only refers to its bytes, while the step must keep
// them until its turn comes.
ListStep StepOf(const FirmwareCommand& command, std::uint64_t axes) {
  return ListStep{command.Code(), {command.payload.begin(), command.payload.end()}, axes, 0, 0, 0};
}

}  // namespace

// Carries out what the list decides. A Runner lives for one call and is made with mutex_ already
// held, so nothing in it may lock mutex_ again.
class ListMotionFirmware::Runner final : public motion::StepRunner {
 public:
  explicit Runner(ListMotionFirmware& owner) : owner_(owner) {}

  // Rebuilds the command from the stored step and gives it straight to the handler; going through
  // Route would append it to the list again. Only an immediate answer with a result of 0 or more
  // counts as success, so a missing or a later reply is a failure.
  bool Execute(const ListStep& step) override {
    FirmwareCommand command;
    command.network = owner_.network_;
    command.header.Code = step.code;
    command.header.DataLen = static_cast<std::uint16_t>(step.payload.size());
    command.payload = step.payload;
    const auto reply = owner_.commands_.DispatchToHandler(command);
    return reply && reply->immediate && reply->immediate->result >= 0;
  }

  // Takes up an interrupted step. An empty optional means there was nothing to resume and the step
  // is executed afresh; a refusal means resuming failed, and it is reported as false without a new
  // attempt. Execute is called only after Serve has returned, so the handler does not enter the
  // engine from inside it.
  bool Resume(const ListStep& step) override {
    const auto resumed = owner_.engine_.Serve([&step](NetworkModel model) -> std::optional<motion::Refusal> {
      switch (KindOf(step.code)) {
        case StepKind::AxisInt32: {
          const auto axis = RecordIn<std::int32_t>(step.payload);
          motion::AxisMotion* engine = axis ? model.axes.Motion(*axis) : nullptr;
          if (engine == nullptr || step.code == command::kMoveVelocity) return std::nullopt;
          return engine->ResumeMove();
        }
        case StepKind::Map: {
          const auto map = RecordIn<std::int32_t>(step.payload);
          motion::MapMotion* engine = map ? model.axes.Maps().Map(*map) : nullptr;
          return engine != nullptr ? engine->ResumePath(model.axes) : std::nullopt;
        }
        // Single-axis settings have no motion to take up, so they are simply applied again.
        default:
          return std::nullopt;
      }
    });
    // A step with nothing to take up (a velocity move, or axes that moved
    // otherwise since) is carried out anew.
    return resumed ? *resumed == motion::Refusal::None : Execute(step);
  }

  // Decodes the bit address and switches one output. Address 0x00058000 has 5 above bit 16 and
  // kind 2 in bits 14-15, so it means onboard output 5: the mask is 0x20 and the other seven
  // outputs keep their state. A short payload or a bit number above 7 changes nothing.
  void SwitchOutput(const ListStep& step) override {
    const auto payload = RecordIn<OutputStepPayload>(step.payload);
    if (!payload) return;
    const std::uint32_t address = payload->bitAddress;
    const std::uint32_t bit = address >> kBitAddrBitShift;
    const bool on = payload->state != 0;
    if (((address >> kBitAddrKindShift) & 3u) == kBitAddrKindOnboard) {
      if (bit >= kOnboardOutputBits) return;
      const auto mask = static_cast<std::uint8_t>(1u << bit);
      // The board command sets the whole output byte, so the present one is read first and a
      // single bit changed in it.
      const std::uint8_t outputs = owner_.engine_.OnboardOutputs();
      const std::uint8_t next = on ? static_cast<std::uint8_t>(outputs | mask) : static_cast<std::uint8_t>(outputs & ~mask);
      FirmwareCommand command;
      command.network = owner_.network_;
      command.header.Code = 62;
      command.header.SetTarget(vexo::kDspTargetNet);
      command.header.DataLen = 1;
      // The payload points at a local byte, which is valid only until this call returns.
      command.payload = std::span<const std::uint8_t>(&next, 1);
      owner_.engine_.SetOnboardOutputs(command);
      return;
    }
    if (bit >= 8) return;
    // Any other kind is passed on as an event with its image byte (0-16383) and bit number (0-7);
    // the output itself is not written here.
    owner_.engine_.PostOutputBitEvent({static_cast<std::uint16_t>(address & kBitAddrByteMask),
                                       static_cast<std::uint16_t>(bit), on ? 1u : 0u});
  }

  bool AnyMoving(std::uint64_t axes) override {
    return AnyAxis(axes, [](const motion::AxisMotion& engine) { return engine.Moving(); });
  }

  // Looks for an axis whose last move did not complete, so an empty mask, or one with no
  // configured axis, counts as completed.
  bool MovesCompleted(std::uint64_t axes) override {
    return !AnyAxis(axes, [](const motion::AxisMotion& engine) { return !engine.LastMoveCompleted(); });
  }

  // Mode 0 slows down and any other value stops at once. Axes in the mask that have no motion
  // engine are passed over.
  void StopAxes(std::uint64_t axes, std::uint8_t mode) override {
    const std::uint8_t how = mode == 0 ? motion::kStopSlowDown : motion::kStopAtOnce;
    owner_.engine_.Serve([axes, how](NetworkModel model) {
      for (int axis = 0; axis < 64; ++axis) {
        if ((axes & AxisBit(axis)) == 0) continue;
        if (motion::AxisMotion* engine = model.axes.Motion(axis)) engine->Stop(how);
      }
    });
  }

 private:
  // Whether `test` holds for any configured axis of `axes`.
  template <class Test>
  bool AnyAxis(std::uint64_t axes, Test test) {
    // Without axes the answer is known, and the engine need not be entered.
    if (axes == 0) return false;
    return owner_.engine_.Inspect([axes, &test](NetworkView view) {
      for (int axis = 0; axis < 64; ++axis) {
        if ((axes & AxisBit(axis)) == 0) continue;
        const motion::AxisMotion* engine = view.axes.Motion(axis);
        if (engine != nullptr && test(*engine)) return true;
      }
      return false;
    });
  }

  ListMotionFirmware& owner_;
};

// The engine and the dispatch are kept by reference and must outlive this object.
ListMotionFirmware::ListMotionFirmware(NetworkEngine& engine, const CommandDispatch& commands, int network)
    : engine_(engine), commands_(commands), network_(network), lists_(engine.CyclePeriod()) {}

// The position in `lists` is the network number. A network outside it, or one with a null entry,
// has its list commands refused, while its motion commands pass the router untouched. The handlers
// keep the raw pointers, so the objects must live as long as the dispatch uses them.
void ListMotionFirmware::Register(CommandDispatch& commands, std::vector<ListMotionFirmware*> lists) {
  const auto listOf = [lists](int network) -> ListMotionFirmware* {
    return network >= 0 && static_cast<std::size_t>(network) < lists.size() ? lists[static_cast<std::size_t>(network)]
                                                                            : nullptr;
  };
  const auto serve = [listOf](const FirmwareCommand& command) {
    ListMotionFirmware* list = listOf(command.network);
    return list != nullptr ? list->Serve(command) : Refuse(result::kBadIndex);
  };
  for (const std::uint16_t code :
       {command::kListBegin, command::kListEnd, command::kListRun, command::kListStop, command::kListClear,
        command::kListSpeedRatio, command::kListStepId, command::kListStepParams, command::kListRunState,
        command::kListRemaining, command::kListRunStepInfo, command::kListRunStepParams, command::kListDelay,
        command::kListOutput}) {
    commands.Register(code, serve);
  }
  commands.SetRouter([listOf](const FirmwareCommand& command) -> std::optional<CommandReply> {
    ListMotionFirmware* list = listOf(command.network);
    return list != nullptr ? list->Route(command) : std::nullopt;
  });
}

// The mask of axes a command addresses, with bit n for axis n. A payload too short to name an axis
// or map, or a map that is not found, gives 0.
std::uint64_t ListMotionFirmware::StepAxes(const FirmwareCommand& command) {
  switch (KindOf(command.Code())) {
    case StepKind::AxisInt32: {
      const auto axis = RecordIn<std::int32_t>(command.payload);
      return axis ? AxisBit(*axis) : 0;
    }
    case StepKind::AxisUint16: {
      const auto axis = RecordIn<std::uint16_t>(command.payload);
      return axis ? AxisBit(*axis) : 0;
    }
    case StepKind::Map: {
      const auto map = RecordIn<std::int32_t>(command.payload);
      if (!map) return 0;
      // A map's axes are read when the command arrives, not when its step runs. A map of axes 2
      // and 5 gives 0x24. The caller already holds mutex_, which keeps the order of mutex_ first
      // and the engine second.
      return engine_.Serve([map = *map](NetworkModel model) {
        std::uint64_t axes = 0;
        if (const motion::MapMotion* found = model.axes.Maps().Map(map)) {
          for (const int axis : found->Axes()) axes |= AxisBit(axis);
        }
        return axes;
      });
    }
    case StepKind::None:
      break;
  }
  return 0;
}

// An empty result leaves the command to its ordinary handler. A stored step is answered as done at
// once, before it has run, so a refusal by its handler shows up only later, in Execute.
std::optional<CommandReply> ListMotionFirmware::Route(const FirmwareCommand& command) {
  // Checked before locking, so commands that cannot become steps do not wait for a running cycle.
  if (KindOf(command.Code()) == StepKind::None) return std::nullopt;
  std::lock_guard lock(mutex_);
  const std::uint64_t axes = StepAxes(command);
  const int channel = lists_.ChannelOf(axes);
  if (channel < 0) return std::nullopt;
  return lists_.Append(channel, StepOf(command, axes)) ? Done() : Refuse(result::kListFull);
}

// Answers the list commands of this network. The channel is checked once here, before the lock, so
// every case below may use it as an index.
CommandReply ListMotionFirmware::Serve(const FirmwareCommand& command) {
  const auto channelAt0 = RecordIn<std::int32_t>(command.payload);
  const auto shortChannel = RecordIn<std::uint16_t>(command.payload);
  if (!channelAt0 || !shortChannel) return Refuse(result::kBadPayload);
  // Three commands carry a two-byte channel followed by other fields. Read as four bytes, a stop
  // of channel 2 with mode 1 would give 65538 instead of 2.
  const bool shortForm = command.Code() == command::kListStop || command.Code() == command::kListStepId ||
                         command.Code() == command::kListStepParams;
  const int channel = shortForm ? *shortChannel : *channelAt0;
  if (!ListMotion::ValidChannel(channel)) return Refuse(result::kBadIndex);

  std::lock_guard lock(mutex_);
  switch (command.Code()) {
    case command::kListBegin: {
      const auto payload = RecordIn<BeginPayload>(command.payload);
      if (!payload) return Refuse(result::kBadPayload);
      // The high word holds axes 32-63: its bit 0 becomes bit 32 of the mask.
      lists_.Begin(channel, (std::uint64_t{payload->axesHigh} << 32) | payload->axesLow);
      return Done();
    }
    case command::kListEnd:
      lists_.End(channel);
      return Done();
    case command::kListRun:
      return lists_.Run(channel) ? Done() : Refuse(result::kBadIndex);
    case command::kListStop: {
      const auto payload = RecordIn<StopPayload>(command.payload);
      if (!payload) return Refuse(result::kBadPayload);
      // Stopping acts on the axes right away, not in the next cycle, so it needs a Runner of its
      // own.
      Runner runner(*this);
      lists_.Stop(channel, payload->mode, payload->clear != 0, runner);
      return Done();
    }
    case command::kListClear:
      lists_.Clear(channel);
      return Done();
    // The ratio is set at once on each axis of the channel through the ordinary handler, and is
    // not queued as a step. The first refusal ends the loop and is returned, and the axes below
    // that one keep the new ratio.
    case command::kListSpeedRatio: {
      const auto payload = RecordIn<RatioPayload>(command.payload);
      if (!payload) return Refuse(result::kBadPayload);
      const std::uint64_t axes = lists_.Axes(channel);
      for (int axis = 0; axis < 64; ++axis) {
        if ((axes & AxisBit(axis)) == 0) continue;
        const AxisFloatPayload ratio{static_cast<std::uint16_t>(axis), kSubOpSet, 0, payload->ratio};
        FirmwareCommand set;
        set.network = network_;
        set.header.Code = command::kSpeedRatio;
        set.header.DataLen = sizeof ratio;
        set.payload = std::span(reinterpret_cast<const std::uint8_t*>(&ratio), sizeof ratio);
        const auto reply = commands_.DispatchToHandler(set);
        if (reply && reply->immediate && reply->immediate->result < 0) return *reply;
      }
      return Done();
    }
    case command::kListStepId: {
      auto payload = RecordIn<StepIdPayload>(command.payload);
      if (!payload) return Refuse(result::kBadPayload);
      // Only the get sub-operation reads; any other value sets. The same holds for the step
      // parameters below.
      if (payload->subOp == kSubOpGet) {
        payload->id = lists_.StepId(channel);
        return AnswerRecord(*payload);
      }
      lists_.SetStepId(channel, payload->id);
      return Done();
    }
    case command::kListStepParams: {
      auto payload = RecordIn<StepParamsPayload>(command.payload);
      if (!payload) return Refuse(result::kBadPayload);
      if (payload->subOp == kSubOpGet) {
        const auto params = lists_.StepParams(channel);
        payload->first = params[0];
        payload->second = params[1];
        return AnswerRecord(*payload);
      }
      lists_.SetStepParams(channel, payload->first, payload->second);
      return Done();
    }
    case command::kListRunState:
    case command::kListRemaining:
    case command::kListRunStepInfo:
    case command::kListRunStepParams: {
      // The values start at zero, so slots a query does not fill answer 0. An 8-byte run state
      // query gets back the channel and the first value; a 16-byte step info query gets all three.
      ChannelValuesPayload answer{channel, {}};
      if (command.Code() == command::kListRunState) {
        answer.values[0] = static_cast<std::int32_t>(lists_.RunState(channel));
      } else if (command.Code() == command::kListRemaining) {
        answer.values[0] = lists_.Remaining(channel);
      } else if (command.Code() == command::kListRunStepInfo) {
        const auto info = lists_.RunStepInfo(channel);
        // The copy has no bound of its own, so the list must not return more than the three values
        // the record holds.
        std::copy(info.begin(), info.end(), answer.values);
      } else {
        const auto params = lists_.RunStepParams(channel);
        std::copy(params.begin(), params.end(), answer.values);
      }
      // The answer fills the command's own record, no longer than it came.
      const std::size_t length = std::min(command.payload.size(), sizeof answer);
      return CommandReply::AtOnce(
          Answer::Completed(0, std::span(reinterpret_cast<const std::uint8_t*>(&answer), length)));
    }
    case command::kListDelay:
    case command::kListOutput: {
      // A delay needs 8 bytes, the channel and the milliseconds.
      const std::size_t needed = command.Code() == command::kListDelay ? 8 : sizeof(OutputStepPayload);
      if (command.payload.size() < needed) return Refuse(result::kBadPayload);
      // These two steps name their channel directly and move no axis, so they skip the search by
      // axes, are stored with an empty mask, and need the channel to be begun already.
      if (!lists_.Begun(channel)) return Refuse(result::kBadIndex);
      return lists_.Append(channel, StepOf(command, 0)) ? Done() : Refuse(result::kListFull);
    }
    default:
      return CommandReply::NotServed();
  }
}

// Holds mutex_ for the whole advance, so list commands and routed motion commands wait until this
// cycle's steps are done. Handlers reached from here must not call back into this object.
void ListMotionFirmware::RunCycle() {
  std::lock_guard lock(mutex_);
  Runner runner(*this);
  lists_.Advance(runner);
}

// Ends all channels, so motion commands that arrive afterwards go to their handlers until a
// channel is begun again.
void ListMotionFirmware::Restart() {
  std::lock_guard lock(mutex_);
  for (int channel = 0; channel < ListMotion::kChannels; ++channel) lists_.End(channel);
}

void ListMotionFirmware::SetCapacity(std::size_t steps) {
  std::lock_guard lock(mutex_);
  lists_.SetCapacity(steps);
}

std::uint64_t ListMotionFirmware::ListFullRefusals() const {
  std::lock_guard lock(mutex_);
  return lists_.ListFullRefusals();
}

std::vector<motion::ExecutedStep> ListMotionFirmware::TakeHistory() {
  std::lock_guard lock(mutex_);
  return lists_.TakeHistory();
}

// Unlike Serve, scripts may pass any channel number; one out of range reads as idle and does not
// reach the list.
motion::ListRunState ListMotionFirmware::RunState(int channel) const {
  std::lock_guard lock(mutex_);
  return ListMotion::ValidChannel(channel) ? lists_.RunState(channel) : motion::ListRunState::Idle;
}

// An invalid channel holds no axes, so it answers an empty mask.
std::uint64_t ListMotionFirmware::Axes(int channel) const {
  std::lock_guard lock(mutex_);
  return ListMotion::ValidChannel(channel) ? lists_.Axes(channel) : 0;
}

}  // namespace sim
