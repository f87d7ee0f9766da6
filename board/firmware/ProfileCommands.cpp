// The profile settings of an axis: its speed pattern by rates or by times,
// speed ratio, minimum acceleration and deceleration times, jerk ratio,
// mode and values, secondary acceleration and deceleration, velocity
// correction and RDP offset. The board keeps each as it was set and answers
// it back; all but the velocity correction shape the axis's moves
// (AxisSettings.h).

#include <cmath>
#include <cstring>

#include "firmware/AxisSettingHandler.h"
#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"
#include "firmware/MotionCommands.h"

namespace sim {

namespace {

using motion::AxisSettings;
using motion::SpeedPattern;

// A float widens to double without losing a NaN or an infinity, so this one check serves float and
// double fields alike.
bool Finite(double value) { return std::isfinite(value); }

// Both set codes carry the same record, so the template argument, fixed at registration, is what
// tells whether the acceleration and deceleration fields are rates or times.
template <bool ByTimes>
CommandReply SetPattern(NetworkModel& model, const FirmwareCommand& command) {
  const auto payload = RecordIn<SpeedPatternPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  motion::AxisMotion* engine = model.axes.Motion(payload->axis);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  const SpeedPattern pattern{payload->mode,         payload->startSpeed,   payload->endSpeed, payload->workSpeed,
                             payload->acceleration, payload->deceleration, ByTimes};
  // The pattern is built aside and checked as a whole, so a refused command leaves the axis with
  // the pattern it had.
  if (!motion::IsValidPattern(pattern)) return Refuse(result::kBadPayload);
  engine->Settings().pattern = pattern;
  return Done();
}

// Reads just the axis from the caller's record and fills in the rest. The record has no field for
// the times flag, so a pattern set by either code comes back with its plain numbers.
CommandReply GetPattern(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<SpeedPatternPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  const motion::AxisMotion* engine = model.axes.Motion(payload->axis);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  const SpeedPattern& pattern = engine->Settings().pattern;
  *payload = {payload->axis,         pattern.mode,        pattern.startSpeed, pattern.endSpeed, pattern.workSpeed,
              pattern.acceleration, pattern.deceleration};
  return AnswerRecord(*payload);
}

// Zero is refused along with negative and non-finite ratios: 0.5 is stored, while 0 and infinity
// return false and leave the old ratio.
bool SetRatio(AxisSettings& settings, const AxisFloatPayload& payload) {
  if (!(Finite(payload.value) && payload.value > 0.0f)) return false;
  settings.speedRatio = payload.value;
  return true;
}
void GetRatio(const AxisSettings& settings, AxisFloatPayload& payload) { payload.value = settings.speedRatio; }

// The three values are checked before the first is stored, so a NaN in the last one cannot leave
// the times changed and the velocity old.
bool SetMinTimes(AxisSettings& settings, const MinAccDecPayload& payload) {
  if (!Finite(payload.minAccTime) || !Finite(payload.minDecTime) || !Finite(payload.lowLimitVelocity)) return false;
  settings.minAccTime = payload.minAccTime;
  settings.minDecTime = payload.minDecTime;
  settings.lowLimitVelocity = payload.lowLimitVelocity;
  return true;
}
void GetMinTimes(const AxisSettings& settings, MinAccDecPayload& payload) {
  payload.minAccTime = settings.minAccTime;
  payload.minDecTime = settings.minDecTime;
  payload.lowLimitVelocity = settings.lowLimitVelocity;
}

// Takes whatever integer arrives and reports success; the bool is there to give it the same shape
// as the setters that can refuse.
bool SetJerkMode(AxisSettings& settings, const AxisIntPayload& payload) {
  settings.jerkMode = payload.value;
  return true;
}
void GetJerkMode(const AxisSettings& settings, AxisIntPayload& payload) { payload.value = settings.jerkMode; }

// The jerks lie unaligned in the packed record: copied as bytes.
bool SetJerks(AxisSettings& settings, const JerksPayload& payload) {
  // Takes its type from the settings field, so the copy follows if that field changes; the size
  // check below then stops the build if the payload was not changed with it.
  decltype(settings.jerks) jerks;
  static_assert(sizeof jerks == sizeof payload.jerks);
  std::memcpy(jerks.data(), payload.jerks, sizeof jerks);
  // The check runs on the aligned local copy before anything is stored: one non-finite jerk
  // refuses the whole set.
  for (const double jerk : jerks) {
    if (!Finite(jerk)) return false;
  }
  settings.jerks = jerks;
  return true;
}
// Copies in the other direction and relies on the size check in SetJerks, as it has none itself.
void GetJerks(const AxisSettings& settings, JerksPayload& payload) {
  std::memcpy(payload.jerks, settings.jerks.data(), sizeof payload.jerks);
}

// The member pointer picks which of the two secondary rates is written, so acceleration and
// deceleration share one body. The mode is stored as it comes; the two values must be finite.
template <motion::SecondaryRate AxisSettings::*Rate>
bool SetSecondary(AxisSettings& settings, const SecondaryRatePayload& payload) {
  if (!Finite(payload.first) || !Finite(payload.second)) return false;
  settings.*Rate = {payload.mode, payload.first, payload.second};
  return true;
}
template <motion::SecondaryRate AxisSettings::*Rate>
void GetSecondary(const AxisSettings& settings, SecondaryRatePayload& payload) {
  // The parentheses are needed: a plain member access binds tighter than the access through a
  // member pointer.
  payload.mode = (settings.*Rate).mode;
  payload.first = (settings.*Rate).first;
  payload.second = (settings.*Rate).second;
}

// Serves the double settings that may take either sign: zero and negative values are stored, NaN
// and infinities are refused.
template <double AxisSettings::*Value>
bool SetDouble(AxisSettings& settings, const ByteAxisDoublePayload& payload) {
  if (!Finite(payload.value)) return false;
  settings.*Value = payload.value;
  return true;
}
template <double AxisSettings::*Value>
void GetDouble(const AxisSettings& settings, ByteAxisDoublePayload& payload) {
  payload.value = settings.*Value;
}

// The jerk ratio has a code of its own for setting (no sub-operation) and reading.
CommandReply SetJerkRatio(NetworkModel& model, const FirmwareCommand& command) {
  const auto payload = RecordIn<AxisFloatPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  motion::AxisMotion* engine = model.axes.Motion(payload->axis);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  // Written as a negated range so that NaN is refused too, since its comparisons are false. Both
  // ends belong to the range: 0 and 1 are stored, 1.2 is not.
  if (!(payload->value >= 0.0f && payload->value <= 1.0f)) return Refuse(result::kBadPayload);
  engine->Settings().jerkRatio = payload->value;
  return Done();
}

// The value sent with the request is ignored and overwritten; the axis goes back as it came.
CommandReply GetJerkRatio(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<AxisFloatPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  const motion::AxisMotion* engine = model.axes.Motion(payload->axis);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  payload->value = engine->Settings().jerkRatio;
  return AnswerRecord(*payload);
}

}  // namespace

// Ties the codes to their handlers. The speed pattern and the jerk ratio use separate codes for
// setting and reading; the other settings have one code each, whose handler is given a setter and
// a getter. The payload type named first must be the one both functions take.
void RegisterProfileCommands(CommandDispatch& commands, EngineOf engineOf) {
  RegisterModelWork(commands, engineOf, command::kSetSpeedPattern, &SetPattern<false>);
  RegisterModelWork(commands, engineOf, command::kSetSpeedPatternTimes, &SetPattern<true>);
  RegisterModelWork(commands, engineOf, command::kGetSpeedPattern, &GetPattern);
  RegisterModelWork(commands, engineOf, command::kSetJerkRatio, &SetJerkRatio);
  RegisterModelWork(commands, engineOf, command::kGetJerkRatio, &GetJerkRatio);
  RegisterModelWork(commands, engineOf, command::kSpeedRatio, &AxisSetting<AxisFloatPayload, &SetRatio, &GetRatio>);
  RegisterModelWork(commands, engineOf, command::kMinAccDecTime,
                    &AxisSetting<MinAccDecPayload, &SetMinTimes, &GetMinTimes>);
  RegisterModelWork(commands, engineOf, command::kJerkMode, &AxisSetting<AxisIntPayload, &SetJerkMode, &GetJerkMode>);
  RegisterModelWork(commands, engineOf, command::kJerks, &AxisSetting<JerksPayload, &SetJerks, &GetJerks>);
  // The setter and the getter must name the same member. Both secondary rates have the same type,
  // so a mixed pair would still compile, and reading would answer the other setting.
  RegisterModelWork(commands, engineOf, command::kSecondaryAcc,
                    &AxisSetting<SecondaryRatePayload, &SetSecondary<&AxisSettings::secondaryAcc>,
                             &GetSecondary<&AxisSettings::secondaryAcc>>);
  RegisterModelWork(commands, engineOf, command::kSecondaryDec,
                    &AxisSetting<SecondaryRatePayload, &SetSecondary<&AxisSettings::secondaryDec>,
                             &GetSecondary<&AxisSettings::secondaryDec>>);
  // The velocity correction and the RDP offset also share one payload and one type, so here too
  // nothing but the member name keeps them apart.
  RegisterModelWork(commands, engineOf, command::kVelocityCorrection,
                    &AxisSetting<ByteAxisDoublePayload, &SetDouble<&AxisSettings::velocityCorrection>,
                             &GetDouble<&AxisSettings::velocityCorrection>>);
  RegisterModelWork(commands, engineOf, command::kRdpOffset,
                    &AxisSetting<ByteAxisDoublePayload, &SetDouble<&AxisSettings::rdpOffset>,
                             &GetDouble<&AxisSettings::rdpOffset>>);
}

}  // namespace sim
