// The shared memory log across real processes: creation and size, dumps,
// two processes tracing into one log, the resize hand-shake, and holders
// that crash.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "DlogSettings.h"
#include "FileMapping.h"
#include "LibCfgKeys.h"
#include "MemLog.h"
#include "MemLogHeader.h"
#include "NamedMutex.h"
#include "Net0Ctxt.h"
#include "SharedWord.h"
#include "TraceFixture.h"
#include "VexoEcatSdk.h"

namespace trace_tests {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using testing_support::ChildProcess;

// Exit codes of the children's steps.
constexpr int kOk = 0;
constexpr int kStepFailed = 1;

// Network 0's context, shared by the processes of one test the way the
// driver shares it.
class FakeNet0 {
 public:
  FakeNet0() {
    mapping_.Create("TEST_NET0_CTXT", sizeof(WdmNetCtxt));
    std::error_code error;
    view_ = mapping_.Map(error);
    context_ = view_.IsMapped() ? reinterpret_cast<WdmNetCtxt*>(view_.Data()) : nullptr;
    vexo::_ecDlog_SetNet0CtxtGetter([] { return context_; });
  }
  ~FakeNet0() { vexo::_ecDlog_SetNet0CtxtGetter(nullptr); }
  static WdmNetCtxt* Context() { return context_; }

