/*
 * Plays the board for the network configuration tests: the fake driver hands each command to one
 * answer routine, which logs it, mirrors configuration writes into the host's network context,
 * applies any failure the test has planned, and then stores or returns data. Logging and mirroring
 * come before the failure check, so a refused command is still logged and still shows in the
 * context, while the script's own stored copy stays as it was. Reads answer from those stored
 * copies and refresh the context from them. The command and its answer share one buffer, so the
 * order of reading and writing matters.
 */
#include "CfgBoardScript.h"

#include <algorithm>
#include <cstring>

#include "NetCtxtConst.h"
#include "SharedWord.h"
#include "VexoEcatErrCode.h"

namespace netcfg_test {
namespace {

constexpr std::size_t kMailboxPayload = 496;
// Four bytes less than the payload; a configuration item whose length exceeds this is taken from
// the staging area instead of the mailbox.
constexpr std::size_t kAnswerData = 492;
constexpr std::size_t kStagingOffset = 0x3000;

// A value that does not fit whole in the data reads as zero. Copying bytes also allows unaligned
// offsets, such as a double at offset 4.
template <class T>
T Get(std::span<const std::byte> data, std::size_t offset = 0) {
    T value{};
    if (offset + sizeof(T) <= data.size()) std::memcpy(&value, data.data() + offset, sizeof(T));
    return value;
}

// Writes the value whole or not at all, so an answer buffer that is too short stays untouched.
template <class T>
void Put(std::span<std::byte> data, const T& value, std::size_t offset = 0) {
    if (offset + sizeof(T) <= data.size()) std::memcpy(data.data() + offset, &value, sizeof(T));
}

}  // namespace

// The driver keeps a callback that points at this object, so the object must stay alive and in
// place for as long as the driver may run commands.
CfgBoardScript::CfgBoardScript(channel_test::FakeDriver& driver) : driver_(driver) {
    driver_.SetDspScript([this](const DspCmdHdr& header, std::span<std::byte> data) { return Answer(header, data); });
}

// Gives copies in order of arrival, including commands that were answered with a planned failure.
std::vector<RecordedCmd> CfgBoardScript::Log(std::uint16_t code) const {
    std::vector<RecordedCmd> matching;
    for (const RecordedCmd& cmd : log_)
        if (cmd.code == code) matching.push_back(cmd);
    return matching;
}

std::vector<std::uint16_t> CfgBoardScript::Codes() const {
    std::vector<std::uint16_t> codes;
    for (const RecordedCmd& cmd : log_) codes.push_back(cmd.code);
    return codes;
}

std::int32_t CfgBoardScript::Answer(const DspCmdHdr& hdr, std::span<std::byte> data) {
    const std::uint16_t code = hdr.Code;
    const std::uint16_t target = hdr.Target();
    // The board sees what its mailbox holds.
    const std::span<std::byte> mailbox = data.first(std::min(data.size(), kMailboxPayload));
    // The payload is copied before the switch, because read commands write their answer over the
    // same buffer.
    log_.push_back({code, target, {mailbox.begin(), mailbox.end()}});
    MirrorCommand(code, target, mailbox);

    // A failure planned for one code and target goes before one planned for the code alone. Either
    // returns here, so nothing below is stored.
    if (auto it = failCodeTarget.find({code, target}); it != failCodeTarget.end()) return it->second;
    if (auto it = failCode.find(code); it != failCode.end()) return it->second;

    switch (code) {
        case 1:
        case 2: return 0;
        case 3: header = Get<TEcNetCfgHeader>(mailbox); return 0;
        case 4:
            Put(data, header);
            // The context takes the stored header again. After a refused code 3 the context holds
            // the refused values, and this read brings back the last accepted ones.
            MirrorHeader(header);
            return 0;
        case 5: outSects.at(target) = Get<TEcPdoLogicSect>(mailbox); return 0;
        case 7: inSects.at(target) = Get<TEcPdoLogicSect>(mailbox); return 0;
        case 6:
        case 8: {
            auto& sects = code == 6 ? outSects : inSects;
            Put(data, sects.at(target));
            auto* ctxt = driver_.Net(0, 0).ctxt.get();
            (code == 6 ? ctxt->OutPDOSect : ctxt->InPDOSect)[target] = sects.at(target);
            return 0;
        }
        case 9: slaves[target] = Get<TEcSlaveCfg>(mailbox); return 0;
        case 10: {
            // A slave that was not configured answers with an all-zero configuration and is not
            // added to the table by the question.
            const TEcSlaveCfg cfg = slaves.contains(target) ? slaves[target] : TEcSlaveCfg{};
            Put(data, cfg);
            MirrorSlave(target, cfg);
            return 0;
        }
        case 11: {
            const auto type = Get<std::uint8_t>(mailbox);
            std::array<std::uint8_t, 16> map{};
            std::memcpy(map.data(), mailbox.data() + 4, 16);
            maps.at(type)[Get<std::uint16_t>(mailbox, 2)] = map;
            return 0;
        }
        case 12: {
            const auto type = Get<std::uint8_t>(mailbox);
            const auto idx = Get<std::uint16_t>(mailbox, 2);
            std::array<std::uint8_t, 16> map{};
            if (auto it = maps.at(type).find(idx); it != maps.at(type).end()) map = it->second;
            // Types 0 and 1 are the digital maps, of which only the first 8 of the 16 stored bytes
            // are answered; the rest read as zero.
            if (type <= 1) std::fill(map.begin() + 8, map.end(), 0);
            std::memcpy(data.data() + 4, map.data(), 16);
            // The answer starts at byte 4, so the type and index of the request are still in front
            // of it and the buffer has the layout of a code 11 command.
            MirrorMap(data);
            return 0;
        }
        case 13: {
            // An item longer than one mailbox answer: its data wait in the staging area.
            std::vector<std::byte> item(mailbox.begin(), mailbox.begin() + std::min<std::size_t>(4, mailbox.size()));
            if (hdr.DataLen <= kAnswerData) {
                item.assign(mailbox.begin(), mailbox.end());
            } else {
                const auto& staging = driver_.memory[1];
                const auto* from = reinterpret_cast<const std::byte*>(staging.data()) + kStagingOffset;
                // The length counts the 4 leading bytes that came by mailbox: for 1000, 996 bytes
                // are taken from staging and the item is 1000 bytes long again.
                item.insert(item.end(), from, from + (hdr.DataLen - 4));
            }
            escdItems[target].push_back(std::move(item));
            return 0;
        }
        // The requested state is reached at once, with no steps in between.
        case 20: driver_.Net(0, 0).alState = Get<std::uint8_t>(mailbox); return 0;
        case 25: hostCfgFlag = Get<std::uint32_t>(mailbox); return 0;
        case 26: Put(data, hostCfgFlag); return 0;
        case 61: Put(data, layouts.contains(target) ? layouts[target] : TEcSlvAxisLayout{}); return 0;
        case 100: mioProps[{Get<std::uint16_t>(mailbox), Get<std::uint16_t>(mailbox, 2)}] = Get<std::int32_t>(mailbox, 4); return 0;
        case 101: {
            const auto key = std::make_pair<int, int>(Get<std::uint16_t>(mailbox), Get<std::uint16_t>(mailbox, 2));
            // The value goes behind the two 16-bit key fields; a property that was not set reads
            // as 0.
            Put(data, mioProps.contains(key) ? mioProps[key] : 0, 4);
            return 0;
        }
        case 112: unitDist[Get<std::int32_t>(mailbox)] = Get<double>(mailbox, 4); return 0;
        case 114: unitSpeed[Get<std::int32_t>(mailbox)] = Get<double>(mailbox, 4); return 0;
        case 113:
        case 115: {
            auto& units = code == 113 ? unitDist : unitSpeed;
            const int axis = Get<std::int32_t>(mailbox);
            // A unit that was not set reads as 1.0, not 0, so one unit is then one count.
            Put(data, units.contains(axis) ? units[axis] : 1.0, 4);
            return 0;
        }
        // Moves, overrides, patterns and drive targets: taken, nothing kept.
        case 102:
        case 161:
        case 162:
        case 163:
        case 164:
        case 165:
        case 180:
        case 181:
        case 790:
        case 791: return 0;
        case 690: {
            // Byte 1 chooses the direction: 0 stores the mode from byte 2, anything else answers
            // the stored mode in byte 2.
            const auto axis = Get<std::uint8_t>(mailbox);
            if (Get<std::uint8_t>(mailbox, 1) == 0)
                operModes[axis] = Get<std::uint8_t>(mailbox, 2);
            else
                Put(data, operModes[axis], 2);
            return 0;
        }
        default:
            // A code must be listed as taken before a prepared answer is looked up, so an
            // unexpected command fails visibly. Prepared bytes that do not fit are left out, and
            // the command still succeeds.
            if (!taken.contains(code)) return ecErr_BoardNotServed;
            if (const auto found = answerAt.find(code); found != answerAt.end()) {
                const auto& [offset, bytes] = found->second;
                if (offset + bytes.size() <= data.size()) std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(offset));
            }
            return 0;
    }
}

