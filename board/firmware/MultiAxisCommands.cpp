// Moves and stops of several axes with one command.

#include "firmware/MultiAxisCommands.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"
#include "firmware/DriveAxes.h"

namespace sim {

namespace {

using motion::AxisMotion;
using motion::Refusal;

// The masked axes in ascending order; nothing when a masked axis is not
// served or no axis is masked.
std::optional<std::vector<int>> MaskedAxes(NetworkModel& model, const AxisMasks& masks) {
  std::vector<int> axes;
  // Ascending order matters: Positions matches its values to the axes by their place in this list.
  // Axis 40 is found at bit 8 of the high mask.
  for (int axis = 0; axis < DriveAxes::kMaxAxes; ++axis) {
    if (!HasAxis(masks, axis)) continue;
    if (model.axes.Motion(axis) == nullptr) return std::nullopt;
    axes.push_back(axis);
  }
  if (axes.empty()) return std::nullopt;
  return axes;
}

// Starts every axis with `start(engine, k)` (k: the axis's place in
// `axes`). When one refuses, every engine goes back to what it was before.
template <class Start>
CommandReply StartAll(NetworkModel& model, const std::vector<int>& axes, Start&& start) {
  // Whole engines are copied before the first start, and before[k] belongs to axes[k].
  std::vector<AxisMotion> before;
  before.reserve(axes.size());
  for (const int axis : axes) before.push_back(*model.axes.Motion(axis));
  for (std::size_t k = 0; k < axes.size(); ++k) {
    if (const Refusal refusal = start(*model.axes.Motion(axes[k]), k); refusal != Refusal::None) {
      // Only engines already started are put back. With axes 2, 5 and 7 and a refusal from 7, k is
      // 2, so 2 and 5 get their copies back.
      for (std::size_t undo = 0; undo < k; ++undo) *model.axes.Motion(axes[undo]) = std::move(before[undo]);
      return Refuse(ResultOf(refusal));
    }
  }
  return Done();
}

CommandReply Velocity(NetworkModel& model, const FirmwareCommand& command) {
  const auto payload = RecordIn<MultiVelocityPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  const auto axes = MaskedAxes(model, payload->axes);
  if (!axes) return Refuse(result::kBadIndex);
  return StartAll(model, *axes, [&](AxisMotion& engine, std::size_t k) {
    // 1 is the negative direction. With axis bits 0b110 and negative bits 0b100, axis 1 gets 0 and
    // axis 2 gets 1. A direction bit of an unmasked axis is never looked at.
    return engine.MoveVelocity(HasAxis(payload->negative, (*axes)[k]) ? 1 : 0);
  });
}

// MoveBy and MoveTo both take one double, so this serves both.
template <Refusal (AxisMotion::*Move)(double)>
CommandReply Positions(NetworkModel& model, const FirmwareCommand& command) {
  const auto masks = RecordIn<AxisMasks>(command.payload);
  if (!masks) return Refuse(result::kBadPayload);
  const auto axes = MaskedAxes(model, *masks);
  if (!axes) return Refuse(result::kBadIndex);
  // All values are read before any engine starts, so a short payload is refused with no axis
  // moving.
  std::vector<double> values;
  for (std::size_t k = 0; k < axes->size(); ++k) {
    // Values are packed by place, not by axis number: after the 8 mask bytes, axes 3 and 40 have
    // theirs at offsets 8 and 16.
    const auto value = RecordIn<double>(command.payload, sizeof(AxisMasks) + sizeof(double) * k);
    if (!value) return Refuse(result::kBadPayload);
    values.push_back(*value);
  }
  return StartAll(model, *axes, [&](AxisMotion& engine, std::size_t k) { return (engine.*Move)(values[k]); });
}

CommandReply Stop(NetworkModel& model, const FirmwareCommand& command) {
  const auto payload = RecordIn<MultiStopPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  // Checked before the masks and before the first Stop, so a bad mode stops no axis.
  if (payload->mode != motion::kStopSlowDown && payload->mode != motion::kStopAtOnce) {
    return Refuse(result::kBadPayload);
  }
  const auto axes = MaskedAxes(model, payload->axes);
  if (!axes) return Refuse(result::kBadIndex);
  for (const int axis : *axes) model.axes.Motion(axis)->Stop(payload->mode);
  return Done();
}

}  // namespace

void RegisterMultiAxisCommands(CommandDispatch& commands, EngineOf engineOf) {
  RegisterModelWork(commands, engineOf, command::kMultiVelocity, &Velocity);
  RegisterModelWork(commands, engineOf, command::kMultiRelative, &Positions<&AxisMotion::MoveBy>);
  RegisterModelWork(commands, engineOf, command::kMultiAbsolute, &Positions<&AxisMotion::MoveTo>);
  RegisterModelWork(commands, engineOf, command::kMultiStop, &Stop);
}

}  // namespace sim
