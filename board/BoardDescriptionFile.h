#pragma once
// Board description files: the boards vexoecatd simulates, as text. One
// `[board]` section per board (in unit order), each with optional
// `[network 0]` / `[network 1]` sections:
//
//   # comment (also after a value)
//   [board]
//   id-switch = 3            # 0-15, default 0
//   networks = 2             # 1 or 2, default 2
//   subsystem-id = 0xA55F    # one network: 0xA55F, 0xA550, 0xA551 (8, 16, 32 axes)
//   [network 0]
//   cycle-time = 1000        # microseconds, 50-1000000, default 1000
//   slave = servo-drive axes=2
//   slave = digital-input-16 vendor=0xE5A product=0x1016 revision=1 serial=7 station=0x1001 alias=5
//   slave = servo-drive eeprom=drive.bin  # SII EEPROM image: identity and alias from its words
//
// Slave kinds: servo-drive (axes=1-4), digital-input-16, digital-output-16,
// analog-input-4, analog-output-2. Slaves are listed in line order; their
// process data get the default layout. An EEPROM image is a file of raw
// 16-bit little-endian words (32 bytes to 128 KB), its path relative to the
// description file's folder. Any fault is reported with the file name and
// line number; nothing is half-read.

#include <filesystem>
#include <istream>
#include <string_view>
#include <vector>

#include "BoardDescription.h"

namespace sim {

// Largest file read, and longest line.
inline constexpr std::uintmax_t kMaxDescriptionFileBytes = 1u << 20;
inline constexpr std::size_t kMaxDescriptionLineLength = 1024;
inline constexpr std::size_t kMaxDescribedBoards = 16;

// The boards of `text`; `name` names the text in messages, relative EEPROM
// image paths start at `baseFolder`. Throws
// std::runtime_error("<name>:<line>: <what is wrong>").
std::vector<BoardDescription> ParseBoardDescriptions(std::istream& text, std::string_view name,
                                                     const std::filesystem::path& baseFolder = {});

// The boards of the file at `path`; throws std::runtime_error when it cannot
// be read, is too large or is malformed.
std::vector<BoardDescription> ReadBoardDescriptionFile(const std::filesystem::path& path);

}  // namespace sim
