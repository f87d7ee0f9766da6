#pragma once
// The CiA 402 objects of one axis of a simulated servo drive that the
// drive's cycle reads or writes, kept as plain values. The entries of the
// slave's CoE dictionary are bound to them (see CoeDictionary::Bind), so
// that an SDO transfer and the cycle see one value and the cycle looks
// nothing up. Until bound, each holds what a drive without that object
// would take (the cyclic synchronous position mode, zero otherwise).

#include <array>
#include <cstdint>

#include "slaves/Cia402.h"
#include "slaves/CoeDictionary.h"

namespace sim {

struct DriveAxisObjects {
  // What the master sets (by SDO, and in OP the outputs).
  std::uint16_t controlWord = 0;            // 0x6040
  std::int8_t modesOfOperation = cia402::kModeCsp;  // 0x6060
  std::int16_t targetTorque = 0;            // 0x6071
  std::uint16_t maxTorque = 0;              // 0x6072
  std::int32_t targetPosition = 0;          // 0x607A
  std::int32_t homeOffset = 0;              // 0x607C
  std::uint32_t maxProfileVelocity = 0;     // 0x607F
  std::uint32_t maxMotorSpeed = 0;          // 0x6080
  std::int8_t homingMethod = 0;             // 0x6098
  std::uint32_t homingSwitchSpeed = 0;      // 0x6099:1
  std::uint32_t homingZeroSpeed = 0;        // 0x6099:2
  std::uint32_t homingAcceleration = 0;     // 0x609A
  std::uint16_t probeFunction = 0;          // 0x60B8
  std::uint16_t positiveTorqueLimit = 0;    // 0x60E0
  std::uint16_t negativeTorqueLimit = 0;    // 0x60E1
  std::int32_t targetVelocity = 0;          // 0x60FF

  // What the drive reports.
  std::uint16_t errorCode = 0;              // 0x603F
  std::uint16_t statusWord = 0;             // 0x6041
  std::int8_t modesDisplay = 0;             // 0x6061
  std::int32_t positionActual = 0;          // 0x6064
  std::int32_t velocityActual = 0;          // 0x606C
  std::int16_t torqueActual = 0;            // 0x6077
  std::uint16_t probeStatus = 0;            // 0x60B9
  std::array<std::int32_t, 4> probeEdges{};  // 0x60BA-0x60BD: probe 1 positive, negative, probe 2 ...
  std::uint32_t digitalInputs = 0;          // 0x60FD
};

// Binds the entries of sub-axis `subAxis`'s objects in `dictionary` to
// `objects` (which take the entries' present values); an entry the
// dictionary lacks, or of another size, stays unbound.
void BindDriveAxisObjects(CoeDictionary& dictionary, int subAxis, DriveAxisObjects& objects);

}  // namespace sim
