#pragma once
// Results the simulated firmware answers when it refuses a command. Board
// results are negative and pass through the driver and the library
// unchanged, so each names one cause.

#include <cstdint>

namespace sim::result {

// A table index (section, slave, channel map, axis) outside its table.
inline constexpr std::int32_t kBadIndex = -21010;
// A payload shorter than its record, or a field value the board cannot take.
inline constexpr std::int32_t kBadPayload = -21011;
// The board's storage (ESC data items, a slave's information items) is full.
inline constexpr std::int32_t kStorageFull = -21012;
// The slave is not a drive: it has no axis layout.
inline constexpr std::int32_t kNotADrive = -21013;
// No slave answered a raw datagram (its working counter stayed 0), the
// slave a command addresses is absent, or a network state request above
// INIT finds none of the network's slaves present.
inline constexpr std::int32_t kNoSlaveAnswered = -21020;
// A raw datagram command the board does not know.
inline constexpr std::int32_t kBadDatagram = -21021;
// The slave's CoE mailbox does not work: the slave is absent, or in a state
// without mailbox (INIT, BOOT).
inline constexpr std::int32_t kMailboxUnavailable = -21030;
// A follow-up of an SDO Information exchange when none is in progress.
inline constexpr std::int32_t kNoSdoInfoExchange = -21031;
// A firmware chunk with no download started on the network.
inline constexpr std::int32_t kNoImageStarted = -21040;
// A firmware information block that does not fit the image written (no
// magic, another byte count).
inline constexpr std::int32_t kBadImageInfo = -21041;

// An SDO transfer or SDO Information request the slave aborted: the CoE
// abort code, negated (every abort code lies below 2^31).
constexpr std::int32_t SdoAbortResult(std::uint32_t abortCode) {
  return -static_cast<std::int32_t>(abortCode & 0x7FFFFFFFu);
}

// The slave stopped short of the AL state asked of it.
inline constexpr std::int32_t kStateRefused = -21050;
// Drive axes. The axis's drive is not in operation (servo off).
inline constexpr std::int32_t kServoOff = -21201;
// The axis's drive reports an alarm.
inline constexpr std::int32_t kDriveAlarm = -21202;
// A move runs on the axis, or it is under velocity or torque control.
inline constexpr std::int32_t kAxisBusy = -21203;
// The drive's slave is not in OP: it takes no control word.
inline constexpr std::int32_t kDriveNotReady = -21204;
// The drive did not carry out a servo or alarm-reset request in time.
inline constexpr std::int32_t kDriveRequestFailed = -21205;
// The move would start from a software limit outward.
inline constexpr std::int32_t kAtSoftLimit = -21206;
// The axis's external stop input reads active.
inline constexpr std::int32_t kExternalStopActive = -21207;
// An emergency stop (a hardware input or the software emergency) is in force.
inline constexpr std::int32_t kEmergencyActive = -21208;
// The axis does not follow a master axis.
inline constexpr std::int32_t kNotFollowing = -21209;
// A move given by time cannot be done within the drive's highest speed and
// acceleration (the board description's max-speed and max-acceleration).
inline constexpr std::int32_t kBeyondDriveLimits = -21210;
// The slave's master follows the slave, directly or through other following
// axes: starting the coupling would close a ring.
inline constexpr std::int32_t kCouplingRing = -21211;

// Point tables. The table has no room for the whole batch of points; it
// takes none of them.
inline constexpr std::int32_t kPointTableFull = -21130;
// The point table has not been begun.
inline constexpr std::int32_t kPointTableNotBegun = -21131;
// An axis ended the table's playback; it takes no more points until it is
// begun or ended again.
inline constexpr std::int32_t kPointTableFailed = -21132;

}  // namespace sim::result
