#pragma once
// Message boxes for a process without a desktop: the box is printed as
// "caption: text" on stderr and the call returns at once with IDOK. A hook
// (for tests, or an application that shows messages its own way) receives
// the caption and text instead.

#include <functional>
#include <string_view>

#include "WinTypes.h"

namespace win {

inline constexpr int IDOK = 1;
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr UINT MB_ICONWARNING = 0x00000030;

// Null texts count as empty. The owner window and style are not used.
int MessageBoxA(const void* owner, const char* text, const char* caption, UINT type);
// Wide texts (32-bit wchar_t) are converted to UTF-8; characters that are not
// valid code points become U+FFFD.
int MessageBoxW(const void* owner, const wchar_t* text, const wchar_t* caption, UINT type);

using MessageBoxHook = std::function<void(std::string_view caption, std::string_view text)>;
// Installs the hook for every thread; an empty hook restores stderr output.
void SetMessageBoxHook(MessageBoxHook hook);

}  // namespace win
