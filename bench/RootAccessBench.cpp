// What reaching the instance root costs the calls that do: a settings getter
// (ecDlog_GetLogLevel, the call trace off) next to its floor, reading the
// settings file it reads by hand; and a traced call (the same getter at
// "LogLevel" 3, tracing to a file) whose trace file lies under the root
// (c:\trace\... , <root>/drives/c/trace) next to the same call tracing to a
// file outside the root, its floor. Each figure is printed next to its floor
// as a ratio after the table.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <iomanip>
#include <string>

#include "WinTypes.h"
#include "DlogSettings.h"
#include "RunTimesReporter.h"
#include "TestRoot.h"
#include "VexoEcatSdk.h"

namespace {

testing_support::ScopedInstanceRoot* g_root = nullptr;
std::filesystem::path g_outside;  // a folder outside the root, removed at the end

std::filesystem::path SettingsFile() { return g_root->ConfigHome() / "DUVESSA" / "VexoEcatLibCfg.ini"; }

// Opens, reads and closes a whole file, as a settings read at least does.
void ReadWhole(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char chunk[8192];
  while (::read(fd, chunk, sizeof chunk) > 0) {
  }
  ::close(fd);
}

void SettingsFileRead(benchmark::State& state) {
  for (auto _ : state) ReadWhole(SettingsFile());
}
BENCHMARK(SettingsFileRead)->UseRealTime();

void GetLogLevel(benchmark::State& state) {
  int err = 0;
  ecDlog_SetLogLevel(0, &err);
  vexo::_ecDlog_LoadSettings(false);
  for (auto _ : state) benchmark::DoNotOptimize(ecDlog_GetLogLevel(&err));
}
BENCHMARK(GetLogLevel)->UseRealTime();

// The getter traced to `file`; fails the run when nothing reaches the file.
void TracedCall(benchmark::State& state, const std::string& file, const std::filesystem::path& written) {
  int err = 0;
  ecDlog_SetLogType(0, &err);
  ecDlog_SetFilePath(file.c_str(), &err);
  ecDlog_SetLogLevel(3, &err);
  vexo::_ecDlog_LoadSettings(false);  // as the library takes changed settings in
  for (auto _ : state) benchmark::DoNotOptimize(ecDlog_GetLogLevel(&err));
  ecDlog_SetLogLevel(0, &err);
  vexo::_ecDlog_LoadSettings(false);
  bool traced = false;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(written, ec)) traced |= entry.file_size(ec) > 0;
  if (!traced) state.SkipWithError(("no trace line reached " + written.string()).c_str());
}

void TracedCallFileOutsideRoot(benchmark::State& state) {
  const std::filesystem::path folder = g_outside / "trace";
  TracedCall(state, (folder / "bench.log").string(), folder);
}
BENCHMARK(TracedCallFileOutsideRoot)->UseRealTime()->Iterations(3000);

void TracedCallFileUnderRoot(benchmark::State& state) {
  TracedCall(state, "c:\\trace\\bench.log", g_root->Path() / "drives" / "c" / "trace");
}
BENCHMARK(TracedCallFileUnderRoot)->UseRealTime()->Iterations(3000);

class FloorReporter : public bench_support::RunTimesReporter {
 public:
  void Finalize() override {
    RunTimesReporter::Finalize();
    const auto& nanoseconds = NanosecondsByFunction();
    std::ostream& out = GetOutputStream();
    out << "\nagainst the floor:\n";
    const std::pair<const char*, const char*> pairs[] = {{"GetLogLevel", "SettingsFileRead"},
                                                         {"TracedCallFileUnderRoot", "TracedCallFileOutsideRoot"}};
    for (const auto& [figure, floor] : pairs) {
      const auto time = nanoseconds.find(figure);
      const auto base = nanoseconds.find(floor);
      if (time == nanoseconds.end() || base == nanoseconds.end() || base->second <= 0) continue;
      out << std::fixed << std::setprecision(0) << "  " << std::left << std::setw(26) << figure << std::right
          << std::setw(9) << time->second << " ns  next to " << std::left << std::setw(26) << floor << std::right
          << std::setw(9) << base->second << " ns  " << std::setprecision(2) << time->second / base->second << "x\n";
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing_support::ScopedInstanceRoot root;
  std::filesystem::create_directories(root.ConfigHome() / "DUVESSA");
  g_root = &root;
  char outside[] = "/tmp/vxo-XXXXXX";
  if (::mkdtemp(outside) == nullptr) return 1;
  g_outside = outside;
  // The settings file the getters read, written as the library writes it.
  int err = 0;
  ecDlog_SetLogLevel(0, &err);
  FloorReporter reporter;
  const int status = bench_support::RunBenchmarks(argc, argv, reporter);
  g_root = nullptr;
  std::error_code ec;
  std::filesystem::remove_all(g_outside, ec);
  return status;
}
