#pragma once
// Display names of the EtherCAT application-layer states and of the axis
// motion states. Both copy the name cut to length - 1 characters and
// terminated; false (buffer untouched) for a null buffer or zero length.

#include <cstddef>

namespace vexo {

// 0 "Disconnected", 1 "Initial", 2 "PreOP", 3 "Bootstrap", 4 "SafeOP", 8 "OP",
// any other "Unknown State".
bool _ecUtl_GetAlStateText(int state, char* buffer, std::size_t length);
// -1010 "Servo Alarm:<alarm code in hex>", other negative states
// "Ctlr Error:<state>", 0..14 the motion phase, any other "Undefined".
bool _ecUtl_GetMotStateText(int motionState, int alarmCode, char* buffer, std::size_t length);

}  // namespace vexo
