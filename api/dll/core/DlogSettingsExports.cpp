// The ecDlog_ exports that read and write the trace settings of the library
// settings file.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ApiCallFrame.h"
#include "LibCfgKeys.h"
#include "LibCfgPath.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// The highest TDlogTarget value, kDlogToMemLog.
constexpr int kMaxLogType = 3;
constexpr int kMaxLogLevel = 4;

// A setter may run before the first device load, which makes the settings
// folder: it makes the folder as the load does, then writes its key. A key
// that could not be written is reported, not passed over.
template <class WriteKey>
uint8_t SetKey(CApiCallFrame& trace, int* pErrCode, WriteKey write) {
  _ecGn_MakeCfgFolder();
  // The write runs once, and its outcome picks both the return value and the error code, so 0 with
  // ecErr_FileOpen means the key was not stored.
  return write() ? trace.Return<uint8_t>(1, ecErr_None, pErrCode)
                 : trace.Return<uint8_t>(0, ecErr_FileOpen, pErrCode);
}

}  // namespace

// Changes the stored key only; the running trace keeps its old path until a settings load replaces
// the texts.
VEXO_API uint8_t ecDlog_SetFilePath(const char* szLogFilePath, int* pErrCode) {
  CApiCallFrame trace(kCallClassCommand, "ecDlog_SetFilePath");
  _ecDlog_LogEnter(trace.Log(), "ecDlog_SetFilePath (0x%x, 0x%x): ", TraceAddr(szLogFilePath),
                   TraceAddr(pErrCode));
  // Null and empty paths are refused before the text is traced or the settings folder is made.
  if (szLogFilePath == nullptr || *szLogFilePath == '\0') {
    return trace.Return<uint8_t>(0, ecErr_OutOfRange, pErrCode);
  }
  _ecDlog_LogParam(trace.Log(), "[in] szLogFilePath = %s\n", szLogFilePath);
  return SetKey(trace, pErrCode, [szLogFilePath] { return _ecGn_WriteLogFilePath(szLogFilePath); });
}

VEXO_API uint8_t ecDlog_GetFilePath(char* pszLogFilePath, int nBufSize, int* pErrCode) {
  CApiCallFrame trace(kCallClassCommand, "ecDlog_GetFilePath");
  _ecDlog_LogEnter(trace.Log(), "ecDlog_GetFilePath (0x%x, %d, 0x%x): ", TraceAddr(pszLogFilePath),
                   nBufSize, TraceAddr(pErrCode));
  // The size must be positive before the cast below, which would turn -1 into a huge buffer
  // length.
  if (pszLogFilePath == nullptr || nBufSize <= 0) {
    return trace.Return<uint8_t>(0, ecErr_OutOfRange, pErrCode);
  }
  const std::string path = _ecGn_ReadLogFilePath();
  // Cuts the path to nBufSize - 1 characters and ends it with a null: a size of 8 turns
  // "C:\Log\a.txt" into "C:\Log\". The call still returns 1, so the caller must offer enough room.
  std::snprintf(pszLogFilePath, static_cast<std::size_t>(nBufSize), "%s", path.c_str());
  if (*pszLogFilePath != '\0') {
    _ecDlog_LogParam(trace.Log(), "[out] pszLogFilePath = %s\n", pszLogFilePath);
  }
  return trace.Return<uint8_t>(1, ecErr_None, pErrCode);
}

VEXO_API uint8_t ecDlog_SetLogType(int nLogType, int* pErrCode) {
  CApiCallFrame trace(kCallClassCommand, "ecDlog_SetLogType");
  _ecDlog_LogEnter(trace.Log(), "ecDlog_SetLogType (%d, 0x%x): ", nLogType, TraceAddr(pErrCode));
  // Out-of-range types never reach the settings: 4 returns 0 with ecErr_OutOfRange and leaves the
  // stored key as it was.
  if (nLogType < 0 || nLogType > kMaxLogType) {
    return trace.Return<uint8_t>(0, ecErr_OutOfRange, pErrCode);
  }
  return SetKey(trace, pErrCode, [nLogType] { return _ecGn_WriteLogType(nLogType); });
}

VEXO_API int ecDlog_GetLogType(int* pErrCode) {
  CApiCallFrame trace(kCallClassGet, "ecDlog_GetLogType");
  _ecDlog_LogEnter(trace.Log(), "ecDlog_GetLogType (): ");
  // Reads the stored key, not the running LogType, so a value just set can show here before the
  // trace follows it.
  return trace.Return(_ecGn_ReadLogType(), ecErr_None, pErrCode);
}

VEXO_API uint8_t ecDlog_SetLogLevel(int nLogLevel, int* pErrCode) {
  CApiCallFrame trace(kCallClassCommand, "ecDlog_SetLogLevel");
  _ecDlog_LogEnter(trace.Log(), "ecDlog_SetLogLevel (%d, 0x%x): ", nLogLevel, TraceAddr(pErrCode));
  if (nLogLevel < 0 || nLogLevel > kMaxLogLevel) {
    return trace.Return<uint8_t>(0, ecErr_OutOfRange, pErrCode);
  }
  // Level 0 does more than silence the calls: the next settings load also closes the memory log,
  // even if the type still selects it.
  return SetKey(trace, pErrCode, [nLogLevel] { return _ecGn_WriteLogLevel(nLogLevel); });
}

VEXO_API int ecDlog_GetLogLevel(int* pErrCode) {
  CApiCallFrame trace(kCallClassGet, "ecDlog_GetLogLevel");
  _ecDlog_LogEnter(trace.Log(), "ecDlog_GetLogLevel (): ");
  // As with the type, this is the stored level, which may be ahead of the one the trace steps
  // test.
  return trace.Return(_ecGn_ReadLogLevel(), ecErr_None, pErrCode);
}

VEXO_API uint8_t ecDlog_SetLogMemSize(int nSizeKB, int* pErrCode) {
  CApiCallFrame trace(kCallClassCommand, "ecDlog_SetLogMemSize");
  _ecDlog_LogEnter(trace.Log(), "ecDlog_SetLogMemSize (%d, 0x%x): ", nSizeKB, TraceAddr(pErrCode));
  // No range test is made here. The size counts units of 1000 bytes, so 500 stands for a log of
  // 500,000 bytes once the settings are loaded.
  return SetKey(trace, pErrCode, [nSizeKB] { return _ecGn_WriteMemLogSize(static_cast<std::uint32_t>(nSizeKB)); });
}

VEXO_API int ecDlog_GetLogMemSize(int* pErrCode) {
  CApiCallFrame trace(kCallClassGet, "ecDlog_GetLogMemSize");
  _ecDlog_LogEnter(trace.Log(), "ecDlog_GetLogMemSize (): ");
  // Gives the size in the setter's units, whereas ecDlog_GetMemoryLogSts reports the mapped size
  // in bytes.
  return trace.Return(_ecGn_ReadMemLogSize(), ecErr_None, pErrCode);
}
