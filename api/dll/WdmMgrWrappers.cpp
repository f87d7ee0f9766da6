// CWdmMgr's wrappers of single driver requests. Each passes the driver's
// result through its error pointer unchanged; a wrapper that answers true or
// false answers true exactly when that result is 0. Bad arguments are refused
// with -60 before anything is sent.

#include <algorithm>
#include <cstring>

#include "ErrOut.h"
#include "SlaveChecks.h"
#include "WdmMgr.h"

using namespace vexo;

namespace {

// A count of 0 is accepted even with a null buffer; a negative count is refused even with a valid
// one.
template <class T>
bool BadCountOrBuffer(int count, const T* buffer) {
    return count < 0 || (count > 0 && buffer == nullptr);
}

}  // namespace

// Both answers come back through addresses placed in the argument slots, so the reply carries no
// data, only the result. The board number returned stays 0 unless the driver writes it.
std::int16_t CWdmMgr::GetBoardId(int board, std::uint16_t* devId, int* err) const {
    std::int16_t boardNum = 0;
    SetErr(err, DrvRequest(board, nullptr, 0, WdmReqCode::GetBoardId, &boardNum, devId));
    return boardNum;
}

// The value travels in the reply data here. Since 0 can also be the value read, err is what shows
// success or failure.
std::uint32_t CWdmMgr::GetDebugData(int board, int* err) const {
    std::uint32_t value = 0;
    SetErr(err, DrvRequest(board, &value, sizeof value, WdmReqCode::GetDebugData));
    return value;
}

bool CWdmMgr::DbgTempCmd(int board, std::uint32_t a, std::uint32_t b, std::uint32_t c, int* err) const {
    const std::int32_t result = DrvRequest(board, nullptr, 0, WdmReqCode::DbgTempCmd, a, b, c);
    SetErr(err, result);
    return result == 0;
}

bool CWdmMgr::GetDrvVersion(int board, TEcVerInfo* info, int* err) const {
    if (info == nullptr) {
        SetErr(err, ecErr_OutOfRange);
        return false;
    }
    // Received in a local so that the caller's structure changes only after a result of 0.
    TEcVerInfo answer{};
    const std::int32_t result = DrvRequest(board, &answer, sizeof answer, WdmReqCode::GetVersion);
    SetErr(err, result);
    if (result != 0) return false;
    *info = answer;
    return true;
}

namespace {

// Requests 10-12 take the address of a location that holds the data's address.
template <class T>
std::int32_t WriteBoardMem(const CWdmMgr& mgr, int board, WdmReqCode code, std::uint32_t region,
                           std::uint32_t offset, int count, const T* data) {
    // The extra variable supplies the second level of address: the slot holds the address of
    // dataAddress, which in turn holds the address of the data. Passing data itself would make the
    // driver take the first data bytes for an address.
    const void* dataAddress = data;
    return mgr.DrvRequest(board, nullptr, 0, code, region, offset, count, &dataAddress);
}

// Reads count elements, not bytes, of type T. A count of 0 passes the checks and is still sent,
// with an empty reply.
template <class T>
bool ReadBoardMem(const CWdmMgr& mgr, int board, WdmReqCode code, std::uint32_t region, std::uint32_t offset,
                  int count, T* buffer, int* err) {
    if (BadCountOrBuffer(count, buffer)) {
        SetErr(err, ecErr_OutOfRange);
        return false;
    }
    // DrvRequest would refuse the board too, but only after this check is the buffer touched:
    // without it, a long read on a bad board would still zero the tail of the caller's buffer.
    if (!mgr.IsValidBoard(board)) {
        SetErr(err, ecErr_BadBoardIndex);
        return false;
    }
    // The driver answers at most 128 bytes; the rest of the buffer reads as zeros.
    const std::size_t wanted = static_cast<std::size_t>(count) * sizeof(T);
    // For example, 40 values of 32 bits want 160 bytes: 128 are asked for and the last 32, eight
    // values, are zeroed below. The count sent stays 40.
    const std::size_t asked = std::min(wanted, kMaxInpsBytes);
    const std::int32_t result =
        mgr.DrvRequest(board, buffer, static_cast<std::uint32_t>(asked), code, region, offset, count);
    // Runs whatever the result is, so the part beyond the limit never keeps the caller's old
    // contents.
    if (wanted > asked) std::memset(reinterpret_cast<std::byte*>(buffer) + asked, 0, wanted - asked);
    SetErr(err, result);
    return result == 0;
}

// Single-value form of the read: count is 1 and the reply is exactly as wide as T. A board that is
// refused leaves the value 0, so callers need err to tell that from a real 0.
template <class T>
T ReadBoardValue(const CWdmMgr& mgr, int board, WdmReqCode code, std::uint32_t region, std::uint32_t offset,
                 int* err) {
    T value = 0;
    SetErr(err, mgr.DrvRequest(board, &value, sizeof value, code, region, offset, 1));
    return value;
}

// Unlike the reads, the count is not cut to 128 bytes but goes to the driver as given. An invalid
// board is caught by DrvRequest, whose error comes back as the result.
template <class T>
bool WriteBoardValues(const CWdmMgr& mgr, int board, WdmReqCode code, std::uint32_t region,
                      std::uint32_t offset, int count, const T* data, int* err) {
    if (BadCountOrBuffer(count, data)) {
        SetErr(err, ecErr_OutOfRange);
        return false;
    }
    const std::int32_t result = WriteBoardMem(mgr, board, code, region, offset, count, data);
    SetErr(err, result);
    return result == 0;
}

}  // namespace

