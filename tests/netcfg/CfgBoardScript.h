#pragma once
// A board that keeps a network's configuration, for the scripted driver:
// it stores what commands 1-13 write and answers the reads from the store,
// answers the axis reads of the host-table build (61, 101, 113, 115), keeps
// the host-tables flag (25, 26), the network's AL state (20), motion-I/O
// properties, unit values and operation modes, takes single-axis moves,
// overrides, speed patterns and drive targets, and records every command.
// It also copies configuration commands and read answers into the context
// as the driver does before it posts them.

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "FakeDriver.h"
#include "VexoEcatRecords.h"

namespace netcfg_test {

struct RecordedCmd {
    std::uint16_t code;
    std::uint16_t target;
    std::vector<std::byte> payload;  // as the board received it

    bool operator==(const RecordedCmd&) const = default;
};

class CfgBoardScript {
 public:
    // Serves network 0 (board 0, port 0) of the driver.
    explicit CfgBoardScript(channel_test::FakeDriver& driver);

    // The store.
    TEcNetCfgHeader header{};
    std::array<TEcPdoLogicSect, 16> outSects{};
    std::array<TEcPdoLogicSect, 16> inSects{};
    std::map<unsigned, TEcSlaveCfg> slaves;
    std::array<std::map<unsigned, std::array<std::uint8_t, 16>>, 4> maps;
    std::map<unsigned, std::vector<std::vector<std::byte>>> escdItems;  // per slave: head + data as received
    std::map<unsigned, TEcSlvAxisLayout> layouts;                         // drive slaves; others answer zeros
    std::map<std::pair<int, int>, std::int32_t> mioProps;                 // (axis, property) -> value
    std::map<int, double> unitDist, unitSpeed;
    std::map<int, std::uint8_t> operModes;
    std::uint32_t hostCfgFlag = 0;

    // Further codes taken with result 0 and the payload echoed, and bytes
    // laid over a code's answer at an offset.
    std::set<std::uint16_t> taken;
    std::map<std::uint16_t, std::pair<std::size_t, std::vector<std::byte>>> answerAt;

    // Commands answered with an error, by code, or by (code, target).
    std::map<std::uint16_t, std::int32_t> failCode;
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::int32_t> failCodeTarget;

    const std::vector<RecordedCmd>& Log() const { return log_; }
    std::vector<RecordedCmd> Log(std::uint16_t code) const;
    std::vector<std::uint16_t> Codes() const;
    void ClearLog() { log_.clear(); }

 private:
    std::int32_t Answer(const DspCmdHdr& header, std::span<std::byte> data);
    void MirrorCommand(std::uint16_t code, std::uint16_t target, std::span<const std::byte> data);
    void MirrorHeader(const TEcNetCfgHeader& hdr);
    void MirrorSlave(unsigned idx, const TEcSlaveCfg& cfg);
    void MirrorMap(std::span<const std::byte> cmd);

    channel_test::FakeDriver& driver_;
    std::vector<RecordedCmd> log_;
};

}  // namespace netcfg_test
