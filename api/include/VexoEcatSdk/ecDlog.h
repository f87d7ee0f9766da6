#ifndef VEXOECATSDK_ECDLOG_H
#define VEXOECATSDK_ECDLOG_H
/* ecDlog_: call-trace settings and the shared memory log */

#include "VexoEcatSdk/Api.h"

/* ---- ecDlog_: call-trace settings and the shared memory log ----
 * The setters change the library settings file only; the running trace takes
 * a change up within about 100 ms. The getters read the file, not the
 * running state. The file lies in the settings folder "DUVESSA" under
 * $XDG_CONFIG_HOME (~/.config when unset); a setter called before the first
 * device load makes "DUVESSA" as the load does, in a $XDG_CONFIG_HOME that
 * exists.
 * Codes: -60 for an argument out of range (null or empty path, log type
 * outside 0-3, log level outside 0-4); -120 when the setter could not write
 * its key (the folder above the settings folder is missing, or the file may
 * not be written): the setter returns 0 and the file is unchanged. */
VEXO_API uint8_t ecDlog_SetFilePath(const char* szLogFilePath, int* pErrCode);
VEXO_API uint8_t ecDlog_GetFilePath(char* pszLogFilePath, int nBufSize, int* pErrCode);
VEXO_API uint8_t ecDlog_SetLogType(int nLogType, int* pErrCode);
VEXO_API int ecDlog_GetLogType(int* pErrCode);
VEXO_API uint8_t ecDlog_SetLogLevel(int nLogLevel, int* pErrCode);
VEXO_API int ecDlog_GetLogLevel(int* pErrCode);
VEXO_API uint8_t ecDlog_SetLogMemSize(int nSizeKB, int* pErrCode);
VEXO_API int ecDlog_GetLogMemSize(int* pErrCode);
/* Dumps the memory log to a file named from "LogFilePath" and the time, or
 * to the given file, and empties it for every process. */
VEXO_API uint8_t ecDlog_DumpMemoryLog(int* pErrCode);
VEXO_API uint8_t ecDlog_DumpMemoryLog2(const char* szFilePath, int* pErrCode);
/* The path given to the last dump to a named file; the buffer belongs to the
 * library. */
VEXO_API const char* ecDlog_GetLastDumpFilePath(int* pErrCode);
/* This process's mapped size and the log's total bytes (0 without a view);
 * returns 1 while the running trace goes to the memory log. */
VEXO_API uint8_t ecDlog_GetMemoryLogSts(uint64_t* pSize, uint64_t* pTotal, int* pErrCode);

#endif /* VEXOECATSDK_ECDLOG_H */
