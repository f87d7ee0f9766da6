/*
 * Lets commands read and change a map's slow-down settings and restore its path speed. Each
 * setting pairs a Get and a Set function, which the Setting template turns into one handler: it
 * reads the record, finds the map, then runs Get or Set by the sub-operation. A Set function that
 * can refuse checks before it stores, so a refused record leaves the old setting whole.
 */
#include "firmware/MapSlowDownCommands.h"

#include <cmath>

#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"
#include "firmware/InputPoint.h"

namespace sim {

namespace {

using motion::MapMotion;
using motion::MapSlowDown;

// Offset modes the board knows.
constexpr std::uint8_t kOffsetModes = 4;

MapMotion* MapOf(NetworkModel& model, std::uint16_t map) { return model.axes.Maps().Map(map); }

// A setting record: `get` fills it in, `set` checks and stores it (false: refused).
template <class Payload, void (*Get)(const MapSlowDown&, Payload&), bool (*Set)(MapSlowDown&, const Payload&)>
CommandReply Setting(NetworkModel& model, const FirmwareCommand& command) {
  // Not const, because a get overwrites the value fields and sends the same record back, with map
  // and sub-operation as they came.
  auto payload = RecordIn<Payload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  MapMotion* map = MapOf(model, payload->map);
  if (map == nullptr) return Refuse(result::kBadIndex);
  if (payload->subOp == kSubOpGet) {
    Get(map->SlowDown(), *payload);
    return AnswerRecord(*payload);
  }
  // An unknown sub-operation, such as 2, is refused before Set can run.
  if (payload->subOp != kSubOpSet || !Set(map->SlowDown(), *payload)) return Refuse(result::kBadPayload);
  return Done();
}

void GetInput(const MapSlowDown& s, MapSlowDownInputPayload& p) {
  p.invert = s.invert;
  p.logBitAddr = s.logBitAddr;
  p.filterCount = s.filterCount;
}
bool SetInput(MapSlowDown& s, const MapSlowDownInputPayload& p) {
  // A filter count of 0 is taken, -1 is refused.
  if (!IsReadablePoint(p.logBitAddr) || p.filterCount < 0) return false;
  s.invert = p.invert;
  s.logBitAddr = p.logBitAddr;
  s.filterCount = p.filterCount;
  return true;
}
void GetSpeed(const MapSlowDown& s, MapSlowDownSpeedPayload& p) { p.speed = s.speed; }
bool SetSpeed(MapSlowDown& s, const MapSlowDownSpeedPayload& p) {
  // The finite test stops infinity and NaN; the second stops 0 and negative speeds.
  if (!std::isfinite(p.speed) || !(p.speed > 0.0)) return false;
  s.speed = p.speed;
  return true;
}
void GetOffset(const MapSlowDown& s, MapSlowDownOffsetPayload& p) {
  p.offsetMode = s.offsetMode;
  p.offset = s.offset;
  p.refAxis = s.refAxis;
}
bool SetOffset(MapSlowDown& s, const MapSlowDownOffsetPayload& p) {
  // Modes 0 to 3 pass and 4 is the first refused. The offset may be negative, but not infinite or
  // NaN.
  if (p.offsetMode >= kOffsetModes || !std::isfinite(p.offset)) return false;
  s.offsetMode = p.offsetMode;
  s.offset = p.offset;
  s.refAxis = p.refAxis;
  return true;
}
void GetLatch(const MapSlowDown& s, MapSlowDownBytePayload& p) { p.value = s.latchMode; }
bool SetLatch(MapSlowDown& s, const MapSlowDownBytePayload& p) {
  s.latchMode = p.value;
  return true;
}
void GetEnable(const MapSlowDown& s, MapSlowDownBytePayload& p) { p.value = s.enabled ? 1 : 0; }
bool SetEnable(MapSlowDown& s, const MapSlowDownBytePayload& p) {
  // Any nonzero byte enables, and GetEnable answers 1 for it: a 7 set here reads back as 1.
  s.enabled = p.value != 0;
  return true;
}

// The payload is a bare 16-bit map index with no sub-operation, so Setting cannot serve it.
CommandReply Restore(NetworkModel& model, const FirmwareCommand& command) {
  auto map = RecordIn<std::uint16_t>(command.payload);
  if (!map) return Refuse(result::kBadPayload);
  MapMotion* engine = MapOf(model, *map);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  engine->RestoreSpeed(model.axes);
  return Done();
}

}  // namespace

void RegisterMapSlowDownCommands(CommandDispatch& commands, EngineOf engineOf) {
  RegisterModelWork(commands, engineOf, command::kMapSlowDownInput,
                    &Setting<MapSlowDownInputPayload, &GetInput, &SetInput>);
  RegisterModelWork(commands, engineOf, command::kMapSlowDownSpeed,
                    &Setting<MapSlowDownSpeedPayload, &GetSpeed, &SetSpeed>);
  RegisterModelWork(commands, engineOf, command::kMapSlowDownOffset,
                    &Setting<MapSlowDownOffsetPayload, &GetOffset, &SetOffset>);
  RegisterModelWork(commands, engineOf, command::kMapSlowDownLatch,
                    &Setting<MapSlowDownBytePayload, &GetLatch, &SetLatch>);
  RegisterModelWork(commands, engineOf, command::kMapSlowDownEnable,
                    &Setting<MapSlowDownBytePayload, &GetEnable, &SetEnable>);
  RegisterModelWork(commands, engineOf, command::kMapSlowDownRestore, &Restore);
}

}  // namespace sim
