// Library detach while its threads run and its devices are loaded: at the
// end of the process and at dlclose, no thread stays behind and nothing
// crashes.

#include "LoadFixture.h"

namespace load_test {
namespace {

TEST_F(DeviceLoadTest, ProcessEndsCleanlyWithThreadsRunningAndDevicesLoaded) {
    Serve();
    auto peer = StartPeer({"exit-loaded", host_->Root().string()});
    EXPECT_EQ(peer->Wait(30s), 0) << "exit code, or 128 + the signal that ended it";
    EXPECT_TRUE(WaitUntil([&] { return host_->OpenHandles(0).empty(); }));
}

TEST_F(DeviceLoadTest, DlcloseEndsTheThreadsAndUnmapsTheLibrary) {
    Serve();
    for (const char* mode : {"load", "noload"}) {
        SCOPED_TRACE(mode);
        testing_support::ChildProcess peer([mode] {
            ::execl(DLCLOSE_PEER_PATH, DLCLOSE_PEER_PATH, SDK_LIBRARY_PATH, mode, static_cast<char*>(nullptr));
            return 127;
        });
        // 5 threads left behind, 6 library still mapped.
        EXPECT_EQ(peer.Wait(30s), 0);
    }
    EXPECT_TRUE(WaitUntil([&] { return host_->OpenHandles(0).empty(); }));
}

// A plug-in host that loads and unloads the library again and again runs out
// of nothing: every round closes what it opened.
TEST_F(DeviceLoadTest, RepeatedDlopenAndDlcloseLeaveNoDescriptorOpen) {
    Serve();
    struct Case {
        const char* mode;
        const char* rounds;
    } const cases[] = {{"noload", "100"}, {"load", "10"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        testing_support::ChildProcess peer([&c] {
            ::execl(DLCLOSE_PEER_PATH, DLCLOSE_PEER_PATH, SDK_LIBRARY_PATH, c.mode, c.rounds,
                    static_cast<char*>(nullptr));
            return 127;
        });
        // 7: descriptors left open.
        EXPECT_EQ(peer.Wait(120s), 0);
    }
    EXPECT_TRUE(WaitUntil([&] { return host_->OpenHandles(0).empty(); }));
}

}  // namespace
}  // namespace load_test
