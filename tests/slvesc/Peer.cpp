// A second application process for the error-total tests, started with
// exec: it loads the devices of the instance root it inherits, does one
// thing and reports it on stdout of a file the test names.
//
//   slvesc_peer totals <file> <slave>  the slave's totals on network 0, as
//                                      "<id>=<value>/<error>" per id
//   slvesc_peer clear <file> <slave>   ecSlv_ClearComErrSum_A, "<result>/<error>"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "VexoEcatSdk.h"

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// The totals' ids: ComErrSum, then per port 0 and 1 RX, invalid frame,
// forwarded RX and lost link, then processing unit and PDI.
constexpr int kTotalIds[] = {30, 10, 11, 14, 15, 18, 19, 24, 25, 22, 23};

void Report(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    std::ofstream(temporary) << text << "\n";
    std::rename(temporary.c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return kUsage;
    const std::string mode = argv[1];
    const std::string file = argv[2];
    const int slave = std::atoi(argv[3]);
    int err = -1;
    if (ecGn_LoadDevice(&err) != 1) return kFailed;
    std::ostringstream text;
    if (mode == "totals") {
        for (const int id : kTotalIds) {
            int error = -1;
            const int value = ecSlv_GetInfo_A(0, slave, id, &error);
            text << id << "=" << value << "/" << error << " ";
        }
    } else if (mode == "clear") {
        int error = -1;
        const int result = ecSlv_ClearComErrSum_A(0, slave, &error);
        text << result << "/" << error;
    } else {
        ecGn_UnloadDevices(&err);
        return kUsage;
    }
    Report(file, text.str());
    ecGn_UnloadDevices(&err);
    return kOk;
}
