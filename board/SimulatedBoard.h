#pragma once
// One simulated board as the host creates it: the hardware model the driver
// reaches through wdm::BoardBus, the firmware serving its command mailboxes,
// and per network the engine of its virtual segment and a cycle source
// running at the network's cycle time.
//
// A network's cycle, in order: the engine's work (state changes due, process
// data with the slaves, state areas, output-bit event), the deferred answers
// due in this cycle, the cycle interrupt, then the DMA transfers the driver
// started are served.

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "hw/Board.h"
#include "BoardDescription.h"
#include "firmware/CycleSource.h"
#include "firmware/Firmware.h"
#include "firmware/FirmwareFlash.h"
#include "firmware/ListMotionCommands.h"
#include "firmware/NetworkEngine.h"
#include "firmware/SdoScript.h"

namespace sim {

class SimulatedBoard {
 public:
  enum class Cycling { Stepped, FreeRunning };

  // Slaves without mappings get the default layout. Throws
  // std::invalid_argument for a description CheckBoardDescription refuses
  // or whose process data do not fit the images.
  explicit SimulatedBoard(const BoardDescription& description, Cycling cycling = Cycling::Stepped);
  SimulatedBoard(const SimulatedBoard&) = delete;
  SimulatedBoard& operator=(const SimulatedBoard&) = delete;

  Board& Hardware() { return board_; }
  Firmware& FirmwareModel() { return firmware_; }
  CommandDispatch& Commands() { return firmware_.Commands(); }
  FirmwareScript& Script() { return firmware_.Script(); }
  // Faults and delays of the slaves' SDO transfers.
  SdoScript& Sdo() { return sdoScript_; }
  int NetworkCount() const { return board_.NetworkCount(); }

  // The engine of `network` (0 .. NetworkCount() - 1): its slaves, states
  // and script interface. std::out_of_range past the last.
  NetworkEngine& Network(int network) { return *engines_.at(static_cast<std::size_t>(network)); }
  // The list-motion channels of `network`: their list capacity, the steps
  // they carried out. std::out_of_range past the last.
  ListMotionFirmware& ListMotion(int network) { return *listMotion_.at(static_cast<std::size_t>(network)); }
  // The firmware version block of every network.
  void SetFirmwareInfo(const FirmwareInfo& info);
  // The flash holding the board's firmware image (commands 500 and 501).
  FirmwareFlash& Flash() { return flash_; }
  // What command 1100 does: every network drops its configuration (see
  // NetworkEngine::Restart) and a firmware download not yet committed; the
  // flash keeps its image; the cycles go on.
  void RestartFirmware();

  // The cycle source of `network` (0 .. NetworkCount() - 1).
  CycleSource& CycleSourceOf(int network) { return *cycles_.at(static_cast<std::size_t>(network)); }
  // Every network's source at once.
  void StartCycles();
  void StopCycles();

 private:
  void RunCycle(int network);

  // Destroyed in reverse order: the cycles stop first, then the firmware
  // thread (so no command handler runs any more), then the engines.
  Board board_;
  FirmwareFlash flash_;
  SdoScript sdoScript_;
  std::vector<std::unique_ptr<NetworkEngine>> engines_;
  std::vector<std::unique_ptr<ListMotionFirmware>> listMotion_;
  Firmware firmware_;
  std::vector<std::unique_ptr<CycleSource>> cycles_;
};

}  // namespace sim
