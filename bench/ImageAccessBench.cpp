// What a typed process-image read or write through the exports costs with
// tracing off, next to a plain memory read or write of the same bytes. The
// images are test memory behind the board manager on the scripted driver of
// the channel tests; the export path is the same as on a real board.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "DlogState.h"
#include "FakeDriver.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"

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
    for (auto _ : state) benchmark::DoNotOptimize(ecNet_InPDO_GetData_R32(kNet, kAlignedOfs, &err));
}
BENCHMARK(BM_InPDO_GetData_R32);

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

}  // namespace

BENCHMARK_MAIN();
