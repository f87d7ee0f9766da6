#include "firmware/Firmware.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <utility>

#include "RaisedThreads.h"

namespace sim {

namespace {

// While a deferred answer waits for the driver to take the previous one, the
// firmware looks again after this long, backing off up to the limit (the
// driver takes answers on its interrupts, so nothing rings for it).
constexpr std::chrono::microseconds kFirstAnswerPoll{100};
constexpr std::chrono::microseconds kLastAnswerPoll{10'000};

// After a command that came within this long of the one before, from a
// sender that waits for nothing more, the firmware keeps watching its
// doorbells this long before it sleeps: a driver that sends commands back to
// back then finds its next one picked up without a thread's wake-up. Other
// commands (the first of a run, or one whose sender waits for a deferred
// answer) are not followed that soon, and watching for nothing would cost
// the machine as much as the command itself. The first part of it only spins;
// after that each turn gives the processor to any other thread that wants
// it, so a driver thread sharing the processor is never held up.
//
// A firmware in the real-time class gives its processor to no normal thread
// that way: a look-out that runs out unused takes a processor from the
// machine's applications for its whole length, while one that catches its
// command saves only a wake-up. It therefore looks out for that long only
// while the look-outs pay: while at most one of the last eight missed their
// command (on a quiet machine the next command comes well within it; on a
// busy one the sender is often held up). Otherwise it only spins briefly,
// then sleeps.
constexpr std::chrono::microseconds kLookOut{60};
constexpr std::chrono::microseconds kSpinOnly{3};
constexpr int kLookOutMissesAllowed = 1;

}  // namespace

Firmware::Firmware(Board& board) : board_(board), deferred_(board), thread_([this] { Run(); }) {
  board_.SetDoorbellHandler([this](int network, Doorbell doorbell) { OnDoorbell(network, doorbell); });
}

Firmware::~Firmware() {
  board_.SetDoorbellHandler({});
  stop_ = true;
  wake_.Change();
  thread_.join();
}

void Firmware::OnDoorbell(int network, Doorbell doorbell) {
  // Runs inside the driver's doorbell write: only signal.
  if (doorbell != Doorbell::Command || network < 0 || network >= layout::kMaxNetworks) return;
  rungAt_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  doorbells_.fetch_or(1u << network, std::memory_order_release);
  wake_.Change();
}

bool Firmware::PostDeferredAnswer(int network, const DspCmdHdr& command, bool requestAnswered,
                                  const Answer& answer, DeferredDue due) {
  if (!Schedule(network, command, requestAnswered, answer, due)) return false;
  answersChanged_ = true;
  wake_.Change();
  return true;
}

void Firmware::Run() {
  wdm::EnterRaisedThread("vexo-firmware");
  auto answerPoll = kFirstAnswerPoll;
  auto lookOutUntil = Clock::time_point::min();
  for (;;) {
    // Post what is due before sleeping, so a due answer never waits for a wake-up.
    const auto now = Clock::now();
    auto wakeAt = deferred_.ReleaseDue(now).value_or(Clock::time_point::max());
    if (PostReadyAnswers()) {
      wakeAt = std::min(wakeAt, now + answerPoll);
      answerPoll = std::min(answerPoll * 2, kLastAnswerPoll);
    } else {
      answerPoll = kFirstAnswerPoll;
    }

    std::uint32_t rang = LookOut(std::min(wakeAt, lookOutUntil));
    if (rang == 0) {
      const std::uint32_t seen = wake_.Current();
      if (!stop_ && doorbells_ == 0 && !answersChanged_) wake_.WaitUntil(seen, wakeAt);
      if (stop_) return;
      rang = doorbells_.exchange(0u, std::memory_order_acquire);
      answersChanged_ = false;  // the answers are looked at on the next round
    }
    if (rang == 0) continue;
    const bool backToBack =
        rungAt_.load(std::memory_order_relaxed) - servedAt_ < std::chrono::duration_cast<Clock::duration>(kLookOut).count();
    if (std::exchange(lookingOut_, false)) {
      lookOutMisses_ = static_cast<std::uint8_t>((lookOutMisses_ << 1) | (backToBack ? 0u : 1u));
    }
    bool nextSoon = false;
    for (int network = 0; network < board_.NetworkCount(); ++network) {
      if ((rang & (1u << network)) != 0) nextSoon = ServeCommand(network) || nextSoon;
    }
    const auto served = Clock::now();
    servedAt_ = served.time_since_epoch().count();
    lookingOut_ = nextSoon && backToBack;
    if (lookingOut_) lookOutUntil = served + LookOutLength();
  }
}

std::chrono::microseconds Firmware::LookOutLength() const {
  if (!wdm::InRealTimeClass() || std::popcount(lookOutMisses_) <= kLookOutMissesAllowed) return kLookOut;
  return kSpinOnly;
}

std::uint32_t Firmware::LookOut(Clock::time_point until) {
  const auto spinUntil = std::min(until, Clock::now() + kSpinOnly);
  for (;;) {
    if (doorbells_.load(std::memory_order_relaxed) != 0) return doorbells_.exchange(0u, std::memory_order_acquire);
    if (stop_.load(std::memory_order_relaxed) || answersChanged_.load(std::memory_order_relaxed)) return 0;
    const auto now = Clock::now();
    if (now >= until) return 0;
    if (now < spinUntil) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    } else {
      std::this_thread::yield();
    }
  }
}

bool Firmware::PostReadyAnswers() {
  bool blocked = false;
  for (int network = 0; network < board_.NetworkCount(); ++network) {
    blocked = deferred_.PostReady(network) || blocked;
  }
  return blocked;
}

bool Firmware::ServeCommand(int network) {
  MemoryArea area = board_.DualPortArea(network);
  FirmwareCommand command;
  // The command is read before it is acknowledged: after the acknowledge the
  // driver may post the next one over it.
  if (!TakeCommand(area, network, payload_, command)) return false;
  if (!script_.AcknowledgeHeld()) AcknowledgeCommand(area);
  script_.Record(command);
  script_.ShowWatcher(command);

  const CommandReply reply = Resolve(command);
  const bool unattended = command.Unattended();
  const bool requestAnswered = !unattended && reply.immediate && reply.immediate->AnswersRequest();
  if (reply.deferred && reply.deferredFirst) {
    if (Schedule(network, command.header, requestAnswered, *reply.deferred, DeferredDue::Now()))
      AwaitDeferredTaken(network, CommandReply::kOvertakeWait);
  }
  if (!unattended && reply.immediate) {
    const Answer& answer = *reply.immediate;
    WriteAnswer(area, kImmediateAnswerArea, AnswerHeader(command.header, answer, 0), answer.data.Bytes());
  }

  if (reply.deferred) {
    if (!reply.deferredFirst) Schedule(network, command.header, requestAnswered, *reply.deferred, reply.due);
  } else if (unattended && reply.immediate && reply.immediate->EndsCommand()) {
    // Nobody read the immediate answer: its outcome ends the command's tracking.
    Schedule(network, command.header, true, *reply.immediate, DeferredDue::Now());
  }
  board_.NoteMailboxWrite();
  // A sender that waits for a deferred answer sends nothing before it came.
  return !reply.deferred || unattended || requestAnswered;
}

void Firmware::AwaitDeferredTaken(int network, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
    deferred_.PostReady(network);
    if (deferred_.ReadyTaken(network) || Clock::now() >= end) return;
    // The driver takes answers on its interrupt: nothing rings here.
    std::this_thread::sleep_for(kFirstAnswerPoll);
  }
}

bool Firmware::Schedule(int network, const DspCmdHdr& command, bool requestAnswered,
                        const Answer& answer, DeferredDue due) {
  // A deferred answer nobody waits for only ends the command's tracking.
  const bool unattended = requestAnswered || (command.Flags() & vexo::DspCmdFlag::NoWait) != 0;
  const DspCmdHdr header =
      AnswerHeader(command, answer, unattended ? vexo::DspAnsFlag::Unattended : std::uint16_t{0});
  return deferred_.Schedule(network, header, answer.data, due, Clock::now());
}

CommandReply Firmware::Resolve(const FirmwareCommand& command) {
  if (auto scripted = script_.ScriptedReply(command)) return std::move(*scripted);
  try {
    if (auto reply = commands_.Dispatch(command)) return std::move(*reply);
  } catch (...) {
    handlerFaults_.fetch_add(1, std::memory_order_relaxed);
  }
  return CommandReply::NotServed();
}

}  // namespace sim
