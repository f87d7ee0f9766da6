#pragma once
// The work records of one distributed-clock pass: one record per slave in
// position order (position i is slave index i), the set of them with the
// reference time, and the redundancy lines found in it. Shared by the
// measurement, the reverse-connection test and the set-up passes.

#include <array>
#include <cstdint>
#include <vector>

#include "LinkList.h"

namespace vexo {

inline constexpr int kDcPorts = 4;
// Register numbers of the EtherCAT slave controller.
namespace DcReg {
inline constexpr std::uint16_t Info = 0x0000;          // type ... features, 12 bytes
inline constexpr std::uint16_t StationAddr = 0x0010;
inline constexpr std::uint16_t LoopControl = 0x0101;
inline constexpr std::uint16_t DlStatus = 0x0110;
inline constexpr std::uint16_t DlStatusLoops = 0x0111;
inline constexpr std::uint16_t EscConfig = 0x0140;
inline constexpr std::uint16_t RecvTimePort0 = 0x0900;  // + 4 x port
inline constexpr std::uint16_t RecvTimeUnit = 0x0918;
inline constexpr std::uint16_t SysTimeOffset = 0x0920;
inline constexpr std::uint16_t SysTimeDelay = 0x0928;
}  // namespace DcReg

struct TEcDcSlvWork;

struct TEcDcPortWork {
    std::int32_t Type = 0;               // the port's two bits of the port descriptor
    std::uint8_t LinkDetected = 0;
    std::uint8_t LoopClosed = 0;
    std::uint8_t CommEstablished = 0;
    TEcDcSlvWork* Neighbour = nullptr;   // on port 0 the neighbour towards the master
    std::uint32_t RecvTime = 0;          // 0: no frame passed
    std::int32_t LinkDelay = 0;          // one-way delay of the cable on the port
};

struct TEcDcSlvWork {
    std::uint16_t Position = 0;
    std::uint16_t StaAddr = 0;
    std::array<TEcDcPortWork, kDcPorts> Ports{};
    std::int32_t ActivePorts = 0;        // ports with a receive time
    std::int32_t OpenPorts = 0;          // ports whose loop is open
    std::uint8_t EscType = 0;
    std::uint8_t EscRevision = 0;
    std::uint16_t EscBuild = 0;
    std::uint8_t NumFmmus = 0;           // at most 16
    std::uint8_t NumSms = 0;             // at most 16
    std::uint8_t ByteFmmu = 0;
    std::uint8_t DcSupported = 0;
    std::int32_t Dc64 = 0;
    std::uint8_t InfoRead = 0;
    std::uint16_t EscConfig = 0;         // registers 0x0140-0x0141; 0 when that read failed
    std::int32_t PropDelay = 0;
    std::int64_t SysTimeOffset = 0;
    std::int32_t Reversed = 0;           // marked by the reverse-connection test
    // The last walk over the neighbours that reached the record (one mark
    // for the accumulation, one for the search of a DC slave), so that a
    // walk never goes round a loop of neighbours.
    std::uint32_t AccumWalk = 0;
    std::uint32_t SearchWalk = 0;
};

struct TEcDcTopo {
    // `count` zeroed records with positions 0 to count - 1.
    explicit TEcDcTopo(std::uint32_t count);

    std::vector<TEcDcSlvWork> Slaves;
    TEcDcSlvWork* Root = nullptr;        // position 0 once the topology is built
    std::uint64_t RefTime = 0;           // register 0x0918 of position 0
    // The topology builder's chain counter, kept per pass.
    std::uint8_t ChainCounter = 0;

    std::uint32_t Count() const { return static_cast<std::uint32_t>(Slaves.size()); }
};

// A run of consecutive slaves that each have an open port through which no
// frame passed. Allocated with malloc: a list of lines owns its records.
struct TEcDcRedLine {
    TLinkList Slaves;                    // the run's records, in position order; references only
    TEcDcSlvWork* First;
    std::uint8_t OpenPort;               // the first record's highest open port without frame
    std::uint8_t PairedPort;             // its pair: 3 -> 1, 1 -> 2, any other -> 0
    std::uint8_t LastOpenPort;           // the last record's lowest open port without frame; 0xFF none
    std::uint32_t RecvTime0;             // the first record's port 0 receive time
    std::uint32_t RecvTimePaired;        // and its paired port's
};

// A list of lines that owns its line records.
class DcLineList {
 public:
    DcLineList() { _ecUtl_ListInit(&list_); }
    ~DcLineList() { Clear(); }
    DcLineList(const DcLineList&) = delete;
    DcLineList& operator=(const DcLineList&) = delete;

    // Empties each line's own list, then frees the line records.
    void Clear();
    int Count() const { return _ecUtl_ListGetCount(&list_); }
    const TEcDcRedLine* At(int index) const { return static_cast<const TEcDcRedLine*>(_ecUtl_ListGetAt(&list_, index)); }
    TLinkList* List() { return &list_; }

 private:
    TLinkList list_;
};

}  // namespace vexo