 private:
  win::FileMapping mapping_;
  win::MappedView view_;
  static inline WdmNetCtxt* context_ = nullptr;
};

// The memory-log part of a house-keeping thread: settings reload and resize
// requests, every 2 ms.
class HouseKeeping {
 public:
  explicit HouseKeeping(bool owner)
      : thread_([this, owner] {
          win::DWORD lastReload = 0;
          while (!stop_) {
            vexo::_ecDlog_ReloadSettingsIfChanged(owner, lastReload);
            vexo::_ecDlog_MemLog().HonourResize();
            win::Sleep(2);
          }
        }) {}
  ~HouseKeeping() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
  const auto deadline = SteadyClock::now() + timeout;
  while (!condition()) {
    if (SteadyClock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

using MemLog = TraceTest;

TEST_F(MemLog, TheOwnerCreatesTheSizeAskedForAndADumpEmptiesIt) {
  vexo::CMemLog memLog;
  memLog.Create(40'000'000);
  ASSERT_TRUE(memLog.IsMapped());
  EXPECT_EQ(memLog.MappedSize(), 40'000'000u);
  {
    win::FileMapping mapping;
    ASSERT_FALSE(mapping.Open(vexo::kMemLogMappingName));
    std::error_code error;
    const win::MappedView view = mapping.Map(error);
    ASSERT_TRUE(view.IsMapped());
    const auto& header = *reinterpret_cast<const vexo::TMemLogHeader*>(view.Data());
    EXPECT_EQ(header.capacity, 39'999'972u);
    EXPECT_EQ(header.total, 0u);
  }
  memLog.Append("line 1\n");
  memLog.Append("line 2\n");
  EXPECT_EQ(memLog.Total(), 14u);
  const auto dump = Root() / "dumps" / "first.log";
  EXPECT_TRUE(memLog.DumpToFile(dump.c_str()));
  EXPECT_EQ(testing_support::ReadFile(dump), "line 1\nline 2\n");
  EXPECT_EQ(memLog.Total(), 0u);
  EXPECT_STREQ(memLog.LastDumpPath(), dump.c_str());
  // A second dump appends what came since.
  memLog.Append("line 3\n");
  EXPECT_TRUE(memLog.DumpToFile(dump.c_str()));
  EXPECT_EQ(testing_support::ReadFile(dump), "line 1\nline 2\nline 3\n");

  // Giving it up lets the name vanish; a size not above the header makes none.
  memLog.Close();
  win::FileMapping probe;
  EXPECT_TRUE(probe.Open(vexo::kMemLogMappingName));
  memLog.Create(28);
  EXPECT_FALSE(memLog.IsMapped());
}

TEST_F(MemLog, DumpsThatCannotHappenStillKeepThePath) {
  vexo::CMemLog memLog;
  const std::string unmadeFolder = (Root() / "file" / "sub" / "x.log").string();
  testing_support::WriteFile(Root() / "file", "a file where a folder should be");
  memLog.Create(1000);
  memLog.Append("text");
  EXPECT_FALSE(memLog.DumpToFile(unmadeFolder.c_str()));
  EXPECT_EQ(memLog.LastDumpPath(), unmadeFolder);
  EXPECT_EQ(memLog.Total(), 4u);
  const std::string tooLong = (Root() / std::string(300, 'n')).string();
  EXPECT_FALSE(memLog.DumpToFile(tooLong.c_str()));
  EXPECT_EQ(std::string(memLog.LastDumpPath()), tooLong.substr(0, 259));
  EXPECT_FALSE(memLog.DumpToFile(""));
  EXPECT_FALSE(memLog.DumpToFile("nofolder.log"));
}

// A dump whose file cannot take the log (a full disk) fails and empties
// nothing: a later dump still finds every line.
TEST_F(MemLog, ADumpThatCannotWriteItsFileKeepsTheLog) {
  vexo::CMemLog memLog;
  memLog.Create(100'000);
  const std::string line = std::string(99, 'x') + "\n";
  for (int i = 0; i < 50; ++i) memLog.Append(line);
  ASSERT_EQ(memLog.Total(), 5000u);

  EXPECT_FALSE(memLog.DumpToFile("/dev/full"));
  EXPECT_EQ(memLog.Total(), 5000u) << "nothing reached a file, nothing is emptied";
  EXPECT_STREQ(memLog.LastDumpPath(), "/dev/full");

  memLog.Append("after\n");
  const auto dump = Root() / "later.log";
  ASSERT_TRUE(memLog.DumpToFile(dump.c_str()));
  std::string expected;
  for (int i = 0; i < 50; ++i) expected += line;
  const std::string contents = testing_support::ReadFile(dump);
  EXPECT_TRUE(contents == expected + "after\n") << contents.size() << " bytes";
  EXPECT_EQ(memLog.Total(), 0u);
}

// The dump's last wait for the mutex is bounded like every other: while
// another holder keeps the mutex, the dump ends with a failure instead of
// waiting for good, the log keeps its contents and appends go on after it.
TEST_F(MemLog, TheDumpsLastWaitForTheMutexIsBounded) {
  vexo::CMemLog memLog;
  memLog.Create(200'000);
  const std::string line = std::string(99, 'y') + "\n";
  for (int i = 0; i < 1000; ++i) memLog.Append(line);  // more than a pipe holds
  ASSERT_EQ(memLog.Total(), 100'000u);

  const auto fifo = Root() / "dump.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto dumped = std::async(std::launch::async, [&] { return memLog.DumpToFile(fifo.c_str()); });
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);  // meets the dump's open
  ASSERT_GE(reader, 0);
  char buffer[4096];
  // Bytes arrive: the dump flag is set and the dump writes without the mutex.
  const ssize_t first = ::read(reader, buffer, sizeof buffer);
  ASSERT_GT(first, 0);
  win::NamedMutex mutex;
  ASSERT_FALSE(mutex.Create(vexo::kMemLogMutexName));
  ASSERT_EQ(mutex.Wait(10'000), win::NamedMutex::WaitResult::Obtained);
  // The rest, until the whole log or the end of the file came, or a dump
  // that waits for the mutex with bytes still held back is given up on.
  auto received = static_cast<std::size_t>(first);
  const auto deadline = SteadyClock::now() + 30s;
  while (received < 100'000u && SteadyClock::now() < deadline) {
    pollfd ready{reader, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    if (n <= 0) break;
    received += static_cast<std::size_t>(n);
  }
  const auto status = dumped.wait_for(30s);
  mutex.Release();
  const bool dumpedAll = dumped.get();  // ends once the mutex is free in any case
  ::close(reader);
  ASSERT_EQ(status, std::future_status::ready) << "the dump waits for the mutex without end";
  EXPECT_FALSE(dumpedAll);
  EXPECT_EQ(received, 100'000u) << "the file got the whole log";
  EXPECT_EQ(memLog.Total(), 100'000u) << "a dump that could not end keeps the log";

  memLog.Append("after\n");
  EXPECT_EQ(memLog.Total(), 100'006u) << "appends go on once the dump has ended";
}

// Two processes load the same settings and trace in turn; one dump holds
// both processes' lines in the order they were traced.
TEST_F(MemLog, TwoProcessesTraceIntoOneLog) {
  WriteLibCfg("[DEBUG LOGGING]\nLogType=3\nLogLevel=2\n[MEMORY LOG OPTIONS]\nMemorySize(KB)=100\n");
  const auto dump = Root() / "both.log";
  ByteChannel toOwner, fromOwner, toOther, fromOther;
  ChildProcess owner([&] {
    vexo::_ecDlog_LoadSettings(true);
    fromOwner.Send(vexo::_ecDlog_MemLog().IsMapped() ? 'r' : 'x');
    while (auto step = toOwner.Receive()) {
      if (*step == 'd') return vexo::_ecDlog_MemLog().DumpToFile(dump.c_str()) ? kOk : kStepFailed;
      TracedCall(2, *step == '1' ? "x_Owner1" : "x_Owner2", false);
      fromOwner.Send();
    }
    return kStepFailed;
  });
  ASSERT_EQ(fromOwner.Receive(), 'r');
  ChildProcess other([&] {
    vexo::_ecDlog_LoadSettings(false);
    fromOther.Send(vexo::_ecDlog_MemLog().IsMapped() ? 'r' : 'x');
    while (auto step = toOther.Receive()) {
      if (*step == 'q') return kOk;
      TracedCall(2, *step == '1' ? "x_Other1" : "x_Other2", true);
      fromOther.Send();
    }
    return kStepFailed;
  });
  ASSERT_EQ(fromOther.Receive(), 'r');
  for (char step : {'1', '2'}) {
    toOwner.Send(step);
    ASSERT_TRUE(fromOwner.Receive());
    toOther.Send(step);
    ASSERT_TRUE(fromOther.Receive());
  }
  toOwner.Send('d');
  EXPECT_EQ(owner.Wait(), kOk);
  toOther.Send('q');
  EXPECT_EQ(other.Wait(), kOk);

  const std::string contents = testing_support::ReadFile(dump);
  std::size_t from = 0;
  for (const char* piece : {"<ENTER> x_Owner1", "<EXIT > x_Owner1(): Ret=1, Err=0\n\n", "<ENTER> x_Other1",
                            "<EXIT > x_Other1(): Ret=0, Err=-60\n", "<ENTER> x_Owner2", "<ENTER> x_Other2",
                            "<EXIT > x_Other2(): Ret=0, Err=-60\n"}) {
    const auto at = contents.find(piece, from);
    ASSERT_NE(at, std::string::npos) << piece << "\n" << contents;
    from = at;
  }
}

// A new "MemorySize(KB)" makes the owner re-create the mapping; the other
// process gives up its view and takes up the new one; the old contents are
// gone.
TEST_F(MemLog, AResizeIsTakenUpByTheOtherProcesses) {
  WriteLibCfg("[DEBUG LOGGING]\nLogType=3\nLogLevel=2\n[MEMORY LOG OPTIONS]\nMemorySize(KB)=100\n");
  const auto dump = Root() / "resized.log";
  ByteChannel toOwner, fromOwner, fromOther;
  ChildProcess owner([&] {
    FakeNet0 net0;
    HouseKeeping houseKeeping(true);
    if (!WaitUntil([] { return vexo::_ecDlog_MemLog().MappedSize() == 100'000; })) return kStepFailed;
    fromOwner.Send();
    if (!WaitUntil([] { return vexo::_ecDlog_MemLog().MappedSize() == 200'000; })) return 2;
    fromOwner.Send();
    if (!toOwner.Receive()) return kStepFailed;
    return vexo::_ecDlog_MemLog().DumpToFile(dump.c_str()) ? kOk : 3;
  });
  ASSERT_TRUE(fromOwner.Receive());
  ChildProcess other([&] {
    FakeNet0 net0;
    HouseKeeping houseKeeping(false);
    if (!WaitUntil([] { return vexo::_ecDlog_MemLog().IsMapped(); })) return kStepFailed;
    TracedCall(2, "x_BeforeResize", false);
    fromOther.Send();
    // Taken up: a view of the new, larger mapping.
    if (!WaitUntil([] {
          std::uint64_t size = 0;
          ecDlog_GetMemoryLogSts(&size, nullptr, nullptr);
          return size == 200'000 && vexo::_ecDlog_MemLog().IsMapped();
        })) {
      return 2;
    }
    TracedCall(2, "x_AfterResize", false);
    return kOk;
  });
  ASSERT_TRUE(fromOther.Receive());

  ASSERT_TRUE(vexo::_ecGn_WriteMemLogSize(200));
  ASSERT_TRUE(fromOwner.Receive());
  EXPECT_EQ(other.Wait(), kOk);
  toOwner.Send();
  EXPECT_EQ(owner.Wait(), kOk);
  const std::string contents = testing_support::ReadFile(dump);
  EXPECT_NE(contents.find("<ENTER> x_AfterResize"), std::string::npos) << contents;
  EXPECT_EQ(contents.find("x_BeforeResize"), std::string::npos) << contents;
}

// A process that dies holding the mutex, or in the middle of a dump, does
// not keep the others from appending.
TEST_F(MemLog, HoldersThatCrashDoNotBlockTheOthers) {
  vexo::CMemLog memLog;
  memLog.Create(1000);
  ASSERT_TRUE(memLog.IsMapped());

  ChildProcess mutexHolder([] {
    win::NamedMutex mutex;
    mutex.Create(vexo::kMemLogMutexName);
    return mutex.Wait(1000) == win::NamedMutex::WaitResult::Obtained ? kOk : kStepFailed;  // exits holding it
  });
  ASSERT_EQ(mutexHolder.Wait(), kOk);
  // Appended at all only when the abandoned mutex counts as obtained (the dump below shows it).
  memLog.Append("after a crashed holder\n");

  ChildProcess dumper([] {
    win::NamedMutex guard;
    guard.Create(vexo::kMemLogDumpGuardName);
    if (guard.Wait(1000) != win::NamedMutex::WaitResult::Obtained) return kStepFailed;
    win::FileMapping mapping;
    if (mapping.Open(vexo::kMemLogMappingName)) return kStepFailed;
    std::error_code error;
    const win::MappedView view = mapping.Map(error);
    if (!view.IsMapped()) return kStepFailed;
    vexo::SetBits(reinterpret_cast<vexo::TMemLogHeader*>(view.Data())->flags, vexo::kMemLogDumping);
    return kOk;  // dies in the middle of its dump
  });
  ASSERT_EQ(dumper.Wait(), kOk);
  memLog.Append("after a crashed dump\n");

  const auto dump = Root() / "crash.log";
  ASSERT_TRUE(memLog.DumpToFile(dump.c_str()));
  EXPECT_EQ(testing_support::ReadFile(dump), "after a crashed holder\nafter a crashed dump\n");
}

}  // namespace
}  // namespace trace_tests
