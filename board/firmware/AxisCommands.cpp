/*
 * Answers the drive-axis commands from the network model. The axis layout goes by the command's
 * target slave; the other handlers decode a fixed record from the payload and take the axis from
 * it. The getters write the value into the caller's own record and send that back, so its other
 * fields return unchanged. RegisterAxisCommands binds the codes to the handlers, which run inside
 * Serve of the engine that the command's network number selects.
 */
#include "firmware/AxisCommands.h"

#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"
#include "slaves/DriveAxisLayout.h"

namespace sim {

namespace {

CommandReply AxisLayout(NetworkModel& model, const FirmwareCommand& command) {
  const std::size_t slave = command.Target();
  if (slave >= model.network.SlaveCount()) return Refuse(result::kBadIndex);
  const auto layout = AxisLayoutOf(model.network.Slave(slave).Description());
  return layout ? AnswerRecord(*layout) : Refuse(result::kNotADrive);
}

CommandReply SetProperty(NetworkModel& model, const FirmwareCommand& command) {
  const auto payload = RecordIn<AxisPropertyPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  // The record's axis is unsigned, so an upper bound is enough. Testing it here keeps a bad axis
  // apart from a refused property or value, which the setter's bool could not tell.
  if (payload->axis >= DriveAxes::kMaxAxes) return Refuse(result::kBadIndex);
  return model.axes.SetProperty(payload->axis, payload->property, payload->value) ? Done()
                                                                                   : Refuse(result::kBadPayload);
}

CommandReply GetProperty(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<AxisPropertyPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  const auto value = model.axes.Property(payload->axis, payload->property);
  if (!value) return Refuse(result::kBadIndex);
  payload->value = *value;
  return AnswerRecord(*payload);
}

// The setter is a template argument, so each instance is a plain function whose address fits the
// pointer that add takes.
template <bool (DriveAxes::*Set)(int, double)>
CommandReply SetUnit(NetworkModel& model, const FirmwareCommand& command) {
  const auto payload = RecordIn<AxisUnitPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  // This record's axis is signed, unlike the property record's, so -1 needs its own test.
  if (payload->axis < 0 || payload->axis >= DriveAxes::kMaxAxes) return Refuse(result::kBadIndex);
  return (model.axes.*Set)(payload->axis, payload->value) ? Done() : Refuse(result::kBadPayload);
}

template <std::optional<double> (DriveAxes::*Get)(int) const>
CommandReply GetUnit(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<AxisUnitPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  const auto value = (model.axes.*Get)(payload->axis);
  if (!value) return Refuse(result::kBadIndex);
  payload->value = *value;
  return AnswerRecord(*payload);
}

}  // namespace

void RegisterAxisCommands(CommandDispatch& commands, std::function<NetworkEngine&(int network)> engineOf) {
  const auto add = [&commands, &engineOf](std::uint16_t code, CommandReply (*work)(NetworkModel&, const FirmwareCommand&)) {
    // The handler outlives this call and therefore copies engineOf; the inner lambda may borrow
    // command, which lives until Serve returns.
    commands.Register(code, [engineOf, work](const FirmwareCommand& command) {
      return engineOf(command.network).Serve([&](NetworkModel model) { return work(model, command); });
    });
  };
  add(command::kGetSlaveAxisLayout, &AxisLayout);
  add(command::kSetMioProperty, &SetProperty);
  add(command::kGetMioProperty, &GetProperty);
  add(command::kSetUnitDistance, &SetUnit<&DriveAxes::SetUnitDistance>);
  add(command::kGetUnitDistance, &GetUnit<&DriveAxes::UnitDistance>);
  add(command::kSetUnitSpeed, &SetUnit<&DriveAxes::SetUnitSpeed>);
  add(command::kGetUnitSpeed, &GetUnit<&DriveAxes::UnitSpeed>);
}

}  // namespace sim
