#ifndef VEXOECATSDK_H
#define VEXOECATSDK_H
/*
 * VexoEcatSdk: the C interface of the EtherCAT master board library.
 *
 * Every export except the ecUtl_ utilities takes as its last parameter a
 * pointer to an int error code, which may be null: 0 on success, a negative
 * error code on failure. Records crossing the interface are packed
 * little-endian structures of fixed size.
 */

#include <stddef.h>
#include <stdint.h>

#include "VexoEcatErrCode.h"
#include "VexoEcatRecords.h"

#ifdef __cplusplus
#define VEXO_EXTERN_C extern "C"
#else
#define VEXO_EXTERN_C
#endif

#define VEXO_API VEXO_EXTERN_C __attribute__((visibility("default")))

/* ---- ecDlog_: call-trace settings and the shared memory log ----
 * The setters change the library settings file only; the running trace takes
 * a change up within about 100 ms. The getters read the file, not the
 * running state. */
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

/* ---- ecUtl_: utilities (no error pointer) ----
 * The message boxes format printf-style (at most 1023 characters for errors,
 * 2047 for messages; longer text is cut) and show the text captioned "Error"
 * or "Message"; a null format shows nothing. In the wide forms %s takes a
 * narrow string and %ls a wide one, as the C library defines them. */
VEXO_API void ecUtl_ShowError_A(void* hWnd, const char* szFormat, ...);
VEXO_API void ecUtl_ShowError_W(void* hWnd, const wchar_t* szFormat, ...);
VEXO_API void ecUtl_ShowMessage_A(void* hWnd, const char* szFormat, ...);
VEXO_API void ecUtl_ShowMessage_W(void* hWnd, const wchar_t* szFormat, ...);
/* later - earlier, modulo the counter's range (a counter that wrapped once
 * still gives the true distance). */
VEXO_API uint32_t ecUtl_GetCntDiff_UI32(uint32_t dwEarlier, uint32_t dwLater);
VEXO_API uint16_t ecUtl_GetCntDiff_UI16(uint16_t wEarlier, uint16_t wLater);
/* 1 when more than dwTimeOutMs milliseconds have passed since dwStartTime (a
 * timeGetTime value), also across the clock's 32-bit wrap; else 0. */
VEXO_API uint8_t ecUtl_IsTimeOut(uint32_t dwStartTime, uint32_t dwTimeOutMs);

#endif /* VEXOECATSDK_H */
