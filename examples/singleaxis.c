/*
 * singleaxis: one servo axis on the VexoECAT library.
 *
 * It loads the devices, brings network 0 to OPERATIONAL, switches the servo
 * of axis 0 on, sets the axis's units and speed pattern, moves the axis to
 * a relative target while printing its position, runs a velocity move and
 * stops it with a deceleration, and switches the servo off again.
 *
 * Every call ends with a pointer to an error code: 0 means success, a
 * negative number says what went wrong (see VexoEcatErrCode.h).
 */

#include <stdio.h>
#include <time.h>

#include "VexoEcatSdk.h"

enum { kNet = 0, kAxis = 0 };

static void SleepMs(long ms) {
    const struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, NULL);
}

static int Check(const char* what, int ok, int err) {
    if (ok && err == 0) return 1;
    printf("  %s failed (error %d)\n", what, err);
    return 0;
}

/* Prints the axis's state every 50 ms until it stands still, at most `limitMs`. */
static void Watch(int limitMs) {
    int err = 0;
    for (int ms = 0; ms <= limitMs; ms += 50) {
        const double command = ecmSxSt_GetPosition(kNet, kAxis, 0, &err);
        const double feedback = ecmSxSt_GetPosition(kNet, kAxis, 1, &err);
        const double speed = ecmSxSt_GetCurSpeed(kNet, kAxis, 1, &err);
        const int state = ecmSxSt_GetMotState(kNet, kAxis, &err);
        printf("    t=%4d ms  command %9.3f mm  feedback %9.3f mm  speed %7.2f mm/s  state %d\n", ms, command,
               feedback, speed, state);
        if (state <= 0) return;
        SleepMs(50);
    }
}

static int WaitForOp(void) {
    int err = 0;
    for (int ms = 0; ms < 3000; ms += 10) {
        if (ecNet_IsBootCompt(kNet, &err) && ecNet_GetAlState(kNet, &err) == 8) return 1;
        if (ecNet_IsBootCompt(kNet, &err) && ms % 500 == 0) ecNet_SetAlState(kNet, 8, &err);
        SleepMs(10);
    }
    return 0;
}

int main(void) {
    int err = 0;
    setvbuf(stdout, NULL, _IOLBF, 0);
    printf("Loading the devices ...\n");
    ecGn_LoadDevice(&err);
    if (!WaitForOp()) {
        printf("network %d is not configured and OPERATIONAL; nothing to move\n", kNet);
        ecGn_UnloadDevices(&err);
        return 1;
    }

    uint8_t axes[64];
    const unsigned count = ecmGn_GetAxisList(kNet, axes, sizeof axes, &err);
    printf("network %d has %u axes; axis %d is on slave %d (station address 0x%04X)\n", kNet, count, kAxis,
           ecmGn_AxisToSlaveIndex(kNet, kAxis, &err), (unsigned)ecmGn_AxisToSlaveID(kNet, kAxis, &err));

    /* 1000 counts per millimetre; speeds in mm/s. */
    int ok = Check("units", ecmSxCfg_SetUnitDist(kNet, kAxis, 1000.0, &err), err) &&
             Check("units", ecmSxCfg_SetUnitSpeed(kNet, kAxis, 1000.0, &err), err);
    printf("\nServo on ...\n");
    ok = ok && Check("servo on", ecmSxCtl_SetSvon(kNet, kAxis, 1, &err) > 0, err);
    if (ok) printf("  servo is %s\n", ecmSxCtl_GetSvon(kNet, kAxis, &err) ? "on" : "off");

    if (ok) {
        /* S-curve: 40 mm/s, reached in 0.2 s, with half of each ramp spent changing the acceleration. */
        ok = Check("speed pattern", ecmSxCfg_SetSpeedPatt_Time(kNet, kAxis, 1, 0.0, 0.0, 40.0, 0.2, 0.2, &err) > 0, err) &&
             Check("jerk ratio", ecmSxCfg_SetJerkRatio(kNet, kAxis, 0.5, &err) > 0, err);
    }
    if (ok) {
        printf("\nMoving 25 mm ...\n");
        ok = Check("move", ecmSxMot_MoveStart(kNet, kAxis, 25.0, &err) > 0, err);
        if (ok) Watch(3000);
        printf("  at %.3f mm\n", ecmSxSt_GetPosition(kNet, kAxis, 0, &err));
    }
    if (ok) {
        printf("\nVelocity move, then a stop with deceleration ...\n");
        ok = Check("velocity move", ecmSxMot_VMoveStart(kNet, kAxis, 1, &err) > 0, err);
        if (ok) {
            SleepMs(300);
            printf("  running at %.2f mm/s, at %.3f mm\n", ecmSxSt_GetCurSpeed(kNet, kAxis, 0, &err),
                   ecmSxSt_GetPosition(kNet, kAxis, 0, &err));
            ok = Check("stop", ecmSxMot_Stop(kNet, kAxis, 0, 1, &err) > 0, err);
            printf("  stopped at %.3f mm, state %d\n", ecmSxSt_GetPosition(kNet, kAxis, 0, &err),
                   ecmSxSt_GetMotState(kNet, kAxis, &err));
        }
    }

    printf("\nServo off, unloading the devices ...\n");
    ecmSxCtl_SetSvon(kNet, kAxis, 0, &err);
    ecGn_UnloadDevices(&err);
    printf("Done.\n");
    return ok ? 0 : 1;
}
