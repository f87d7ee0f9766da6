/*
 * Serves two parallel sets of slow-down commands, one for axes and one for maps, from the same
 * templates. AxisSlowDowns and MapSlowDowns tell a handler how to find its target and reach its
 * settings, and a pair of get and set functions moves the fields between settings and payload.
 * Setting joins the two for the records, while Restore handles the bare index. Register creates
 * the six handlers of a set, and RegisterSlowDownCommands calls it once per set.
 */
#include "firmware/SlowDownCommands.h"

#include <cmath>
#include <type_traits>

#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"
#include "firmware/InputPoint.h"

namespace sim {

namespace {

using motion::MapMotion;
using motion::MapSlowDown;
using motion::SensorSlowDown;
using motion::SlowDownSettings;

// Where the settings a command names live: an axis's slow-down or a map's.
struct AxisSlowDowns {
  static SensorSlowDown* Find(NetworkModel& model, std::uint16_t axis) { return model.axes.SlowDown(axis); }
  static SlowDownSettings& Settings(SensorSlowDown& slowDown) { return slowDown.Settings(); }
  static void InputSet(SensorSlowDown& slowDown) { slowDown.InputSet(); }
  static bool Restore(NetworkModel& model, std::uint16_t axis) { return model.axes.RestoreSpeed(axis); }
};
// Offers the same four functions as AxisSlowDowns, since the templates call them by name. The
// MapSlowDown returned by Settings also goes to the shared get and set functions that take
// SlowDownSettings.
struct MapSlowDowns {
  static MapMotion* Find(NetworkModel& model, std::uint16_t map) { return model.axes.Maps().Map(map); }
  static MapSlowDown& Settings(MapMotion& map) { return map.SlowDown(); }
  // Empty because Setting calls it for either kind of target.
  static void InputSet(MapMotion&) {}
  static bool Restore(NetworkModel& model, std::uint16_t map) {
    MapMotion* engine = Find(model, map);
    if (engine != nullptr) engine->RestoreSpeed(model.axes);
    // Reports whether the map was found, which Restore turns into Done or kBadIndex.
    return engine != nullptr;
  }
};

// A setting record: `Get` fills it in, `Set` checks and stores it (false: refused).
template <class Target, class Settings, class Payload, void (*Get)(const Settings&, Payload&),
          bool (*Set)(Settings&, const Payload&)>
CommandReply Setting(NetworkModel& model, const FirmwareCommand& command) {
  // The target is named by the index in the payload, not by the command's target. The index is
  // looked up before subOp is judged, so an unknown index with a bad subOp gives kBadIndex.
  auto payload = RecordIn<Payload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  auto* target = Target::Find(model, payload->index);
  if (target == nullptr) return Refuse(result::kBadIndex);
  if (payload->subOp == kSubOpGet) {
    // Get overwrites the setting fields of the received record, so the answer carries the caller's
    // index and subOp back.
    Get(Target::Settings(*target), *payload);
    return AnswerRecord(*payload);
  }
  // Set does not run for an unknown subOp. The set functions check their values before they store
  // any, so a refused record leaves the settings as they were.
  if (payload->subOp != kSubOpSet || !Set(Target::Settings(*target), *payload)) return Refuse(result::kBadPayload);
  // Decided at compile time: just the input record tells its target, and after Set has stored the
  // new input.
  if constexpr (std::is_same_v<Payload, SlowDownInputPayload>) Target::InputSet(*target);
  return Done();
}

void GetInput(const SlowDownSettings& s, SlowDownInputPayload& p) {
  p.invert = s.invert;
  p.logBitAddr = s.logBitAddr;
  p.filterCount = s.filterCount;
}
bool SetInput(SlowDownSettings& s, const SlowDownInputPayload& p) {
  // Both checks stand before the first assignment, so no half-changed input remains. A filter
  // count of 0 is accepted.
  if (!IsReadablePoint(p.logBitAddr) || p.filterCount < 0) return false;
  s.invert = p.invert;
  s.logBitAddr = p.logBitAddr;
  s.filterCount = p.filterCount;
  return true;
}
void GetSpeed(const SlowDownSettings& s, SlowDownSpeedPayload& p) { p.speed = s.speed; }
bool SetSpeed(SlowDownSettings& s, const SlowDownSpeedPayload& p) {
  // Zero, negative, infinite and NaN speeds are refused, so a stored speed is a finite positive
  // number.
  if (!std::isfinite(p.speed) || !(p.speed > 0.0)) return false;
  s.speed = p.speed;
  return true;
}
// A template because the axis and map payloads are separate types that share these two field
// names.
template <class Payload>
void GetOffsetOf(const SlowDownSettings& s, Payload& p) {
  p.offsetMode = s.offsetMode;
  p.offset = s.offset;
}
template <class Payload>
bool SetOffsetOf(SlowDownSettings& s, const Payload& p) {
  // kOffsetModes is the first value refused, so valid modes run from 0 to one below it. The offset
  // may be negative but has to be finite.
  if (p.offsetMode >= SlowDownSettings::kOffsetModes || !std::isfinite(p.offset)) return false;
  s.offsetMode = p.offsetMode;
  s.offset = p.offset;
  return true;
}
void GetOffset(const SlowDownSettings& s, SlowDownOffsetPayload& p) { GetOffsetOf(s, p); }
bool SetOffset(SlowDownSettings& s, const SlowDownOffsetPayload& p) { return SetOffsetOf(s, p); }
void GetMapOffset(const MapSlowDown& s, MapSlowDownOffsetPayload& p) {
  GetOffsetOf(s, p);
  p.refAxis = s.refAxis;
}
bool SetMapOffset(MapSlowDown& s, const MapSlowDownOffsetPayload& p) {
  // The shared fields go first, so a refused mode or offset leaves refAxis untouched too.
  if (!SetOffsetOf(s, p)) return false;
  s.refAxis = p.refAxis;
  return true;
}
void GetLatch(const SlowDownSettings& s, SlowDownBytePayload& p) { p.value = s.latchMode; }
bool SetLatch(SlowDownSettings& s, const SlowDownBytePayload& p) {
  s.latchMode = p.value;
  return true;
}
void GetEnable(const SlowDownSettings& s, SlowDownBytePayload& p) { p.value = s.enabled ? 1 : 0; }
bool SetEnable(SlowDownSettings& s, const SlowDownBytePayload& p) {
  // Any nonzero byte enables: a 5 is stored as true and read back as 1.
  s.enabled = p.value != 0;
  return true;
}

// The payload is a bare 16-bit index without a subOp, so there is nothing to read back.
template <class Target>
CommandReply Restore(NetworkModel& model, const FirmwareCommand& command) {
  auto index = RecordIn<std::uint16_t>(command.payload);
  if (!index) return Refuse(result::kBadPayload);
  return Target::Restore(model, *index) ? Done() : Refuse(result::kBadIndex);
}

// Filled by position in RegisterSlowDownCommands; as the members share one type, two codes in the
// wrong order would still compile.
struct Codes {
  std::uint16_t input, speed, offset, latch, enable, restore;
};

// The offset functions are parameters because the map's record has a reference axis as well; the
// other settings use the same functions for both sets.
template <class Target, class Settings, class OffsetPayload, void (*GetOff)(const Settings&, OffsetPayload&),
          bool (*SetOff)(Settings&, const OffsetPayload&)>
void Register(CommandDispatch& commands, EngineOf engineOf, const Codes& codes) {
  using S = SlowDownSettings;
  RegisterModelWork(commands, engineOf, codes.input, &Setting<Target, S, SlowDownInputPayload, &GetInput, &SetInput>);
  RegisterModelWork(commands, engineOf, codes.speed, &Setting<Target, S, SlowDownSpeedPayload, &GetSpeed, &SetSpeed>);
  RegisterModelWork(commands, engineOf, codes.offset, &Setting<Target, Settings, OffsetPayload, GetOff, SetOff>);
  RegisterModelWork(commands, engineOf, codes.latch, &Setting<Target, S, SlowDownBytePayload, &GetLatch, &SetLatch>);
  RegisterModelWork(commands, engineOf, codes.enable, &Setting<Target, S, SlowDownBytePayload, &GetEnable, &SetEnable>);
  RegisterModelWork(commands, engineOf, codes.restore, &Restore<Target>);
}

}  // namespace

void RegisterSlowDownCommands(CommandDispatch& commands, EngineOf engineOf) {
  using namespace command;
  Register<AxisSlowDowns, SlowDownSettings, SlowDownOffsetPayload, &GetOffset, &SetOffset>(
      commands, engineOf,
      {kSlowDownInput, kSlowDownSpeed, kSlowDownOffset, kSlowDownLatch, kSlowDownEnable, kSlowDownRestore});
  Register<MapSlowDowns, MapSlowDown, MapSlowDownOffsetPayload, &GetMapOffset, &SetMapOffset>(
      commands, engineOf,
      {kMapSlowDownInput, kMapSlowDownSpeed, kMapSlowDownOffset, kMapSlowDownLatch, kMapSlowDownEnable,
       kMapSlowDownRestore});
}

}  // namespace sim
