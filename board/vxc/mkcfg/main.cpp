// vexoecat-mkcfg: writes the saved configuration (".vxc") of one network of
// a simulated board, as an outside configuration tool would.
//
//   vexoecat-mkcfg [--boards FILE] [--board N] [--port P] [--version 1.1|1.2|2.0]
//                  (--out PATH | --out-dir DIR)
//
// --boards: a board description file (default: the built-in board);
// --board: the board's position in that file (default 0); --port: its
// network (default 0); --out-dir writes DIR/VEcatNetCfg_<board index>_<port>.vxc,
// the board index being the board's place among the boards sorted by board
// number, as the library counts them.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BoardDescriptionFile.h"
#include "vxc/VxcFromNetwork.h"

namespace {

// The choices of one run. Parse returns them with exactly one of out and outDir set, and main
// relies on that when it picks the path.
struct Options {
  std::optional<std::filesystem::path> boards;
  std::size_t board = 0;
  int port = 0;
  sim::VxcVersion version = sim::kNewestVxcVersion;
  std::optional<std::filesystem::path> out;
  std::optional<std::filesystem::path> outDir;
};

constexpr const char* kUsage =
    "usage: vexoecat-mkcfg [--boards FILE] [--board N] [--port P] [--version 1.1|1.2|2.0]\n"
    "                      (--out PATH | --out-dir DIR)\n";

constexpr const char* kHelp =
    "Writes the saved configuration (\".vxc\") of one network of a simulated board, as a\n"
    "configuration tool would: the file the library downloads to the board's network when it\n"
    "loads the devices.\n"
    "  --boards FILE   the board description file the host simulates (default: the built-in board)\n"
    "  --board N       the board's place in that file (default 0)\n"
    "  --port P        the network: the board's port 0 or 1 (default 0)\n"
    "  --version V     the file version, 1.1, 1.2 or 2.0 (default 2.0)\n"
    "  --out PATH      write the file to PATH\n"
    "  --out-dir DIR   write it in DIR under the name the library looks for,\n"
    "                  VEcatNetCfg_<board>_<port>.vxc (<board>: the board's place among the\n"
    "                  boards sorted by board number)\n"
    "The library looks for it in the settings folder DUVESSA: $XDG_CONFIG_HOME/DUVESSA, or\n"
    "~/.config/DUVESSA when XDG_CONFIG_HOME is not set. So, for network 0 of the built-in board:\n"
    "  vexoecat-mkcfg --port 0 --out-dir \"${XDG_CONFIG_HOME:-$HOME/.config}/DUVESSA\"\n";

// Reads a whole decimal number from 0 to max and reports every failure with the same message, in
// which `what` names the option.
std::size_t Number(const std::string& text, std::size_t max, const char* what) {
  std::size_t used = 0;
  unsigned long value = 0;
  try {
    value = std::stoul(text, &used);
  } catch (const std::exception&) {
    // With used at 0 a text that std::stoul refuses fails the length test below, just like one
    // with trailing characters: "12x" uses 2 of 3.
    used = 0;
  }
  // The empty text needs its own test, since 0 characters used equals its length. std::stoul
  // accepts "-1" and wraps it to a huge value, which the test against max refuses.
  if (used != text.size() || text.empty() || value > max) {
    throw std::invalid_argument(std::string(what) + " \"" + text + "\" is not a number from 0 to " + std::to_string(max));
  }
  return value;
}

// The text must match exactly; "2" is refused although "2.0" is known.
sim::VxcVersion Version(const std::string& text) {
  static const std::map<std::string, sim::VxcVersion> kVersions{
      {"1.1", sim::kVxcVersion11}, {"1.2", sim::kVxcVersion12}, {"2.0", sim::kVxcVersion20}};
  const auto found = kVersions.find(text);
  if (found == kVersions.end()) throw std::invalid_argument("file version \"" + text + "\" is not 1.1, 1.2 or 2.0");
  return found->second;
}

// Options are taken from left to right, so a repeated one replaces the earlier value, and a bad
// one throws before a later --help is seen.
Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      std::exit(0);
    }
    // Lists the options that take a value, with the words for the message when it is missing. A
    // new option needs an entry here and a branch below, because the last branch takes whatever is
    // left as --out-dir.
    static const std::map<std::string, const char*> kValueOf{{"--boards", "a file"},  {"--board", "a number"},
                                                            {"--port", "a number"},  {"--version", "a version"},
                                                            {"--out", "a path"},     {"--out-dir", "a folder"}};
    const auto known = kValueOf.find(flag);
    if (known == kValueOf.end()) throw std::invalid_argument("unknown option " + flag);
    if (i + 1 >= argc) throw std::invalid_argument(flag + " needs " + known->second);
    // The next argument is taken as it stands, even if it looks like an option: "--out --port"
    // writes to a path named "--port".
    const std::string value = argv[++i];
    if (flag == "--boards") {
      options.boards = value;
    } else if (flag == "--board") {
      // Checks only the general limit; whether the chosen description has that board is known in
      // main, after it is read. The same goes for the port.
      options.board = Number(value, sim::kMaxDescribedBoards - 1, "board");
    } else if (flag == "--port") {
      options.port = static_cast<int>(Number(value, sim::layout::kMaxNetworks - 1, "port"));
    } else if (flag == "--version") {
      options.version = Version(value);
    } else if (flag == "--out") {
      options.out = value;
    } else {
      options.outDir = value;
    }
  }
  // Equal means that both were given or neither.
  if (options.out.has_value() == options.outDir.has_value()) throw std::invalid_argument("give --out or --out-dir");
  return options;
}

