#pragma once
// The trace frame every tracing export follows:
//
//   CApiCallFrame trace(kCallClassCommand, "ecDlog_SetLogType");
//   _ecDlog_LogEnter(trace.Log(), "ecDlog_SetLogType (%d, 0x%x): ", type, TraceAddr(err));
//   if (type < 0 || type > 3) return trace.ReturnEarly(0, ecErr_OutOfRange, err);
//   ... the work, output lines with _ecDlog_LogParam(trace.Log(), ...) ...
//   return trace.Return(result, error, err);
//
// Return and ReturnEarly write the error through the caller's pointer, trace
// the exit line ("Ret=%d, Err=%d\n\n", or "...\n" for an early exit) and
// keep the error for the end of the call; exports with another exit text
// call _ecDlog_LogExit themselves and then SetError. The record ends with
// the frame. While "LogLevel" is 0 the record is null and each step costs one
// pointer test.

#include <cstdint>
#include <utility>

#include "ApiCallLog.h"

namespace vexo {

// Pointers appear in the trace as the low 32 bits of their address.
inline unsigned TraceAddr(const void* pointer) {
  return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pointer));
}

// A caller's text in the trace; a null one shows as "(null)".
inline const char* TraceText(const char* text) { return text != nullptr ? text : "(null)"; }

class CApiCallFrame {
 public:
  CApiCallFrame(std::uint8_t callClass, const char* name) : log_(_ecDlog_NewCallLog(callClass, name)) {}
  ~CApiCallFrame() {
    if (log_) _ecDlog_DeleteCallLog(std::move(log_), error_);
  }
  CApiCallFrame(const CApiCallFrame&) = delete;
  CApiCallFrame& operator=(const CApiCallFrame&) = delete;

  TApiCallLog* Log() const { return log_.get(); }
  // The call's error code, as the end of the call sees it.
  void SetError(int error) { error_ = error; }

  template <class Result>
  Result Return(Result result, int error, int* errorOut) {
    return Finish(result, error, errorOut, "Ret=%d, Err=%d\n\n");
  }
  template <class Result>
  Result ReturnEarly(Result result, int error, int* errorOut) {
    return Finish(result, error, errorOut, "Ret=%d, Err=%d\n");
  }

 private:
  template <class Result>
  Result Finish(Result result, int error, int* errorOut, const char* exitText) {
    if (errorOut != nullptr) *errorOut = error;
    if (log_) [[unlikely]] {
      _ecDlog_LogExit(log_.get(), exitText, static_cast<int>(result), error);
    }
    error_ = error;
    return result;
  }

  TApiCallLogPtr log_;
  int error_ = 0;
};

}  // namespace vexo
