/*
 * Builds the trace text of one API call in a record and decides when that text reaches the trace
 * target. Creating the record settles whether the call is traced live; each line writer then
 * formats into a stack buffer and passes the line to Emit, which adds it to the record and, for a
 * live call, writes it out at once. Deleting the record can still write the collected text of a
 * failed call that was not live. The two message functions at the end use no record and write
 * directly. Level and error settings are read from shared state at each use, so they can change
 * while a call runs.
 */
#include "ApiCallLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "Clock.h"
#include "DlogState.h"
#include "DlogTargets.h"

namespace vexo {
namespace {

using TraceLine = std::array<char, kTraceLineBytes>;

// Looks at the format and not at the formatted line, because a line that was cut has already lost
// its ending.
bool EndsWithLineFeed(const char* format) {
  const std::size_t length = std::strlen(format);
  return length > 0 && format[length - 1] == '\n';
}

// Formats `format` behind the `used` characters already in the line. A line
// that had to be cut keeps its final line feed, so that the next line still
// starts on a line of its own.
void FormatInto(TraceLine& line, std::size_t used, bool endsWithLineFeed, const char* format,
                std::va_list args) {
  // snprintf returns the length it wanted, so a prefix may claim more than the buffer holds. The
  // clamp to 499 leaves at least the terminator's byte and keeps the size below from wrapping.
  used = std::min(used, line.size() - 1);
  const int wanted = std::vsnprintf(line.data() + used, line.size() - used, format, args);
  // On a formatting error the line ends right after its prefix, which is still emitted.
  if (wanted < 0) {
    line[used] = '\0';
    return;
  }
  // With 40 characters used and 470 wanted, 510 does not fit in 500: the text is cut at index 498,
  // which becomes the line feed, and the terminator stays at 499.
  if (used + static_cast<std::size_t>(wanted) >= line.size() && endsWithLineFeed) {
    line[line.size() - 2] = '\n';
  }
}

std::size_t TimePrefix(TraceLine& line, const char* marker, std::int32_t callId) {
  win::SYSTEMTIME now{};
  win::GetLocalTime(&now);
  const int length = std::snprintf(line.data(), line.size(), "[%02d:%02d:%02d:%03d] <%09d> %s",
                                   now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
                                   static_cast<int>(callId), marker);
  return length < 0 ? 0 : static_cast<std::size_t>(length);
}

// The line goes to the record and, when the call is traced live, to the
// target.
void Emit(TApiCallLog& log, const TraceLine& line) {
  _ecDlog_AppendCallLogText(log, line.data());
  if (log.logNow != 0) _ecDlog_WriteTarget(line.data());
}

}  // namespace

TApiCallLogPtr _ecDlog_MakeCallLog(std::uint8_t callClass, const char* name) {
  TDlogState& state = _ecDlog_State();
  // Read once, so that the zero test and the class comparison below see the same level even if
  // another thread changes it in between.
  const std::uint8_t level = state.LogLevel.load(std::memory_order_relaxed);
  if (level == 0) return nullptr;
  TApiCallLogPtr log(new (std::nothrow) TApiCallLog());
  // Without memory the call simply runs untraced, as every trace step accepts a null record.
  if (!log) return nullptr;
  // The atomic increment gives calls starting at the same time on different threads different ids.
  log->callId = static_cast<std::int32_t>(state.nextCallId.fetch_add(1, std::memory_order_relaxed));
  log->callClass = callClass;
  if (name != nullptr) std::snprintf(log->name.data(), log->name.size(), "%s", name);
  // The lists are searched with the stored name, which is cut to 127 characters.
  const std::string_view ownName(log->name.data());
  log->excluded = _ecDlog_IsExcluded(ownName) ? 1 : 0;
  // At level 3, classes 2 and 3 are live unless excluded, while class 4 is live only when its name
  // is on the include list.
  if (callClass <= level) {
    log->logNow = log->excluded != 0 ? 0 : 1;
  } else {
    log->logNow = _ecDlog_IsIncluded(ownName) ? 1 : 0;
  }
  return log;
}

void _ecDlog_WriteEnter(TApiCallLog& log, const char* format, ...) {
  TraceLine line{};
  const std::size_t used = TimePrefix(line, "<ENTER> ", log.callId);
  std::va_list args;
  va_start(args, format);
  FormatInto(line, used, true, format, args);
  va_end(args);
  // The entry text itself has no line end; the entry line gets one.
  const std::size_t length = std::strlen(line.data());
  if (length == 0 || line[length - 1] != '\n') {
    if (length + 1 < line.size()) {
      line[length] = '\n';
      line[length + 1] = '\0';
    } else {
      // Reached when the text fills exactly 499 characters: nothing was cut, so no line feed was
      // forced, and the last character gives way to one.
      line[line.size() - 2] = '\n';
    }
  }
  Emit(log, line);
}

void _ecDlog_WriteParam(TApiCallLog& log, const char* format, ...) {
  TraceLine line{};
  const int used = std::snprintf(line.data(), line.size(), "   <%09d>  ", static_cast<int>(log.callId));
  std::va_list args;
  va_start(args, format);
  // A negative result from snprintf would turn into a huge offset when converted, so it counts as
  // 0.
  FormatInto(line, static_cast<std::size_t>(std::max(used, 0)), EndsWithLineFeed(format), format, args);
  va_end(args);
  Emit(log, line);
}

void _ecDlog_WriteText(TApiCallLog& log, const char* format, ...) {
  TraceLine line{};
  std::va_list args;
  va_start(args, format);
  FormatInto(line, 0, EndsWithLineFeed(format), format, args);
  va_end(args);
  Emit(log, line);
}

void _ecDlog_WriteExit(TApiCallLog& log, const char* format, ...) {
  TraceLine line{};
  std::size_t used = TimePrefix(line, "<EXIT > ", log.callId);
  // If the prefix alone filled the line, the remaining size would wrap around, so the name is left
  // out.
  if (used < line.size()) {
    const int named = std::snprintf(line.data() + used, line.size() - used, "%s(): ", log.name.data());
    used += static_cast<std::size_t>(std::max(named, 0));
  }
  std::va_list args;
  va_start(args, format);
  FormatInto(line, used, EndsWithLineFeed(format), format, args);
  va_end(args);
  Emit(log, line);
}

// Takes ownership of the record, which is freed on return whether or not it is written.
void _ecDlog_DeleteCallLog(TApiCallLogPtr log, int error) {
  if (!log) return;
  const TDlogState& state = _ecDlog_State();
  const std::uint8_t errLogType = state.ErrLogType.load(std::memory_order_relaxed);
  // A live call is left out because its lines are already at the target. With ErrLogType 1 a
  // failed class 2 call is written but a class 3 call is not; type 2 covers both.
  if (state.LogLevel.load(std::memory_order_relaxed) != 0 && error != 0 && log->logNow == 0 &&
      errLogType != 0 && (log->callClass <= kCallClassCommand || errLogType == 2)) {
    _ecDlog_FlushCallLog(*log);
  }
}

void _ecDlog_FlushCallLog(const TApiCallLog& log) {
  if (log.excluded != 0 || log.textLength == 0) return;
  _ecDlog_WriteTarget(log.text.data());
}

void _ecDlog_AppendCallLogText(TApiCallLog& log, const char* text) {
  if (text == nullptr) return;
  // The inner minimum keeps the unsigned subtraction from wrapping. At 1000 characters stored, 23
  // remain, so a line of 50 loses its last 27.
  const std::size_t room = log.text.size() - 1 - std::min(log.textLength, log.text.size() - 1);
  const std::size_t count = std::min(std::strlen(text), room);
  std::memcpy(log.text.data() + log.textLength, text, count);
  log.textLength += count;
  log.text[log.textLength] = '\0';
}

void _ecDlog_LogLevelMsg(int level, const char* format, ...) {
  const int logLevel = _ecDlog_State().LogLevel.load(std::memory_order_relaxed);
  if (logLevel == 0 || logLevel < level) return;
  TraceLine line{};
  std::va_list args;
  va_start(args, format);
  FormatInto(line, 0, EndsWithLineFeed(format), format, args);
  va_end(args);
  _ecDlog_WriteTarget(line.data());
}

void _ecDlog_LogMsg(const char* format, ...) {
  TraceLine line{};
  std::va_list args;
  va_start(args, format);
  FormatInto(line, 0, EndsWithLineFeed(format), format, args);
  va_end(args);
  _ecDlog_WriteTarget(line.data());
}

}  // namespace vexo
