#pragma once
// The distributed-clock cache "VexoEcatDCSetup.ini" in the settings folder:
// one section "NET<n>_DC_DELAY" per network with "NumSlaves" and, per slave
// record k, "slave<kkk>" = "station address, link delays of ports 0-3,
// propagation delay" in nanoseconds. A record is present when its index is
// below NumSlaves and its value holds more than five comma-separated items.
// Values are written as unsigned decimals; a delay that was negative reads
// back as itself.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DcWork.h"
#include "VexoEcatRecords.h"

namespace vexo {

// The cache file's path; empty when the settings folder cannot be had.
std::string _ecNet_DCSetup_IniPath();

// Record `index` of the network (zeroed into `info` when absent; `info` may
// be null); true when present.
bool _ecNet_DCSetup_ReadIniSlave(int net, int index, TEcDCMeasSlvInfo* info);
// The first record, reading 0, 1, 2, ... until one is absent, whose station
// address matches in its low 16 bits; zeros when none.
bool _ecNet_DCSetup_FindIniSlave(int net, std::uint16_t staAddr, TEcDCMeasSlvInfo* info);
// Replaces the network's section with one record per work record: the
// station address of slave index k from the slave table, the record's link
// delays and propagation delay.
bool _ecNet_DCSetup_WriteIni(int net, const TEcDcTopo& topo);

// The network's records as they stand, read once: the same answers as the
// two readers above for a pass that looks up many slaves.
class DcIniRecords {
 public:
    explicit DcIniRecords(int net);
    bool Find(std::uint16_t staAddr, TEcDCMeasSlvInfo* info) const;
    std::size_t Count() const { return records_.size(); }

 private:
    std::vector<TEcDCMeasSlvInfo> records_;  // records 0, 1, 2, ... up to the first absent one
};

}  // namespace vexo
