// Processes of other users that pose as the host: a root another user made
// first in a folder everybody may write to (as anybody may make the
// fallback root /tmp/vexoecat-<uid> before its user does), and a member of
// the device group serving a socket of its own among the host's devices.
// The load hands them nothing of the application (no process descriptor,
// no memory), fails with the access error and says in the debug log which
// check failed; the host's own devices still load.

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "DebugOutput.h"
#include "DeviceProtocol.h"
#include "LibCfgPath.h"
#include "LoadFixture.h"
#include "PipeSignal.h"
#include "UniqueFd.h"
#include "TestRoot.h"

namespace load_test {
namespace {

// Ids no account uses: the impostors and the device group.
constexpr gid_t kGroup = 42740;
constexpr uid_t kOutsider = 42741;
constexpr uid_t kMember = 42742;

bool IdsFree() {
    return ::getgrgid(kGroup) == nullptr && ::getpwuid(kOutsider) == nullptr && ::getpwuid(kMember) == nullptr;
}

// What reaches the library's debug log from the board manager.
std::mutex tracedMutex;
std::string traced;
void Trace(int, const char* text) {
    std::lock_guard lock(tracedMutex);
    traced += text;
}

// A process of user `uid` (with the one group `gid`) that serves a socket
// at `socketPath`, making its folders first when asked: it takes one
// connection and reports how many descriptors came with the first message
// on it ('0' + count; '0' too when the connection closed without one).
class Impostor {
 public:
    Impostor(uid_t uid, gid_t gid, const std::filesystem::path& socketPath, bool makeFolders)
        : child_([&, uid, gid, socketPath, makeFolders] {
              const gid_t groups[] = {gid};
              if (::setgroups(1, groups) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) return 90;
              std::error_code ec;
              if (makeFolders) std::filesystem::create_directories(socketPath.parent_path(), ec);
              sockaddr_un address{};
              address.sun_family = AF_UNIX;
              std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
              const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
              if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
                  ::listen(listener, 4) != 0) {
                  return 91;
              }
              ready_.Send('R');
              pollfd waiting{listener, POLLIN, 0};
              if (::poll(&waiting, 1, 60000) != 1) return 92;
              const int connection = ::accept(listener, nullptr, nullptr);
              waiting = {connection, POLLIN, 0};
              if (connection < 0 || ::poll(&waiting, 1, 60000) != 1) return 93;
              char byte[64];
              iovec part{byte, sizeof byte};
              alignas(cmsghdr) char control[CMSG_SPACE(8 * sizeof(int))];
              msghdr message{};
              message.msg_iov = &part;
              message.msg_iovlen = 1;
              message.msg_control = control;
              message.msg_controllen = sizeof control;
              int descriptors = 0;
              if (::recvmsg(connection, &message, 0) > 0) {
                  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
                      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
                          descriptors += static_cast<int>((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
                  }
              }
              received_.Send(static_cast<char>('0' + descriptors));
              return 0;
          }) {}

    bool Ready() const { return ready_.Receive(std::chrono::seconds(60)) == 'R'; }
    // How many of the application's descriptors it was handed.
    std::optional<int> DescriptorsReceived() {
        const auto count = received_.Receive(std::chrono::seconds(60));
        if (!count) return std::nullopt;
        EXPECT_EQ(child_.Wait(std::chrono::seconds(60)), 0);
        return *count - '0';
    }

