#pragma once
// The head of a raw EtherCAT datagram sent through the board (board command
// 24), followed by the data to write or, in the answer, the data the
// datagram brought back; and the datagram commands as EtherCAT numbers them.

#include <cstddef>
#include <cstdint>

namespace vexo {

struct TEcRawDgramHeader {
    std::uint16_t Cmd;      // EtherCAT datagram command (EcatCmd)
    std::uint16_t Adp;      // position or station address part of the address
    std::uint16_t Ado;      // register offset part
    std::uint16_t Len;      // data bytes, at most kMaxRawDgramLen
    std::uint32_t Timeout;  // handed to the board as it is
};
static_assert(sizeof(TEcRawDgramHeader) == 12);
static_assert(offsetof(TEcRawDgramHeader, Cmd) == 0);
static_assert(offsetof(TEcRawDgramHeader, Adp) == 2);
static_assert(offsetof(TEcRawDgramHeader, Ado) == 4);
static_assert(offsetof(TEcRawDgramHeader, Len) == 6);
static_assert(offsetof(TEcRawDgramHeader, Timeout) == 8);

inline constexpr std::uint16_t kMaxRawDgramLen = 400;

// Datagram commands as EtherCAT numbers them.
namespace EcatCmd {
inline constexpr std::uint16_t APRD = 1;
inline constexpr std::uint16_t APWR = 2;
inline constexpr std::uint16_t APRW = 3;
inline constexpr std::uint16_t FPRD = 4;
inline constexpr std::uint16_t FPWR = 5;
inline constexpr std::uint16_t FPRW = 6;
inline constexpr std::uint16_t BRD = 7;
inline constexpr std::uint16_t BWR = 8;
inline constexpr std::uint16_t BRW = 9;
inline constexpr std::uint16_t LRD = 10;
inline constexpr std::uint16_t LWR = 11;
inline constexpr std::uint16_t LRW = 12;
inline constexpr std::uint16_t ARMW = 13;
inline constexpr std::uint16_t FRMW = 14;

constexpr bool IsKnown(std::uint16_t cmd) { return cmd >= APRD && cmd <= FRMW; }
// Reads only: the caller's buffer receives data and gives none.
constexpr bool IsReadOnly(std::uint16_t cmd) { return cmd == APRD || cmd == FPRD || cmd == BRD || cmd == LRD; }
}  // namespace EcatCmd

}  // namespace vexo