// A single write is an array write of one element. The address of the by-value parameter can be
// sent because it lives until the call returns.
bool CWdmMgr::OutpB(int board, std::uint32_t region, std::uint32_t offset, std::uint8_t value, int* err) const {
    return WriteBoardValues(*this, board, WdmReqCode::OutpB, region, offset, 1, &value, err);
}
bool CWdmMgr::OutpW(int board, std::uint32_t region, std::uint32_t offset, std::uint16_t value, int* err) const {
    return WriteBoardValues(*this, board, WdmReqCode::OutpW, region, offset, 1, &value, err);
}
bool CWdmMgr::OutpD(int board, std::uint32_t region, std::uint32_t offset, std::uint32_t value, int* err) const {
    return WriteBoardValues(*this, board, WdmReqCode::OutpD, region, offset, 1, &value, err);
}
bool CWdmMgr::OutpsB(int board, std::uint32_t region, std::uint32_t offset, int count, const std::uint8_t* data,
                     int* err) const {
    return WriteBoardValues(*this, board, WdmReqCode::OutpB, region, offset, count, data, err);
}
// The count is in 16-bit values, and the request code must match that width, since the driver is
// told no element size separately.
bool CWdmMgr::OutpsW(int board, std::uint32_t region, std::uint32_t offset, int count, const std::uint16_t* data,
                     int* err) const {
    return WriteBoardValues(*this, board, WdmReqCode::OutpW, region, offset, count, data, err);
}
bool CWdmMgr::OutpsD(int board, std::uint32_t region, std::uint32_t offset, int count, const std::uint32_t* data,
                     int* err) const {
    return WriteBoardValues(*this, board, WdmReqCode::OutpD, region, offset, count, data, err);
}

std::uint8_t CWdmMgr::InpB(int board, std::uint32_t region, std::uint32_t offset, int* err) const {
    return ReadBoardValue<std::uint8_t>(*this, board, WdmReqCode::InpB, region, offset, err);
}
std::uint16_t CWdmMgr::InpW(int board, std::uint32_t region, std::uint32_t offset, int* err) const {
    return ReadBoardValue<std::uint16_t>(*this, board, WdmReqCode::InpW, region, offset, err);
}
std::uint32_t CWdmMgr::InpD(int board, std::uint32_t region, std::uint32_t offset, int* err) const {
    return ReadBoardValue<std::uint32_t>(*this, board, WdmReqCode::InpD, region, offset, err);
}
bool CWdmMgr::InpsB(int board, std::uint32_t region, std::uint32_t offset, int count, std::uint8_t* buffer,
                    int* err) const {
    return ReadBoardMem(*this, board, WdmReqCode::InpB, region, offset, count, buffer, err);
}
// With the 128-byte limit, at most 64 values come from the board; InpsB gets 128 and InpsD 32.
bool CWdmMgr::InpsW(int board, std::uint32_t region, std::uint32_t offset, int count, std::uint16_t* buffer,
                    int* err) const {
    return ReadBoardMem(*this, board, WdmReqCode::InpW, region, offset, count, buffer, err);
}
bool CWdmMgr::InpsD(int board, std::uint32_t region, std::uint32_t offset, int count, std::uint32_t* buffer,
                    int* err) const {
    return ReadBoardMem(*this, board, WdmReqCode::InpD, region, offset, count, buffer, err);
}

