/*
 * Turns both message box calls into one UTF-8 caption and text, passed to the installed hook or
 * else written to stderr. The hook is process-wide state behind a mutex, which is held only while
 * it is copied or replaced.
 */
#include "MessageBox.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "ForkSafeLock.h"

namespace win {
namespace {

constinit ForkSafeMutex g_hookMutex{kMessageBoxHookLock};

MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

void AppendUtf8(std::string& out, char32_t c) {
  // Replaced before the length is chosen, so U+FFFD takes the three-byte branch. For example
  // U+20AC becomes E2 82 AC.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string ToUtf8(const wchar_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (; *text != L'\0'; ++text) AppendUtf8(out, static_cast<char32_t>(*text));
  return out;
}

void Show(std::string_view caption, std::string_view text) {
  MessageBoxHook hook;
  {
    std::lock_guard lock(g_hookMutex);
    // Calling a copy after unlocking lets the hook show another box or install a new hook without
    // meeting this lock.
    hook = Hook();
  }
  if (hook) {
    hook(caption, text);
    return;
  }
  // Built whole and written in one call, so boxes shown by several threads don't mix within a
  // line.
  std::string line(caption);
  line += ": ";
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

int MessageBoxA(const void* /*owner*/, const char* text, const char* caption, UINT /*type*/) {
  Show(caption == nullptr ? "" : caption, text == nullptr ? "" : text);
  return IDOK;
}

int MessageBoxW(const void* /*owner*/, const wchar_t* text, const wchar_t* caption, UINT /*type*/) {
  Show(ToUtf8(caption), ToUtf8(text));
  return IDOK;
}

void SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard lock(g_hookMutex);
  Hook() = std::move(hook);
}

}  // namespace win
