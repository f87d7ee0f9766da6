/*
 * Writes a block of elements to the call log as hex text: the first goes out with the name, the
 * others follow one by one, each fetched through ElemAt.
 */
#include "GnDataTrace.h"

#include <cstdint>
#include <cstring>

namespace vexo {
namespace {

std::uint32_t ElemAt(const std::byte* data, int index, std::size_t width) {
    std::uint32_t value = 0;
    // Copying into a zeroed word allows unaligned data; at width 2, bytes 34 12 give 0x1234 on a
    // little-endian machine.
    std::memcpy(&value, data + static_cast<std::size_t>(index) * width, width);
    return value;
}

}  // namespace

void _ecGn_TraceData(TApiCallLog* log, const char* name, const char* skipLine, const void* data, int count,
                     std::size_t width) {
    if (log == nullptr || data == nullptr || count <= 0) return;
    if (count > kMaxTracedElems) {
        _ecDlog_LogText(log, "%s", skipLine);
        return;
    }
    const auto* bytes = static_cast<const std::byte*>(data);
    const int digits = static_cast<int>(width * 2);
    _ecDlog_LogText(log, "   %s[] = %0*x ", name, digits, ElemAt(bytes, 0, width));
    for (int i = 1; i < count; ++i) _ecDlog_LogText(log, "%0*x ", digits, ElemAt(bytes, i, width));
    _ecDlog_LogText(log, "\n");
}

}  // namespace vexo
