/*
 * Measures the clock delays of one network on a thread of its own and leaves the outcome in the
 * entry's DcMeas state. StartThread ends a former run, resets the flags and launches the thread,
 * whose body calls Run on a Measurement and publishes the result. Run claims the set-up mark,
 * opens the board's set-up phase, measures, restores the loop control, measures again and closes
 * the phase. An abort arrives through AbortReq, which the waits and the checks between stages
 * poll.
 */
#include "DcMeasThread.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>

#include "Clock.h"
#include "DcMeasure.h"
#include "DcSetupIni.h"
#include "DcSetupPasses.h"
#include "NetFlags.h"
#include "NetMarkHold.h"
#include "NetOptions.h"
#include "NetSlaveCount.h"
#include "ReverseConnections.h"
#include "SharedWord.h"
#include "TickMath.h"
#include "WdmMgr.h"

namespace vexo {

namespace {

constexpr std::uint32_t kMaxDcPositions = 0x10000;
constexpr int kAttempts = 3;
constexpr unsigned kMarkPollMs = 10;
constexpr unsigned kAbortPollMs = 10;
constexpr unsigned kBeforeBeginMs = 100;
constexpr unsigned kBetweenLoopWritesMs = 10;
constexpr unsigned kAfterLoopRestoreMs = 500;
constexpr std::uint32_t kLoopWriteTimeout = 1000;
// Loop control of every port: auto-close with redundancy, auto without.
constexpr std::uint8_t kLoopsAutoClose = 0x55;
constexpr std::uint8_t kLoopsAuto = 0x00;

// The measurement's sleeps end early on an abort request.
class AbortableWaits final : public DcPassControl {
 public:
    explicit AbortableWaits(const TEcDcMeasState& state) : state_(state) {}
    // Sleeps in slices of at most 10 ms and looks at AbortReq before each: 25 ms becomes 10, 10
    // and 5. The last check catches an abort raised during the final slice.
    bool Sleep(unsigned ms) override {
        for (unsigned slept = 0; slept < ms; slept += kAbortPollMs) {
            if (StopAsked()) return false;
            win::Sleep(std::min(kAbortPollMs, ms - slept));
        }
        return !StopAsked();
    }
    bool StopAsked() const override { return state_.AbortReq.load() != 0; }

 private:
    const TEcDcMeasState& state_;
};

// One run of the measurement. The redundancy lines hold plain pointers into topo_->Slaves, so the
// topology must not be replaced or resized while they are in use.
class Measurement {
 public:
    Measurement(int net, TEcDcMeasState& state) : net_(net), waits_(state) {}

    // Steps 2 to 10; true on success. `keptError` holds the error of the
    // last slave scan (cleared by an accepted closing step).
    bool Run() {
        if (!ClaimSetUpMark()) return false;
        slaves_ = Scan();
        if (keptError_ != 0 || slaves_ < 2 || slaves_ > kMaxDcPositions) return false;
        topo_ = std::make_unique<TEcDcTopo>(slaves_);
        if (!waits_.Sleep(kBeforeBeginMs)) return false;
        if (!_ecNet_DCStepCmd(net_, DcStep::Begin, Count(), nullptr, nullptr)) return false;

        // The board is in its set-up phase from here on, so nothing returns early: a failure only
        // clears `ok`, and the code still reaches the closing step.
        bool ok = Attempts();
        if (ok && _ecNet_DetectReverseConnections(net_, *topo_, false) > 0) ok = false;
        if (ok && Going()) {
            _ecNet_DC_BuildTopologyFromRoot(*topo_);
            Hold();
            // A slave without a distributed clock fails the measurement.
            ok = _ecNet_DC_CalcDelays(*topo_, false) && _ecNet_DC_WriteDelays(net_, *topo_);
        }
        // Runs after a failure too, because Attempts may have closed ports by then.
        RestoreLoopControl();
        ok = ok && Going() && SecondPhase();
        // The scan stands first so that it runs even when `ok` is already false.
        ok = SameSlaves() && ok && Going();
        const bool closed = _ecNet_DCStepCmd(net_, ok ? DcStep::EndSuccess : DcStep::EndFailure, Count(), nullptr,
                                             &keptError_);
        ok = ok && closed;
        if (ok) _ecNet_DCSetup_WriteIni(net_, *topo_);
        return ok;
    }

