/*
 * Ties the fields of one axis to the dictionary entries of its sub-axis, first those the master
 * sets, then those the drive reports. One helper shifts the indices, so the list below is written
 * once for every sub-axis.
 */
#include "slaves/DriveAxisObjects.h"

#include "slaves/DriveAxisLayout.h"

namespace sim {

// Entry and field share one value after this, so `objects` has to stay at its address while the
// dictionary is in use.
void BindDriveAxisObjects(CoeDictionary& dictionary, int subAxis, DriveAxisObjects& objects) {
  namespace o = cia402::object;
  // The listed indices are those of sub-axis 0; with the stride of 0x800, 0x6040 becomes 0x6840
  // for sub-axis 1.
  const auto bind = [&](std::uint16_t index, auto& field, std::uint8_t subIndex = 0) {
    dictionary.Bind(static_cast<std::uint16_t>(index + kAxisObjectStride * subAxis), subIndex, field);
  };
  bind(o::kControlWord, objects.controlWord);
  bind(o::kModes, objects.modesOfOperation);
  bind(o::kTargetTorque, objects.targetTorque);
  bind(o::kMaxTorque, objects.maxTorque);
  bind(o::kTargetPosition, objects.targetPosition);
  bind(o::kHomeOffset, objects.homeOffset);
  bind(o::kMaxProfileVelocity, objects.maxProfileVelocity);
  bind(o::kMaxMotorSpeed, objects.maxMotorSpeed);
  bind(o::kHomingMethod, objects.homingMethod);
  // Both speeds live in one object, so the sub-index tells them apart.
  bind(o::kHomingSpeeds, objects.homingSwitchSpeed, 1);
  bind(o::kHomingSpeeds, objects.homingZeroSpeed, 2);
  bind(o::kHomingAcceleration, objects.homingAcceleration);
  bind(o::kProbeFunction, objects.probeFunction);
  bind(o::kPositiveTorqueLimit, objects.positiveTorqueLimit);
  bind(o::kNegativeTorqueLimit, objects.negativeTorqueLimit);
  bind(o::kTargetVelocity, objects.targetVelocity);

  bind(o::kErrorCode, objects.errorCode);
  bind(o::kStatusWord, objects.statusWord);
  bind(o::kModesDisplay, objects.modesDisplay);
  bind(o::kPositionActual, objects.positionActual);
  bind(o::kVelocityActual, objects.velocityActual);
  bind(o::kTorqueActual, objects.torqueActual);
  bind(o::kProbeStatus, objects.probeStatus);
  // The four latches have consecutive indices: latch 2 is 0x60BC, the positive edge of probe 2.
  for (std::size_t latch = 0; latch < objects.probeEdges.size(); ++latch) {
    bind(static_cast<std::uint16_t>(o::kProbe1Positive + latch), objects.probeEdges[latch]);
  }
  bind(o::kDigitalInputs, objects.digitalInputs);
}

}  // namespace sim
