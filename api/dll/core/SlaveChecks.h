#pragma once
// Slave-index and station-address checks and conversions. They clamp the
// shared slave count to the table size (writing the clamp back, so that the
// bound holds for every later reader).

#include <cstdint>

class CWdmMgr;

namespace vexo {

bool IsValidSlvIndex(const CWdmMgr& mgr, int net, std::uint16_t slvIdx, int* err);
bool IsValidSlvAddr(const CWdmMgr& mgr, int net, std::uint16_t staAddr, int* err);
// Index of the first slave with this station address, else -1.
int AddrToIndex(const CWdmMgr& mgr, int net, std::uint16_t staAddr, int* err);
// Station address of the slave, else 0xFFFFFFFF.
std::uint32_t IndexToAddr(const CWdmMgr& mgr, int net, std::uint16_t slvIdx, int* err);

// The same through the process's board manager.
bool _ecSlv_IsValidIndex(int net, std::uint16_t slvIdx, int* err);
bool _ecSlv_IsValidAddr(int net, std::uint16_t staAddr, int* err);
int _ecSlv_AddrToIndex(int net, std::uint16_t staAddr, int* err);
std::uint32_t _ecSlv_IndexToAddr(int net, std::uint16_t slvIdx, int* err);

}  // namespace vexo
