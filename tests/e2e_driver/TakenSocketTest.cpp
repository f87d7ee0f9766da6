// A handle whose socket the application closed, and whose number it gave
// to a socket, file or folder of its own: the handle's next request goes
// nowhere (it ends as when the host goes away), nothing is written into
// what the application opened there, and closing the handle leaves it open.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "DriverRequests.h"
#include "EmbeddedHost.h"
#include "TakenNumbers.h"
#include "WaitUntil.h"

namespace e2e_driver {
namespace {

// The handle's end of its connection: the socket among `numbers` whose peer
// is bound to a device's name (the host's end is bound to none).
int HandlesSocket(const std::vector<int>& numbers) {
  for (const int number : numbers) {
    sockaddr_un peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(number, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
        std::string(peer.sun_path).find("VexoECATMaster") != std::string::npos) {
      return number;
    }
  }
  return -1;
}

enum class Taker { Socket, File, Folder };

TEST(TakenSocket, AHandleWritesNothingIntoWhatTheApplicationOpenedAtItsNumberAndLeavesItOpen) {
  for (const Taker taker : {Taker::Socket, Taker::File, Taker::Folder}) {
    SCOPED_TRACE(taker == Taker::Socket ? "a socket" : taker == Taker::File ? "a file" : "a folder");
    fixtures::EmbeddedHost host;
    const testing_support::ApplicationFiles application(host.Root() / "application");
    const auto before = testing_support::OpenDescriptors();
    auto handle = host.Open();
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(Request(*handle, {Code(WdmReqCode::GetNetCtxtAddr), 0}).Completed());
    const int number = HandlesSocket(testing_support::NumbersOpenedSince(before));
    ASSERT_GE(number, 0);

    int peer[2] = {-1, -1};
    if (taker == Taker::Socket) {
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, peer), 0);
      ASSERT_EQ(::dup2(peer[0], number), number);
      ::close(peer[0]);
    } else {
      application.Take({number}, taker == Taker::File ? testing_support::Taker::File : testing_support::Taker::Folder);
    }
    struct stat taken {};
    ASSERT_EQ(::fstat(number, &taken), 0);

    EXPECT_EQ(Request(*handle, {Code(WdmReqCode::GetNetCtxtAddr), 0}).done.error, win::IoError::kBrokenPipe);
    handle->Close();
    handle.reset();
    struct stat after {};
    ASSERT_EQ(::fstat(number, &after), 0) << "the application's descriptor was closed";
    EXPECT_EQ(after.st_ino, taken.st_ino);
    if (taker == Taker::Socket) {
      char byte = 0;
      EXPECT_EQ(::recv(peer[1], &byte, 1, MSG_DONTWAIT), -1) << "a request went into the application's socket";
      ::close(peer[1]);
    }
    EXPECT_FALSE(application.FileChanged());
    ::close(number);

    // The host saw the handle's end go; a new handle is served.
    EXPECT_TRUE(fixtures::WaitUntil([&] { return host.OpenHandles(0).empty(); }));
    auto next = host.Open();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(Request(*next, {Code(WdmReqCode::GetNetCtxtAddr), 0}).Completed());
  }
}

}  // namespace
}  // namespace e2e_driver