 private:
    testing_support::PipeSignal ready_, received_;
    testing_support::ChildProcess child_;
};

// Connects to the socket at `path` and hangs up, sending nothing.
void KnockAt(const std::string& path) {
    const vexo::UniqueFd knock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::connect(knock.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
}

// The text of every file in `folder`, one after the other.
std::string TextOfFilesIn(const std::filesystem::path& folder) {
    std::string text;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        text += testing_support::ReadFile(entry.path());
    }
    return text;
}

std::string SocketIn(const std::filesystem::path& root, int unit) {
    return (root / "dev" / std::string(devproto::kInterfaceFolder) /
            (std::string(devproto::kDeviceNamePrefix) + std::to_string(unit)))
        .string();
}

class ImpostorHostTest : public DeviceLoadTest {
 protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged test to act as other users";
        if (!IdsFree()) GTEST_SKIP() << "the test's user and group ids are taken on this machine";
        traced.clear();
        vexo::SetWdmTraceSink(&Trace);
    }
    void TearDown() override {
        vexo::SetWdmTraceSink(nullptr);
        DeviceLoadTest::TearDown();
    }
    static std::string Traced() {
        std::lock_guard lock(tracedMutex);
        return traced;
    }
};

TEST_F(ImpostorHostTest, ARootAnotherUserMadeFirstInAFolderEverybodyMayWriteToGetsNothing) {
    testing_support::ScopedInstanceRoot base;
    ASSERT_EQ(::chmod(base.Path().c_str(), 0755), 0);
    // A folder like /tmp, and in it the root this process would use.
    const std::filesystem::path shared = base.Path() / "tmp";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::filesystem::path root = shared / ("vexoecat-" + std::to_string(::getuid()));
    Impostor outsider(kOutsider, kOutsider, SocketIn(root, 0), true);
    ASSERT_TRUE(outsider.Ready());
    ::setenv("VEXOECAT_ROOT", root.c_str(), 1);  // the scoped root puts the old value back

    int err = 0;
    EXPECT_EQ(ecGn_LoadDevice(&err), 0);
    EXPECT_EQ(err, ecErr_DevAccessDenied);
    EXPECT_EQ(ecGn_GetNumDevices(&err), 0);
    // The root is not used at all: the application never connects. The
    // test's own empty connection ends the outsider's wait; one of the
    // application's before it would have been the one it reports on.
    KnockAt(SocketIn(root, 0));
    EXPECT_EQ(outsider.DescriptorsReceived(), 0) << "the outsider was handed the application's memory";
    const std::string log = Traced();
    EXPECT_NE(log.find("Error: not using the instance root: the way to the instance root " + root.string()),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(root.string() + " belongs to user " + std::to_string(kOutsider) + " and lies in " +
                       shared.string() + ", a folder everybody may write to (mode 1777)"),
              std::string::npos)
        << log;
}

TEST_F(ImpostorHostTest, AGroupMembersSocketAmongTheDevicesGetsNothing) {
    hostGroup_ = kGroup;
    Serve();
    // Members pass through the root as through /run/vexoecat; the device
    // folder is the group's to write to, as the host makes it.
    ASSERT_EQ(::chmod(host_->Root().c_str(), 0755), 0);
    Impostor member(kMember, kGroup, SocketIn(host_->Root(), 1), false);
    ASSERT_TRUE(member.Ready());

    int err = 0;
    EXPECT_EQ(ecGn_LoadDevice(&err), 0);
    EXPECT_EQ(err, ecErr_DevAccessDenied);
    EXPECT_EQ(member.DescriptorsReceived(), 0) << "the member was handed the application's memory";
    EXPECT_EQ(ecGn_GetNumDevices(&err), 1) << "the host's own board loads";
    EXPECT_EQ(host_->OpenHandles(0).size(), 1u);
    EXPECT_EQ(ecGn_GetNumNetworks(&err), 2);
    const std::string log = Traced();
    EXPECT_NE(log.find("Error: not opening " + SocketIn(host_->Root(), 1) + ": the process serving " +
                       SocketIn(host_->Root(), 1) + " runs as user " + std::to_string(kMember) +
                       ", neither the superuser nor the owner of the instance root (user 0)"),
              std::string::npos)
        << log;
}

// The first load of a process, which comes before its house-keeping thread
// has loaded the trace settings, still writes why it refused a root as the
// settings say: here into a trace file outside the root (the debugger
// output's socket lies under the root, which is not used). The root lies
// in a folder everybody may write to that is not sticky, so anybody could
// have put it there; no privilege is needed to show it.
TEST(ImpostorHostFirstLoad, SaysInItsTraceWhichCheckFailed) {
    testing_support::ScopedInstanceRoot base;
    const std::filesystem::path open = base.Path() / "open";
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const std::filesystem::path root = open / "root";
    const std::filesystem::path socketPath = SocketIn(root, 0);
    std::filesystem::create_directories(socketPath.parent_path());
    ::setenv("VEXOECAT_ROOT", root.c_str(), 1);  // the scoped root puts the old value back
    // A socket that listens, as a host's would: the application connects before it judges.
    const vexo::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.Get(), 4), 0);
    const std::filesystem::path settings = base.ConfigHome() / "DUVESSA" / vexo::kLibCfgFileName;
    vexo::_ecGn_ForgetLibCfgPath();  // found anew in this test's settings folder
    int err = 0;
    EXPECT_EQ(ecGn_LoadDevice(&err), 0);
    EXPECT_EQ(err, ecErr_DevAccessDenied);
    EXPECT_FALSE(std::filesystem::exists(settings)) << "without a settings file tracing stays off, and none is made";
    const std::filesystem::path traces = base.Path() / "traces";
    testing_support::WriteFile(settings, "[DEBUG LOGGING]\nLogType=0\nLogLevel=1\nLogFilePath=" +
                                             (traces / "trace.log").string() + "\n");

    EXPECT_EQ(ecGn_LoadDevice(&err), 0);
    EXPECT_EQ(err, ecErr_DevAccessDenied);
    const std::string expected = "Error: not using the instance root: the way to the instance root " + root.string() +
                                 ": " + root.string() + " lies in " + open.string() +
                                 ", a folder everybody may write to (mode 0777) that is not sticky";
    EXPECT_NE(TextOfFilesIn(traces).find(expected), std::string::npos) << TextOfFilesIn(traces);
}

}  // namespace
}  // namespace load_test
