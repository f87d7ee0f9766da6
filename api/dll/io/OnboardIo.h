#pragma once
// The board's own digital inputs and outputs: one byte each in the
// network's second memory window, read through a driver request; the output
// byte is written as a whole with a board command.

#include <cstdint>

namespace vexo {

// The input (or output) byte; false with the request's error.
bool ReadOnboardInputs(int net, std::uint8_t& byte, int* err);
bool ReadOnboardOutputs(int net, std::uint8_t& byte, int* err);
// Writes the output byte (command 62, 1000 ms); false with the sender's error.
bool WriteOnboardOutputs(int net, std::uint8_t byte, int* err);

}  // namespace vexo
