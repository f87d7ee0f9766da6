#include "SimulatedBoard.h"

namespace sim {

SimulatedBoard::SimulatedBoard(const BoardDescription& description, Cycling cycling)
    : board_(description), firmware_(board_) {
  for (int network = 0; network < board_.NetworkCount(); ++network) {
    cycles_.push_back(std::make_unique<CycleSource>([this, network] { RunCycle(network); }));
  }
  if (cycling == Cycling::FreeRunning) StartCycles();
}

void SimulatedBoard::StartCycles() {
  for (auto& source : cycles_) source->Start();
}

void SimulatedBoard::StopCycles() {
  for (auto& source : cycles_) source->Stop();
}

void SimulatedBoard::RunCycle(int network) {
  firmware_.OnCycle(network);
  board_.RaiseInterrupt(network, NetworkInterrupt::Cycle);
  board_.ServeDma();
}

}  // namespace sim
