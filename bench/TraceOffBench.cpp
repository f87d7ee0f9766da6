// What the call trace costs an export while "LogLevel" is 0: the same
// export body with and without its trace frame.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "ApiCallFrame.h"
#include "DlogState.h"
#include "VexoEcatSdk.h"

namespace {

// ecDlog_SetLogType's argument check and result, without the frame.
uint8_t SetLogTypeUntraced(int type, int* err) {
  if (type < 0 || type > 3) {
    if (err != nullptr) *err = ecErr_OutOfRange;
    return 0;
  }
  if (err != nullptr) *err = ecErr_None;
  return 1;
}

void BM_ExportWithoutTraceFrame(benchmark::State& state) {
  int err = 0;
  int type = 7;  // refused by the check: no file access
  for (auto _ : state) {
    benchmark::DoNotOptimize(type);
    benchmark::DoNotOptimize(SetLogTypeUntraced(type, &err));
  }
}
BENCHMARK(BM_ExportWithoutTraceFrame);

void BM_ExportWithTracingOff(benchmark::State& state) {
  vexo::_ecDlog_InitState();  // LogLevel 0
  int err = 0;
  int type = 7;
  for (auto _ : state) {
    benchmark::DoNotOptimize(type);
    benchmark::DoNotOptimize(ecDlog_SetLogType(type, &err));
  }
}
BENCHMARK(BM_ExportWithTracingOff);

// The frame alone around an empty body.
void BM_TraceFrameOnly(benchmark::State& state) {
  vexo::_ecDlog_InitState();
  int err = 0;
  for (auto _ : state) {
    vexo::CApiCallFrame trace(vexo::kCallClassCommand, "x_Bench");
    vexo::_ecDlog_LogEnter(trace.Log(), "x_Bench (0x%x): ", vexo::TraceAddr(&err));
    benchmark::DoNotOptimize(trace.Return(1, 0, &err));
  }
}
BENCHMARK(BM_TraceFrameOnly);

}  // namespace

BENCHMARK_MAIN();
