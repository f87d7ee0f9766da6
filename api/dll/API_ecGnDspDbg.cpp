// The ecGn_ exports that read and write debug data of the board's
// processor, as 32-bit integers or 64-bit floating-point values, through one
// 492-byte block per board command.

#include <algorithm>
#include <array>
#include <cstring>

#include "ApiCallFrame.h"
#include "DspCmdSender.h"
#include "ExportPrecheck.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

constexpr std::size_t kDbgBlockSize = 492;
using DbgBlock = std::array<std::byte, kDbgBlockSize>;

// Where the values lie in the block: written values from byte 8, read
// 32-bit values from byte 4, read 64-bit values from byte 8.
struct DbgKind {
    std::uint16_t code;
    std::size_t valuesOfs;
};
constexpr DbgKind kReadInts{57, 4};
constexpr DbgKind kWriteInts{58, 8};
constexpr DbgKind kReadFloats{59, 8};
constexpr DbgKind kWriteFloats{60, 8};

template <class T>
constexpr std::size_t Capacity(const DbgKind& kind) {
    return (kDbgBlockSize - kind.valuesOfs) / sizeof(T);
}

DbgBlock MakeBlock(std::uint8_t sel, std::uint16_t arg, std::uint16_t count) {
    DbgBlock block{};
    block[0] = static_cast<std::byte>(sel);
    std::memcpy(&block[2], &arg, sizeof arg);
    std::memcpy(&block[4], &count, sizeof count);
    return block;
}

std::uint16_t AnsweredCount(const DbgBlock& block) {
    std::uint16_t count;
    std::memcpy(&count, block.data(), sizeof count);
    return count;
}

// Reads up to `count` values; copies no more than the board answered, the
// block holds and the caller asked for. Result: the values copied.
template <class T>
int ReadDbg(CApiCallFrame& trace, const DbgKind& kind, int net, std::uint8_t sel, std::uint16_t arg,
            std::uint16_t count, T* buffer, int* errOut) {
    if (const int code = NetPrecheckCode(net)) return trace.ReturnEarly(0, code, errOut);
    if (count != 0 && buffer == nullptr) return trace.ReturnEarly(0, ecErr_OutOfRange, errOut);
    DbgBlock block = MakeBlock(sel, arg, count);
    int error = 0;
    if (_ecGn_SendDspCmd(net, kDspTargetNet, kind.code, kDbgBlockSize, block.data(), &error) == 0)
        return trace.Return(0, error, errOut);
    const std::size_t copied = std::min({std::size_t{AnsweredCount(block)}, std::size_t{count}, Capacity<T>(kind)});
    if (copied != 0) std::memcpy(buffer, &block[kind.valuesOfs], copied * sizeof(T));
    return trace.Return(static_cast<int>(copied), error, errOut);
}

// Writes `count` values (refused with -60 beyond what the block holds).
// Result: the count the board answered.
template <class T>
int WriteDbg(CApiCallFrame& trace, const DbgKind& kind, int net, std::uint8_t sel, std::uint16_t arg,
             std::uint16_t count, const T* data, int* errOut) {
    if (const int code = NetPrecheckCode(net)) return trace.ReturnEarly(0, code, errOut);
    if (count > Capacity<T>(kind) || (count != 0 && data == nullptr))
        return trace.ReturnEarly(0, ecErr_OutOfRange, errOut);
    DbgBlock block = MakeBlock(sel, arg, count);
    if (count != 0) std::memcpy(&block[kind.valuesOfs], data, count * sizeof(T));
    int error = 0;
    if (_ecGn_SendDspCmd(net, kDspTargetNet, kind.code, kDbgBlockSize, block.data(), &error) == 0)
        return trace.Return(0, error, errOut);
    return trace.Return(static_cast<int>(AnsweredCount(block)), error, errOut);
}

}  // namespace

VEXO_API int ecGn_ReadDspDbgData_I(int nNetID, uint8_t Sel, uint16_t Arg, uint16_t Count, int32_t* pBuffer,
                                   int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecGn_ReadDspDbgData_I");
    return ReadDbg(trace, kReadInts, nNetID, Sel, Arg, Count, pBuffer, pErrCode);
}

VEXO_API int ecGn_WriteDspDbgData_I(int nNetID, uint8_t Sel, uint16_t Arg, uint16_t Count, const int32_t* pData,
                                    int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecGn_WriteDspDbgData_I");
    return WriteDbg(trace, kWriteInts, nNetID, Sel, Arg, Count, pData, pErrCode);
}

VEXO_API int ecGn_ReadDspDbgData_F(int nNetID, uint8_t Sel, uint16_t Arg, uint16_t Count, double* pBuffer,
                                   int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecGn_ReadDspDbgData_F");
    return ReadDbg(trace, kReadFloats, nNetID, Sel, Arg, Count, pBuffer, pErrCode);
}

VEXO_API int ecGn_WriteDspDbgData_F(int nNetID, uint8_t Sel, uint16_t Arg, uint16_t Count, const double* pData,
                                    int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecGn_WriteDspDbgData_F");
    return WriteDbg(trace, kWriteFloats, nNetID, Sel, Arg, Count, pData, pErrCode);
}
