#ifndef VEXOECATSDK_ECUTL_H
#define VEXOECATSDK_ECUTL_H
/* ecUtl_: utilities */

#include "VexoEcatSdk/Api.h"

/* ---- ecUtl_: utilities (no error pointer) ----
 * The message boxes format printf-style (at most 1023 characters for errors,
 * 2047 for messages; longer text is cut) and show the text captioned "Error"
 * or "Message"; a null format shows nothing. In the wide forms %s takes a
 * narrow string and %ls a wide one, as the C library defines them. Without
 * a desktop the box is the line "Error: TEXT" or "Message: TEXT" on the
 * application's standard error, and the call returns at once; these are the
 * only lines the library writes on the terminal. */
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

#endif /* VEXOECATSDK_ECUTL_H */
