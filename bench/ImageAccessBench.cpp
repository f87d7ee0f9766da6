// What a typed process-image read or write through the exports costs with
// tracing off, next to a plain memory read or write of the same bytes and
// next to a function of its own (not inlined) that makes the same checks
// (network, cycling flag, bounds) and the same access. After the runs, the
// cost of each export is printed as a multiple of that function's. The
// images are test memory behind the board manager on the scripted driver of
// the channel tests; the export path is the same as on a real board.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <iomanip>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "DlogState.h"
#include "FakeDriver.h"
#include "NetFlags.h"
#include "RunTimesReporter.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"
#include "network/ImageAccess.h"

namespace {

constexpr int kNet = 0;
constexpr int kAlignedOfs = 64;
constexpr int kUnalignedOfs = 67;  // inside one 8-byte word
constexpr int kStraddlingOfs = 70;  // a 32-bit value across two 8-byte words

// The process's board manager with one cycling network, for the whole run.
class OpenBoard {
 public:
    OpenBoard() : driver_({{0, 0xA550}}) {
        vexo::_ecDlog_InitState();  // LogLevel 0: tracing off
        vexo::WdmMgr().SetDeviceAccess(driver_);
        driver_.SetCycling(true);
        int err = 0, count = 0;
        vexo::WdmMgr().OpenDevices(&err, &count);
        for (std::size_t i = 0; i < sizeof in().Bytes; ++i) in().Bytes[i] = static_cast<std::uint8_t>(i);
    }
    ~OpenBoard() { vexo::WdmMgr().CloseDevices(); }

    PdoImage& in() { return *driver_.Net(0, 0).in; }
    PdoImage& out() { return *driver_.Net(0, 0).out; }

