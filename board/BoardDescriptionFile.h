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
//   slave = servo-drive max-speed=2000000 max-acceleration=40000000  # counts/s, counts/s^2
//   slave = digital-input-16 vendor=0xE5A product=0x1016 revision=1 serial=7 station=0x1001 alias=5
//   slave = servo-drive eeprom=drive.bin  # SII EEPROM image: identity and alias from its words
//   cable-delay = 50         # ns, every cable that does not give its own, default 50
//   forward-delay = 300      # ns, every slave that does not give its own, default 300
//   slave = digital-input-16 ports=4 dc=32 clock=-25000 forward-delay=280
//   slave = digital-output-16 from=1:3 cable-delay=40  # cabled to port 3 of slave 1
//   slave = digital-output-16 from=1:1 in=1 dc=none     # enters at port 1: reverse-connected
//   slave = analog-input-4 bits=12 data=unsigned range=0,10
//   slave = analog-output-2 gain=0.001
//   redundancy = 3:1         # port 1 of slave 3 cabled back to the board
//   slave = servo-drive axes=2
//   axis = 1 home=-4000,800 home-active=low limit-n=none index=1000,0 lag=500
//   slave = digital-input-16
//   signal = 0 toggle period=200
//   slave = analog-input-4
//   signal = 2 sine amplitude=5 period=1000 offset=2.5
//
// Slave kinds: servo-drive (axes=1-4; max-speed and max-acceleration, each
// 1-4294967295, the highest speed and acceleration of its axes in counts,
// default 50000000 counts/s and 1000000000 counts/s^2), digital-input-8, digital-input-16,
// digital-input-32, digital-output-8, digital-output-16, digital-output-32,
// analog-input-4, analog-output-2 (bits=12|16, default 16; data=signed|unsigned,
// default signed; range=MIN,MAX, default -10,10 signed and 0,10 unsigned, or
// gain=G). Slaves are listed in the order the master's frame reaches them
// (see NetworkTopology); their process data get the default layout. Cabling and clocks: ports=2-4 (default 2), from=J:P
// (the master-side cable comes from port P of slave J; default the previous
// slave's port 1, or its first free port; the first slave's from the board:
// from=master), in=P (the port that cable enters, default 0), cable-delay
// and forward-delay in ns, clock=offset of the local clock in ns, dc=none,
// 32 or 64 (default 64), dc-sync=0 or 1 (default: drives 1, modules 0). An
// EEPROM image is a file of raw 16-bit little-endian words (32 bytes to
// 128 KB), its path relative to the description file's folder. An axis
// line describes the machine around an axis of the servo drive listed last
// (see MachineText.h and MachineDescription.h for its attributes and
// defaults), a signal line what an input of the input module listed last
// reads (see InputSignal.h). Any fault is reported with the file name and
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
