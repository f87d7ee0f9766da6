// The vexoecatd program: serves the default simulated board in the given
// root, answers the driver's requests across processes, and stops on
// SIGTERM with its socket removed; refuses a root others can change or
// rename away.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "DeviceClient.h"
#include "DeviceEnum.h"
#include "HostFixture.h"
#include "TestRoot.h"
#include "WdmRequest.h"

namespace hosttest {
namespace {

// 16 slots of 8 bytes, 128 in all. Slots that a request does not fill stay zero.
struct RequestBlock {
  std::array<std::uint64_t, 16> slots{};
};

// Starts vexoecatd; its error output goes to `errors` when one is named.
testing_support::ChildProcess StartDaemon(const std::vector<std::string>& arguments,
                                          const std::filesystem::path& errors = {}) {
  // The lambda runs in the child process and ends either in the program itself or with 126 or 127.
  // The tests below expect 0, 1 or 2, so a failed start is not mistaken for a refusal.
  return testing_support::ChildProcess([arguments, errors] {
    if (!errors.empty()) {
      const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      // The descriptor made by dup2 does not inherit close-on-exec, so the error output survives
      // execv while fd itself is closed by it.
      if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) return 126;
    }
    std::vector<char*> argv{const_cast<char*>("vexoecatd")};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    // execv finds the end of the arguments by this null pointer. The strings pointed to belong to
    // the captured vector, which stays alive until the call.
    argv.push_back(nullptr);
    ::execv(VEXOECATD_PATH, argv.data());
    return 127;
  });
}

TEST(Vexoecatd, ServesTheDefaultBoardAcrossProcessesUntilSigterm) {
  testing_support::ScopedInstanceRoot root;
  auto daemon = StartDaemon({"--root", root.Path().string()});
  std::optional<win::DeviceInterfaceSet> set;
  // Each try asks for the interfaces anew, and set keeps the answer that had exactly one member.
  // Its path is used below.
  ASSERT_TRUE(Eventually([&] {
    set = win::DeviceInterfaceSet::Present();
    return set && set->MemberCount() == 1;
  }));

  win::DWORD error = 0;
  auto handle = win::DeviceHandle::Open(*set->DevicePath(0), error);
  ASSERT_NE(handle, nullptr) << error;
  // execv keeps the process id, so the child's id is the daemon's.
  EXPECT_EQ(handle->HostProcessId(), daemon.Pid());
  EXPECT_EQ(handle->Views().size(), 6u);  // context, input and output image of both networks

  // The driver writes this process's address of network 1's context into our memory.
  std::uint64_t contextView = 0;
  RequestBlock block;
  // The last slot is an address in this process. The driver stores its answer there, not in the
  // reply buffer.
  block.slots = {static_cast<std::uint64_t>(WdmReqCode::GetNetCtxtAddr), 1, 1,
                 reinterpret_cast<std::uintptr_t>(&contextView)};
  // Starts at -1, so that the 0 expected below must have come from the driver.
  std::int32_t result = -1;
  auto done = handle->IoControl(vexo::kWdmIoctlCode, &block, sizeof block, &result, sizeof result);
  ASSERT_EQ(done.error, win::IoError::kSuccess);
  EXPECT_EQ(result, 0);
  const auto views = handle->Views();
  // The address stored must be one at which this process has a view, since the daemon's own
  // address would be of no use here.
  EXPECT_TRUE(std::any_of(views.begin(), views.end(), [&](const win::DeviceView& v) { return v.Address() == contextView; }));
  EXPECT_NE(contextView, views[0].Address());  // network 1, not network 0

  ASSERT_EQ(::kill(daemon.Pid(), SIGTERM), 0);
  EXPECT_EQ(daemon.Wait(), 0);
  // The daemon has exited by now, so the interface must be gone. The handle opened earlier has to
  // fail its requests from here on.
  EXPECT_EQ(win::DeviceInterfaceSet::Present()->MemberCount(), 0u);
  EXPECT_NE(handle->IoControl(vexo::kWdmIoctlCode, &block, sizeof block, &result, sizeof result).error,
            win::IoError::kSuccess);
}

TEST(Vexoecatd, RefusesUnknownArgumentsAndGroups) {
  testing_support::ScopedInstanceRoot root;
  // An unknown option, a group that does not exist, and an option without its value. All three end
  // with 2, whereas a refused root or board file ends with 1.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--frobnicate"}, {"--root", root.Path().string(), "--group", "no-such-group-here"},
        {"--root", root.Path().string(), "--group"}}) {
    auto daemon = StartDaemon(arguments);
    EXPECT_EQ(daemon.Wait(), 2);
  }
  // The arguments are judged before anything is made in the root.
  EXPECT_FALSE(std::filesystem::exists(root.Path() / "dev"));
}

TEST(Vexoecatd, RefusesARootEverybodyMayChangeAndSaysWhy) {
  testing_support::ScopedInstanceRoot root;
  ASSERT_EQ(::chmod(root.Path().c_str(), 0777), 0);
  // The error file lies in the root itself, which is no trouble because the check below looks only
  // for the dev folder.
  const auto errors = root.Path() / "vexoecatd.err";
  auto daemon = StartDaemon({"--root", root.Path().string()}, errors);
  EXPECT_EQ(daemon.Wait(), 1);
  const std::string message = testing_support::ReadFile(errors);
  EXPECT_NE(message.find("vexoecatd: refusing to serve from " + root.Path().string()), std::string::npos) << message;
  EXPECT_NE(message.find("everybody may write to it (mode 0777)"), std::string::npos) << message;
  EXPECT_FALSE(std::filesystem::exists(root.Path() / "dev"));
}

