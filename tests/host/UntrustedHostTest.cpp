// An application hands what reaches its memory only to a host it can
// trust: the instance root, its dev folder and the folder of the device
// sockets must be ones that nobody outside the host's user and group can
// change (otherwise another could have put a socket of their own there).
// A device whose folders others can change is refused before anything is
// handed over, and the refusal says which check failed.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "HostFixture.h"
#include "HostRoot.h"

namespace hosttest {
namespace {

struct Loosened {
  const char* what;
  const char* folder;  // the root (""), "dev" or the device folder ("class")
  mode_t mode;
  gid_t group;  // -1: the folder's own
  const char* refusal;  // null: the open succeeds
};

class UntrustedHost : public HostFixture {
 protected:
  std::filesystem::path Folder(const std::string& below) const {
    if (below == "class") return host_.InterfaceFolder();
    return below.empty() ? root_.Path() : root_.Path() / below;
  }
};

TEST_F(UntrustedHost, AHostWhoseFoldersOthersCanChangeGetsNothing) {
  const bool privileged = ::geteuid() == 0;
  constexpr gid_t kOwn = static_cast<gid_t>(-1);
  const Loosened cases[] = {
      {"as the host made them", "", 0700, kOwn, nullptr},
      {"the root, readable by everybody", "", 0755, kOwn, nullptr},
      {"the root, writable by everybody", "", 0777, kOwn, "the instance root"},
      {"the dev folder, writable by everybody", "dev", 02777, kOwn, "its dev folder"},
      {"the dev folder, writable by another group", "dev", 02775, 4243, "its dev folder"},
      {"the device folder, writable by everybody", "class", 02777, kOwn, "the device folder"},
  };
  for (const Loosened& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.group != kOwn && !privileged) continue;  // only a privileged test can hand a folder to another group
    const std::filesystem::path folder = Folder(c.folder);
    struct stat before {};
    ASSERT_EQ(::stat(folder.c_str(), &before), 0);
    ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), c.group), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    const std::size_t handlesBefore = device_.Handles().size();

    win::DWORD error = 0;
    std::string refusal;
    auto handle = win::DeviceHandle::Open(DevicePath(), error, &refusal);
    if (c.refusal == nullptr) {
      EXPECT_NE(handle, nullptr) << refusal;
      EXPECT_EQ(refusal, "");
    } else {
      EXPECT_EQ(handle, nullptr);
      EXPECT_EQ(error, static_cast<win::DWORD>(EACCES));
      EXPECT_NE(refusal.find(std::string(c.refusal) + " " + folder.string() + ": "), std::string::npos) << refusal;
      EXPECT_NE(refusal.find("may write to it"), std::string::npos) << refusal;
      EXPECT_TRUE(Eventually([&] { return host_.Servers().front()->PendingOpens() == 0; }));
      EXPECT_EQ(device_.Handles().size(), handlesBefore) << "the host was given this process";
    }
    handle.reset();
    ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), before.st_gid), 0);
    ASSERT_EQ(::chmod(folder.c_str(), before.st_mode & 07777), 0);
  }
}

}  // namespace
}  // namespace hosttest
