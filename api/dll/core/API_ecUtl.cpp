// The ecUtl_ exports: message boxes, counter differences and the time-out test.

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <new>

#include "MessageBox.h"
#include "TickMath.h"
#include "VexoEcatSdk.h"

namespace {

// Both capacities count characters including the terminator, so an error text shows at most 1023
// characters and a message text 2047, in the narrow and the wide exports alike.
constexpr std::size_t kErrorTextChars = 1024;
constexpr std::size_t kMessageTextChars = 2048;

// Formatting uses up the argument list, so it can be run through only once here; the caller that
// started the list also ends it.
void ShowFormatted(void* hWnd, std::size_t capacity, const char* caption, unsigned style, const char* format,
                   std::va_list args) {
    if (format == nullptr) return;
    // The trailing parentheses zero the buffer, so it holds an empty string even if formatting
    // fails before writing anything. When memory runs out the pointer is null and the box is
    // skipped, instead of an exception leaving the exported call.
    std::unique_ptr<char[]> text(new (std::nothrow) char[capacity]());
    if (!text) return;
    std::vsnprintf(text.get(), capacity, format, args);  // cuts and terminates
    win::MessageBoxA(hWnd, text.get(), caption, style);
}

void ShowFormattedW(void* hWnd, std::size_t capacity, const wchar_t* caption, unsigned style,
                    const wchar_t* format, std::va_list args) {
    if (format == nullptr) return;
    std::unique_ptr<wchar_t[]> text(new (std::nothrow) wchar_t[capacity]());
    if (!text) return;
    // A text too long for the buffer fails the call but leaves the first
    // capacity - 1 characters in place; the last one terminates them.
    std::vswprintf(text.get(), capacity, format, args);
    text[capacity - 1] = L'\0';
    win::MessageBoxW(hWnd, text.get(), caption, style);
}

}  // namespace

// va_start and va_end have to run in the same variadic function, so each export keeps that pair
// and passes only the list on. The box is modal: the call returns once the user has closed it.
VEXO_API void ecUtl_ShowError_A(void* hWnd, const char* szFormat, ...) {
    std::va_list args;
    va_start(args, szFormat);
    ShowFormatted(hWnd, kErrorTextChars, "Error", win::MB_OK | win::MB_ICONERROR, szFormat, args);
    va_end(args);
}

VEXO_API void ecUtl_ShowError_W(void* hWnd, const wchar_t* szFormat, ...) {
    std::va_list args;
    va_start(args, szFormat);
    ShowFormattedW(hWnd, kErrorTextChars, L"Error", win::MB_OK | win::MB_ICONERROR, szFormat, args);
    va_end(args);
}

VEXO_API void ecUtl_ShowMessage_A(void* hWnd, const char* szFormat, ...) {
    std::va_list args;
    va_start(args, szFormat);
    ShowFormatted(hWnd, kMessageTextChars, "Message", win::MB_OK, szFormat, args);
    va_end(args);
}

VEXO_API void ecUtl_ShowMessage_W(void* hWnd, const wchar_t* szFormat, ...) {
    std::va_list args;
    va_start(args, szFormat);
    ShowFormattedW(hWnd, kMessageTextChars, L"Message", win::MB_OK, szFormat, args);
    va_end(args);
}

// Earlier reading first, later one second; the order is handed on unchanged and nothing is checked
// here.
VEXO_API uint32_t ecUtl_GetCntDiff_UI32(uint32_t dwEarlier, uint32_t dwLater) {
    return vexo::_ecUtl_GetCntDiff32(dwEarlier, dwLater);
}

VEXO_API uint16_t ecUtl_GetCntDiff_UI16(uint16_t wEarlier, uint16_t wLater) {
    return vexo::_ecUtl_GetCntDiff16(wEarlier, wLater);
}

VEXO_API uint8_t ecUtl_IsTimeOut(uint32_t dwStartTime, uint32_t dwTimeOutMs) {
    return static_cast<uint8_t>(vexo::_ecUtl_IsTimeOut(dwStartTime, dwTimeOutMs));
}
