/*
 * Builds the board and runs its cycles. Each network gets an engine, a list-motion part and a
 * cycle source, all indexed by the network number; the command handlers reach the engines through
 * one lookup function. A cycle source calls RunCycle for its network, which steps the engine and
 * the list motion, handles the deferred answers, then raises the interrupt and serves DMA. No
 * source may run before the constructor has filled the vectors.
 */
#include "SimulatedBoard.h"

#include "firmware/AxisCommands.h"
#include "firmware/AxisSettingCommands.h"
#include "firmware/CoeCommands.h"
#include "firmware/CompareCommands.h"
#include "firmware/CorrectionCommands.h"
#include "firmware/CommandPayload.h"
#include "firmware/ConfigCommands.h"
#include "firmware/FlashCommands.h"
#include "firmware/InterpolationCommands.h"
#include "firmware/IoCommands.h"
#include "firmware/MotionCommands.h"
#include "firmware/MultiAxisCommands.h"
#include "firmware/NetworkCommands.h"
#include "firmware/NetworkOptionCommands.h"
#include "firmware/PointTableCommands.h"
#include "firmware/SafetyCommands.h"
#include "firmware/SlaveCommands.h"
#include "firmware/SlowDownCommands.h"
#include "ProcessDataLayout.h"

namespace sim {

// board_ takes the laid-out description, so process data that do not fit throw before firmware_ is
// built. The engines are made in the body because they need firmware_, which is declared after
// engines_ and so does not exist when that vector is initialised.
SimulatedBoard::SimulatedBoard(const BoardDescription& description, Cycling cycling)
    : board_(WithProcessDataLaidOut(description)), firmware_(board_) {
  for (int network = 0; network < board_.NetworkCount(); ++network) {
    engines_.push_back(std::make_unique<NetworkEngine>(board_, firmware_, network));
    cycles_.push_back(std::make_unique<CycleSource>(
        [this, network] { RunCycle(network); },
        board_.Description().networks[static_cast<std::size_t>(network)].cycleTime));
  }
  // The engine is looked up when a handler asks for it, not stored at this point; Network() throws
  // std::out_of_range for a number past the last.
  const auto engineOf = [this](int network) -> NetworkEngine& { return Network(network); };
  RegisterNetworkCommands(firmware_.Commands(), engineOf);
  RegisterConfigCommands(firmware_.Commands(), engineOf, board_.DualPortArea(0));
  RegisterAxisCommands(firmware_.Commands(), engineOf);
  RegisterIoCommands(firmware_.Commands(), engineOf);
  RegisterFlashCommands(firmware_.Commands(), flash_);
  RegisterCoeCommands(firmware_.Commands(), engineOf, sdoScript_);
  RegisterSlaveCommands(firmware_.Commands(), engineOf);
  RegisterNetworkOptionCommands(firmware_.Commands(), engineOf);
  RegisterDriveCommands(firmware_.Commands(), engineOf);
  RegisterMoveCommands(firmware_.Commands(), engineOf);
  RegisterMultiAxisCommands(firmware_.Commands(), engineOf);
  RegisterProfileCommands(firmware_.Commands(), engineOf);
  RegisterHomingCommands(firmware_.Commands(), engineOf);
  RegisterSupervisionCommands(firmware_.Commands(), engineOf);
  RegisterSafetyCommands(firmware_.Commands(), engineOf);
  RegisterDriveFeatureCommands(firmware_.Commands(), engineOf);
  RegisterInterpolationCommands(firmware_.Commands(), engineOf);
  RegisterPathPoolCommands(firmware_.Commands(), engineOf);
  RegisterCorrectionCommands(firmware_.Commands(), engineOf);
  RegisterPointTableCommands(firmware_.Commands(), engineOf);
  RegisterCompareCommands(firmware_.Commands(), engineOf);
  RegisterSlowDownCommands(firmware_.Commands(), engineOf);
  // Holds one plain pointer per network, in network order; listMotion_ keeps the ownership.
  std::vector<ListMotionFirmware*> lists;
  for (int network = 0; network < board_.NetworkCount(); ++network) {
    listMotion_.push_back(std::make_unique<ListMotionFirmware>(Network(network), firmware_.Commands(), network));
    lists.push_back(listMotion_.back().get());
  }
  ListMotionFirmware::Register(firmware_.Commands(), std::move(lists));
  firmware_.Commands().Register(command::kRestartFirmware, [this](const FirmwareCommand&) {
    RestartFirmware();
    return Done();
  });
  // This comes last because RunCycle indexes engines_ and listMotion_ without a bounds check. A
  // stepped board starts no source here.
  if (cycling == Cycling::FreeRunning) StartCycles();
}

void SimulatedBoard::SetFirmwareInfo(const FirmwareInfo& info) {
  for (auto& engine : engines_) engine->SetFirmwareInfo(info);
}

// Resets the existing objects instead of rebuilding them, so the references and pointers handed
// out in the constructor stay valid.
void SimulatedBoard::RestartFirmware() {
  for (auto& engine : engines_) engine->Restart();
  for (auto& lists : listMotion_) lists->Restart();
  flash_.DropPendingImages();
}

void SimulatedBoard::StartCycles() {
  for (auto& source : cycles_) source->Start();
}

void SimulatedBoard::StopCycles() {
  for (auto& source : cycles_) source->Stop();
}

// List motion runs after the engine's work of the same cycle and before the deferred answers; the
// interrupt is raised only when all three are done.
void SimulatedBoard::RunCycle(int network) {
  engines_[static_cast<std::size_t>(network)]->RunCycle();
  listMotion_[static_cast<std::size_t>(network)]->RunCycle();
  firmware_.OnCycle(network);
  board_.RaiseInterrupt(network, NetworkInterrupt::Cycle);
  board_.ServeDma();
}

}  // namespace sim
