#include "MemLog.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "Clock.h"
#include "DlogFileNames.h"
#include "FileSystemUtil.h"
#include "Files.h"
#include "InstanceRoot.h"
#include "MemLogHeader.h"
#include "NetFlags.h"
#include "Net0Ctxt.h"
#include "PathText.h"
#include "SharedWord.h"

namespace vexo {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Holds a named mutex for one scope when the bounded wait obtained it (an
// owner that ended while holding it counts as obtained).
class TMutexHold {
 public:
  TMutexHold(win::NamedMutex& mutex, win::DWORD timeoutMs) : mutex_(mutex) {
    const auto result = mutex.Wait(timeoutMs);
    obtained_ = result == win::NamedMutex::WaitResult::Obtained ||
                result == win::NamedMutex::WaitResult::Abandoned;
  }
  ~TMutexHold() {
    if (obtained_) mutex_.Release();
  }
  TMutexHold(const TMutexHold&) = delete;
  TMutexHold& operator=(const TMutexHold&) = delete;
  explicit operator bool() const { return obtained_; }

 private:
  win::NamedMutex& mutex_;
  bool obtained_ = false;
};

SteadyClock::time_point DeadlineAfter(win::DWORD ms) {
  return SteadyClock::now() + std::chrono::milliseconds(ms);
}

// Writes the ring oldest byte first and closes the file; true when every
// byte reached it (a full disk shows at the latest when the buffers go out
// at the close).
bool WriteRingAndClose(const TMemLogRing& ring, std::FILE* file) {
  bool written = true;
  ring.ReadOldestFirst([file, &written](const std::byte* data, std::size_t count) {
    if (written && std::fwrite(data, 1, count, file) != count) written = false;
  });
  return std::fclose(file) == 0 && written;
}

}  // namespace

CMemLog::CMemLog() { OpenHandles(); }

// The view and handle end with the process, as they do for every process
// that holds the mapping.
CMemLog::~CMemLog() = default;

void CMemLog::OpenHandles() {
  std::lock_guard guard(viewLock_);
  if (mutexes_) return;
  auto mutexes = std::make_shared<TMutexes>();
  mutexes->log.Create(kMemLogMutexName);
  mutexes->dumpGuard.Create(kMemLogDumpGuardName);
  mutexes_ = std::move(mutexes);
}

void CMemLog::CloseHandles() {
  std::lock_guard guard(viewLock_);
  mapping_.reset();
  mutexes_.reset();
}

std::shared_ptr<CMemLog::TMapping> CMemLog::Current() const {
  std::lock_guard guard(viewLock_);
  return mapping_;
}

std::shared_ptr<CMemLog::TMutexes> CMemLog::Mutexes() const {
  std::lock_guard guard(viewLock_);
  return mutexes_;
}

void CMemLog::Install(std::shared_ptr<TMapping> mapping) {
  std::lock_guard guard(viewLock_);
  mapping_ = std::move(mapping);
}

bool CMemLog::IsMapped() const { return Current() != nullptr; }

std::uint64_t CMemLog::MappedSize() const {
  const auto mapping = Current();
  return mapping ? mapping->size : 0;
}

std::uint64_t CMemLog::Total() const {
  const auto mapping = Current();
  if (!mapping) return 0;
  return TMemLogRing(mapping->view.Data(), mapping->view.Size()).Total();
}

void CMemLog::Close() { Install(nullptr); }

void CMemLog::SetResizeFlag(bool on) {
  WdmNetCtxt* const context = _ecDlog_GetNet0Ctxt();
  if (context == nullptr) return;
  if (on) {
    SetBits(context->NetFlags, NetFlags::MemLogResize);
  } else {
    ClearBits(context->NetFlags, NetFlags::MemLogResize);
  }
}

bool CMemLog::IsResizeRequested() {
  const WdmNetCtxt* const context = _ecDlog_GetNet0Ctxt();
  return context != nullptr && TestBits(context->NetFlags, NetFlags::MemLogResize);
}

CMemLog::TCreateStep CMemLog::CreateOnce(TMutexes& mutexes, std::uint64_t size) {
  TMutexHold hold(mutexes.log, kMemLogMutexWaitMs);
  if (!hold) return TCreateStep::TryAgain;
  auto mapping = std::make_shared<TMapping>();
  if (mapping->handle.Create(kMemLogMappingName, size)) return TCreateStep::TryAgain;
  if (mapping->handle.AlreadyExisted()) return TCreateStep::StillHeld;
  std::error_code error;
  mapping->view = mapping->handle.Map(error);
  if (error || mapping->view.Size() <= kMemLogHeaderBytes) return TCreateStep::GiveUp;
  // A new object is zero-filled; only the header needs writing.
  TMemLogRing(mapping->view.Data(), mapping->view.Size()).Initialise();
  mapping->size = size;
  Install(std::move(mapping));
  return TCreateStep::Done;
}

bool CMemLog::Create(std::uint64_t size) {
  Close();
  SetResizeFlag(false);
  const auto mutexes = Mutexes();
  if (size <= kMemLogHeaderBytes || !mutexes) return true;
  const auto deadline = DeadlineAfter(kMemLogCreateMs);
  while (SteadyClock::now() < deadline) {
    switch (CreateOnce(*mutexes, size)) {
      case TCreateStep::Done:
      case TCreateStep::GiveUp:
        return true;
      case TCreateStep::StillHeld:
        // Some process still holds an older mapping: have everyone give it
        // up. This runs without the mutex, which the others need meanwhile
        // for their appends.
        Recreate();
        break;
      case TCreateStep::TryAgain:
        win::Sleep(1);
        break;
    }
  }
  return true;
}

bool CMemLog::Open() {
  Close();
  const auto mutexes = Mutexes();
  if (!mutexes) return true;
  TMutexHold hold(mutexes->log, kMemLogMutexWaitMs);
  if (!hold) return true;
  auto mapping = std::make_shared<TMapping>();
  if (mapping->handle.Open(kMemLogMappingName)) return true;
  std::error_code error;
  mapping->view = mapping->handle.Map(error);
  if (error || mapping->view.Size() <= kMemLogHeaderBytes) return true;
  mapping->size = mapping->view.Size();
  Install(std::move(mapping));
  return true;
}

void CMemLog::Recreate() {
  SetResizeFlag(true);
  Close();
  const auto deadline = DeadlineAfter(kMemLogCreateMs);
  while (SteadyClock::now() < deadline) {
    win::FileMapping probe;
    if (probe.Open(kMemLogMappingName)) break;  // nobody holds it any more
    probe.Close();
    win::Sleep(1);
  }
  SetResizeFlag(false);
}

void CMemLog::HonourResize() {
  if (IsResizeRequested()) {
    Close();
    return;
  }
  const std::uint64_t wanted = wantedSize_.load();
  if (wanted != 0 && !IsMapped()) Open();
}

bool CMemLog::DumpIsRunning(TMutexes& mutexes, TMemLogRing& ring) {
  if (!ring.IsDumping()) return false;
  // The dumping process holds the guard for the whole dump; a guard that can
  // be had means the dump ended without clearing the flag (its process died,
  // or it could not have the mutex again to clear it).
  TMutexHold guard(mutexes.dumpGuard, 0);
  if (!guard) return true;
  ring.SetDumping(false);
  return false;
}

void CMemLog::Append(std::string_view text) {
  if (text.empty()) return;
  const auto mapping = Current();
  const auto mutexes = Mutexes();
  if (!mapping || !mutexes) return;
  TMutexHold hold(mutexes->log, kMemLogMutexWaitMs);
  if (!hold) return;
  TMemLogRing ring(mapping->view.Data(), mapping->view.Size());
  if (DumpIsRunning(*mutexes, ring)) return;
  ring.Append(text);
}

bool CMemLog::DumpToFile(const char* path) {
  if (path == nullptr) return false;
  const std::size_t pathLength = std::strlen(path);
  {
    std::lock_guard guard(lastDumpLock_);
    std::snprintf(lastDumpPath_, sizeof lastDumpPath_, "%s", path);
  }
  const auto mapping = Current();
  const auto mutexes = Mutexes();
  if (!mapping || !mutexes || pathLength == 0 || pathLength >= kLastDumpPathBytes) return false;
  std::array<char, kLastDumpPathBytes> dir{};
  if (!_ecUtl_GetFileDir(path, dir.data(), dir.size())) return false;
  _ecUtl_MakeDirTree(dir.data());
  std::FILE* const file = win::OpenFile(path, "a");
  if (file == nullptr) return false;

  // One dump at a time; the guard also tells appenders that this dump is
  // alive.
  TMutexHold dumping(mutexes->dumpGuard, kMemLogMutexWaitMs);
  if (!dumping) {
    std::fclose(file);
    return false;
  }
  TMemLogRing ring(mapping->view.Data(), mapping->view.Size());
  {
    TMutexHold hold(mutexes->log, kMemLogMutexWaitMs);
    if (!hold) {
      std::fclose(file);
      return false;
    }
    ring.SetDumping(true);
  }
  // Appenders stay out while the flag is set, so the ring is read without
  // the mutex.
  const bool written = WriteRingAndClose(ring, file);

  // Like every wait of the memory log, this one is bounded. Without the
  // mutex the flag stays set and the guard, released on return, tells the
  // next appender that the dump has ended; the log keeps its contents.
  TMutexHold hold(mutexes->log, kMemLogMutexWaitMs);
  if (!hold) return false;
  if (written) ring.ClearTotal();
  ring.SetDumping(false);
  return written;
}

bool CMemLog::Dump(const std::string& logFilePath) {
  if (!IsMapped() || logFilePath.empty()) return false;
  const auto parts = _ecDlog_SplitLogFilePath(logFilePath);
  if (!parts) return false;
  win::SYSTEMTIME now{};
  win::GetLocalTime(&now);
  return DumpToFile(_ecDlog_DumpFileName(*parts, now).c_str());
}

CMemLog& _ecDlog_MemLog() {
  // Built on first use and never destroyed, so that threads still tracing
  // while the process ends never meet a destroyed object.
  alignas(CMemLog) static std::byte storage[sizeof(CMemLog)];
  static CMemLog* const memLog = new (storage) CMemLog;
  return *memLog;
}

}  // namespace vexo
