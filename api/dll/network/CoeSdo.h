#pragma once
// CoE SDO transfers of one object entry through the board (board commands
// 48 upload and 47 download), by slave index. They are also the way the
// drive-object reads and writes of the axes go.

#include <cstdint>

namespace vexo {

// The mailbox test: an upload needs the slave's state byte at 2 or more
// (PRE-OP and up), -183 otherwise, nothing sent. Then command 48 with a
// buffer of n bytes (0-400, else -60); the n answer bytes go into `buffer`
// when it is not null, also after a failed command (they are no data then).
// Result: the number of bytes the entry delivered, 0 on failure.
int _ecSlv_ReadCoeSdo(int net, std::uint16_t slvIdx, std::uint16_t objIdx, std::uint8_t subIdx,
                      std::uint8_t flags, int n, void* buffer, int* err);
// The same test (made only when the network has a context and the index is
// below 1000), then command 47 with n bytes (0-400, else -60; null data
// with n above 0: -60). Result: the command index, 0 on failure.
int _ecSlv_WriteCoeSdo(int net, std::uint16_t slvIdx, std::uint16_t objIdx, std::uint8_t subIdx,
                       std::uint8_t flags, int n, const void* data, int* err);
// Command 47 without the mailbox test.
int _ecSlv_WriteCoeSdo_FF(int net, std::uint16_t slvIdx, std::uint16_t objIdx, std::uint8_t subIdx,
                          std::uint8_t flags, int n, const void* data, int* err);

}  // namespace vexo