 private:
    channel_test::FakeDriver driver_;
};

OpenBoard& Board() {
    static OpenBoard board;
    return board;
}

// The least a checked access does: the network's entry, its cycling flag,
// the bounds, then the load or store.
const TWdmNetEntry* CheckedEntry(int net, int offset, std::size_t width, int* err) {
    const TWdmNetEntry* entry = vexo::WdmMgr().GetNetEntry(net);
    if (entry == nullptr || entry->NetCtxt == nullptr ||
        !vexo::TestBits(entry->NetCtxt->NetFlags, vexo::NetFlags::Cycling) ||
        !vexo::ValueFitsInImage(offset, width)) {
        *err = ecErr_OutOfRange;
        return nullptr;
    }
    *err = 0;
    return entry;
}

template <vexo::ImageValue T>
[[gnu::noinline]] T CheckedRead(int net, int offset, int* err) {
    const TWdmNetEntry* entry = CheckedEntry(net, offset, sizeof(T), err);
    return entry != nullptr && entry->InPdo != nullptr
               ? vexo::LoadImageValue<T>(*entry->InPdo, static_cast<std::size_t>(offset))
               : T{};
}

template <vexo::ImageValue T>
[[gnu::noinline]] std::uint8_t CheckedWrite(int net, int offset, T value, int* err) {
    const TWdmNetEntry* entry = CheckedEntry(net, offset, sizeof(T), err);
    if (entry == nullptr || entry->OutPdo == nullptr) return 0;
    vexo::StoreImageValue(*entry->OutPdo, static_cast<std::size_t>(offset), value);
    return 1;
}

template <vexo::ImageValue T>
void BM_CheckedRead(benchmark::State& state) {
    Board();
    int err = 0;
    const int offset = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(CheckedRead<T>(kNet, offset, &err));
}
BENCHMARK(BM_CheckedRead<std::uint16_t>)->Name("BM_CheckedRead_U16")->Arg(kAlignedOfs)->Arg(kUnalignedOfs);
BENCHMARK(BM_CheckedRead<std::uint32_t>)
    ->Name("BM_CheckedRead_U32")
    ->Arg(kAlignedOfs)
    ->Arg(kUnalignedOfs)
    ->Arg(kStraddlingOfs);
BENCHMARK(BM_CheckedRead<float>)->Name("BM_CheckedRead_R32")->Arg(kAlignedOfs);

void BM_CheckedWrite_U32(benchmark::State& state) {
    Board();
    int err = 0;
    const int offset = static_cast<int>(state.range(0));
    std::uint32_t value = 0;
    for (auto _ : state) benchmark::DoNotOptimize(CheckedWrite<std::uint32_t>(kNet, offset, ++value, &err));
}
BENCHMARK(BM_CheckedWrite_U32)->Arg(kAlignedOfs)->Arg(kUnalignedOfs);

void BM_PlainRead_U16(benchmark::State& state) {
    const std::uint8_t* bytes = Board().in().Bytes;
    for (auto _ : state) {
        std::uint16_t value;
        std::memcpy(&value, bytes + state.range(0), sizeof value);
        benchmark::DoNotOptimize(value);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainRead_U16)->Arg(kAlignedOfs)->Arg(kUnalignedOfs);

void BM_InPDO_GetData_U16(benchmark::State& state) {
    Board();
    int err = 0;
    const int offset = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(ecNet_InPDO_GetData_U16(kNet, offset, &err));
}
BENCHMARK(BM_InPDO_GetData_U16)->Arg(kAlignedOfs)->Arg(kUnalignedOfs);

void BM_PlainRead_U32(benchmark::State& state) {
    const std::uint8_t* bytes = Board().in().Bytes;
    for (auto _ : state) {
        std::uint32_t value;
        std::memcpy(&value, bytes + state.range(0), sizeof value);
        benchmark::DoNotOptimize(value);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainRead_U32)->Arg(kAlignedOfs)->Arg(kUnalignedOfs)->Arg(kStraddlingOfs);

void BM_InPDO_GetData_D(benchmark::State& state) {
    Board();
    int err = 0;
    const int offset = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(ecNet_InPDO_GetData_D(kNet, offset, &err));
}
BENCHMARK(BM_InPDO_GetData_D)->Arg(kAlignedOfs)->Arg(kUnalignedOfs)->Arg(kStraddlingOfs);

void BM_InPDO_GetData_R32(benchmark::State& state) {
    Board();
    int err = 0;
    const int offset = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(ecNet_InPDO_GetData_R32(kNet, offset, &err));
}
BENCHMARK(BM_InPDO_GetData_R32)->Arg(kAlignedOfs);

void BM_PlainWrite_U32(benchmark::State& state) {
    std::uint8_t* bytes = Board().out().Bytes;
    std::uint32_t value = 0;
    for (auto _ : state) {
        ++value;
        std::memcpy(bytes + state.range(0), &value, sizeof value);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainWrite_U32)->Arg(kAlignedOfs)->Arg(kUnalignedOfs);

void BM_OutPDO_SetData_U32(benchmark::State& state) {
    Board();
    int err = 0;
    const int offset = static_cast<int>(state.range(0));
    std::uint32_t value = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ecNet_OutPDO_SetData_U32(kNet, offset, ++value, &err));
}
BENCHMARK(BM_OutPDO_SetData_U32)->Arg(kAlignedOfs)->Arg(kUnalignedOfs);

void BM_PlainBlockRead(benchmark::State& state) {
    const std::uint8_t* bytes = Board().in().Bytes;
    std::uint8_t buffer[2048];
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        std::memcpy(buffer, bytes + 3, size);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainBlockRead)->Arg(64)->Arg(2045);

void BM_InPDO_GetData_Block(benchmark::State& state) {
    Board();
    std::uint8_t buffer[2048];
    int err = 0;
    const auto size = static_cast<std::uint16_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ecNet_InPDO_GetData(kNet, 3, size, buffer, &err));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InPDO_GetData_Block)->Arg(64)->Arg(2045);

// Each export next to the checked function of its width: "BM_InPDO_GetData_U16/64"
// is compared with "BM_CheckedRead_U16/64".
constexpr std::pair<std::string_view, std::string_view> kComparedWith[] = {
    {"BM_InPDO_GetData_U16", "BM_CheckedRead_U16"},
    {"BM_InPDO_GetData_D", "BM_CheckedRead_U32"},
    {"BM_InPDO_GetData_R32", "BM_CheckedRead_R32"},
    {"BM_OutPDO_SetData_U32", "BM_CheckedWrite_U32"},
};

// The console table, followed by the ratios of the exports to the checked functions.
class RatioReporter final : public bench_support::RunTimesReporter {
 public:
    void Finalize() override {
        RunTimesReporter::Finalize();
        const std::map<std::string, double>& nanoseconds = NanosecondsByName();
        std::ostream& out = GetOutputStream();
        bool header = false;
        for (const std::string& name : Names()) {
            for (const auto& [exportName, checkedName] : kComparedWith) {
                if (!name.starts_with(std::string(exportName) + "/")) continue;
                const auto checked = nanoseconds.find(std::string(checkedName) + name.substr(exportName.size()));
                if (checked == nanoseconds.end()) continue;
                if (!header) {
                    out << "\nexport against the checked function of its width:\n";
                    header = true;
                }
                const double time = nanoseconds.at(name);
                out << "  " << std::left << std::setw(28) << name << std::right << std::fixed << std::setprecision(2)
                    << std::setw(8) << time << " ns" << std::setw(8) << checked->second << " ns" << std::setw(8)
                    << time / checked->second << "x\n";
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    return bench_support::RunBenchmarks(argc, argv, reporter);
}
