#pragma once
// Output synchronisation: when the driver starts a slave's outputs with
// output units in initial-value mode 3, the board keeps the outputs the
// slave holds and marks the slave's handshake byte (bits 0 and 1) once its
// output copy holds them; the library then has the driver copy them into
// OutPDOImage (request 888) and marks the byte done (bit 2).
//
// The copy overwrites the slave's bytes of the image, so it must come
// before anything an application writes there, never after: the
// house-keeping thread makes it under the network's output mutex, and a
// writer that finds the synchronisation still pending takes that mutex and
// finishes it first. The network's SyncOPDODone reads done only once every
// slave asked for has been copied, so that writers find nothing pending at
// the cost of two bytes read; while a pass copies, it reads taken up, which
// is pending to a writer (the writer then waits for the pass's mutex).

#include <cstdint>

#include "SharedWord.h"
#include "WdmNetCtxt.h"
#include "io/DoOutputLock.h"

namespace vexo {

// Values of SyncOPDODone. The driver writes "wanted" when it asks for a
// slave's synchronisation; the library's pass (under the output mutex)
// takes it up, and sets "done" once no slave is left, or "wanted" again.
inline constexpr std::uint8_t kOutputSyncWanted = 0;
inline constexpr std::uint8_t kOutputSyncDone = 1;
inline constexpr std::uint8_t kOutputSyncTakenUp = 2;

// The frame's precheck (-20, -9), then request 888 for the slave index;
// the request's outcome is not examined: 1 with error 0.
std::uint8_t _ecSlv_SyncOPDO_A(int net, std::uint16_t slvIdx, int* err);
// The same for the slave of a station address (-25 when no slave has it).
std::uint8_t _ecSlv_SyncOPDO(int net, std::uint16_t staAddr, int* err);

// Whether a slave of the network still waits for its outputs' synchronisation
// (or a pass is copying them).
inline bool OutputSyncPending(const WdmNetCtxt& ctxt) {
    return LoadShared(ctxt.SyncOPDOReq) != 0 && LoadShared(ctxt.SyncOPDODone) != kOutputSyncDone;
}

// The house-keeping's part: under the network's output mutex, synchronises
// every slave whose outputs the board holds copied (nothing while the mutex
// is taken elsewhere: the next pass tries again).
void _ecNet_SyncPendingOutputs(int net, WdmNetCtxt& ctxt);

// A writer's part, holding (or having tried) the output mutex `lock`, before
// it writes the output-image bytes [first, first + count): while the
// network's synchronisation is pending, finishes it, waiting (at most
// 200 ms) for the board's copy of a slave whose outputs hold one of the
// bytes. False, and nothing may be written, with -115 when the mutex was not
// obtained and -116 when such a slave was not synchronised.
bool _ecNet_SettleOutputSync(const DoOutputLock& lock, int net, std::uint32_t first, std::uint32_t count, int* err);

// Runs `write`, which changes the output-image bytes [first, first + count)
// of network `net` (context `ctxt`), so that no synchronisation copies over
// it: at once once the synchronisation is done (no lock), else under the
// output mutex once the synchronisation of those bytes is finished. False,
// with nothing written, as _ecNet_SettleOutputSync.
template <class Write>
bool WriteSynchronisedOutputs(int net, const WdmNetCtxt* ctxt, std::uint32_t first, std::uint32_t count, int* err,
                              Write&& write) {
    if (ctxt != nullptr && OutputSyncPending(*ctxt)) [[unlikely]] {
        const DoOutputLock lock(net);
        if (!_ecNet_SettleOutputSync(lock, net, first, count, err)) return false;
        write();
        return true;
    }
    write();
    return true;
}

}  // namespace vexo
