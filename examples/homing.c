/*
 * homing: homes an axis with one of the drive's own homing methods and
 * latches a touch-probe edge, on the VexoECAT library.
 *
 * It loads the devices, brings network 0 to OPERATIONAL, switches the servo
 * of axis 0 on, homes the axis with the drive's method 19 (search the home
 * switch in the positive direction, home is where the axis leaves it again)
 * so that home reads 1.5 mm, then arms touch probe 0 on both edges of its
 * input and moves across the sensor, printing where each edge latched.
 *
 * On the simulated default machine the home switch lies from 0.5 to 1.5 mm
 * of the motor and touch probe 0 is active from 2.0 to 2.6 mm (1000 counts
 * per millimetre here), so after homing the probe's edges read 3.0 and 3.6 mm.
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
        printf("network %d is not configured and OPERATIONAL; nothing to home\n", kNet);
        ecGn_UnloadDevices(&err);
        return 1;
    }

    /* 1000 counts per millimetre; speeds in mm/s. */
    int ok = Check("units", ecmSxCfg_SetUnitDist(kNet, kAxis, 1000.0, &err), err) &&
             Check("units", ecmSxCfg_SetUnitSpeed(kNet, kAxis, 1000.0, &err), err) &&
             Check("speed pattern", ecmSxCfg_SetSpeedPatt(kNet, kAxis, 0, 0.0, 0.0, 20.0, 200.0, 200.0, &err) > 0, err) &&
             Check("servo on", ecmSxCtl_SetSvon(kNet, kAxis, 1, &err) > 0, err);

    if (ok) {
        printf("\nHoming axis %d with the drive's method 19: search at 10 mm/s, leave the switch at 2 mm/s ...\n", kAxis);
        ok = Check("homing mode", ecmHomeCfg_SetMode(kNet, kAxis, 19, &err) > 0, err) &&
             Check("homing speeds", ecmHomeCfg_SetSpeedPatt(kNet, kAxis, 0, 10.0, 100.0, 100.0, 2.0, &err) > 0, err) &&
             Check("home offset", ecmHomeCfg_SetOffset(kNet, kAxis, 1.5, &err) > 0, err) &&
             Check("homing", ecmHomeMot_Move(kNet, kAxis, 0, &err) == 1, err);
        if (ok) {
            printf("  homed: the axis stands on home, which reads %.3f mm (homing flags 0x%x)\n",
                   ecmSxSt_GetPosition(kNet, kAxis, 1, &err), (unsigned)ecmHomeSt_GetFlags(kNet, kAxis, &err));
        }
    }

    if (ok) {
        printf("\nArming touch probe 0 on both edges of its input, then moving to 5 mm ...\n");
        /* Status records with all four latched positions; probe 0: enabled, its input, rising and falling edge. */
        ok = Check("record type", ecmSxCfg_SetMioProp(kNet, kAxis, 60, 3, &err) > 0, err) &&
             Check("probe function", ecmSxCfg_SetTouchProbeFunc(kNet, kAxis, 0, 0x31, &err) > 0, err);
        for (int ms = 0; ok && ms < 1000 && ecmSxSt_GetOpModeDisp(kNet, kAxis, &err) != 8; ms += 10) SleepMs(10);
        ok = ok && Check("move", ecmSxMot_MoveTo(kNet, kAxis, 5.0, &err) == 1, err);
        for (int ms = 0; ok && ms < 1000 && ecmSxSt_GetTouchProbeSts(kNet, kAxis, 0, &err) != 7; ms += 10) SleepMs(10);
        if (ok) {
            printf("  at %.3f mm; probe 0 status %d\n", ecmSxSt_GetPosition(kNet, kAxis, 1, &err),
                   ecmSxSt_GetTouchProbeSts(kNet, kAxis, 0, &err));
            printf("  rising edge latched at  %.3f mm\n", ecmSxSt_GetTouchProbePos(kNet, kAxis, 0, &err));
            printf("  falling edge latched at %.3f mm\n", ecmSxSt_GetTouchProbePosN(kNet, kAxis, 0, &err));
        }
    }

    printf("\nServo off, unloading the devices ...\n");
    ecmSxCtl_SetSvon(kNet, kAxis, 0, &err);
    ecGn_UnloadDevices(&err);
    printf("Done.\n");
    return ok ? 0 : 1;
}
