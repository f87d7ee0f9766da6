// A probe that does not take its input's edges under a function word gives
// the same status and latches whether or not its input switched: the drive
// skips working out those edges for it.

#include <gtest/gtest.h>

#include <cstdint>

#include "slaves/TouchProbes.h"

namespace sim {
namespace {

TEST(TouchProbes, AProbeNotReadingItsInputIgnoresTheInputsEdges) {
  TouchProbes::Signals withEdges;
  withEdges.inputs[0] = {100.0, 150.0};
  withEdges.inputs[1] = {-200.0, -250.0};
  withEdges.index = 300.0;
  int readingInput = 0;
  for (int probe = 0; probe < TouchProbes::kProbes; ++probe) {
    for (unsigned control = 0; control <= 0xFF; ++control) {
      const auto function = static_cast<std::uint16_t>(control << (8 * probe));
      SCOPED_TRACE(testing::Message() << "probe " << probe << " function 0x" << std::hex << function);
      if (TouchProbes::ReadsInput(function, probe)) {
        ++readingInput;
        continue;
      }
      TouchProbes::Signals withoutEdges = withEdges;
      withoutEdges.inputs[static_cast<std::size_t>(probe)] = {};
      TouchProbes seen;
      TouchProbes unseen;
      for (int cycle = 0; cycle < 2; ++cycle) {  // the first cycle enables, the second latches
        seen.Run(function, withEdges);
        unseen.Run(function, withoutEdges);
      }
      EXPECT_EQ(seen.Status(), unseen.Status());
      for (const bool positive : {true, false}) EXPECT_EQ(seen.Latched(probe, positive), unseen.Latched(probe, positive));
    }
  }
  // Enabled (half the words), with a source other than the index pulse (three in four of those).
  EXPECT_EQ(readingInput, 2 * 96);
}

}  // namespace
}  // namespace sim