    int KeptError() const { return keptError_; }

 private:
    std::int32_t Count() const { return static_cast<std::int32_t>(slaves_); }
    bool Going() const { return !waits_.StopAsked(); }
    void Hold() const { _ecNet_DCStepCmd(net_, DcStep::Hold, Count(), nullptr, nullptr); }
    std::uint32_t Scan() { return _ecNet_ScanSlaves(net_, &keptError_); }
    bool SameSlaves() { return Scan() == slaves_; }

    // Waits until no other set-up of the network runs and marks it as ours
    // (for the life of the measurement). The mark of a set-up whose process
    // ended is gone at once.
    bool ClaimSetUpMark() {
        WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net_, nullptr);
        if (ctxt == nullptr) return false;
        const std::uint32_t start = win::timeGetTime();
        // Claimed exclusively, so that two set-ups never both take it.
        while (!setUpMark_.emplace(net_, NetFlags::DcSetupRunning, NetMarkHold::Kind::Exclusive).Held()) {
            if (HasTimedOut(start, win::timeGetTime(), kDcSetupMarkWaitMs)) {
                keptError_ = -1;
                return false;
            }
            if (!waits_.Sleep(kMarkPollMs)) return false;
        }
        StoreShared(ctxt->DcSetupTime, win::timeGetTime());
        return true;
    }

    bool ReadAll() {
        for (TEcDcSlvWork& slave : topo_->Slaves) {
            if (!_ecNet_DC_ReadSlvEscInfo(net_, slave.Position, slave)) return false;
        }
        return true;
    }

    // Up to three attempts: read, latch, find the redundancy lines and stop
    // their ports, until an attempt finds no line.
    bool Attempts() {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            // The first attempt's lines are kept apart for SecondPhase, since later attempts, with
            // those ports stopped, may no longer find them.
            DcLineList& lines = attempt == 0 ? firstLines_ : laterLines_;
            if (!Going() || !SameSlaves() || !ReadAll() || !SameSlaves() || !_ecNet_DC_LatchRecvTimes(net_, *topo_)) {
                return false;
            }
            Hold();
            const int found = _ecNet_DC_FindRedundLines(*topo_, lines);
            if (!SameSlaves()) return false;
            _ecNet_DC_StopRedundPorts(net_, *topo_, lines);
            if (found == 0) return true;
            laterLines_.Clear();
            Hold();
            if (!SameSlaves()) return false;
        }
        // Lines still found in the third attempt do not fail the measurement; here only an abort
        // does.
        return Going();
    }

    // Every port back to the loop control the network runs with.
    void RestoreLoopControl() {
        Hold();
        const std::uint8_t loops = _ecNet_GetEnableRedundSupport(net_, nullptr) != 0 ? kLoopsAutoClose : kLoopsAuto;
        _ecNet_BroadcastWriteReg(net_, DcReg::LoopControl, 1, &loops, kLoopWriteTimeout, nullptr);
        win::Sleep(kBetweenLoopWritesMs);
        _ecNet_BroadcastWriteReg(net_, DcReg::LoopControl, 1, &loops, kLoopWriteTimeout, nullptr);
        Hold();
        waits_.Sleep(kAfterLoopRestoreMs);
    }

