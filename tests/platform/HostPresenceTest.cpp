#include "HostPresence.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "TestRoot.h"

namespace {

// An application's look at a folder no host serves takes a shared lock for a
// moment. A process forked during the look has a copy of the look's
// descriptor (a duplicate stands for it here): once the look is over, a host
// marks the folder served all the same.
TEST(HostPresence, ALookLeavesNoLockWithACopyOfItsDescriptor) {
  testing_support::ScopedInstanceRoot root;
  const std::filesystem::path folder = root.Path() / "dev";
  std::filesystem::create_directories(folder);
  vexo::UniqueFd look(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(look.Valid());
  const vexo::UniqueFd copy(::fcntl(look.Get(), F_DUPFD_CLOEXEC, 0));
  ASSERT_TRUE(copy.Valid());
  EXPECT_FALSE(vexo::IsServed(look.Get()));
  look.Reset();
  const vexo::UniqueFd held(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const vexo::UniqueFd served = vexo::MarkServed(held.Get());
  EXPECT_TRUE(served.Valid()) << "the copy of the look's descriptor keeps its lock";
  EXPECT_TRUE(vexo::IsServed(folder.c_str()));
}

}  // namespace
