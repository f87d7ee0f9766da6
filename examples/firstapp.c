/*
 * firstapp: a whole application on the VexoECAT library, as small as it
 * goes. It is built apart from the project, against the built tree, with
 * the compile line the README gives (from the repository's folder):
 *
 *   cc -o firstapp examples/firstapp.c -I api/include -L build/api/dll -lVexoEcatSdk -Wl,-rpath,"$PWD/build/api/dll"
 *
 * It loads the devices, brings network 0 to OP (after the load its slaves
 * are in INIT, where a drive takes no servo-on), switches the servo of axis
 * 0 on, moves the axis 10 mm, switches digital output 0 on, sets analog
 * output 0 to 2.5 V, reads digital input 0 and analog input 0, switches the
 * servo off and unloads the devices. Exit status 0 when every step worked.
 *
 * Every call ends with a pointer to an error code: 0 means success, a
 * negative number says what went wrong (see VexoEcatErrCode.h).
 */

#include <stdio.h>
#include <time.h>

#include "VexoEcatSdk.h"

enum { kNet = 0, kAxis = 0, kOp = 8 };

static void SleepMs(long ms) {
    const struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, NULL);
}

static int Fail(const char* what, int err) {
    printf("%s failed (error %d)\n", what, err);
    return 0;
}

/* No host serves the instance root the library found (a load failing with
 * -15), or the host serves no board. */
static int NoBoard(void) {
    printf("no board found: is vexoecatd running on this instance root?\n");
    return 1;
}

/* The network cycling with its configuration, then in OP: at most 10 s. */
static int BringToOp(void) {
    int err = 0;
    for (int ms = 0; !ecNet_IsBootCompt(kNet, &err); ms += 10) {
        if (ms >= 10000) return Fail("waiting for the configuration", err);
        SleepMs(10);
    }
    printf("network %d: AL state %u after the load\n", kNet, ecNet_GetAlState(kNet, &err));
    if (ecNet_SetAlState(kNet, kOp, &err) <= 0) return Fail("ecNet_SetAlState", err);
    for (int ms = 0; ecNet_GetAlState(kNet, &err) != kOp; ms += 10) {
        if (ms >= 10000) return Fail("waiting for OP", err);
        SleepMs(10);
    }
    printf("network %d: OP\n", kNet);
    return 1;
}

static int MoveAxis(void) {
    int err = 0;
    if (ecmSxCtl_SetSvon(kNet, kAxis, 1, &err) <= 0) return Fail("servo on", err);
    /* 1000 counts per millimetre; speeds in mm/s, accelerations in mm/s². */
    if (!ecmSxCfg_SetUnitDist(kNet, kAxis, 1000.0, &err)) return Fail("unit distance", err);
    if (!ecmSxCfg_SetUnitSpeed(kNet, kAxis, 1000.0, &err)) return Fail("unit speed", err);
    if (ecmSxCfg_SetSpeedPatt(kNet, kAxis, 0, 0.0, 0.0, 50.0, 500.0, 500.0, &err) <= 0)
        return Fail("speed pattern", err);
    const double start = ecmSxSt_GetPosition(kNet, kAxis, 0, &err);
    /* Starts the move and returns once the axis stands still. */
    if (!ecmSxMot_Move(kNet, kAxis, 10.0, &err)) return Fail("move", err);
    printf("axis %d: moved from %.3f mm to %.3f mm\n", kAxis, start, ecmSxSt_GetPosition(kNet, kAxis, 0, &err));
    return 1;
}

static int UseChannels(void) {
    int err = 0;
    if (!ecdoPutOne(kNet, 0, 1, &err)) return Fail("digital output 0", err);
    if (!ecaoSetChanVal_F(kNet, 0, 2.5, &err)) return Fail("analog output 0", err);
    const unsigned input = ecdiGetOne(kNet, 0, &err);
    if (err != 0) return Fail("digital input 0", err);
    const double volts = ecaiGetChanVal_F(kNet, 0, &err);
    if (err != 0) return Fail("analog input 0", err);
    printf("digital output 0 on, analog output 0 at %.3f V; digital input 0 reads %u, analog input 0 %.3f V\n",
           ecaoGetOutValue_F(kNet, 0, &err), input, volts);
    return 1;
}

int main(void) {
    int err = 0;
    setvbuf(stdout, NULL, _IOLBF, 0);
    if (!ecGn_LoadDevice(&err) && err != ecErr_BoardNotReady) {
        Fail("ecGn_LoadDevice", err);
        return err == ecErr_DevOpenFailed ? NoBoard() : 1;
    }
    if (ecGn_GetNumNetworks(&err) == 0) return NoBoard();
    const int ok = BringToOp() && MoveAxis() && UseChannels();
    ecmSxCtl_SetSvon(kNet, kAxis, 0, &err);
    ecGn_UnloadDevices(&err);
    printf("%s\n", ok ? "done" : "stopped");
    return ok ? 0 : 1;
}
