// The library's own sockets under the instance root, the debugger output and
// the log viewer's pipe, are bound and reached beneath the folder held: on a
// root deeper than a socket's address holds, and where /proc is not mounted.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "ChildProcess.h"
#include "DebugOutput.h"
#include "LogViewerPipe.h"
#include "NamedPipeServer.h"
#include "ProcHidden.h"
#include "TestRoot.h"

namespace {

using namespace std::chrono_literals;
constexpr const char* kPipe = "\\\\.\\pipe\\VexoECAT_LogViewer";

// In a process of its own (its root held there first): 0 when a text reaches
// the debugger output's listener and a message the log viewer's server; the
// step that failed otherwise.
int SocketsCarry(bool hideProc) {
  if (hideProc && testing_support::HideProc().failedStep != nullptr) return 90;
  win::DebugOutputListener listener;
  if (!listener.IsListening()) return 1;
  win::OutputDebugStringA("through the debugger output");
  if (listener.Receive(20s) != std::optional<std::string>("through the debugger output")) return 2;
  win::NamedPipeServer server(kPipe);
  if (!server.IsListening()) return 3;
  auto client = win::NamedPipeClient::Connect(kPipe);
  if (!client || !client->WriteMessage("through the pipe")) return 4;
  if (!server.WaitForMessages(1, 20s)) return 5;
  return server.Messages() == std::vector<std::string>{"through the pipe"} ? 0 : 6;
}

TEST(RootSockets, TheDebuggerOutputAndTheLogViewersPipeCarryOnAnyRootAndWithoutProc) {
  const std::string whyNoHiding = testing_support::WhyProcCannotBeHidden();
  const struct {
    const char* what;
    std::size_t rootLength;  // 0: a short one
    bool hideProc;
  } cases[] = {
      {"a root of 200 characters", 200, false},
      {"a root of 300 characters, /proc not mounted", 300, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.hideProc && !whyNoHiding.empty()) continue;
    testing_support::ScopedInstanceRoot base;
    const std::filesystem::path root = testing_support::DeepPathIn(base.Path(), c.rootLength);
    ASSERT_EQ(root.native().size(), c.rootLength);
    ::setenv("VEXOECAT_ROOT", root.c_str(), 1);  // the scoped root puts the old value back
    testing_support::ChildProcess child([&] { return SocketsCarry(c.hideProc); });
    EXPECT_EQ(child.Wait(60s), 0);
  }
  if (!whyNoHiding.empty()) GTEST_SKIP() << "the case without /proc: " << whyNoHiding;
}

}  // namespace
