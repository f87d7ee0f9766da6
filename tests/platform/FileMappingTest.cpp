/*
 * Exercises named shared memory that exists as long as something holds it, be it a FileMapping or
 * a MappedView, in this process or another. Forked children create, change or hold a mapping, and
 * PipeSignal keeps both sides in step, because the results depend on who holds the name at that
 * moment. NameIsGone asks by opening the name, and NothingIn looks for files left in the root's
 * ipc folder.
 */
#include "FileMapping.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "ChildProcess.h"
#include "PipeSignal.h"
#include "TestRoot.h"

namespace {

// A folder that holds nothing, or that is gone (the process that made it
// took it away with its last entry).
bool NothingIn(const std::filesystem::path& folder) {
  // The error_code overloads keep a folder that vanishes between the two calls from throwing.
  std::error_code ec;
  return !std::filesystem::exists(folder, ec) || std::filesystem::is_empty(folder, ec);
}

using testing_support::ChildProcess;
using win::FileMapping;
using win::MappedView;

constexpr const char* kName = "VECAT_MEMLOG_PRNBUF";

// ASSERT macros need a void function, so a failure is only recorded here and the caller goes on
// with an unmapped view.
MappedView MapOrFail(const FileMapping& mapping) {
  std::error_code error;
  MappedView view = mapping.Map(error);
  EXPECT_TRUE(view.IsMapped()) << error.message();
  return view;
}

// Only no_such_file_or_directory counts as gone; success or another error gives false. The probe
// is destroyed on return and so does not keep the name alive itself.
bool NameIsGone() {
  FileMapping probe;
  return probe.Open(kName) == std::errc::no_such_file_or_directory;
}

TEST(FileMapping, IsSharedBetweenProcessesAndStartsZeroed) {
  testing_support::ScopedInstanceRoot root;
  FileMapping mapping;
  // Create and Open return an error code, so false means success.
  ASSERT_FALSE(mapping.Create(kName, 10000));
  EXPECT_FALSE(mapping.AlreadyExisted());
  MappedView view = MapOrFail(mapping);
  ASSERT_EQ(view.Size(), 10000u);
  EXPECT_TRUE(std::all_of(view.Data(), view.Data() + view.Size(), [](std::byte b) { return b == std::byte{0}; }));
  // Six bytes from 9990 end at 9996, just inside the 10000, so the far end of the mapping is shown
  // to be shared too.
  std::memcpy(view.Data() + 9990, "parent", 6);

  testing_support::PipeSignal done;
  // The child opens the mapping by name instead of using the inherited one. Exit codes 1 and 2
  // tell which step failed.
  ChildProcess child([&]() -> int {
    FileMapping inChild;
    if (inChild.Open(kName)) return 1;
    std::error_code error;
    MappedView childView = inChild.Map(error);
    if (!childView.IsMapped() || std::memcmp(childView.Data() + 9990, "parent", 6) != 0) return 2;
    std::memcpy(childView.Data(), "child", 5);
    done.Send();
    return 0;
  });
  // The child signals after its write; looking at view before this would be a race.
  ASSERT_TRUE(done.Receive());
  EXPECT_EQ(std::memcmp(view.Data(), "child", 5), 0);
  EXPECT_EQ(child.Wait(), 0);
}

TEST(FileMapping, CreatingAnExistingNameOpensItWithItsRealSize) {
  testing_support::ScopedInstanceRoot root;
  testing_support::PipeSignal created, finish;
  ChildProcess child([&]() -> int {
    FileMapping inChild;
    if (inChild.Create(kName, 5000) || inChild.AlreadyExisted()) return 1;
    created.Send();
    // Waiting here keeps inChild open, so the name and its 5000 bytes exist while the parent opens
    // it.
    return finish.Receive() ? 0 : 2;
  });
  ASSERT_TRUE(created.Receive());

  FileMapping opened;
  ASSERT_FALSE(opened.Open(kName));
  EXPECT_EQ(opened.Size(), 5000u);
  EXPECT_EQ(MapOrFail(opened).Size(), 5000u);

  FileMapping created2;
  // The requested 64000 has no effect, since the name exists: the mapping keeps its 5000 bytes.
  ASSERT_FALSE(created2.Create(kName, 64000));
  EXPECT_TRUE(created2.AlreadyExisted());
  EXPECT_EQ(MapOrFail(created2).Size(), 5000u);

  finish.Send();
  EXPECT_EQ(child.Wait(), 0);
}

TEST(FileMapping, NameVanishesWithTheLastHandleOrView) {
  testing_support::ScopedInstanceRoot root;
  EXPECT_TRUE(NameIsGone());
  {
    FileMapping first, second;
    ASSERT_FALSE(first.Create(kName, 4096));
    ASSERT_FALSE(second.Open(kName));
    // The view is a holder in its own right and stays usable after both handles are closed.
    MappedView view = MapOrFail(first);
    first.Close();
    EXPECT_FALSE(NameIsGone()) << "the second handle and the view still hold it";
    second.Close();
    EXPECT_FALSE(NameIsGone()) << "the view still holds it";
    std::memcpy(view.Data(), "still usable", 12);
    view.Unmap();
    // Checked before NameIsGone, so that the probe's Open cannot be what removed the file.
    EXPECT_TRUE(NothingIn(root.Path() / "ipc")) << "the last holder left its file";
    EXPECT_TRUE(NameIsGone());
  }
  // Made anew afterwards, with the new size.
  FileMapping again;
  ASSERT_FALSE(again.Create(kName, 8192));
  EXPECT_FALSE(again.AlreadyExisted());
  EXPECT_EQ(again.Size(), 8192u);
}

TEST(FileMapping, NameVanishesWhenItsLastHolderDies) {
  testing_support::ScopedInstanceRoot root;
  testing_support::PipeSignal created;
  ChildProcess child([&]() -> int {
    FileMapping inChild;
    if (inChild.Create(kName, 4096)) return 1;
    created.Send();
    // pause returns after a handled signal, hence the loop: the child must hold the mapping until
    // it is killed.
    for (;;) ::pause();
  });
  ASSERT_TRUE(created.Receive());
  EXPECT_FALSE(NameIsGone());
  child.Kill();
  // The killed child ran no destructor, so nothing on its side released the name. The folder is
  // checked only after this probe has tried to open it.
  EXPECT_TRUE(NameIsGone());
  EXPECT_TRUE(NothingIn(root.Path() / "ipc")) << "the dead holder's file was left";
  FileMapping fresh;
  ASSERT_FALSE(fresh.Create(kName, 4096));
  EXPECT_FALSE(fresh.AlreadyExisted());
}

TEST(FileMapping, RefusesBadRequests) {
  testing_support::ScopedInstanceRoot root;
  // The two huge sizes fail differently: ~0ull does not fit a signed 64-bit file size, while 1ull
  // << 60 does but is more than the disk can provide. The names fail because one is empty and one
  // contains a slash.
  struct Case {
    const char* name;
    std::uint64_t size;
    std::errc expected;
  } cases[] = {
      {kName, 0, std::errc::invalid_argument},
      {kName, ~0ull, std::errc::invalid_argument},
      {kName, 1ull << 60, std::errc::no_space_on_device},
      {"", 4096, std::errc::invalid_argument},
      {"x/y", 4096, std::errc::invalid_argument},
  };
  for (const auto& c : cases) {
    FileMapping mapping;
    EXPECT_EQ(mapping.Create(c.name, c.size), c.expected) << c.name << " " << c.size;
    EXPECT_FALSE(mapping.IsOpen());
  }
  EXPECT_TRUE(NameIsGone());
  EXPECT_TRUE(NothingIn(root.Path() / "ipc")) << "a refused request left a file";

  // Without a successful Create or Open, Map reports an error and the size is 0.
  FileMapping unopened;
  std::error_code error;
  EXPECT_FALSE(unopened.Map(error).IsMapped());
  EXPECT_TRUE(error);
  EXPECT_EQ(unopened.Size(), 0u);
}

}  // namespace
