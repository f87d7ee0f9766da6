#pragma once
// The CiA 402 drive profile as the simulated servo drives speak it: control
// word commands, status word values of the power state machine, modes of
// operation and the objects of one axis (sub-axis n of a drive adds
// n x kAxisObjectStride to each index).

#include <cstdint>

namespace sim::cia402 {

// Control word: bits 0-3 switch on, enable voltage, quick stop (active low),
// enable operation; bit 7 fault reset (on its rising edge).
inline constexpr std::uint16_t kCwShutdown = 0x0006;
inline constexpr std::uint16_t kCwSwitchOn = 0x0007;
inline constexpr std::uint16_t kCwEnableOperation = 0x000F;
inline constexpr std::uint16_t kCwDisableVoltage = 0x0000;
inline constexpr std::uint16_t kCwFaultReset = 0x0080;
// Bit 4 in the homing mode: homing operation start (on its rising edge;
// dropping it halts homing).
inline constexpr std::uint16_t kCwHomingStart = 0x0010;

// The states of the power state machine.
enum class PowerState : std::uint8_t {
  SwitchOnDisabled,
  ReadyToSwitchOn,
  SwitchedOn,
  OperationEnabled,
  QuickStopActive,
  Fault,
};

// Status word bits: ready to switch on, switched on, operation enabled,
// fault, voltage enabled, quick stop (active low), switch on disabled,
// remote (the drive follows its control word).
inline constexpr std::uint16_t kSwReadyToSwitchOn = 0x0001;
inline constexpr std::uint16_t kSwSwitchedOn = 0x0002;
inline constexpr std::uint16_t kSwOperationEnabled = 0x0004;
inline constexpr std::uint16_t kSwFault = 0x0008;
inline constexpr std::uint16_t kSwVoltageEnabled = 0x0010;
inline constexpr std::uint16_t kSwQuickStop = 0x0020;
inline constexpr std::uint16_t kSwSwitchOnDisabled = 0x0040;
inline constexpr std::uint16_t kSwRemote = 0x0200;
// In the homing mode: target reached, homing attained, homing error.
inline constexpr std::uint16_t kSwTargetReached = 0x0400;
inline constexpr std::uint16_t kSwHomingAttained = 0x1000;
inline constexpr std::uint16_t kSwHomingError = 0x2000;

constexpr std::uint16_t StatusWordOf(PowerState state) {
  switch (state) {
    case PowerState::SwitchOnDisabled:
      return kSwSwitchOnDisabled | kSwRemote;
    case PowerState::ReadyToSwitchOn:
      return kSwReadyToSwitchOn | kSwVoltageEnabled | kSwQuickStop | kSwRemote;
    case PowerState::SwitchedOn:
      return kSwReadyToSwitchOn | kSwSwitchedOn | kSwVoltageEnabled | kSwQuickStop | kSwRemote;
    case PowerState::OperationEnabled:
      return kSwReadyToSwitchOn | kSwSwitchedOn | kSwOperationEnabled | kSwVoltageEnabled | kSwQuickStop | kSwRemote;
    case PowerState::QuickStopActive:
      return kSwReadyToSwitchOn | kSwSwitchedOn | kSwOperationEnabled | kSwVoltageEnabled | kSwRemote;
    case PowerState::Fault:
      return kSwFault | kSwRemote;
  }
  return 0;
}

// Modes of operation (object 0x6060): homing, cyclic synchronous position,
// velocity and torque.
inline constexpr std::int8_t kModeHoming = 6;
inline constexpr std::int8_t kModeCsp = 8;
inline constexpr std::int8_t kModeCsv = 9;
inline constexpr std::int8_t kModeCst = 10;

// Objects of one axis.
namespace object {
inline constexpr std::uint16_t kErrorCode = 0x603F;         // u16, read only
inline constexpr std::uint16_t kControlWord = 0x6040;       // u16
inline constexpr std::uint16_t kStatusWord = 0x6041;        // u16, read only
inline constexpr std::uint16_t kModes = 0x6060;             // i8
inline constexpr std::uint16_t kModesDisplay = 0x6061;      // i8, read only
inline constexpr std::uint16_t kPositionActual = 0x6064;    // i32, read only
inline constexpr std::uint16_t kVelocityActual = 0x606C;    // i32, read only
inline constexpr std::uint16_t kTargetTorque = 0x6071;      // i16, per mille of the rated torque
inline constexpr std::uint16_t kTorqueActual = 0x6077;      // i16, read only
inline constexpr std::uint16_t kTargetPosition = 0x607A;    // i32
inline constexpr std::uint16_t kTargetVelocity = 0x60FF;    // i32
inline constexpr std::uint16_t kMaxTorque = 0x6072;         // u16, per mille
inline constexpr std::uint16_t kPositiveTorqueLimit = 0x60E0;  // u16, per mille
inline constexpr std::uint16_t kNegativeTorqueLimit = 0x60E1;  // u16, per mille
inline constexpr std::uint16_t kMaxProfileVelocity = 0x607F;  // u32
inline constexpr std::uint16_t kMaxMotorSpeed = 0x6080;     // u32
inline constexpr std::uint16_t kHomeOffset = 0x607C;        // i32
inline constexpr std::uint16_t kHomingMethod = 0x6098;      // i8
inline constexpr std::uint16_t kHomingSpeeds = 0x6099;      // u32: 1 switch search, 2 zero search
inline constexpr std::uint16_t kHomingAcceleration = 0x609A;  // u32
inline constexpr std::uint16_t kProbeFunction = 0x60B8;     // u16
inline constexpr std::uint16_t kProbeStatus = 0x60B9;       // u16, read only
inline constexpr std::uint16_t kProbe1Positive = 0x60BA;    // i32, read only; 0x60BB-0x60BD follow
inline constexpr std::uint16_t kDigitalInputs = 0x60FD;     // u32, read only
inline constexpr std::uint16_t kDigitalOutputs = 0x60FE;    // u32: 1 outputs, 2 bit mask
}  // namespace object

}  // namespace sim::cia402