void CfgBoardScript::MirrorCommand(std::uint16_t code, std::uint16_t target, std::span<const std::byte> data) {
    WdmNetCtxt& ctxt = *driver_.Net(0, 0).ctxt;
    switch (code) {
        case 3: MirrorHeader(Get<TEcNetCfgHeader>(data)); break;
        case 5:
        case 7:
            // The context's tables have a fixed size, so a target beyond them is not mirrored.
            if (target < vexo::kMaxPdoSects)
                (code == 5 ? ctxt.OutPDOSect : ctxt.InPDOSect)[target] = Get<TEcPdoLogicSect>(data);
            break;
        case 9:
            if (target < vexo::kMaxSlaves) MirrorSlave(target, Get<TEcSlaveCfg>(data));
            break;
        case 11: MirrorMap(data); break;
        default: break;
    }
}

void CfgBoardScript::MirrorHeader(const TEcNetCfgHeader& hdr) {
    WdmNetCtxt& ctxt = *driver_.Net(0, 0).ctxt;
    ctxt.CycTime = hdr.CycTime;
    ctxt.NumSlvs = hdr.NumSlvs;
    ctxt.NumISects = hdr.NumISects;
    ctxt.NumOSects = hdr.NumOSects;
    ctxt.NumDiChMap = hdr.NumDiChMap;
    ctxt.NumDoChMap = hdr.NumDoChMap;
    ctxt.NumAiChMap = hdr.NumAiChMap;
    ctxt.NumAoChMap = hdr.NumAoChMap;
}

