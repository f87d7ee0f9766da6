/*
 * Turns numeric states into display texts in a buffer supplied by the caller. Each lookup first
 * settles on a name, either a literal or a text formatted in a local array, and then passes it to
 * one shared copy step. That step does the buffer check, the cutting and the terminator, so both
 * lookups succeed and fail in the same way.
 */
#include "StateText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace vexo {
namespace {

// The length includes the terminator: a buffer of 4 receives "Dis" from "Disconnected", and a
// buffer of 1 receives an empty text.
bool CopyCut(const std::string& text, char* buffer, std::size_t length) {
  if (buffer == nullptr || length == 0) return false;
  const std::size_t count = std::min(text.size(), length - 1);
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return true;
}

constexpr int kServoAlarm = -1010;

}  // namespace

bool _ecUtl_GetAlStateText(int state, char* buffer, std::size_t length) {
  const char* name = "Unknown State";
  switch (state) {
    case 0: name = "Disconnected"; break;
    case 1: name = "Initial"; break;
    case 2: name = "PreOP"; break;
    case 3: name = "Bootstrap"; break;
    case 4: name = "SafeOP"; break;
    case 8: name = "OP"; break;
    default: break;
  }
  return CopyCut(name, buffer, length);
}

bool _ecUtl_GetMotStateText(int motionState, int alarmCode, char* buffer, std::size_t length) {
  // Declared outside the branches because name may point into it until the final copy.
  char formatted[48];
  const char* name = "Undefined";
  // Tested before the general negative branch, which would otherwise catch -1010 and lose the
  // alarm code.
  if (motionState == kServoAlarm) {
    std::snprintf(formatted, sizeof formatted, "Servo Alarm:%X", static_cast<unsigned>(alarmCode));
    name = formatted;
  } else if (motionState < 0) {
    std::snprintf(formatted, sizeof formatted, "Ctlr Error:%d", motionState);
    name = formatted;
  } else {
    switch (motionState) {
      case 0: name = "Stop"; break;
      case 1: name = "in Accel"; break;
      case 2: name = "in Work Speed"; break;
      case 3: name = "in Decel"; break;
      case 4: name = "in Initial Speed"; break;
      case 5: name = "Waitting INP"; break;
      case 10: name = "Home Idling"; break;
      case 14: name = "Waitting"; break;
      default: break;
    }
  }
  return CopyCut(name, buffer, length);
}

}  // namespace vexo
