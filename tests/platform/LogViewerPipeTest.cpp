/*
 * Exercises the client end of a named pipe, carried over a socket under the instance root, against
 * an in-process server. The tests go from mapping names to paths, through connecting with and
 * without a server, to writing messages. A write succeeds once the server acknowledges it, so a
 * silent or vanished server shows up as a failed write.
 */
#include "LogViewerPipe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "NamedPipeServer.h"
#include "TestRoot.h"

namespace {

using namespace std::chrono_literals;
constexpr const char* kPipe = "\\\\.\\pipe\\VexoECAT_LogViewer";

TEST(LogViewerPipe, PipeNamesMapToSocketsInTheInstance) {
  testing_support::ScopedInstanceRoot root;
  EXPECT_EQ(win::PipeSocketPath(kPipe), root.Path() / "ipc" / "VexoECAT_LogViewer");
  EXPECT_EQ(win::PipeSocketPath("//./pipe/x"), root.Path() / "ipc" / "x");
  // Refused are names without the local pipe prefix, with nothing after it, with a further
  // separator, with a parent reference that would leave the folder, or on another host.
  for (const char* bad : {"", "VexoECAT_LogViewer", "\\\\.\\pipe\\", "\\\\.\\pipe\\a\\b", "\\\\.\\pipe\\..",
                          "\\\\host\\pipe\\x"}) {
    EXPECT_FALSE(win::PipeSocketPath(bad)) << bad;
  }
}

TEST(LogViewerPipe, ConnectFailsAtOnceWithoutAServer) {
  testing_support::ScopedInstanceRoot root;
  EXPECT_FALSE(win::WaitNamedPipeA(kPipe, 5000));
  EXPECT_FALSE(win::WaitNamedPipeA(nullptr, 0));
  EXPECT_FALSE(win::NamedPipeClient::Connect(kPipe));
  EXPECT_FALSE(win::NamedPipeClient::Connect("not a pipe"));
  // A Unix socket address on Linux has room for 108 bytes of path, so a name of 200 characters
  // cannot fit.
  EXPECT_FALSE(win::NamedPipeClient::Connect("\\\\.\\pipe\\" + std::string(200, 'p')));
  {
    win::NamedPipeServer server(kPipe);
    ASSERT_TRUE(server.IsListening());
  }
  // The server is gone; so is its socket.
  EXPECT_FALSE(win::WaitNamedPipeA(kPipe, 0));
  EXPECT_FALSE(win::NamedPipeClient::Connect(kPipe));
}

TEST(LogViewerPipe, AcknowledgedMessagesArriveWholeWithTheirTerminator) {
  testing_support::ScopedInstanceRoot root;
  win::NamedPipeServer server(kPipe);
  ASSERT_TRUE(server.IsListening());
  EXPECT_TRUE(win::WaitNamedPipeA(kPipe, 0));
  auto client = win::NamedPipeClient::Connect(kPipe);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->AckTimeout(), 1000ms);
  const std::string big(200'000, 'b');  // larger than the socket buffer
  // The empty text counts as a message of its own, hence three are awaited below.
  for (const std::string& text : {std::string("line 1\n"), std::string(), big}) {
    EXPECT_TRUE(client->WriteMessage(text)) << text.size();
  }
  ASSERT_TRUE(server.WaitForMessages(3, 5s));
  EXPECT_EQ(server.Messages(), (std::vector<std::string>{"line 1\n", "", big}));
}

TEST(LogViewerPipe, AViewerThatNeverAnswersCostsOnlyTheTimeOut) {
  testing_support::ScopedInstanceRoot root;
  win::NamedPipeServer server(kPipe, /*acknowledge=*/false);
  auto client = win::NamedPipeClient::Connect(kPipe);
  ASSERT_TRUE(client);
  client->SetAckTimeout(100ms);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(client->WriteMessage("unanswered"));
  const auto took = std::chrono::steady_clock::now() - started;
  // The lower bound shows that the client really waited for an answer; the upper one leaves room
  // for a slow machine.
  EXPECT_GE(took, 100ms);
  EXPECT_LT(took, 3s);
  // A failed write means unacknowledged, not undelivered: the server has the message all the same.
  EXPECT_TRUE(server.WaitForMessages(1, 5s));
  client->Close();
  EXPECT_FALSE(client->IsOpen());
  EXPECT_FALSE(client->WriteMessage("closed"));
}

TEST(LogViewerPipe, AServerThatGoesAwayFailsTheWriteWithoutASignal) {
  testing_support::ScopedInstanceRoot root;
  // Declared outside the block so that the client outlives the server and still holds its end of
  // the connection.
  std::optional<win::NamedPipeClient> client;
  {
    win::NamedPipeServer server(kPipe);
    client = win::NamedPipeClient::Connect(kPipe);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->WriteMessage("before"));
  }
  // SIGPIPE would end the test process here.
  EXPECT_FALSE(client->WriteMessage("after the server closed"));
  EXPECT_FALSE(client->WriteMessage("again"));
}

}  // namespace
