/*
 * Stores measured link and propagation delays as text in an ini file and reads them back, so that
 * a later set-up can write them to the slaves without measuring. Writing replaces a network's
 * whole section with the work records of a topology. Reading splits each value into numbers and
 * hands out a record, or zeros and false. The single-record reader and DcIniRecords apply the same
 * presence test, but only the latter stops at the first absent record.
 */
#include "DcSetupIni.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Ini.h"
#include "LibCfgPath.h"
#include "SlaveChecks.h"

namespace vexo {

namespace {

constexpr const char* kNumSlavesKey = "NumSlaves";
constexpr std::size_t kRecordItems = 6;

std::string SectionOf(int net) {
    char section[32];
    std::snprintf(section, sizeof section, "NET%d_DC_DELAY", net);
    return section;
}

std::string KeyOf(int index) {
    char key[32];
    // Three digits are the minimum width: index 7 gives slave007 and index 1234 gives slave1234.
    std::snprintf(key, sizeof key, "slave%03d", index);
    return key;
}

// A decimal item as the cache holds it: blanks, an optional sign, digits; the
// value taken modulo 2^32, so that "4294967196" reads as -100.
std::int32_t ItemValue(const std::string& item) {
    std::size_t at = 0;
    while (at < item.size() && std::isspace(static_cast<unsigned char>(item[at])) != 0) ++at;
    bool negative = false;
    if (at < item.size() && (item[at] == '-' || item[at] == '+')) negative = item[at++] == '-';
    std::uint32_t value = 0;
    for (; at < item.size() && std::isdigit(static_cast<unsigned char>(item[at])) != 0; ++at) {
        value = value * 10u + static_cast<std::uint32_t>(item[at] - '0');
    }
    // Unsigned arithmetic wraps, so "4294967196" and "-100" end as the same 32 bits. Reading stops
    // at the first character that is no digit: "12x" gives 12, and text without a leading number
    // gives 0.
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

// The record in `value`, when it has more than five items.
std::optional<TEcDCMeasSlvInfo> RecordOf(const std::string& value) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value.find(',', start);
        items.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Splitting yields at least one item, so an empty value has one and counts as absent. Items
    // after the sixth are ignored.
    if (items.size() < kRecordItems) return std::nullopt;
    TEcDCMeasSlvInfo info{};
    info.StaAddr = ItemValue(items[0]);
    for (std::size_t port = 0; port < 4; ++port) info.LinkDelay[port] = ItemValue(items[1 + port]);
    info.PropDelay = ItemValue(items[5]);
    return info;
}

int NumSlaves(const CIni& ini, const std::string& section) { return ini.GetInt(section.c_str(), kNumSlavesKey, 0); }

std::optional<TEcDCMeasSlvInfo> ReadRecord(const CIni& ini, const std::string& section, int numSlaves, int index) {
    // The index is checked before the key is read, so keys at or above NumSlaves do not count even
    // if the section holds them.
    if (numSlaves <= 0 || index < 0 || index >= numSlaves) return std::nullopt;
    return RecordOf(ini.GetString(section.c_str(), KeyOf(index).c_str()));
}

void Give(const std::optional<TEcDCMeasSlvInfo>& record, TEcDCMeasSlvInfo* info) {
    if (info != nullptr) *info = record.value_or(TEcDCMeasSlvInfo{});
}

}  // namespace

std::string _ecNet_DCSetup_IniPath() {
    const std::string folder = _ecGn_GetCfgFolder();
    return folder.empty() ? std::string() : folder + "\\" + kDcSetupFileName;
}

bool _ecNet_DCSetup_ReadIniSlave(int net, int index, TEcDCMeasSlvInfo* info) {
    // Zeroed before the path is looked up, so that the early return leaves zeros too.
    if (info != nullptr) *info = TEcDCMeasSlvInfo{};
    const std::string path = _ecNet_DCSetup_IniPath();
    if (path.empty()) return false;
    const CIni ini(path.c_str());
    const std::string section = SectionOf(net);
    const auto record = ReadRecord(ini, section, NumSlaves(ini, section), index);
    Give(record, info);
    return record.has_value();
}

bool _ecNet_DCSetup_FindIniSlave(int net, std::uint16_t staAddr, TEcDCMeasSlvInfo* info) {
    return DcIniRecords(net).Find(staAddr, info);
}

DcIniRecords::DcIniRecords(int net) {
    const std::string path = _ecNet_DCSetup_IniPath();
    if (path.empty()) return;
    const CIni ini(path.c_str());
    const std::string section = SectionOf(net);
    const int numSlaves = NumSlaves(ini, section);
    for (int index = 0;; ++index) {
        const auto record = ReadRecord(ini, section, numSlaves, index);
        // Ends at NumSlaves or at the first record that is too short. With NumSlaves 5 and only
        // four items in slave002, records 0 and 1 are kept and 3 and 4 are not read.
        if (!record) break;
        records_.push_back(*record);
    }
}

bool DcIniRecords::Find(std::uint16_t staAddr, TEcDCMeasSlvInfo* info) const {
    for (const TEcDCMeasSlvInfo& record : records_) {
        // The record holds 32 bits and the address 16, so a stored 66537 matches 1001. Of several
        // matching records the first one wins.
        if (static_cast<std::uint16_t>(record.StaAddr) == staAddr) {
            if (info != nullptr) *info = record;
            return true;
        }
    }
    if (info != nullptr) *info = TEcDCMeasSlvInfo{};
    return false;
}

bool _ecNet_DCSetup_WriteIni(int net, const TEcDcTopo& topo) {
    const std::string path = _ecNet_DCSetup_IniPath();
    if (path.empty()) return false;
    _ecGn_MakeCfgFolder();
    const CIni ini(path.c_str());
    const std::string section = SectionOf(net);
    // Deleting the section first keeps records of a formerly larger network from staying behind. A
    // write that fails after this leaves the section incomplete.
    ini.DeleteSection(section.c_str());
    bool written = ini.WriteInt(section.c_str(), kNumSlavesKey, static_cast<int>(topo.Count()));
    for (const TEcDcSlvWork& slave : topo.Slaves) {
        const std::uint32_t staAddr = _ecSlv_IndexToAddr(net, slave.Position, nullptr);
        char value[96];
        // A delay of -100 is written as 4294967196, which ItemValue turns back into -100. Six
        // numbers of ten digits with their separators take 70 characters, so the buffer is large
        // enough.
        std::snprintf(value, sizeof value, "%u, %u, %u, %u, %u, %u", staAddr,
                      static_cast<std::uint32_t>(slave.Ports[0].LinkDelay),
                      static_cast<std::uint32_t>(slave.Ports[1].LinkDelay),
                      static_cast<std::uint32_t>(slave.Ports[2].LinkDelay),
                      static_cast<std::uint32_t>(slave.Ports[3].LinkDelay), static_cast<std::uint32_t>(slave.PropDelay));
        // The write stands to the left of &&, so one failed record does not keep the later ones
        // from being written, while the result still turns false.
        written = ini.WriteString(section.c_str(), KeyOf(slave.Position).c_str(), value) && written;
    }
    return written;
}

}  // namespace vexo
