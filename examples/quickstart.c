/*
 * quickstart: the first steps of an application on the VexoECAT library.
 *
 * It loads the devices (every board the driver serves), tells what it
 * found: boards, networks, the versions of library, driver and firmware and
 * the state of each network, lists the slaves on each network's wire, reads
 * a few bytes of process data, and unloads the devices again.
 *
 * Every call ends with a pointer to an error code: 0 means success, a
 * negative number says what went wrong (see VexoEcatErrCode.h).
 */

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "VexoEcatSdk.h"

/* Raw EtherCAT datagram kinds and ESC registers used to list the slaves. */
enum {
    kAprd = 1,             /* auto-increment physical read */
    kEscTypeReg = 0x0000,  /* ESC type and revision */
    kEscStationReg = 0x0010,
    kEscAlStatusReg = 0x0130,
    kDgramTimeoutMs = 100,
};

static const char* AlStateName(unsigned state) {
    switch (state & 0x0F) {
        case 1: return "INIT";
        case 2: return "PRE-OPERATIONAL";
        case 3: return "BOOTSTRAP";
        case 4: return "SAFE-OPERATIONAL";
        case 8: return "OPERATIONAL";
        default: return "unknown";
    }
}

static void PrintVersion(const char* who, const uint16_t v[4]) {
    printf("      %-9s %u.%u.%u.%u\n", who, v[0], v[1], v[2], v[3]);
}

static void ShowBoards(void) {
    int err = 0;
    const int boards = ecGn_GetNumDevices(&err);
    printf("\n%d board(s) found:\n", boards);
    for (int dev = 0; dev < boards; ++dev) {
        TEcDevInfo info;
        memset(&info, 0, sizeof info);
        if (!ecGn_GetDevInfo(dev, &info, &err)) {
            printf("  board %d: no information (error %d)\n", dev, err);
            continue;
        }
        printf("  board %d: product 0x%04X, board number (ID switch) %u, %u network port(s), first network %u\n", dev,
               info.ProdId, info.PhsyId, info.NumNets, info.NetIdx);
    }
}

static void ShowNetwork(int net) {
    int err = 0;
    printf("\n  network %d (board %d, port %d)\n", net, ecNet_GetDevIdx(net, &err), ecNet_GetLocNetIdx(net, &err));

    TEcVerInfo sdk, wdm, fw;
    const int fits = ecNet_GetVerInfo(net, &sdk, &wdm, &fw, &err);
    printf("    versions (%s):\n", fits ? "they fit together" : "they do NOT fit together");
    PrintVersion("library", sdk.CurVer);
    PrintVersion("driver", wdm.CurVer);
    PrintVersion("firmware", fw.CurVer);

    const unsigned state = ecNet_GetAlState(net, &err);
    if (err == 0) {
        printf("    state: %s; %s\n", AlStateName(state),
               ecNet_IsBootCompt(net, &err) ? "cycling and ready" : "not ready (not cycling, or not configured yet)");
    } else {
        printf("    state: cannot be read (error %d)\n", err);
    }
}

/* Lists the slaves the network finds on its wire; returns how many. */
static int ListSlaves(int net) {
    int err = 0;
    const int found = ecNet_ScanSlaves(net, &err);
    if (err != 0) {
        printf("    slaves: the scan failed (error %d)\n", err);
        return 0;
    }
    printf("    slaves on the wire: %d\n", found);
    for (int position = 0; position < found; ++position) {
        /* Slave n answers auto-increment address -n. */
        const uint16_t adp = (uint16_t)(0 - position);
        uint8_t type[2] = {0}, station[2] = {0}, al[2] = {0};
        int e1 = 0, e2 = 0, e3 = 0;
        ecNet_SendRcvEcatCmd(net, kAprd, adp, kEscTypeReg, sizeof type, type, kDgramTimeoutMs, &e1);
        ecNet_SendRcvEcatCmd(net, kAprd, adp, kEscStationReg, sizeof station, station, kDgramTimeoutMs, &e2);
        ecNet_SendRcvEcatCmd(net, kAprd, adp, kEscAlStatusReg, sizeof al, al, kDgramTimeoutMs, &e3);
        if (e1 != 0 || e2 != 0 || e3 != 0) {
            const int e = e1 ? e1 : e2 ? e2 : e3;
            printf("      the slaves' registers cannot be read (error %d%s)\n", e,
                   e == ecErr_BoardNotServed ? ": the board does not serve raw datagrams" : "");
            return found;
        }
        printf("      slave %d: ESC type 0x%02X, station address 0x%04X, state %s\n", position, type[0],
               station[0] | (station[1] << 8), AlStateName(al[0]));
    }
    return found;
}

/* Asks the network to bring its slaves to OPERATIONAL and waits up to 2 s. */
static void GoOperational(int net) {
    int err = 0;
    printf("    requesting OPERATIONAL ...");
    if (!ecNet_SetAlState(net, 8, &err)) {
        printf(" refused (error %d)\n", err);
        return;
    }
    unsigned state = 0;
    for (int ms = 0; ms < 2000 && (state = ecNet_GetAlState(net, &err)) != 8; ms += 10) {
        const struct timespec tenMs = {0, 10000000};
        nanosleep(&tenMs, NULL);
    }
    printf(" the network is %s\n", AlStateName(state));
}

/* Waits up to about 100 ms for the next input image; returns its index. */
static uint16_t NextInputImage(int net, uint16_t last) {
    int err = 0;
    for (int ms = 0; ms < 100 && !ecNet_IsPDOIdxCompt(net, last, &err); ++ms) {
        const struct timespec oneMs = {0, 1000000};
        nanosleep(&oneMs, NULL);
    }
    return ecNet_GetLastPDOIdx(net, &err);
}

static void ReadProcessData(int net) {
    int err = 0;
    uint8_t bytes[16];
    if (!ecNet_InPDO_GetData(net, 0, sizeof bytes, bytes, &err)) {
        printf("    process data: cannot be read (error %d)\n", err);
        return;
    }
    printf("    input image, first %u bytes:", (unsigned)sizeof bytes);
    for (size_t i = 0; i < sizeof bytes; ++i) printf(" %02X", bytes[i]);
    const uint16_t last = ecNet_GetLastPDOIdx(net, &err);
    const uint16_t next = NextInputImage(net, last);
    if (next != last) {
        printf("\n    input images arrive every cycle: #%u, then #%u\n", last, next);
    } else {
        printf("\n    no new input image within 100 ms (image #%u): the board exchanges process data\n"
               "    once the network is configured\n", last);
    }
}

int main(void) {
    int err = 0;
    setvbuf(stdout, NULL, _IOLBF, 0); /* lines appear as they are printed */
    printf("Loading the devices ...\n");
    const int loaded = ecGn_LoadDevice(&err);
    if (!loaded) printf("Loading reported error %d; the boards found are loaded all the same.\n", err);
    else printf("Devices loaded.\n");

    ShowBoards();

    const int networks = ecGn_GetNumNetworks(&err);
    printf("\n%d network(s):\n", networks);
    for (int net = 0; net < networks; ++net) {
        ShowNetwork(net);
        if (!ecNet_IsBootCompt(net, &err)) {
            printf("    (not cycling: no slaves or process data to show)\n");
            continue;
        }
        if (ListSlaves(net) > 0) {
            GoOperational(net);
            ListSlaves(net);
        }
        ReadProcessData(net);
    }

    printf("\nUnloading the devices ...\n");
    ecGn_UnloadDevices(&err);
    printf("Done.\n");
    return networks > 0 ? 0 : 1;
}