TEST(Vexoecatd, RefusesARootOthersCanRenameAwayAndSaysWhy) {
  testing_support::ScopedInstanceRoot base;
  const auto parent = base.Path() / "open";
  ASSERT_EQ(::mkdir(parent.c_str(), 0700), 0);
  // mkdir's mode is cut down by the umask, so the write permission for everybody has to be set
  // separately.
  ASSERT_EQ(::chmod(parent.c_str(), 0777), 0);
  // This folder does not exist yet. The refusal must come from its parent, in which anybody could
  // rename or replace it, and the last check shows that it was not created first.
  const auto root = parent / "root";
  const auto errors = base.Path() / "vexoecatd.err";
  auto daemon = StartDaemon({"--root", root.string()}, errors);
  EXPECT_EQ(daemon.Wait(), 1);
  const std::string message = testing_support::ReadFile(errors);
  EXPECT_NE(message.find("vexoecatd: refusing to serve from " + root.string()), std::string::npos) << message;
  EXPECT_NE(message.find(parent.string() + ", a folder everybody may write to (mode 0777) that is not sticky"),
            std::string::npos)
      << message;
  EXPECT_FALSE(std::filesystem::exists(root)) << "nothing made there";
}

TEST(Vexoecatd, AMalformedBoardFileStopsItWithTheFileTheLineAndWhatIsWrong) {
  testing_support::ScopedInstanceRoot root;
  const auto boards = root.Path() / "boards.txt";
  // The fourth line is the wrong one: its home range runs from 5 to 0. The message must therefore
  // name the file followed by :4:.
  std::ofstream(boards) << "[board]\n[network 0]\nslave = servo-drive\naxis = 0 home=5,0\n";
  const auto errors = root.Path() / "vexoecatd.err";
  auto daemon = StartDaemon({"--root", root.Path().string(), "--boards", boards.string()}, errors);
  EXPECT_EQ(daemon.Wait(), 1);
  const std::string said = testing_support::ReadFile(errors);
  EXPECT_NE(said.find(boards.string() + ":4: "), std::string::npos) << said;
  EXPECT_NE(said.find("at least 1 count wide"), std::string::npos) << said;
  EXPECT_FALSE(std::filesystem::exists(root.Path() / "dev" / "vexoecat-sim")) << "nothing is served";
}

// A group other than this process's own that the daemon may hand files to:
// any for a privileged process, one of its own supplementary groups else.
std::optional<std::pair<std::string, gid_t>> OtherGroup() {
  const bool privileged = ::geteuid() == 0;
  // The first call, with size 0, only asks for the number of groups, and the second fills the
  // vector. max turns a failure, reported as -1, into an empty list.
  std::vector<gid_t> own(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  own.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(own.size()), own.data()), 0)));
  ::setgrent();
  std::optional<std::pair<std::string, gid_t>> found;
  while (const group* entry = ::getgrent()) {
    // Files get this process's own group anyway, so finding it on them would prove nothing.
    if (entry->gr_gid == ::getegid()) continue;
    if (privileged || std::find(own.begin(), own.end(), entry->gr_gid) != own.end()) {
      // The name is copied at once, because the entry belongs to getgrent and may be overwritten
      // by its next call.
      found.emplace(entry->gr_name, entry->gr_gid);
      break;
    }
  }
  ::endgrent();
  return found;
}

TEST(Vexoecatd, GivesItsFoldersAndSocketsTheNamedGroup) {
  const auto other = OtherGroup();
  // An unprivileged process without a supplementary group has nothing to hand over, so the test is
  // skipped and not failed.
  if (!other) GTEST_SKIP() << "no second group to hand the files to";
  testing_support::ScopedInstanceRoot root;
  auto daemon = StartDaemon({"--root", root.Path().string(), "--group", other->first});
  const auto socket = root.Path() / "dev" / "{C83E84EC-FB48-4EA2-991C-7D27C9AC7FAD}" / "VexoECATMaster0";
  ASSERT_TRUE(Eventually([&] { return std::filesystem::is_socket(socket); }));
  struct stat info {};
  ASSERT_EQ(::stat(socket.c_str(), &info), 0);
  EXPECT_EQ(info.st_gid, other->second);
  // Owner and group may read and write, and others get nothing.
  EXPECT_EQ(info.st_mode & 07777, 0660u);
  // The simulated machine's control socket is reached as the devices are.
  const auto control = root.Path() / "dev" / "vexoecat-sim";
  // Polled separately, as the control socket need not appear at the same moment as the device's.
  ASSERT_TRUE(Eventually([&] { return std::filesystem::is_socket(control); }));
  ASSERT_EQ(::stat(control.c_str(), &info), 0);
  EXPECT_EQ(info.st_gid, other->second);
  EXPECT_EQ(info.st_mode & 07777, 0660u);
  ASSERT_EQ(::stat((root.Path() / "ipc").c_str(), &info), 0);
  EXPECT_EQ(info.st_gid, other->second);
  // The set-group-ID bit makes whatever is created in the folder take over the folder's group, so
  // later files stay reachable for the named group.
  EXPECT_EQ(info.st_mode & 07777, static_cast<unsigned>(S_ISGID | 0770));
  ASSERT_EQ(::kill(daemon.Pid(), SIGTERM), 0);
  EXPECT_EQ(daemon.Wait(), 0);
}

}  // namespace
}  // namespace hosttest
