/*
 * Delivers trace texts to the log viewer while connecting in the background. A text that finds no
 * connection starts a detached thread and is dropped; the thread polls until it can store a client
 * in the shared state, then ends. A failed write closes the pipe, so the next text starts the
 * cycle again.
 */
#include "DlogPipe.h"

#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

#include "Clock.h"
#include "DlogState.h"
#include "LogViewerPipe.h"

namespace vexo {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kConnectThreadStopWait{100};

SteadyClock::rep Now() { return SteadyClock::now().time_since_epoch().count(); }

bool InHoldOff(const TDlogState& state) { return Now() < state.pipeHoldOffUntil.load(); }

}  // namespace

void _ecDlog_WritePipe(const char* text) {
  TDlogState& state = _ecDlog_State();
  if (!state.pipeOpen.load()) {
    _ecDlog_StartPipeConnect();
    return;
  }
  std::lock_guard guard(state.lock);
  // Tested again under the lock, because another thread may have closed the pipe since pipeOpen
  // was read.
  if (!state.pipe) return;
  const auto started = SteadyClock::now();
  if (state.pipe->WriteMessage(std::string_view(text, std::strlen(text)))) return;
  // A viewer that let the acknowledgement time run out is not asked again
  // for a while.
  if (SteadyClock::now() - started >= state.pipe->AckTimeout()) {
    // Stored before the pipe is closed, so that a connect thread started by the next text already
    // finds the hold-off.
    state.pipeHoldOffUntil = (SteadyClock::now() + kPipeHoldOff).time_since_epoch().count();
  }
  // Takes the trace lock a second time in this thread, which works because the lock is recursive.
  _ecDlog_ClosePipe();
}

void _ecDlog_StartPipeConnect() {
  TDlogState& state = _ecDlog_State();
  if (state.pipeOpen.load()) return;
  bool expected = false;
  // Of several threads tracing at once, the exchange lets just one start the connect thread.
  if (!state.pipeThreadRunning.compare_exchange_strong(expected, true)) return;
  state.pipeThreadStop = false;
  try {
    std::thread(_ecDlog_PipeConnectThread).detach();
  } catch (const std::system_error&) {
    state.pipeThreadRunning = false;  // no thread: the next text tries again
  }
}

void _ecDlog_ClosePipe() {
  TDlogState& state = _ecDlog_State();
  if (!state.pipeOpen.load()) {
    state.pipeThreadStop = true;
    const auto deadline = SteadyClock::now() + kConnectThreadStopWait;
    while (state.pipeThreadRunning.load() && SteadyClock::now() < deadline) win::Sleep(1);
    state.pipeThreadStop = false;
    return;
  }
  std::lock_guard guard(state.lock);
  state.pipe.reset();
  state.pipeOpen = false;
}

void _ecDlog_PipeConnectThread() {
  TDlogState& state = _ecDlog_State();
  while (!state.pipeOpen.load() && !state.pipeThreadStop.load()) {
    if (!InHoldOff(state) && win::WaitNamedPipeA(kLogViewerPipeName, 0) != win::kFalse) {
      if (auto client = win::NamedPipeClient::Connect(kLogViewerPipeName)) {
        client->SetAckTimeout(kPipeAckTimeout);
        std::lock_guard guard(state.lock);
        state.pipe = std::move(client);
        // Set after the client is in place, so a writer that sees the flag finds a pipe to use.
        state.pipeOpen = true;
        break;
      }
    }
    win::Sleep(static_cast<win::DWORD>(kPipeRetryPeriod.count()));
  }
  state.pipeThreadRunning = false;
}

}  // namespace vexo
