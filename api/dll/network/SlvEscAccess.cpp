/*
 * Reads and writes a slave's ESC registers and SII EEPROM by packing an address, a byte count and
 * the data into one stack packet and sending it as a board command. The public routines check the
 * count, most of them also that the slave is present, and then share ReadBlock or WriteBlock,
 * which differ in the direction the data is copied. Two EEPROM routines are built on top: one
 * renews the configuration checksum word by word, the other drives the controller's EEPROM
 * registers in a fixed order of claim, address, data, command and hand-back.
 */
#include "SlvEscAccess.h"

#include <array>
#include <cstring>
#include <optional>

#include "Clock.h"
#include "Crc8.h"
#include "DspCmdSender.h"
#include "ErrOut.h"
#include "network/SlaveAlState.h"
#include "SlvCmdCodes.h"
#include "TickMath.h"

namespace vexo {
namespace {

constexpr std::size_t kHead = sizeof(TEcSlvAccessHead);

// One register or SII packet on the stack: head, then the data.
struct AccessPacket {
    // Sized for the largest register transfer, so callers must have bounded n before building a
    // packet. The zero fill matters too: data bytes that are never copied in go out as 0.
    std::array<std::uint8_t, kHead + kMaxEscRegBytes> bytes{};

    AccessPacket(std::uint16_t address, int n) {
        const TEcSlvAccessHead head{address, static_cast<std::uint16_t>(n)};
        std::memcpy(bytes.data(), &head, kHead);
    }
    std::uint8_t* Data() { return bytes.data() + kHead; }
    // The answer comes back in the same buffer as the request, so after a successful command the
    // head holds the board's count instead of the one asked for.
    std::uint16_t AnsweredCount() const {
        TEcSlvAccessHead head{};
        std::memcpy(&head, bytes.data(), kHead);
        return head.Count;
    }
};

bool SlavePresent(int net, int slvIdx, int* err) {
    int error = ecErr_None;
    const std::uint8_t state = _ecSlv_GetAlState(net, slvIdx, &error);
    if (state != 0) return true;
    // An error from the state lookup itself wins over the absent-slave code, so a caller can tell
    // a failed lookup from a slave that is not there. When the slave is present err is left
    // untouched.
    SetErr(err, error != ecErr_None ? error : ecErr_SlaveAbsent);
    return false;
}

bool CountFits(int n, int min, int max, int* err) {
    if (n >= min && n <= max) return true;
    SetErr(err, ecErr_OutOfRange);
    return false;
}

int ReadBlock(int net, int slvIdx, std::uint16_t code, std::uint16_t timeoutMs, std::uint16_t address, int n,
              void* buf, int* err) {
    AccessPacket packet(address, n);
    int error = ecErr_None;
    _ecGn_SendDspCmd(net, slvIdx, code, static_cast<std::uint16_t>(kHead + n), packet.bytes.data(), &error, timeoutMs);
    SetErr(err, error);
    if (error != ecErr_None) return error;
    // Copies the n bytes asked for, whatever count the board answered; the caller compares the
    // result with n to notice a short answer. On a failed command buf is not touched.
    if (buf != nullptr && n > 0) std::memcpy(buf, packet.Data(), static_cast<std::size_t>(n));
    return packet.AnsweredCount();
}

std::int32_t WriteBlock(int net, int slvIdx, std::uint16_t code, std::uint16_t address, int n, const void* data,
                        int* err) {
    AccessPacket packet(address, n);
    // A null data pointer is accepted here: the packet's zero fill is then sent as n zero bytes.
    // The EEPROM write refuses null before it gets this far.
    if (data != nullptr && n > 0) std::memcpy(packet.Data(), data, static_cast<std::size_t>(n));
    return _ecGn_SendDspCmd(net, slvIdx, code, static_cast<std::uint16_t>(kHead + n), packet.bytes.data(), err);
}

}  // namespace

int _ecSlv_ReadReg(int net, int slvIdx, std::uint16_t reg, int n, void* buf, int* err) {
    if (!CountFits(n, 0, kMaxEscRegBytes, err)) return ecErr_OutOfRange;
    if (!SlavePresent(net, slvIdx, err)) {
        if (buf != nullptr && n > 0) std::memset(buf, 0, static_cast<std::size_t>(n));
        return 0;
    }
    return ReadBlock(net, slvIdx, SlvCmd::EscRead, kDspDefaultTimeoutMs, reg, n, buf, err);
}

std::uint16_t _ecSlv_ReadReg134ID(int net, int slvIdx, int* err) {
    if (!SlavePresent(net, slvIdx, err)) return 0;
    std::array<std::uint8_t, 4> payload{};
    int error = ecErr_None;
    _ecGn_SendDspCmd(net, slvIdx, SlvCmd::ReadReg134Id, payload.size(), payload.data(), &error);
    SetErr(err, error);
    if (error != ecErr_None) return 0;
    // The value is in the first two answer bytes, low byte first: 0x34, 0x12 gives 0x1234.
    return static_cast<std::uint16_t>(payload[0] | (payload[1] << 8));
}

std::int32_t _ecSlv_WriteReg(int net, int slvIdx, std::uint16_t reg, int n, const void* data, int* err) {
    if (!CountFits(n, 0, kMaxEscRegBytes, err)) return 0;
    if (!SlavePresent(net, slvIdx, err)) return 0;
    return WriteBlock(net, slvIdx, SlvCmd::EscWrite, reg, n, data, err);
}

std::int32_t _ecSlv_WriteReg_FF(int net, int slvIdx, std::uint16_t reg, int n, const void* data, int* err) {
    return _ecSlv_WriteReg(net, slvIdx, reg, n, data, err);
}

int _ecSlv_ReadEEPR(int net, int slvIdx, std::uint16_t address, int n, void* buf, int* err) {
    if (!CountFits(n, 0, kMaxSiiBytes, err)) return ecErr_OutOfRange;
    if (!SlavePresent(net, slvIdx, err)) return 0;
    return ReadBlock(net, slvIdx, SlvCmd::SiiRead, kSiiReadTimeoutMs, address, n, buf, err);
}

std::int32_t _ecSlv_WriteEEPR(int net, int slvIdx, std::uint16_t address, int n, const void* data, int* err) {
    if (n < 1 || n > kMaxSiiBytes) {
        SetErr(err, ecErr_SiiWriteLength);
        return 0;
    }
    // Without this test WriteBlock would store zeros in the EEPROM for a null pointer.
    if (data == nullptr) {
        SetErr(err, ecErr_OutOfRange);
        return 0;
    }
    return WriteBlock(net, slvIdx, SlvCmd::SiiWrite, address, n, data, err);
}

std::int32_t _ecSlv_WriteEEPR_FF(int net, int slvIdx, std::uint16_t address, int n, const void* data, int* err) {
    return _ecSlv_WriteEEPR(net, slvIdx, address, n, data, err);
}

bool _ecSlv_RenewCrcOfEEPR(int net, int slvIdx, int* err) {
    SetErr(err, ecErr_None);
    if (!SlavePresent(net, slvIdx, err)) return false;
    constexpr std::uint16_t kConfigWords = 7;
    std::uint8_t crc = 0xFF;
    // The address counts words while the length counts bytes, so each pass reads 2 bytes and
    // advances the address by 1. The seven passes feed 14 bytes to the CRC, low byte of each word
    // first, starting from 0xFF. A failed read returns before anything is written, which leaves
    // the old checksum word in place.
    for (std::uint16_t word = 0; word < kConfigWords; ++word) {
        std::array<std::uint8_t, 2> bytes{};
        int error = ecErr_None;
        _ecSlv_ReadEEPR(net, slvIdx, word, static_cast<int>(bytes.size()), bytes.data(), &error);
        if (error != ecErr_None) {
            SetErr(err, error);
            return false;
        }
        _ecSlv_Crc8Update(crc, bytes[0]);
        _ecSlv_Crc8Update(crc, bytes[1]);
    }
    const std::array<std::uint8_t, 2> checksum{crc, 0};
    int error = ecErr_None;
    _ecSlv_WriteEEPR(net, slvIdx, kConfigWords, static_cast<int>(checksum.size()), checksum.data(), &error);
    SetErr(err, error);
    return error == ecErr_None;
}

namespace {

constexpr std::uint16_t kEepromBusy = 0x8000;
constexpr std::uint16_t kEepromCommandBits = 0x0700;
constexpr std::uint16_t kEepromWriteCommand = 0x0200;
constexpr std::uint16_t kEepromWriteEnable = 0x0001;
constexpr std::uint8_t kEepromOfferedToPdi = 0x01;
constexpr std::uint32_t kEepromBusyLimitMs = 1000;
constexpr int kEepromClaimTries = 20;

std::uint16_t ReadEepromControl(int net, int slvIdx) {
    std::array<std::uint8_t, 2> bytes{};
    _ecSlv_ReadReg(net, slvIdx, EscReg::EepromControl, 2, bytes.data(), nullptr);
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

void WriteEepromControl(int net, int slvIdx, std::uint16_t value) {
    const std::array<std::uint8_t, 2> bytes{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    _ecSlv_WriteReg(net, slvIdx, EscReg::EepromControl, 2, bytes.data(), nullptr);
}

bool AwaitNotBusy(int net, int slvIdx) {
    // Polls about once per millisecond, as each pass also costs a register command, and gives up
    // once kEepromBusyLimitMs has passed since the start.
    const std::uint32_t start = win::timeGetTime();
    while ((ReadEepromControl(net, slvIdx) & kEepromBusy) != 0) {
        if (_ecUtl_IsTimeOut(start, kEepromBusyLimitMs)) return false;
        win::Sleep(1);
    }
    return true;
}

}  // namespace

bool _ecSlv_WriteEEPR_ByEsc(int net, int slvIdx, std::uint32_t address, std::uint16_t value) {
    if (!AwaitNotBusy(net, slvIdx)) return false;
    // Take the EEPROM from the process-data interface when it holds it.
    std::optional<std::uint8_t> offeredConfig;
    // Each pass reads the configuration back, so the loop ends early only when the register itself
    // shows the PDI bit clear. For example 0x01 is remembered and 0x00 written, and the next pass
    // reads 0x00 and breaks. offeredConfig stays empty when the bit was clear from the start, and
    // then nothing is handed back at the end.
    for (int attempt = 0; attempt < kEepromClaimTries; ++attempt) {
        std::uint8_t config = 0;
        int error = ecErr_None;
        _ecSlv_ReadReg(net, slvIdx, EscReg::EepromConfig, 1, &config, &error);
        if (error != ecErr_None) return false;
        if ((config & kEepromOfferedToPdi) == 0) break;
        offeredConfig = config;
        const auto taken = static_cast<std::uint8_t>(config & ~kEepromOfferedToPdi);
        _ecSlv_WriteReg(net, slvIdx, EscReg::EepromConfig, 1, &taken, nullptr);
    }
    // Clears a command left over from earlier before the address and data registers are loaded.
    WriteEepromControl(net, slvIdx, static_cast<std::uint16_t>(ReadEepromControl(net, slvIdx) & ~kEepromCommandBits));
    const std::array<std::uint8_t, 4> addressBytes{static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                                                   static_cast<std::uint8_t>(address >> 16),
                                                   static_cast<std::uint8_t>(address >> 24)};
    _ecSlv_WriteReg(net, slvIdx, EscReg::EepromAddress, 4, addressBytes.data(), nullptr);
    const std::array<std::uint8_t, 2> valueBytes{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    _ecSlv_WriteReg(net, slvIdx, EscReg::EepromData, 2, valueBytes.data(), nullptr);
    const std::uint16_t control = ReadEepromControl(net, slvIdx);
    // The command goes last because it starts the write with the address and data already in the
    // registers. Other control bits are kept: 0x0002 becomes 0x0002 | 0x0200 | 0x0001 = 0x0203.
    WriteEepromControl(net, slvIdx, static_cast<std::uint16_t>((control & ~kEepromCommandBits) | kEepromWriteCommand |
                                                               kEepromWriteEnable));
    if (!AwaitNotBusy(net, slvIdx)) return false;
    // The interface is given back only after the busy bit has dropped, so that the PDI does not
    // get the EEPROM in the middle of this write.
    if (offeredConfig) _ecSlv_WriteReg(net, slvIdx, EscReg::EepromConfig, 1, &*offeredConfig, nullptr);
    return true;
}

}  // namespace vexo
