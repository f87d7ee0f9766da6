#include "network/CoeSdoInfo.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "DspCmdSender.h"
#include "EcCoePacket.h"
#include "ErrOut.h"
#include "network/SdoInfoLock.h"

namespace vexo {
namespace {

constexpr std::uint16_t kKindList = 0;
constexpr std::uint16_t kKindObject = 1;
constexpr std::uint16_t kKindEntry = 2;
constexpr int kLastListType = 5;
// Fixed fields at the start of a description answer.
constexpr std::size_t kObjDescFixed = 6;
constexpr std::size_t kEntryDescFixed = 10;
// A description never takes more fragments than this, whatever the board
// keeps saying (its text is cut at 1024 bytes anyway).
constexpr int kMaxDescFragments = 64;

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
template <class T>
using Allocated = std::unique_ptr<T, FreeDeleter>;

template <class T>
Allocated<T> AllocateZeroed(std::size_t count = 1) {
    return Allocated<T>(static_cast<T*>(std::calloc(count, sizeof(T))));
}

std::uint16_t WordAt(const TEcSdoInfoPacket& packet, std::size_t offset) {
    return static_cast<std::uint16_t>(packet.Data[offset] | (packet.Data[offset + 1] << 8));
}

// One command 49: a new request (follow-up 0) or the next fragment. The
// answer's data count is kept inside the data area.
bool Exchange(int net, std::uint16_t slvIdx, TEcSdoInfoPacket& packet, int* err) {
    int error = ecErr_None;
    _ecGn_SendDspCmd(net, slvIdx, CoeCmd::SdoInfo, sizeof packet, &packet, &error, kSdoInfoTimeoutMs);
    SetErr(err, error);
    packet.DataCount = std::min<std::uint16_t>(packet.DataCount, kSdoInfoDataBytes);
    return error == ecErr_None;
}

TEcSdoInfoPacket Request(std::uint8_t opCode, bool followUp, std::initializer_list<std::uint8_t> parameters) {
    TEcSdoInfoPacket packet{};
    packet.DataCount = static_cast<std::uint16_t>(parameters.size());
    packet.FollowUp = followUp ? SdoInfoOp::FollowUpBit : 0;
    packet.Header = opCode;
    std::copy(parameters.begin(), parameters.end(), packet.Data);
    return packet;
}

TEcSdoInfoPacket ListRequest(std::uint16_t listType, bool followUp) {
    return Request(SdoInfoOp::GetOdList, followUp,
                   {static_cast<std::uint8_t>(listType), static_cast<std::uint8_t>(listType >> 8)});
}

bool MoreFollow(const TEcSdoInfoPacket& packet) { return (packet.Header & SdoInfoOp::Incomplete) != 0; }

// Copies `count` bytes into a new NUL-terminated block; null for none.
template <class Char>
Char* TextBlock(const std::vector<std::uint8_t>& text, int* err) {
    if (text.empty()) return nullptr;
    auto block = AllocateZeroed<Char>(text.size() + 1);
    if (!block) {
        SetErr(err, ecErr_NoMemory);
        return nullptr;
    }
    std::memcpy(block.get(), text.data(), text.size());
    return block.release();
}

// The fragment loop of both descriptions: `fixed` bytes of the first
// answer go into the record's fixed fields from `fixedAt`, the rest of the
// data (of every answer) make its text.
template <class Record, class Char>
Record* Describe(int net, std::uint16_t slvIdx, const TEcSdoInfoPacket& request, std::uint16_t kind,
                 std::size_t fixed, Char* Record::*textField, int* err) {
    const SdoInfoLock exclusive(net, slvIdx);
    if (!exclusive.Held()) {
        SetErr(err, ecErr_SdoInfoBusy);
        return nullptr;
    }
    Allocated<Record> record;
    std::vector<std::uint8_t> text;
    text.reserve(kMaxSdoInfoText);
    int error = ecErr_None;
    for (int fragment = 0; fragment < kMaxDescFragments; ++fragment) {
        TEcSdoInfoPacket packet = request;
        packet.FollowUp = fragment == 0 ? 0 : SdoInfoOp::FollowUpBit;
        if (!Exchange(net, slvIdx, packet, &error)) break;
        std::size_t skip = 0;
        if (fragment == 0) {
            record = AllocateZeroed<Record>();
            if (!record) {
                SetErr(err, ecErr_NoMemory);
                return nullptr;
            }
            auto* bytes = reinterpret_cast<std::uint8_t*>(record.get());
            skip = std::min<std::size_t>(fixed, packet.DataCount);
            std::memcpy(bytes + sizeof(std::uint16_t), packet.Data, skip);
            record->Kind = kind;
        }
        const std::size_t room = kMaxSdoInfoText - text.size();
        const std::size_t take = std::min<std::size_t>(packet.DataCount - skip, room);
        text.insert(text.end(), packet.Data + skip, packet.Data + skip + take);
        if (!MoreFollow(packet)) break;
    }
    SetErr(err, error);
    if (!record) return nullptr;
    (*record).*textField = TextBlock<Char>(text, err);
    return record.release();
}

// The answer of list type k is its list-type word and then the list's N
// words, 2 + 2N bytes in fragments. Only an answer that carries exactly
// those bytes, each later fragment continuing the one before (one fragment
// fewer left), fills `list`; an answer that ends short, runs long, starts
// with another list type or skips or repeats a fragment is the list of
// another exchange mixed in (-167). Sender errors pass through. An empty
// list is not asked for.
bool FetchList(int net, std::uint16_t slvIdx, std::uint16_t listType, std::span<std::uint16_t> list, int* err) {
    if (list.empty()) return true;
    const std::size_t expected = 2 + 2 * list.size();
    std::vector<std::uint8_t> bytes;
    bytes.reserve(expected);
    // A board that keeps saying more follow is not asked beyond the bytes announced.
    const std::size_t maxFragments = expected / kSdoInfoDataBytes + 2;
    bool whole = false;
    std::uint16_t left = 0;
    for (std::size_t fragment = 0; fragment < maxFragments; ++fragment) {
        TEcSdoInfoPacket packet = ListRequest(listType, fragment != 0);
        if (!Exchange(net, slvIdx, packet, err)) return false;
        const bool continues = fragment == 0 ? packet.DataCount >= 2 && WordAt(packet, 0) == listType
                                             : left != 0 && packet.FragmentsLeft == left - 1;
        if (!continues || bytes.size() + packet.DataCount > expected) break;
        left = packet.FragmentsLeft;
        bytes.insert(bytes.end(), packet.Data, packet.Data + packet.DataCount);
        if (!MoreFollow(packet)) {
            whole = bytes.size() == expected;
            break;
        }
    }
    if (!whole) {
        SetErr(err, ecErr_OdListIncomplete);
        return false;
    }
    for (std::size_t k = 0; k < list.size(); ++k)
        list[k] = static_cast<std::uint16_t>(bytes[2 + 2 * k] | (bytes[3 + 2 * k] << 8));
    return true;
}

}  // namespace

TEcSdoInfoResult* _ecSlv_SdoInfo_GetODList(int net, std::uint16_t slvIdx, int listType, int* err) {
    if (listType < 0 || listType > kLastListType) {
        SetErr(err, ecErr_OutOfRange);
        return nullptr;
    }
    const SdoInfoLock exclusive(net, slvIdx);
    if (!exclusive.Held()) {
        SetErr(err, ecErr_SdoInfoBusy);
        return nullptr;
    }
    TEcSdoInfoPacket lengths = ListRequest(0, false);
    if (!Exchange(net, slvIdx, lengths, err)) return nullptr;
    // The list-type word, then the length of each list type in order.
    const std::size_t needed = 2 + 2 * static_cast<std::size_t>(listType == 0 ? kLastListType : listType);
    if (lengths.DataCount < std::max<std::size_t>(needed, 10)) {
        SetErr(err, ecErr_OdListTooLong);
        return nullptr;
    }
    if (WordAt(lengths, 0) != 0) {
        SetErr(err, ecErr_OdListIncomplete);
        return nullptr;
    }
    const std::uint16_t count = listType == 0 ? kLastListType : WordAt(lengths, 2 * static_cast<std::size_t>(listType));
    if (count > kMaxOdListEntries) {
        SetErr(err, ecErr_OdListTooLong);
        return nullptr;
    }
    auto record = AllocateZeroed<TEcSdoInfoResult>();
    auto list = AllocateZeroed<std::uint16_t>(std::max<std::size_t>(count, 1));
    if (!record || !list) {
        SetErr(err, ecErr_NoMemory);
        return nullptr;
    }
    record->Kind = kKindList;
    record->ListType = static_cast<std::uint16_t>(listType);
    record->Count = count;
    if (listType == 0) {
        for (std::size_t k = 0; k < count; ++k) list.get()[k] = WordAt(lengths, 2 + 2 * k);
    } else if (!FetchList(net, slvIdx, static_cast<std::uint16_t>(listType), std::span(list.get(), count), err)) {
        return nullptr;
    }
    record->pList = list.release();
    SetErr(err, ecErr_None);
    return record.release();
}

TEcSdoObjDesc* _ecSlv_SdoInfo_GetObjDesc(int net, std::uint16_t slvIdx, std::uint16_t objIdx, int* err) {
    const TEcSdoInfoPacket request = Request(SdoInfoOp::GetObjDesc, false,
                                             {static_cast<std::uint8_t>(objIdx), static_cast<std::uint8_t>(objIdx >> 8)});
    return Describe<TEcSdoObjDesc, char>(net, slvIdx, request, kKindObject, kObjDescFixed, &TEcSdoObjDesc::pName,
                                         err);
}

TEcSdoEntryDesc* _ecSlv_SdoInfo_GetEntryDesc(int net, std::uint16_t slvIdx, std::uint16_t objIdx,
                                             std::uint8_t subIdx, std::uint8_t valueInfo, int* err) {
    const TEcSdoInfoPacket request =
        Request(SdoInfoOp::GetEntryDesc, false,
                {static_cast<std::uint8_t>(objIdx), static_cast<std::uint8_t>(objIdx >> 8), subIdx, valueInfo});
    return Describe<TEcSdoEntryDesc, std::uint8_t>(net, slvIdx, request, kKindEntry, kEntryDescFixed,
                                                   &TEcSdoEntryDesc::pData, err);
}

bool ReleaseSdoInfoRecord(void* record, int* err) {
    if (record == nullptr) {
        SetErr(err, ecErr_OutOfRange);
        return false;
    }
    std::uint16_t kind;
    std::memcpy(&kind, record, sizeof kind);
    switch (kind) {
        case kKindList: std::free(static_cast<TEcSdoInfoResult*>(record)->pList); break;
        case kKindObject: std::free(static_cast<TEcSdoObjDesc*>(record)->pName); break;
        case kKindEntry: std::free(static_cast<TEcSdoEntryDesc*>(record)->pData); break;
        default: SetErr(err, ecErr_OutOfRange); return false;
    }
    std::free(record);
    SetErr(err, ecErr_None);
    return true;
}

}  // namespace vexo
