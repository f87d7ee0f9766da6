#pragma once
// Raw EtherCAT datagrams sent through the board (board command 24).

#include <cstdint>

#include "EcRawDgram.h"

namespace vexo {

// Sends one datagram and waits for the board's answer. Every kind but the
// plain reads carries `len` bytes of `data`; a write kind needs the data
// (-60 without it), a read may go without a buffer. The reply data land in
// `data` when the command succeeded, and for the plain reads also when it
// failed (zeros unless the board answered data), so that a failure never
// overwrites a caller's outgoing data. Refused with -60 and nothing sent: `len` above
// 400, an unknown command. Result: the command index, or 0 with the error.
std::int32_t _ecNet_SendRcvEcatCmd(int net, std::uint16_t cmd, std::uint16_t adp, std::uint16_t ado,
                                   std::uint16_t len, void* data, std::uint32_t timeout, int* err);

}  // namespace vexo
