#pragma once
// One simulated board as the host creates it: the hardware model the driver
// reaches through wdm::BoardBus, the firmware serving its command mailboxes,
// and a cycle source per network.
//
// A network's cycle, in order: the cycle engine's process-data and state
// work (input image, then state areas), the deferred answers due in this
// cycle, the cycle interrupt, then the DMA transfers the driver started are
// served.

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "Board.h"
#include "BoardDescription.h"
#include "CycleSource.h"
#include "Firmware.h"

namespace sim {

class SimulatedBoard {
 public:
  enum class Cycling { Stepped, FreeRunning };

  // Throws std::invalid_argument for a description CheckBoardDescription refuses.
  explicit SimulatedBoard(const BoardDescription& description, Cycling cycling = Cycling::Stepped);
  SimulatedBoard(const SimulatedBoard&) = delete;
  SimulatedBoard& operator=(const SimulatedBoard&) = delete;

  Board& Hardware() { return board_; }
  Firmware& FirmwareModel() { return firmware_; }
  CommandDispatch& Commands() { return firmware_.Commands(); }
  FirmwareScript& Script() { return firmware_.Script(); }
  int NetworkCount() const { return board_.NetworkCount(); }

  // The cycle source of `network` (0 .. NetworkCount() - 1).
  CycleSource& CycleSourceOf(int network) { return *cycles_.at(static_cast<std::size_t>(network)); }
  // Every network's source at once.
  void StartCycles();
  void StopCycles();

 private:
  void RunCycle(int network);

  Board board_;
  Firmware firmware_;
  std::vector<std::unique_ptr<CycleSource>> cycles_;  // last: stopped before the rest goes
};

}  // namespace sim
