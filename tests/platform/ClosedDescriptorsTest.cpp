// An application may close the descriptors it did not open and open files
// and folders of its own at their numbers. What the library holds is then
// used only while its number still names what it opened: the root and its
// folders are walked to again, named objects and the election let go of the
// numbers unclosed (and the election is stood for again), and the log
// viewer's connection writes nothing into the application's socket.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FileMapping.h"
#include "GlobalElection.h"
#include "InstancePlace.h"
#include "LogViewerPipe.h"
#include "NamedMutex.h"
#include "NamedPipeServer.h"
#include "TakenNumbers.h"
#include "TestRoot.h"

namespace {

namespace fs = std::filesystem;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using testing_support::ApplicationFiles;
using testing_support::NumbersOpenedSince;
using testing_support::OpenDescriptors;
using testing_support::Taker;

constexpr Taker kTakers[] = {Taker::Nothing, Taker::File, Taker::Folder};

TEST(ClosedDescriptors, TheRootAndItsFoldersAreWalkedToAgain) {
  for (const Taker taker : kTakers) {
    SCOPED_TRACE(testing_support::NameOf(taker));
    testing_support::ScopedInstanceRoot root;
    const ApplicationFiles application(root.Path() / "application");
    const auto before = OpenDescriptors();
    ASSERT_TRUE(win::MakeInstanceFolders((root.Path() / "ipc").string()));
    const std::vector<int> held = NumbersOpenedSince(before);
    ASSERT_FALSE(held.empty()) << "the root and its ipc folder are held";
    application.Take(held, taker);

    // Made in the root's folder, beneath the root checked again.
    const fs::path made = root.Path() / "ipc" / "made";
    EXPECT_TRUE(win::OpenInstanceFile(made.string(), O_RDWR | O_CREAT, 0600).Valid());
    EXPECT_TRUE(fs::exists(made));
    EXPECT_THAT(application.MadeInFolder(), IsEmpty());
    EXPECT_FALSE(application.FileChanged());
    EXPECT_EQ(application.WhyNotStillTaken(held, taker), "") << "the root let go of holds none of them";
  }
}

TEST(ClosedDescriptors, NamedObjectsAndTheElectionLetGoOfNumbersNoLongerTheirs) {
  for (const Taker taker : kTakers) {
    SCOPED_TRACE(testing_support::NameOf(taker));
    testing_support::ScopedInstanceRoot root;
    const ApplicationFiles application(root.Path() / "application");
    // What an unlink through the application's folder would remove.
    for (const char* name : {"m.mutex-v1", "f.map", "e.lock"}) testing_support::WriteFile(application.Folder() / name, "");
    const auto before = OpenDescriptors();
    win::NamedMutex mutex;
    ASSERT_FALSE(mutex.Create("m"));
    win::FileMapping mapping;
    ASSERT_FALSE(mapping.Create("f", 4096));
    win::GlobalElection election("e");
    ASSERT_TRUE(election.TryAcquire());
    const std::vector<int> held = NumbersOpenedSince(before);
    application.Take(held, taker);

    std::error_code error;
    EXPECT_FALSE(mapping.Map(error).IsMapped()) << "the application's file is not mapped";
    // Its lock went with the number: the name is stood for again, and
    // nobody else wins it meanwhile.
    EXPECT_TRUE(election.TryAcquire());
    testing_support::ChildProcess other([] { return win::GlobalElection("e").TryAcquire() ? 1 : 0; });
    EXPECT_EQ(other.Wait(), 0) << "a second process won the name too";

    mutex.Close();
    mapping.Close();
    election.Release();
    EXPECT_EQ(application.WhyNotStillTaken(held, taker), "");
    EXPECT_THAT(application.MadeInFolder(), UnorderedElementsAre("m.mutex-v1", "f.map", "e.lock"));
    EXPECT_FALSE(application.FileChanged());
  }
}

// The client's socket among numbers opened since: the one bound to no name
// (the server's end carries the pipe's).
int UnnamedSocket(const std::vector<int>& numbers) {
  for (const int number : numbers) {
    sockaddr_un address{};
    socklen_t length = sizeof address;
    if (::getsockname(number, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sun_path[0] == '\0') {
      return number;
    }
  }
  return -1;
}

TEST(ClosedDescriptors, TheLogViewersConnectionWritesNothingIntoTheApplicationsSocket) {
  testing_support::ScopedInstanceRoot root;
  constexpr const char* kPipe = "\\\\.\\pipe\\viewer";
  win::NamedPipeServer server(kPipe);
  ASSERT_TRUE(server.IsListening());
  const auto before = OpenDescriptors();
  auto client = win::NamedPipeClient::Connect(kPipe);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->WriteMessage("connected"));
  const int number = UnnamedSocket(NumbersOpenedSince(before));
  ASSERT_GE(number, 0);

  int application[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, application), 0);
  ASSERT_EQ(::dup2(application[0], number), number);
  EXPECT_FALSE(client->WriteMessage("after the close"));
  client->Close();
  char byte = 0;
  EXPECT_EQ(::recv(application[1], &byte, 1, MSG_DONTWAIT), -1) << "the application's peer received the text";
  EXPECT_EQ(::send(number, "x", 1, MSG_NOSIGNAL), 1) << "the application's socket was closed";
  for (const int fd : {application[0], application[1], number}) ::close(fd);
}

}  // namespace