// Shared by the three mapping calls. viewField is the address of a pointer in the network's entry,
// handed to the driver to fill in, so no reply data is copied here. It is null only when the
// network has no entry, and the check of the network comes first.
bool CWdmMgr::MapView(int net, WdmReqCode code, std::uint32_t flag, void* viewField, int* err) {
    if (!IsValidNet(net, err)) return false;
    const std::int32_t result =
        DrvRequest(GetBoardIdx(net), nullptr, 0, code, GetPortIdx(net), flag, viewField);
    SetErr(err, result);
    return result == 0;
}

bool CWdmMgr::MapNetCtxt(int net, std::uint32_t flag, int* err) {
    TWdmNetEntry* entry = GetNetEntry(net);
    // Cleared before the request, so that a mapping that delivers nothing leaves null instead of
    // an earlier address.
    if (entry != nullptr) entry->NetCtxt = nullptr;
    return MapView(net, WdmReqCode::GetNetCtxtAddr, flag, entry != nullptr ? &entry->NetCtxt : nullptr, err);
}

// The entry's InPdo is not cleared first, unlike NetCtxt above: it keeps its earlier value unless
// the driver writes a new one.
bool CWdmMgr::MapInPdoImage(int net, std::uint32_t flag, int* err) {
    TWdmNetEntry* entry = GetNetEntry(net);
    return MapView(net, WdmReqCode::GetInPDOAddr, flag, entry != nullptr ? &entry->InPdo : nullptr, err);
}

bool CWdmMgr::MapOutPdoImage(int net, std::uint32_t flag, int* err) {
    TWdmNetEntry* entry = GetNetEntry(net);
    return MapView(net, WdmReqCode::GetOutPDOAddr, flag, entry != nullptr ? &entry->OutPdo : nullptr, err);
}

namespace {

// The slave index of a station address for requests 701-704; -1 with the
// error written when the network or the address is refused.
int OutUnitSlave(const CWdmMgr& mgr, int net, std::uint16_t staAddr, int* err) {
    if (!mgr.IsValidNet(net, err)) return -1;
    // Kept apart from err so that a lookup that fails without giving a reason can be told from one
    // that names it; the former is reported as ecErr_BadSlave.
    int lookupErr = 0;
    const int slvIdx = AddrToIndex(mgr, net, staAddr, &lookupErr);
    if (slvIdx < 0) SetErr(err, lookupErr != 0 ? lookupErr : ecErr_BadSlave);
    return slvIdx;
}

}  // namespace

// The station address is turned into a slave index first, because the driver takes the port and
// that index, not the network number and address.
bool CWdmMgr::SetOutPdoInitValMode(int net, std::uint16_t staAddr, std::uint8_t unit, std::uint32_t mode,
                                   int* err) const {
    const int slvIdx = OutUnitSlave(*this, net, staAddr, err);
    if (slvIdx < 0) return false;
    const std::int32_t result = DrvRequest(GetBoardIdx(net), nullptr, 0, WdmReqCode::OutPDO_SetInitValMode,
                                           GetPortIdx(net), slvIdx, unit, mode);
    SetErr(err, result);
    return result == 0;
}

std::uint32_t CWdmMgr::GetOutPdoInitValMode(int net, std::uint16_t staAddr, std::uint8_t unit, int* err) const {
    const int slvIdx = OutUnitSlave(*this, net, staAddr, err);
    if (slvIdx < 0) return 0;
    std::uint32_t mode = 0;
    const std::int32_t result = DrvRequest(GetBoardIdx(net), &mode, sizeof mode, WdmReqCode::OutPDO_GetInitValMode,
                                           GetPortIdx(net), slvIdx, unit);
    SetErr(err, result);
    // The request path can copy reply data even with an error result, so the mode is dropped
    // unless the result is 0.
    return result == 0 ? mode : 0;
}

