#pragma once
// Where things sit on the board: the windows, the dual-port areas, the
// per-network register banks, the bridge registers and their bits. The
// hardware model and its tests use these names instead of bare numbers.

#include <cstddef>
#include <cstdint>

namespace sim::layout {

inline constexpr int kMaxNetworks = 2;

// PCI configuration space.
inline constexpr std::uint32_t kConfigSubsystemId = 0x2E;
inline constexpr std::uint16_t kSubsystemIdTwoNetworks = 0xA552;
inline constexpr std::uint16_t kSubsystemIdOneNetwork = 0xA551;

// Window numbers.
inline constexpr int kBridgeWindow = 0;
inline constexpr int kDualPortWindow = 1;
inline constexpr int kProcessDataWindow = 2;
inline constexpr int kPlainWindow = 3;

// Window 1: dual-port RAM (one area per network), then register space.
inline constexpr std::uint32_t kDualPortAreaSize = 0x4000;
inline constexpr std::uint32_t kDualPortRamSize = kDualPortAreaSize * kMaxNetworks;
inline constexpr std::uint32_t kBankBase = 0x8000;     // network 0; network n at + n * kBankStride
inline constexpr std::uint32_t kBankStride = 0x1000;
inline constexpr std::uint32_t kBoardIdOffset = 0xC000;

// Registers of a network's bank, relative to its base.
inline constexpr std::uint32_t kBankInterruptStatus = 0x08;  // 16-bit; network n's bits at 8n
inline constexpr std::uint32_t kBankDoorbell = 0x10;         // 16-bit, rings on bit 0 rising
inline constexpr std::uint32_t kBankSecondDoorbell = 0x14;   // 16-bit, rings on bit 0 rising
inline constexpr std::uint32_t kBankAcknowledge = 0x18;      // 8-bit, write 1: latch the held sources
inline constexpr std::uint32_t kBankAcknowledgeCommit = 0x1C;  // 8-bit, write 1: clear the latched sources

// The command mailbox of a network (relative to its dual-port area): the
// command the driver posts, the immediate answer it polls for and the
// deferred answer its interrupt handling collects.
inline constexpr std::uint32_t kCommandHeader = 0x000;
inline constexpr std::uint32_t kCommandPayload = 0x010;
inline constexpr std::uint32_t kCommandPayloadCapacity = 496;
inline constexpr std::uint32_t kImmediateAnswerHeader = 0x200;
inline constexpr std::uint32_t kImmediateAnswerData = 0x210;
inline constexpr std::uint32_t kDeferredAnswerHeader = 0x400;
inline constexpr std::uint32_t kDeferredAnswerData = 0x410;
inline constexpr std::uint32_t kAnswerDataCapacity = 492;

// Dual-port words the firmware and driver exchange (relative to a network's area).
inline constexpr std::uint32_t kCommandFlag = 0x600;
inline constexpr std::uint32_t kImmediateAnswerFlag = 0x608;
inline constexpr std::uint32_t kDeferredAnswerFlag = 0x610;

// Dual-port words the firmware writes for the driver's cycle work
// (relative to a network's area): the slave-state change flag and the
// output-bit event (flag, address: image byte in bits 0-13 and bit number in
// bits 16-31, value).
inline constexpr std::uint32_t kSlaveStateChangeFlag = 0x61C;
inline constexpr std::uint32_t kOutputBitEventFlag = 0x620;
inline constexpr std::uint32_t kOutputBitEventAddress = 0x624;
inline constexpr std::uint32_t kOutputBitEventValue = 0x628;

// The board's copy of the outputs its slaves really receive, at the image's
// own addresses.
inline constexpr std::uint32_t kBoardOutputCopy = 0x1800;

// The network's information block: state byte (bits 0-3 AL state, bit 4
// distributed clocks ready), run-state byte (bits 0-3: the state the board
// runs the network's process data in, what its last state request brought
// it to), cycle processing time, firmware version (minor, then major) and the
// lowest library and driver versions the firmware works with (four 16-bit
// parts each: major, minor, build, revision).
inline constexpr std::uint32_t kNetworkInfo = 0x2000;
inline constexpr std::uint32_t kNetworkState = kNetworkInfo + 0x00;
inline constexpr std::uint32_t kNetworkRunState = kNetworkInfo + 0x01;
inline constexpr std::uint32_t kProcessingTime = kNetworkInfo + 0x04;
inline constexpr std::uint32_t kFirmwareMinor = kNetworkInfo + 0x08;
inline constexpr std::uint32_t kFirmwareMajor = kNetworkInfo + 0x0A;
inline constexpr std::uint32_t kCompatibleLibraryVersion = kNetworkInfo + 0x0C;
inline constexpr std::uint32_t kCompatibleDriverVersion = kNetworkInfo + 0x14;
inline constexpr std::uint8_t kNetworkStateMask = 0x0F;
inline constexpr std::uint8_t kDcReadyBit = 0x10;

// Slave-state areas: the slave count (bits 16-31), the change bitmap (bit g
// flags the state word of slaves 4g..4g+3) and one state byte per slave.
inline constexpr std::uint32_t kSlaveCount = 0x2030;
inline constexpr std::uint32_t kSlaveChangeBitmap = 0x2034;
inline constexpr std::uint32_t kSlaveChangeBitmapWords = 8;
inline constexpr std::uint32_t kSlaveStates = 0x2054;
inline constexpr int kMaxSlaves = 1024;

// Output-synchronisation handshake byte per slave: bit 0 requested, bit 1
// the board's copy holds the slave's live outputs, bit 2 synchronised.
inline constexpr std::uint32_t kOutputSyncHandshake = 0x2800;
inline constexpr std::uint8_t kSyncRequested = 1u << 0;
inline constexpr std::uint8_t kSyncCopyReady = 1u << 1;
inline constexpr std::uint8_t kSyncDone = 1u << 2;

// The second information block: cycle processing time (longest so far) and
// the board's own digital inputs and outputs, one byte each (channel n is
// bit n).
inline constexpr std::uint32_t kSecondInfo = 0x3800;
inline constexpr std::uint32_t kLongestProcessingTime = kSecondInfo + 0x00;
inline constexpr std::uint32_t kOnboardInputs = kSecondInfo + 0x04;
inline constexpr std::uint32_t kOnboardOutputs = kSecondInfo + 0x05;

// Window 2: process images, and the local bus address the DMA engine sees.
inline constexpr std::uint32_t kProcessDataAreaSize = 0x8000;  // network n at n * this
inline constexpr std::uint32_t kInputImage = 0x0000;
inline constexpr std::uint32_t kOutputImage = 0x1000;
inline constexpr std::uint32_t kImageSize = 2048;
inline constexpr std::uint32_t kLocalBusBase = 0x70000000;

// Window 0: bridge interrupt control and status.
inline constexpr std::uint32_t kBridgeInterrupt = 0x68;
inline constexpr std::uint32_t kInterruptOutputEnable = 1u << 8;
inline constexpr std::uint32_t kBoardInterruptEnable = 1u << 11;
inline constexpr std::uint32_t kBoardInterruptActive = 1u << 15;
inline constexpr std::uint32_t kInputDmaInterruptEnable = 1u << 18;
inline constexpr std::uint32_t kOutputDmaInterruptEnable = 1u << 19;
inline constexpr std::uint32_t kInputDmaInterruptActive = 1u << 21;
inline constexpr std::uint32_t kOutputDmaInterruptActive = 1u << 22;
inline constexpr std::uint32_t kBridgeStatusBits =
    kBoardInterruptActive | kInputDmaInterruptActive | kOutputDmaInterruptActive;

// Window 0: DMA channel registers. Each channel has five 32-bit registers in
// this order, then the two channels' 8-bit command/status bytes share a word.
enum class DmaRegister : int { Mode = 0, HostAddress, LocalAddress, Length, Descriptor };
inline constexpr int kDmaRegisterCount = 5;
inline constexpr std::uint32_t kInputDmaBase = 0x80;
inline constexpr std::uint32_t kOutputDmaBase = 0x94;
inline constexpr std::uint32_t kInputDmaCommand = 0xA8;
inline constexpr std::uint32_t kOutputDmaCommand = 0xA9;
static_assert(kOutputDmaBase == kInputDmaBase + 4 * kDmaRegisterCount);
static_assert(kInputDmaCommand == kOutputDmaBase + 4 * kDmaRegisterCount);
static_assert(kOutputDmaCommand == kInputDmaCommand + 1);

// Command/status byte of a DMA channel.
inline constexpr std::uint8_t kDmaEnabled = 1u << 0;
inline constexpr std::uint8_t kDmaStart = 1u << 1;
inline constexpr std::uint8_t kDmaAbort = 1u << 2;
inline constexpr std::uint8_t kDmaClearInterrupt = 1u << 3;
inline constexpr std::uint8_t kDmaDone = 1u << 4;

// Input mappings carry this bias in their logical addresses.
inline constexpr std::uint32_t kInputAddressBias = 10000;

// Default window sizes: the bridge's register block, then 64 KiB each.
inline constexpr std::size_t kDefaultWindowSizes[4] = {0x100, 0x10000, 0x10000, 0x10000};
// Largest window a description may ask for.
inline constexpr std::size_t kMaxWindowSize = 16u << 20;

static_assert(kOutputBitEventValue + 4 <= kBoardOutputCopy);
static_assert(kBoardOutputCopy + kImageSize <= kNetworkInfo);
static_assert(kSlaveChangeBitmap + 4 * kSlaveChangeBitmapWords == kSlaveStates);
static_assert(kSlaveChangeBitmapWords * 32 * 4 == kMaxSlaves);
static_assert(kSlaveStates + kMaxSlaves <= kOutputSyncHandshake);
static_assert(kOutputSyncHandshake + kMaxSlaves <= kSecondInfo);
static_assert(kSecondInfo < kDualPortAreaSize);
static_assert(kCommandPayload + kCommandPayloadCapacity <= kImmediateAnswerHeader);
static_assert(kImmediateAnswerData + kAnswerDataCapacity <= kDeferredAnswerHeader);
static_assert(kDeferredAnswerData + kAnswerDataCapacity <= kCommandFlag);
static_assert(kBankBase >= kDualPortRamSize);
static_assert(kBoardIdOffset >= kBankBase + kBankStride * kMaxNetworks);
static_assert(kDefaultWindowSizes[kBridgeWindow] > kOutputDmaCommand);
static_assert(kDefaultWindowSizes[kDualPortWindow] > kBoardIdOffset);
static_assert(kDefaultWindowSizes[kProcessDataWindow] >=
              kProcessDataAreaSize * kMaxNetworks);

}  // namespace sim::layout
