#pragma once
// Moving a firmware image between a file and the board's flash: the
// download (with the optional read-back verification), the upload and the
// read of the stored image's information block. Each runs in its caller's
// thread to the end and keeps the network's status record (FwStatus.h).

#include <cstdint>

#include "VexoEcatRecords.h"

namespace vexo {

// Time-outs the board gets for the firmware commands.
inline constexpr std::uint16_t kFwDnldTimeoutMs = 5000;
inline constexpr std::uint16_t kFwInfoTimeoutMs = 1000;    // information read and verification
inline constexpr std::uint16_t kFwUpldTimeoutMs = 3000;    // the upload's reads

// True when the transfer ran to its end or was cancelled; false with the
// error written otherwise.
bool FwDownload(int net, const char* filePath, bool verify, int* err);
bool FwUpload(int net, const char* filePath, int* err);
// The information block as the board stores it (the magic not examined);
// false with the error, the record untouched, when the board did not answer.
bool FwReadFileInfo(int net, TEcFwFileInfo& info, std::uint16_t timeoutMs, int* err);

}  // namespace vexo
