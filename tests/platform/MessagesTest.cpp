/*
 * Covers the replaceable outlets for message boxes, thread messages and posted messages. The tests
 * install a callback, make the Windows-style call and look at what the callback recorded. The
 * callbacks capture locals by reference, so each is removed before its test ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "MessageBox.h"
#include "MessagePump.h"

namespace {

TEST(MessageBox, HookReceivesCaptionAndTextOfNarrowAndWideBoxes) {
  std::vector<std::pair<std::string, std::string>> shown;
  win::SetMessageBoxHook([&](std::string_view caption, std::string_view text) { shown.emplace_back(caption, text); });
  EXPECT_EQ(win::MessageBoxA(nullptr, "Board not found", "Error", win::MB_OK | win::MB_ICONERROR), win::IDOK);
  EXPECT_EQ(win::MessageBoxW(nullptr, L"Gr\u00FC\u00DFe \U0001F600", L"Message", win::MB_OK), win::IDOK);
  EXPECT_EQ(win::MessageBoxA(nullptr, nullptr, nullptr, win::MB_OK), win::IDOK);
  // A lone surrogate and a value just above the last code point, 0x10FFFF: neither is a character,
  // and each comes out as U+FFFD, bytes EF BF BD.
  const wchar_t invalid[] = {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), 0};
  EXPECT_EQ(win::MessageBoxW(nullptr, invalid, nullptr, win::MB_OK), win::IDOK);
  win::SetMessageBoxHook({});
  // Null captions and texts arrive as empty strings. The literal is split before the "e" because
  // that is a hex digit and would be read as part of the \x9F escape.
  EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{
                       {"Error", "Board not found"},
                       {"Message", "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80"},
                       {"", ""},
                       {"", "\xEF\xBF\xBD\xEF\xBF\xBD"}}));
}

TEST(MessageBox, WithoutAHookTheBoxGoesToStandardError) {
  ::testing::internal::CaptureStderr();
  win::MessageBoxA(nullptr, "text", "Caption", win::MB_OK);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Caption: text\n");
}

TEST(MessagePump, EachThreadRunsOnlyItsOwnPump) {
  int pumped = 0;
  win::PumpThreadMessages();  // none installed: nothing happens
  win::SetThreadMessagePump([&] { ++pumped; });
  win::PumpThreadMessages();
  std::thread([] { win::PumpThreadMessages(); }).join();
  win::PumpThreadMessages();
  win::SetThreadMessagePump({});
  win::PumpThreadMessages();
  // Only the two calls made on this thread while the pump was installed count; the calls before,
  // after and on the other thread add nothing.
  EXPECT_EQ(pumped, 2);
}

TEST(MessagePump, PostedMessagesReachTheRegisteredTargetOrAreDropped) {
  EXPECT_FALSE(win::PostMessageA(nullptr, 0x400, 1, 2));
  std::vector<std::tuple<win::HWND, win::UINT, win::WPARAM, win::LPARAM>> posted;
  win::SetPostedMessageTarget([&](win::HWND w, win::UINT m, win::WPARAM wp, win::LPARAM lp) {
    posted.emplace_back(w, m, wp, lp);
  });
  // Its address merely serves as a distinct window handle; the target records it without looking
  // behind it.
  int window = 0;
  EXPECT_TRUE(win::PostMessageA(&window, 0x401, 7, -3));
  win::SetPostedMessageTarget({});
  EXPECT_FALSE(win::PostMessageA(&window, 0x402, 0, 0));
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], std::make_tuple(static_cast<win::HWND>(&window), 0x401u, win::WPARAM{7}, win::LPARAM{-3}));
}

}  // namespace
