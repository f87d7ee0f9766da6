/*
 * An application that closes every descriptor it did not open, as daemons
 * and programs a service manager starts do, and then opens files and
 * folders of its own, which take the freed numbers. Written on the public
 * header only; run by the tests beside a vexoecatd serving the instance
 * root it inherits, network 0's saved configuration in place.
 *
 *   closed_descriptors_peer at-start <empty|file|folder> <file> <folder> <report>
 *       closes at the start of main; with "file" or "folder" opens that
 *       one 10 times; loads, brings network 0 to OP and unloads
 *   closed_descriptors_peer after-load <folder> <report>
 *       traces every call to a file under the instance root, loads and
 *       brings network 0 to OP; then closes, opens <folder> 40 times, makes
 *       traced calls, changes the trace level, unloads, loads again and
 *       brings network 0 to OP once more
 *
 * The report holds one "<key> <value>" line each: "load" and "error" of
 * the (last) load, "op" 1 when network 0 reached OP, "kept" how many of
 * the descriptors it opened still name what it opened at the end.
 */

#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "VexoEcatSdk.h"

enum { kNet = 0, kOp = 8, kMaxOwn = 40 };

static int g_own[kMaxOwn];
static int g_ownCount = 0;

static void SleepMs(long ms) {
    const struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, NULL);
}

/* Every descriptor above 2, whoever opened it. */
static void CloseAllAboveTwo(void) { syscall(SYS_close_range, 3u, ~0u, 0u); }

static int OpenOwn(const char* path, int flags, int times) {
    for (int i = 0; i < times; ++i) {
        const int fd = open(path, flags);
        if (fd < 0 || g_ownCount == kMaxOwn) return 0;
        g_own[g_ownCount++] = fd;
    }
    return 1;
}

/* How many of its own descriptors still name `path`. */
static int Kept(const char* path) {
    struct stat expected, info;
    if (stat(path, &expected) != 0) return -1;
    int kept = 0;
    for (int i = 0; i < g_ownCount; ++i) {
        if (fstat(g_own[i], &info) == 0 && info.st_dev == expected.st_dev && info.st_ino == expected.st_ino) ++kept;
    }
    return kept;
}

/* Network 0 cycling with its configuration, then in OP: at most 20 s. */
static int ReachOp(void) {
    int err = 0;
    for (int ms = 0; !ecNet_IsBootCompt(kNet, &err); ms += 10) {
        if (ms >= 20000) return 0;
        SleepMs(10);
    }
    if (ecNet_SetAlState(kNet, kOp, &err) <= 0) return 0;
    for (int ms = 0; ecNet_GetAlState(kNet, &err) != kOp; ms += 10) {
        if (ms >= 20000) return 0;
        SleepMs(10);
    }
    return 1;
}

static int Report(const char* path, int loaded, int err, int op, int kept) {
    FILE* report = fopen(path, "w");
    if (report == NULL) return 1;
    fprintf(report, "load %d\nerror %d\nop %d\nkept %d\n", loaded, err, op, kept);
    return fclose(report) == 0 ? 0 : 1;
}

static int AtStart(const char* what, const char* file, const char* folder, const char* report) {
    CloseAllAboveTwo();
    const char* own = NULL;
    if (strcmp(what, "file") == 0) {
        own = file;
        if (!OpenOwn(file, O_RDWR, 10)) return 1;
    } else if (strcmp(what, "folder") == 0) {
        own = folder;
        if (!OpenOwn(folder, O_RDONLY | O_DIRECTORY, 10)) return 1;
    } else if (strcmp(what, "empty") != 0) {
        return 2;
    }
    int err = 0;
    const int loaded = ecGn_LoadDevice(&err);
    const int op = loaded == 1 && ReachOp();
    int unloadErr = 0;
    ecGn_UnloadDevices(&unloadErr);
    return Report(report, loaded, err, op, own != NULL ? Kept(own) : 0);
}

static int AfterLoad(const char* folder, const char* report) {
    int err = 0;
    if (!ecDlog_SetLogType(0, &err) || !ecDlog_SetFilePath("c:\\vxlogs\\app.log", &err) ||
        !ecDlog_SetLogLevel(4, &err)) {
        return 1;
    }
    if (ecGn_LoadDevice(&err) != 1 || !ReachOp()) return Report(report, 0, err, 0, 0);

    CloseAllAboveTwo();
    if (!OpenOwn(folder, O_RDONLY | O_DIRECTORY, 40)) return 1;
    for (int i = 0; i < 100; ++i) ecNet_GetAlState(kNet, &err);
    ecDlog_SetLogLevel(1, &err);
    for (int i = 0; i < 100; ++i) ecNet_GetAlState(kNet, &err);
    ecGn_UnloadDevices(&err);

    const int loaded = ecGn_LoadDevice(&err);
    const int loadErr = err;
    const int op = loaded == 1 && ReachOp();
    ecGn_UnloadDevices(&err);
    return Report(report, loaded, loadErr, op, Kept(folder));
}

int main(int argc, char** argv) {
    if (argc == 6 && strcmp(argv[1], "at-start") == 0) return AtStart(argv[2], argv[3], argv[4], argv[5]);
    if (argc == 4 && strcmp(argv[1], "after-load") == 0) return AfterLoad(argv[2], argv[3]);
    fprintf(stderr, "usage: closed_descriptors_peer at-start <empty|file|folder> <file> <folder> <report>\n"
                    "       closed_descriptors_peer after-load <folder> <report>\n");
    return 2;
}
