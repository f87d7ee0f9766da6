// A second application for the machine tests, started with exec: it loads
// the devices of the instance root it inherits and waits for an axis of
// network 0 as an application would.
//
//   machine_wait_peer <axis>
//     prints "<wait's result> <wait's error> <motion state>" after
//     ecmSxSt_WaitCompt and ecmSxSt_GetMotState of the axis. Exit code 0
//     when it waited, 1 when the load failed, 2 on a usage error.

#include <cstdio>
#include <cstdlib>

#include "VexoEcatSdk.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int axis = std::atoi(argv[1]);
    int err = -1;
    if (ecGn_LoadDevice(&err) != 1) return 1;
    int waitErr = 1;
    const int waited = ecmSxSt_WaitCompt(0, axis, &waitErr);
    const int state = ecmSxSt_GetMotState(0, axis, nullptr);
    std::printf("%d %d %d\n", waited, waitErr, state);
    ecGn_UnloadDevices(&err);
    return 0;
}
