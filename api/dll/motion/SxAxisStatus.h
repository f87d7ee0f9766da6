#pragma once
// What the single-axis family reads of an axis's status record and shared
// entry: its motion state, whether it is busy, its flags, inputs and
// positions, its list-motion and point-table owners, whether its slave is
// connected; the waits for a move to end, the short spin after a move start
// until the move shows as busy, and the count setting.

#include <cstdint>

namespace vexo {

// Mst of the axis's status record; 0 when the record cannot be reached.
// With the alarm flag (Flg bit 3) the result is -1010 and Mst goes through
// err; with Flg bit 8 Mst goes through err whatever its sign; otherwise err
// gets Mst only when it is negative.
// Standing (Mst 0 or below, no alarm), the axis reads the refusal of this
// process's last start of it when that start moved nothing (OwnFastStarts.h).
int _ecmSxSt_GetMotState(int net, int axis, int* err);
// The state a wait of this process for the axis ends with: the motion
// state, or, while another start's move runs, the refusal of this
// process's own last start of the axis.
int _ecmSxSt_GetEndState(int net, int axis);
// What this process's own last start of the axis tells a wait: it ended
// without a move (the wait ends, with _ecmSxSt_GetEndState), its answer is
// awaited (the wait goes on), or the image tells.
enum class OwnStartWait { ImageTells, Awaited, Ended };
OwnStartWait _ecmSxSt_OwnStartWait(int net, int axis);
// True while the motion state is above 0; the state through `state`.
bool _ecmSxSt_IsBusy(int net, int axis, int* state);
// Waits in 1 ms steps until the axis is no longer busy; true when it ended
// in a state of 0 or more (err 0), else false with that state. The wait
// also ends, with -9, once the network stops cycling.
bool _ecmSxSt_WaitCompt(int net, int axis, int* err);
// The same through the status export (each poll a traced call), running
// the calling thread's message pump between polls. False with the last
// poll's error when that poll failed.
bool _ecmSxSt_WaitCompt_NB(int net, int axis, int* err);
// Spins at most 10 ms until the axis's motion state is non-zero. -90 (and
// false) when the record lies beyond the input image.
bool _ecmSxSt_SetMoveCmdBusy(int net, int axis, int* err);
// Flg and DI of the record; 0 without one (the lookup's error through err).
std::uint16_t _ecmSxSt_GetFlags(int net, int axis, int* err);
std::uint16_t _ecmSxSt_GetDI(int net, int axis, int* err);
// The sensor slow-down's two states of the axis's status record: the
// sensor input (bit 14 of the record's first 16-bit word; false without a
// record) and the slow-down in effect (motion state 6; an alarm reads as
// not slowing down).
bool _ecmSxSt_IsSensorInputOn(int net, int axis);
bool _ecmSxSt_IsSlowedDown(int net, int axis);
// Board command 167: both counts of the axis become `count`. The command index.
std::int32_t _ecmSxSt_SetCount(int net, int axis, std::int32_t count, int* err);
// The count of `counter` (0 command, 1 feedback, others from the board) in
// user units: a traced call of ecmSxSt_GetCount divided by the unit distance.
double _ecmSxSt_GetPosition(int net, int axis, int counter, int* err);
// 24, 26, 30 or 42 bytes by the axis's status-record type; 0 otherwise or
// without a context (its lookup error through err).
int _ecmSxSt_GetStatusRecSize(int net, int axis, int* err);
// Lays the status records of the configured axes out as the board does:
// packed in axis order behind the header of the motion status section, each
// sized by the record type its flags hold. The host-table build and every
// change of an axis's record type call it, since a record of another size
// moves the records of all later axes.
void _ecmSxSt_PlaceStatusRecords(int net, int* err);
// The axis's list-motion channel (0-15), -1 for none or a bad axis.
int _ecmSxSt_GetLmMapIdx(int net, int axis, int* err);
bool _ecmSxSt_IsLmMapped(int net, int axis, int* err);
// The lowest point-table channel whose axis mask holds the axis, -1 for none.
int _ecmSxSt_GetPtmMapIdx(int net, int axis, int* err);
// Whether the axis's slave is in a state (its state byte through `state`,
// -1 when the axis or its slave cannot be looked up).
bool _ecmSxSt_IsAxisConnected(int net, int axis, int* state, int* err);

}  // namespace vexo
