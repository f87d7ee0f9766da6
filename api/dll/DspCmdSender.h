#pragma once
// The board-command sender: wraps a family's payload in a DspCmdHdr, sends
// it with driver request 500 and copies the board's answer back into the
// payload. The result is the command index (1-65535) with error 0, or 0 with
// the error written.

#include <cstdint>

#include "DspCmdHdr.h"

class CWdmMgr;

namespace vexo {

// Normal sender: needs the network's context and its cycling bit (-8 when clear).
std::int32_t SendDspCmd(const CWdmMgr& mgr, int net, int target, std::uint16_t code, std::uint16_t length,
                        void* payload, int* err, std::uint16_t timeoutMs);
// Fast sender for the _FF forms: no context or ready test (its callers make
// them); header flag 0x10 while the network's fast-function type is 0, else 0x20.
std::int32_t SendDspCmdFast(const CWdmMgr& mgr, int net, int target, std::uint16_t code, std::uint16_t length,
                            void* payload, int* err, std::uint16_t timeoutMs);

// The same through the process's board manager.
std::int32_t _ecGn_SendDspCmd(int net, int target, std::uint16_t code, std::uint16_t length, void* payload,
                              int* err, std::uint16_t timeoutMs = kDspDefaultTimeoutMs);
std::int32_t _ecGn_SendDspCmd_FF(int net, int target, std::uint16_t code, std::uint16_t length, void* payload,
                                 int* err, std::uint16_t timeoutMs = kDspDefaultTimeoutMs);

}  // namespace vexo
