#pragma once
// Data lines of the ecGn_ exports that move blocks of board memory: the
// elements in hex, or one line saying they are left out when there are more
// than 128 of them.

#include <cstddef>

#include "ApiCallLog.h"

namespace vexo {

inline constexpr int kMaxTracedElems = 128;

// The line written instead of the elements of a long block.
inline constexpr const char* kSkipWriteDataLine =
    "   Count의 크기가 너무 커서 pData 버퍼의 데이터를 디스플레이 하는 것은 생략합니다.\n";
inline constexpr const char* kSkipReadDataLine =
    "   Count의 크기가 너무 커서 pBuffer 버퍼의 데이터를 디스플레이 하는 것은 생략합니다.\n";
inline constexpr const char* kSkipInPdoDataLine =
    "   Size의 크기가 너무 커서 pBuf 버퍼의 데이터를 디스플레이 하는 것은 생략합니다.\n";

// Writes "   <name>[] = " with every element of `width` bytes (1, 2 or 4) as
// 2, 4 or 8 hex digits, or `skipLine` when count is above 128. Nothing
// while the trace is off, for a null address or a count of 0 or less.
void _ecGn_TraceData(TApiCallLog* log, const char* name, const char* skipLine, const void* data, int count,
                     std::size_t width);

}  // namespace vexo
