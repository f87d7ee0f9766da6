// A second application for the machine tests, started with exec: it loads
// the devices of the instance root it inherits, starts interpolation map 0
// of network 0 (axes 0 and 1) through the fast sender and waits for it, as
// an application would.
//
//   machine_start_peer <distance>
//     prints "<start's index> <start's error> <wait's result> <wait's
//     error>" after ecmIxMot_LineStart_FF and ecmIxSt_WaitCompt, then, once
//     both axes stand, a line "<motion state of axis 0> <of axis 1>". Exit
//     code 0 when it waited, 1 when the load failed, 2 on a usage error.

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "VexoEcatSdk.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const double distance = std::atof(argv[1]);
    const double distances[] = {distance, distance};
    int err = -1;
    if (ecGn_LoadDevice(&err) != 1) return 1;
    int startErr = 1;
    const int index = ecmIxMot_LineStart_FF(0, 0, distances, &startErr);
    int waitErr = 1;
    const int waited = ecmIxSt_WaitCompt(0, 0, &waitErr);
    std::printf("%d %d %d %d\n", index, startErr, waited, waitErr);
    std::fflush(stdout);
    const timespec pause{0, 1000000};
    while (ecmSxSt_IsBusy(0, 0, nullptr) != 0 || ecmSxSt_IsBusy(0, 1, nullptr) != 0) nanosleep(&pause, nullptr);
    std::printf("%d %d\n", ecmSxSt_GetMotState(0, 0, nullptr), ecmSxSt_GetMotState(0, 1, nullptr));
    ecGn_UnloadDevices(&err);
    return 0;
}
