// The ecDlog_ exports of the shared memory log: dumps and status.

#include <cstdint>

#include "ApiCallFrame.h"
#include "DlogState.h"
#include "MemLog.h"
#include "VexoEcatSdk.h"

using namespace vexo;

// The dump's name is made from the LogFilePath of the current settings snapshot. Callers must test
// the return value, since a failed dump gives 0 together with ecErr_None.
VEXO_API uint8_t ecDlog_DumpMemoryLog(int* pErrCode) {
  CApiCallFrame trace(kCallClassUtility, "ecDlog_DumpMemoryLog");
  _ecDlog_LogEnter(trace.Log(), "ecDlog_DumpMemoryLog (0x%x): ", TraceAddr(pErrCode));
  const bool dumped = _ecDlog_MemLog().Dump(_ecDlog_Texts()->LogFilePath);
  return trace.Return<uint8_t>(dumped ? 1 : 0, ecErr_None, pErrCode);
}

VEXO_API uint8_t ecDlog_DumpMemoryLog2(const char* szFilePath, int* pErrCode) {
  CApiCallFrame trace(kCallClassUtility, "ecDlog_DumpMemoryLog2");
  _ecDlog_LogEnter(trace.Log(), "ecDlog_DumpMemoryLog2 (%s, 0x%x): ",
                   szFilePath != nullptr ? szFilePath : "(null)", TraceAddr(pErrCode));
  // The null test comes first, so DumpToFile is reached only with a path; a null path gives 0,
  // again with ecErr_None.
  const bool dumped = szFilePath != nullptr && _ecDlog_MemLog().DumpToFile(szFilePath);
  return trace.Return<uint8_t>(dumped ? 1 : 0, ecErr_None, pErrCode);
}

VEXO_API const char* ecDlog_GetLastDumpFilePath(int* pErrCode) {
  CApiCallFrame trace(kCallClassUtility, "ecDlog_GetLastDumpFilePath");
  const char* const path = _ecDlog_MemLog().LastDumpPath();
  if (pErrCode != nullptr) *pErrCode = ecErr_None;
  // The exit line logs the pointer as a number, not the text it points to.
  _ecDlog_LogExit(trace.Log(), "Ret=%d, Err=%d\n\n", static_cast<int>(TraceAddr(path)), ecErr_None);
  return path;
}

VEXO_API uint8_t ecDlog_GetMemoryLogSts(uint64_t* pSize, uint64_t* pTotal, int* pErrCode) {
  CApiCallFrame trace(kCallClassUtility, "ecDlog_GetMemoryLogSts");
  const CMemLog& memLog = _ecDlog_MemLog();
  // Each output is optional, so a caller may ask for one figure or for none.
  if (pSize != nullptr) *pSize = memLog.MappedSize();
  if (pTotal != nullptr) *pTotal = memLog.Total();
  // The result is no success flag: 1 means that the running LogType is the memory log, whatever
  // the two sizes say.
  const bool toMemLog = _ecDlog_State().LogType.load() == kDlogToMemLog;
  return trace.Return<uint8_t>(toMemLog ? 1 : 0, ecErr_None, pErrCode);
}
