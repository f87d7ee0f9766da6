#pragma once
// The board commands of a network's safety functions: emergency inputs and
// the software emergency (motion/EmergencyStop.h), collision pairs
// (motion/CollisionPairs.h) and master-slave coupling (motion/Coupling.h).
// Settings with an operation byte set on 0 and answer on 1 in the same
// record; another operation, a value the board cannot take or a payload
// shorter than its record is refused with result::kBadPayload, an axis the
// board does not serve or a pair index of 16 or more with
// result::kBadIndex.

#include <cstdint>

#include "firmware/CommandDispatch.h"
#include "firmware/MotionCommands.h"

namespace sim {

namespace command {
inline constexpr std::uint16_t kCouplingSet = 350;            // CouplingPayload
inline constexpr std::uint16_t kCouplingGet = 351;            // CouplingPayload, master and ratio answered
inline constexpr std::uint16_t kCouplingStart = 352;          // int32 slave axis
inline constexpr std::uint16_t kCouplingStop = 353;           // int32 slave axis
inline constexpr std::uint16_t kCouplingSynchronise = 354;    // CouplingSyncPayload
inline constexpr std::uint16_t kTorqueFollowMode = 355;       // TorqueFollowPayload
inline constexpr std::uint16_t kEmergencyInput = 1040;        // EmergencyInputPayload
inline constexpr std::uint16_t kEmergencyInputList = 1041;    // EmergencyListPayload
inline constexpr std::uint16_t kEmergencyInputCount = 1042;   // one byte, the count answered
inline constexpr std::uint16_t kHardwareStopMode = 1043;      // OperationBytePayload
inline constexpr std::uint16_t kHardwareEnable = 1044;        // OperationBytePayload
inline constexpr std::uint16_t kSoftwareStopMode = 1050;      // OperationBytePayload
inline constexpr std::uint16_t kSoftwareEmergency = 1051;     // one byte: the state to set
inline constexpr std::uint16_t kCollisionPair = 1060;         // CollisionPairPayload
inline constexpr std::uint16_t kCollisionEnable = 1061;       // CollisionEnablePayload
inline constexpr std::uint16_t kCollisionStopModes = 1062;    // CollisionStopPayload
}  // namespace command

#pragma pack(push, 1)
struct EmergencyInputPayload {
  std::uint8_t operation;
  std::uint8_t invert;
  std::uint8_t reserved[2];
  std::uint32_t logBitAddr;
  std::int32_t filterCount;
};
struct EmergencyListEntry {
  std::uint32_t logBitAddr;
  std::uint8_t invert;
  std::uint8_t reserved[3];
};
struct EmergencyListPayload {
  std::uint8_t operation;
  std::uint8_t reserved[3];
  std::int32_t filterCount;
  std::uint32_t count;
  EmergencyListEntry entries[8];
};
struct OperationBytePayload {
  std::uint8_t operation;
  std::uint8_t value;
};
struct CollisionPairPayload {
  std::uint8_t operation;
  std::uint8_t pair;
  std::uint8_t masterAxis;
  std::uint8_t slaveAxis;
  std::uint8_t subOrAdd;
  std::uint8_t lessOrGreater;
  std::uint8_t reserved[3];
  double limit;
};
struct CollisionEnablePayload {
  std::uint8_t operation;
  std::uint8_t pair;
  std::uint8_t enable;
};
struct CollisionStopPayload {
  std::uint8_t operation;
  std::uint8_t pair;
  std::uint8_t decelerateMaster;
  std::uint8_t decelerateSlave;
};
struct CouplingPayload {
  std::int32_t slave;
  std::int32_t master;
  float ratio;
};
struct CouplingSyncPayload {
  std::int32_t slave;
  double offset;
};
struct TorqueFollowPayload {
  std::uint16_t slave;
  std::uint8_t operation;
  std::uint8_t mode;
  std::int32_t value;
};
#pragma pack(pop)
static_assert(sizeof(EmergencyInputPayload) == 12);
static_assert(sizeof(EmergencyListPayload) == 76);
static_assert(sizeof(OperationBytePayload) == 2);
static_assert(sizeof(CollisionPairPayload) == 17);
static_assert(sizeof(CollisionEnablePayload) == 3);
static_assert(sizeof(CollisionStopPayload) == 4);
static_assert(sizeof(CouplingPayload) == 12);
static_assert(sizeof(CouplingSyncPayload) == 12);
static_assert(sizeof(TorqueFollowPayload) == 8);

void RegisterSafetyCommands(CommandDispatch& commands, EngineOf engineOf);

}  // namespace sim