// The board's place among the boards sorted by board number (stable).
std::size_t BoardIndex(const std::vector<sim::BoardDescription>& boards, std::size_t unit) {
  // Sorts positions rather than boards, then looks up where `unit` ended up. Switches 1, 2 and 4
  // give the numbers 8, 4 and 2, so the boards at positions 0, 1 and 2 get the indexes 2, 1 and 0.
  // Boards with the same number keep their order in the file. `unit` must be a valid position, or
  // the result is the number of boards.
  std::vector<std::size_t> order(boards.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return sim::BoardNumberOf(boards[a].idSwitch) < sim::BoardNumberOf(boards[b].idSwitch);
  });
  return static_cast<std::size_t>(std::find(order.begin(), order.end(), unit) - order.begin());
}

}  // namespace

// Checks and builds everything before writing, so a bad option, board, port or network ends the
// run without touching the output file.
int main(int argc, char** argv) {
  try {
    const Options options = Parse(argc, argv);
    const std::vector<sim::BoardDescription> boards =
        options.boards ? sim::ReadBoardDescriptionFile(*options.boards)
                       : std::vector<sim::BoardDescription>{sim::DefaultBoardDescription()};
    // Has to come before boards is indexed. A description without boards is refused here as well,
    // whatever --board says.
    if (options.board >= boards.size()) {
      throw std::invalid_argument("board " + std::to_string(options.board) + ": there are " +
                                  std::to_string(boards.size()) + " board(s)");
    }
    const sim::BoardDescription& board = boards[options.board];
    if (options.port >= board.networkCount) {
      throw std::invalid_argument("port " + std::to_string(options.port) + ": the board has " +
                                  std::to_string(board.networkCount) + " network(s)");
    }
    // The content of the file carries the board number from the switch, whereas the file name
    // below carries the board's index among the sorted boards. The two often differ: a single
    // board with switch 1 has number 8 but index 0.
    const sim::VxcTarget target{options.version, sim::BoardNumberOf(board.idSwitch), options.port};
    const sim::VxcNetwork network =
        sim::DescribeVxc(board.networks[static_cast<std::size_t>(options.port)], target);
    const std::filesystem::path path =
        options.out ? *options.out
                    : *options.outDir / sim::VxcFileName(static_cast<int>(BoardIndex(boards, options.board)), options.port);
    sim::WriteVxcFile(path, sim::VxcImage(network).Bytes());
    std::printf("wrote %s: file version %u.%u, %zu slave(s), board number %d, port %d\n", path.c_str(),
                unsigned{network.version.major}, unsigned{network.version.minor}, network.slaves.size(),
                target.boardNumber, target.port);
    return 0;
  } catch (const std::exception& error) {
    // Failures from parsing, reading, describing and writing that are thrown as standard
    // exceptions all end here: the reason and the usage go to stderr and the exit status is 2.
    std::fprintf(stderr, "vexoecat-mkcfg: %s\n%s", error.what(), kUsage);
    return 2;
  }
}
