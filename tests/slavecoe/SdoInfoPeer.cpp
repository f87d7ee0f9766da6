// A second application process for the SDO information tests, started with
// exec: it loads the devices of the instance root it inherits and fetches
// one object-dictionary list of a slave of network 0 over and over.
//
//   sdoinfo_peer <dir> <slave> <list type>
//     reads the list the slave holds from <dir>/held (its entries in
//     decimal), reports <dir>/ready once a list has come back, fetches until
//     <dir>/stop appears (60 s at most) and reports
//     "<whole> <wrong> <failed> <last error>" in <dir>/report

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ListRounds.h"

namespace {

namespace fs = std::filesystem;

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

void Report(const fs::path& file, const std::string& text) {
    const fs::path temporary = file.string() + ".tmp";
    std::ofstream(temporary) << text << "\n";
    fs::rename(temporary, file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return kUsage;
    const fs::path dir = argv[1];
    const int slave = std::atoi(argv[2]);
    const int listType = std::atoi(argv[3]);
    std::vector<std::uint16_t> held;
    std::ifstream heldFile(dir / "held");
    for (unsigned entry = 0; heldFile >> entry;) held.push_back(static_cast<std::uint16_t>(entry));

    int err = -1;
    if (ecGn_LoadDevice(&err) != 1) return kFailed;
    slavecoe_test::ListTally tally;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(dir / "stop") && std::chrono::steady_clock::now() < deadline) {
        slavecoe_test::FetchListOnce(slave, listType, held, tally);
        if (tally.whole + tally.wrong == 1 && !fs::exists(dir / "ready")) Report(dir / "ready", "");
    }
    Report(dir / "report", std::to_string(tally.whole) + " " + std::to_string(tally.wrong) + " " +
                               std::to_string(tally.failed) + " " + std::to_string(tally.lastError));
    ecGn_UnloadDevices(&err);
    return kOk;
}
