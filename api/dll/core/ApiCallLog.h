#pragma once
// The per-call trace record of an export and the routines that fill it and
// write it to the trace target.
//
// An export makes its record with _ecDlog_NewCallLog (null while "LogLevel"
// is 0: then every later step only tests the pointer), appends its entry,
// parameter and exit lines, and ends with _ecDlog_DeleteCallLog, which writes
// the record of a failed call that was not traced live when "ErrLogType" asks
// for it. CApiCallFrame (ApiCallFrame.h) wraps that sequence.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "DlogLevel.h"

namespace vexo {

// Call classes of the exports.
inline constexpr std::uint8_t kCallClassCommand = 2;   // commands and settings
inline constexpr std::uint8_t kCallClassGet = 3;       // getters asking the board or the settings
inline constexpr std::uint8_t kCallClassFrequent = 4;  // frequent status and process-data reads
inline constexpr std::uint8_t kCallClassUtility = 5;   // log and XML utilities

inline constexpr std::size_t kCallLogNameBytes = 128;
inline constexpr std::size_t kCallLogTextBytes = 1024;
// Each line, prefix included, is formatted into a buffer of this size.
inline constexpr std::size_t kTraceLineBytes = 500;

struct TApiCallLog {
  std::uint8_t logNow = 0;    // 1: lines are written while the call runs
  std::uint8_t excluded = 0;  // 1: the name is in Exclude
  std::uint8_t callClass = 0;
  std::int32_t callId = 0;
  std::array<char, kCallLogNameBytes> name{};
  std::array<char, kCallLogTextBytes> text{};  // every line so far, at most 1023 characters
  std::size_t textLength = 0;
};

using TApiCallLogPtr = std::unique_ptr<TApiCallLog>;

// Null while LogLevel is 0; otherwise a new record with the next call id.
TApiCallLogPtr _ecDlog_MakeCallLog(std::uint8_t callClass, const char* name);
inline TApiCallLogPtr _ecDlog_NewCallLog(std::uint8_t callClass, const char* name) {
  if (!_ecDlog_IsTraceOn()) [[likely]] return nullptr;
  return _ecDlog_MakeCallLog(callClass, name);
}

// The writers of the four line kinds; the record is not null.
void _ecDlog_WriteEnter(TApiCallLog& log, const char* format, ...) __attribute__((format(printf, 2, 3)));
void _ecDlog_WriteParam(TApiCallLog& log, const char* format, ...) __attribute__((format(printf, 2, 3)));
void _ecDlog_WriteText(TApiCallLog& log, const char* format, ...) __attribute__((format(printf, 2, 3)));
void _ecDlog_WriteExit(TApiCallLog& log, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The trace steps of an export. Each tests the record inline and only then
// formats, so a step costs one pointer test while tracing is off.
#if defined(__GNUC__) && !defined(__clang__)
#define VEXO_TRACE_STEP(step, writer)                                                     \
  [[gnu::always_inline, gnu::format(printf, 2, 3)]] inline void step(                   \
      TApiCallLog* log, const char* format, ...) {                                      \
    if (log != nullptr) [[unlikely]] writer(*log, format, __builtin_va_arg_pack());     \
  }
#else
#define VEXO_TRACE_STEP(step, writer)                                                     \
  template <class... Args>                                                              \
  inline void step(TApiCallLog* log, const char* format, Args... args) {                \
    if (log != nullptr) [[unlikely]] writer(*log, format, args...);                     \
  }
#endif
// Entry line: "[hh:mm:ss:mmm] <id> <ENTER> " + text + "\n".
VEXO_TRACE_STEP(_ecDlog_LogEnter, _ecDlog_WriteEnter)
// Continuation line: "   <id>  " + text.
VEXO_TRACE_STEP(_ecDlog_LogParam, _ecDlog_WriteParam)
// Bare text continuing the current line.
VEXO_TRACE_STEP(_ecDlog_LogText, _ecDlog_WriteText)
// Exit line: "[hh:mm:ss:mmm] <id> <EXIT > name(): " + text.
VEXO_TRACE_STEP(_ecDlog_LogExit, _ecDlog_WriteExit)
#undef VEXO_TRACE_STEP

// Writes the whole record of a failed call that was not written live when
// ErrLogType asks for it, then frees the record. A null record does nothing.
void _ecDlog_DeleteCallLog(TApiCallLogPtr log, int error);
// Writes the record's whole text, unless the record is excluded or empty.
void _ecDlog_FlushCallLog(const TApiCallLog& log);
// Appends to the record's text, keeping at most 1023 characters.
void _ecDlog_AppendCallLogText(TApiCallLog& log, const char* text);

// Formats one text and writes it straight to the target when LogLevel is
// not 0 and at least `level`.
void _ecDlog_LogLevelMsg(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats one text and writes it to the target whatever LogLevel is.
void _ecDlog_LogMsg(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vexo
