#pragma once
// The error totals of one slave in the network's shared context (gathered
// by the house-keeping thread's poll of the ESC error counters), addressed
// by the information ids of the ecSlv_ information exports.

#include <cstdint>
#include <optional>

struct WdmNetCtxt;

namespace vexo {

// The total a slave information id names (10-27, 30), or nothing.
std::uint16_t* SlvErrTotal(WdmNetCtxt& ctxt, std::uint16_t slvIdx, int id);
// Every total of the slave to 0.
void ZeroSlvErrTotals(WdmNetCtxt& ctxt, std::uint16_t slvIdx);

// The slave's communication-error sum; 0 when the network has no context
// (the error is not written).
std::uint16_t _ecSlv_GetComErrSum(int net, std::uint16_t slvIdx, int* err);
// Zeroes the sum and, when the slave is present, clears its controller's RX
// error counters with one zero byte written to register 0x0300 (a traced
// ecSlv_WriteReg_A of its own). The error is that of the write (0 for an
// absent slave); true when it is 0.
bool _ecSlv_ClearComErrSum(int net, std::uint16_t slvIdx, int* err);

}  // namespace vexo
