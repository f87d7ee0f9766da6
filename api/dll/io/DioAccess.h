#pragma once
// Reading and writing digital points: the bits of a network's input image
// (readers), of its output image (writers, and readers of what was written),
// and the board's own input and output bytes (slave 0xFFFF).
//
// The image forms touch only the mapped image and the shared maps: no
// driver request, no allocation, so that they may run every cycle. The
// writers change bits under the network's output mutex; the readers take no
// lock (a reading of several bytes may mix two cycles).
//
// Each returns its result and writes its error through `error` (not null).

#include <cstdint>

#include "io/DioChanLookup.h"

namespace vexo {

// One channel by global number: 1 or 0.
std::uint8_t DioGetOne(const DioSide& side, int net, std::uint32_t chan, int* error);
// Up to 32 channels from `first` (a count of 0 or above 32 reads 32), bit k
// for the k-th; the run goes on into the next maps in table order that hold
// its next channel.
std::uint32_t DioGetMulti(const DioSide& side, int net, std::uint32_t first, std::uint8_t count, int* error);
// One slave-local channel, or an on-board one of slave 0xFFFF.
std::uint8_t DioGetOneLocal(const DioSide& side, int net, std::uint16_t staAddr, std::int32_t chan, int* error);
// Up to 32 slave-local channels; for slave 0xFFFF the on-board channels
// (first + k) mod 256 below 8, into bit k mod 32.
std::uint32_t DioGetMultiLocal(const DioSide& side, int net, std::uint16_t staAddr, std::int32_t first,
                               std::uint8_t count, int* error);

// Output writers: 1, or 0 with nothing changed.
std::uint8_t DoPutOne(int net, std::uint32_t chan, bool on, int* error);
std::uint8_t DoPutMulti(int net, std::uint32_t first, std::uint8_t count, std::uint32_t values, int* error);
std::uint8_t DoPutOneLocal(int net, std::uint16_t staAddr, std::int32_t chan, bool on, int* error);
std::uint8_t DoPutMultiLocal(int net, std::uint16_t staAddr, std::int32_t first, std::uint8_t count,
                             std::uint32_t values, int* error);

}  // namespace vexo
