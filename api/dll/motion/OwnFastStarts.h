#pragma once
// How this process's own last start of an axis stands, where the shared
// image cannot tell it: a fast start (_FF) is answered when it is posted,
// and when the board refuses it while another start's move runs on the
// axis (the same idle axis started by two processes at once, or an axis
// started again while its previous move runs), the image shows that move.
// The driver keeps, for this process's handle, how its fast starts ended
// (request 892, FastStartOutcomes.h); the waits and the motion-state reads
// of this process consult it, so that a refused start is told to the
// process that posted it, and a move another process made is not.

namespace vexo {

struct OwnStartState {
    bool awaited = false;  // a fast start whose answer has not come yet
    int refusal = 0;       // how it ended without a move (below 0), while the axis has not moved on since
};

// This process's last start of the axis: nothing to tell (the image says
// it all) unless it was a fast start that awaits its answer or ended
// without a move. Asks the driver only after a fast command of this process
// on the network, or while a start's answer is awaited.
OwnStartState _ecmSxSt_OwnStart(int net, int axis);

}  // namespace vexo