bool CWdmMgr::SetOutPdoInitVal(int net, std::uint16_t staAddr, std::uint8_t unit, std::uint8_t offset,
                               std::uint8_t length, const void* data, int* err) const {
    // Checked before the network, so a null pointer with a non-zero length reports
    // ecErr_OutOfRange even for a bad network. A length of 0 may come with null.
    if (length != 0 && data == nullptr) {
        SetErr(err, ecErr_OutOfRange);
        return false;
    }
    const int slvIdx = OutUnitSlave(*this, net, staAddr, err);
    if (slvIdx < 0) return false;
    // Here the slot holds the address of the data directly, without the extra level that requests
    // 10-12 need.
    const std::int32_t result = DrvRequest(GetBoardIdx(net), nullptr, 0, WdmReqCode::OutPDO_SetInitVal,
                                           GetPortIdx(net), slvIdx, unit, offset, length, data);
    SetErr(err, result);
    return result == 0;
}

// The answer arrives by two ways: the bytes as reply data in buffer, and their count through the
// address of delivered. The count is returned even when err receives an error, so callers must
// look at both.
std::int32_t CWdmMgr::GetOutPdoInitVal(int net, std::uint16_t staAddr, std::uint8_t unit, std::uint8_t offset,
                                       std::uint8_t length, void* buffer, int* err) const {
    if (length != 0 && buffer == nullptr) {
        SetErr(err, ecErr_OutOfRange);
        return 0;
    }
    const int slvIdx = OutUnitSlave(*this, net, staAddr, err);
    if (slvIdx < 0) return 0;
    std::int32_t delivered = 0;
    const std::int32_t result = DrvRequest(GetBoardIdx(net), buffer, length, WdmReqCode::OutPDO_GetInitVal,
                                           GetPortIdx(net), slvIdx, unit, offset, &delivered);
    SetErr(err, result);
    // The count comes from the driver: never more than the caller's buffer holds.
    return std::clamp<std::int32_t>(delivered, 0, length);
}

// Turns an offset within a network's window into an offset in the shared region by adding the base
// for its port: offset 0x10 in kNetWindowBase on port 1 reads from 0x6010. InpsB then checks count
// and buffer and applies its 128-byte limit, so bytes past that read as zeros.
bool CWdmMgr::ReadWindow(int net, const std::uint32_t (&bases)[2], std::uint32_t offset, int count,
                         void* buffer, int* err) const {
    if (!IsValidNet(net, err)) return false;
    return InpsB(GetBoardIdx(net), kBoardSharedRegion, bases[GetPortIdx(net)] + offset, count,
                 static_cast<std::uint8_t*>(buffer), err);
}

bool CWdmMgr::ReadNetMem(int net, std::uint32_t offset, int count, void* buffer, int* err) const {
    return ReadWindow(net, kNetWindowBase, offset, count, buffer, err);
}

bool CWdmMgr::ReadNetMemExt(int net, std::uint32_t offset, int count, void* buffer, int* err) const {
    return ReadWindow(net, kNetExtWindowBase, offset, count, buffer, err);
}

// The buffer must hold kNetInfoSize, 48 bytes, which fits in a single request.
bool CWdmMgr::ReadNetInfo(int net, void* buffer, int* err) const {
    return ReadNetMem(net, 0, kNetInfoSize, buffer, err);
}

bool CWdmMgr::ReadNetInfoExt(int net, void* buffer, int* err) const {
    return ReadNetMemExt(net, 0, kNetInfoSize, buffer, err);
}

// The records follow the 48 information bytes of the extended window, 28 bytes each: record 3
// starts at 48 + 3 * 28 = 132, which on port 0 is 0x3884 in the region.
bool CWdmMgr::ReadNetMemExtRecord(int net, int recordIdx, void* buffer, int* err) const {
    // Computed in 64 bits so that a large index cannot wrap around to a small offset before the
    // range check. A negative index becomes a huge number here and is refused by its own test.
    const std::uint64_t offset = kNetInfoSize + kNetExtRecordSize * static_cast<std::uint64_t>(recordIdx);
    // The largest index accepted is 76695842, whose offset is 2147483624; the next one would pass
    // 0x7FFFFFFF.
    if (recordIdx < 0 || offset > 0x7FFFFFFF) {
        SetErr(err, ecErr_OutOfRange);
        return false;
    }
    return ReadNetMemExt(net, static_cast<std::uint32_t>(offset), kNetExtRecordSize, buffer, err);
}
