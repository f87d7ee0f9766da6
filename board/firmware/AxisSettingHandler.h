#pragma once
// The handler of an axis setting with a sub-operation byte: the payload
// names the axis and the sub-operation; on 0 `Set` checks and stores the
// payload's value (false: refused, nothing stored), on 1 `Get` fills it in
// and the record is answered. The setting lives in the axis engine's
// settings. An axis the board does not serve is refused with
// result::kBadIndex, a short payload or another sub-operation with
// result::kBadPayload.

#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"
#include "firmware/MotionCommands.h"

namespace sim {

template <class Payload, bool (*Set)(motion::AxisSettings&, const Payload&),
          void (*Get)(const motion::AxisSettings&, Payload&)>
CommandReply AxisSetting(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<Payload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  motion::AxisMotion* engine = model.axes.Motion(payload->axis);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  if (payload->subOp == kSubOpGet) {
    Get(engine->Settings(), *payload);
    return AnswerRecord(*payload);
  }
  if (payload->subOp != kSubOpSet || !Set(engine->Settings(), *payload)) return Refuse(result::kBadPayload);
  return Done();
}

}  // namespace sim