    // With the ring closed again: the topology once more, and each
    // redundancy line of the first attempt adds its ring segment.
    bool SecondPhase() {
        for (TEcDcSlvWork& slave : topo_->Slaves) _ecNet_DC_ReadSlvEscInfo(net_, slave.Position, slave);
        if (!_ecNet_DC_LatchRecvTimes(net_, *topo_)) return false;
        _ecNet_DC_BuildTopologyFromRoot(*topo_);
        Hold();
        for (int i = 0; i < firstLines_.Count(); ++i) {
            const TEcDcRedLine* line = firstLines_.At(i);
            if (line == nullptr || line->First == nullptr) continue;
            auto* last = static_cast<TEcDcSlvWork*>(
                _ecUtl_ListGetAt(&line->Slaves, _ecUtl_ListGetCount(&line->Slaves) - 1));
            const std::uint8_t port = line->LastOpenPort;
            // An open port of 0xFF means none was found and must not be used as an index.
            // PairedPort needs no test, as PairOf yields only 0, 1 or 2.
            if (last == nullptr || port >= kDcPorts) continue;
            TEcDcSlvWork& first = *line->First;
            // Taken before CalcDelays below works out new delays. With 900 for the last slave, 300
            // for the first, paired port 1 and 50 on the first slave's port 2, the segment is 600
            // and the last slave's port gets 650.
            const std::int32_t segment = last->PropDelay - first.PropDelay;
            last->Ports[port].LinkDelay = segment;
            first.Ports[line->PairedPort].LinkDelay = segment;
            last->Ports[port].LinkDelay += first.Ports[2].LinkDelay;
            // Without a neighbour, port 2 is passed over by the walks over linked ports.
            first.Ports[2].Neighbour = nullptr;
        }
        _ecNet_DC_CalcDelays(*topo_, true);
        return _ecNet_DC_WriteDelays(net_, *topo_);
    }

    int net_;
    AbortableWaits waits_;
    int keptError_ = 0;
    std::optional<NetMarkHold> setUpMark_;
    std::uint32_t slaves_ = 0;
    std::unique_ptr<TEcDcTopo> topo_;
    DcLineList firstLines_;
    DcLineList laterLines_;
};

}  // namespace

int _ecNet_DCMeas_Thread(int net, TWdmNetEntry& entry) {
    TEcDcMeasState& state = entry.DcMeas;
    state.Running = 1;
    std::int32_t result = -1;
    {
        Measurement measurement(net, state);
        const bool ok = measurement.Run();
        // An error still kept gives -2, as when the wait for the mark timed out; other failures
        // give -1. An accepted closing step clears the error, so a failure closed that way reports
        // -1.
        result = ok ? 0 : measurement.KeptError() != 0 ? -2 : -1;
    }
    state.Result = result;
    // Done is set before Running is cleared: the start loop waits while both are 0, so it cannot
    // miss a measurement that ended between two polls. Result comes first so that it is filled in
    // once Done is seen.
    state.Done = 1;
    state.Running = 0;
    return 0;
}

// Does not take state.Lock, which StartThread already holds when it calls this. Running is still 0
// just after the launch, so only a join proves that the thread has ended.
bool _ecNet_DCMeas_Abort(TWdmNetEntry& entry) {
    entry.DcMeas.AbortReq = 1;
    while (entry.DcMeas.Running.load() != 0) win::Sleep(kAbortPollMs);
    return true;
}

bool _ecNet_DCMeas_StartThread(int net, TWdmNetEntry& entry) {
    TEcDcMeasState& state = entry.DcMeas;
    std::lock_guard guard(state.Lock);
    if (state.Thread.joinable()) {
        _ecNet_DCMeas_Abort(entry);
        state.Thread.join();
    }
    // Cleared only after the join, or the former thread could miss its abort.
    state.AbortReq = 0;
    state.Running = 0;
    state.Done = 0;
    state.Result = 0;
    try {
        // The thread uses `entry` by reference, so the entry must live until the thread is joined
        // by the next start or by OnBoardClose.
        state.Thread = std::thread([net, &entry] { _ecNet_DCMeas_Thread(net, entry); });
    } catch (const std::system_error&) {
        return false;
    }
    // A measurement that has already ended counts as started too.
    const std::uint32_t start = win::timeGetTime();
    while (state.Running.load() == 0 && state.Done.load() == 0) {
        // The thread stays joinable after this time-out and may still run; the next start or the
        // board close ends it.
        if (HasTimedOut(start, win::timeGetTime(), kDcMeasStartWaitMs)) return false;
        win::Sleep(kDcMeasStartPollMs);
    }
    return true;
}

void _ecNet_DCMeas_OnBoardClose(TWdmNetEntry& entry) {
    TEcDcMeasState& state = entry.DcMeas;
    // Held across the join, so that no new start gets in before the old thread is gone.
    std::lock_guard guard(state.Lock);
    if (!state.Thread.joinable()) return;
    state.AbortReq = 1;
    state.Thread.join();
}

}  // namespace vexo
