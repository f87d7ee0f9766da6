/*
 * Defines the table-building flag and wraps the inline precheck for callers wanting a bool.
 */
#include "ExportPrecheck.h"

#include "ErrOut.h"

namespace vexo {

std::atomic<bool> g_bBuildingHostTables{false};

bool NetPrecheck(int net, int* err) {
    const int code = NetPrecheckCode(net);
    SetErr(err, code);
    return code == ecErr_None;
}

}  // namespace vexo
