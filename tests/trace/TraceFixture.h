#pragma once
// Shared pieces of the trace tests: a private instance root and settings
// folder per case with fresh trace state, a settings-file writer, a stand-in
// export that follows the trace frame, and a byte channel between processes.


#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "ApiCallFrame.h"
#include "DlogState.h"
#include "LibCfgPath.h"
#include "MemLog.h"
#include "PipeSignal.h"
#include "TestRoot.h"

namespace trace_tests {

class TraceTest : public ::testing::Test {
 protected:
  TraceTest() {
    vexo::_ecGn_ForgetLibCfgPath();
    vexo::_ecDlog_InitState();
  }
  ~TraceTest() override {
    // Leave no memory log behind for the next case of this process.
    vexo::_ecDlog_MemLog().WantMapping(0);
    vexo::_ecDlog_MemLog().Close();
    vexo::_ecDlog_InitState();
    vexo::_ecGn_ForgetLibCfgPath();
  }

  std::filesystem::path CfgFolder() const { return root_.ConfigHome() / "DUVESSA"; }
  std::filesystem::path LibCfgFile() const { return CfgFolder() / "VexoEcatLibCfg.ini"; }
  void WriteLibCfg(const std::string& contents) const {
    testing_support::WriteFile(LibCfgFile(), contents);
  }
  std::string ReadLibCfg() const { return testing_support::ReadFile(LibCfgFile()); }
  const std::filesystem::path& Root() const { return root_.Path(); }

 private:
  testing_support::ScopedInstanceRoot root_;
};

// Follows the frame of a real export: entry, one parameter line, and either
// an early exit with -60 or a normal exit.
inline int TracedCall(std::uint8_t callClass, const char* name, bool fail, int* err = nullptr) {
  vexo::CApiCallFrame trace(callClass, name);
  vexo::_ecDlog_LogEnter(trace.Log(), "%s (%d, 0x%x): ", name, 7, vexo::TraceAddr(err));
  vexo::_ecDlog_LogParam(trace.Log(), "[in] value = %d\n", 7);
  if (fail) return trace.ReturnEarly(0, -60, err);
  return trace.Return(1, 0, err);
}

using ByteChannel = testing_support::PipeSignal;

}  // namespace trace_tests