void CfgBoardScript::MirrorSlave(unsigned idx, const TEcSlaveCfg& cfg) {
    if (idx >= vexo::kMaxSlaves) return;
    std::uint32_t& info = driver_.Net(0, 0).ctxt->SlvTbl[idx].Info;
    // Bits 8 to 10 of the configuration go into the lowest three bits and the address into the
    // upper half: 0x0500 with address 0x03E9 gives 5 below and 0x03E9 above.
    vexo::StoreField(info, vexo::BitField{0, 3}, (cfg.SlvCfgBits >> 8) & 7);
    vexo::StoreField(info, vexo::BitField{16, 16}, cfg.PhysAddr);
}

// Serves both the write command and the read's answer, which share one layout: type in byte 0,
// index at byte 2, map from byte 4. Unknown types and indexes past the table change nothing.
void CfgBoardScript::MirrorMap(std::span<const std::byte> cmd) {
    WdmNetCtxt& ctxt = *driver_.Net(0, 0).ctxt;
    const auto type = Get<std::uint8_t>(cmd);
    const auto idx = Get<std::uint16_t>(cmd, 2);
    if (idx >= vexo::kMaxChanMaps) return;
    switch (type) {
        case 0: ctxt.DiChMap[idx] = Get<TEcDioChanMap>(cmd, 4); break;
        case 1: ctxt.DoChMap[idx] = Get<TEcDioChanMap>(cmd, 4); break;
        case 2: ctxt.AiChMap[idx] = Get<TEcAioChanMap>(cmd, 4); break;
        case 3: ctxt.AoChMap[idx] = Get<TEcAioChanMap>(cmd, 4); break;
        default: break;
    }
}

}  // namespace netcfg_test
