#pragma once
// A map's motion is its axes' motion: the group waits every map axis in
// mapping order until it is idle, and the form rules every interpolation
// move follows after its start.

#include <cstdint>

#include "ApiCallLog.h"

namespace vexo {

// Waits for every axis of the map (polling, no time limit); true when all
// ended idle, else false with the error of the last axis that ended in an
// error state. The error is always written when err is not null.
bool _ecmIxSt_WaitCompt(int net, int map, int* err);
// The same, dispatching the calling thread's messages between polls.
bool _ecmIxSt_WaitCompt_NB(int net, int map, int* err);

// The forms of an interpolation move: start, fast start, blocking and
// message-pumping blocking.
enum class IxForm { Start, Fast, Blocking, Pumped };

// What a blocking or message-pumping form does after a start that returned
// `index` (not 0): nothing more for a map under list motion (1 when the
// start's error is 0), else waits for the command, then for the map's
// axes. Returns the form's result and leaves its error in `error`.
std::int32_t _ecmIx_WaitMoveEnd(IxForm form, int net, int map, std::uint32_t index, int& error);

// "<label>(Axis%d): CP=..." for every valid axis of the map, while traced.
void _ecmIx_TraceMapAxes(TApiCallLog* log, const char* label, int net, int map);

}  // namespace vexo
