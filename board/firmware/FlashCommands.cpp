/*
 * Moves a firmware image between the host and the board's flash, one packet per command. A
 * download is spread over several commands: the phase byte of each decides whether the flash
 * starts an image, appends to it or commits it, so the flash object carries the state from one
 * command to the next. An upload only reads the flash and answers in the layout of its own
 * request. Both handlers check the packet's length before they touch the flash.
 */
#include "firmware/FlashCommands.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "EcFwPackets.h"
#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"

namespace sim {

namespace {

using vexo::TEcFwDnldPacket;
using vexo::TEcFwUpldPacket;

constexpr std::size_t kDnldHeadBytes = offsetof(TEcFwDnldPacket, Data);
constexpr std::size_t kUpldHeadBytes = offsetof(TEcFwUpldPacket, Data);

// The flash reports 0 for success; another value goes back to the host unchanged as the refusal's
// result.
CommandReply Answered(std::int32_t result) { return result == 0 ? Done() : Refuse(result); }

CommandReply Download(FirmwareFlash& flash, const FirmwareCommand& command) {
  if (command.payload.size() < kDnldHeadBytes) return Refuse(result::kBadPayload);
  const std::uint8_t phase = command.payload[0];
  std::uint16_t count = 0;
  std::memcpy(&count, command.payload.data() + offsetof(TEcFwDnldPacket, Count), sizeof count);
  // The count is the sender's claim, so it is compared with the bytes that came before subspan
  // uses it; subspan past the end is undefined.
  if (command.payload.size() < kDnldHeadBytes + count) return Refuse(result::kBadPayload);
  const auto data = command.payload.subspan(kDnldHeadBytes, count);

  if (phase == vexo::FwDnldPhase::FileInfo) {
    const auto info = RecordIn<TEcFwFileInfo>(data);
    if (count != sizeof(TEcFwFileInfo) || !info) return Refuse(result::kBadPayload);
    return Answered(flash.Commit(command.network, *info));
  }
  if (count == 0 || count > vexo::kFwChunkBytes) return Refuse(result::kBadPayload);
  switch (phase) {
    case vexo::FwDnldPhase::FirstChunk:
      return Answered(flash.StartImage(command.network, data));
    // The last chunk is appended like the others; the image is committed only by the later file
    // information packet.
    case vexo::FwDnldPhase::NextChunk:
    case vexo::FwDnldPhase::LastChunk:
      return Answered(flash.AppendChunk(command.network, data));
    default:
      return Refuse(result::kBadPayload);
  }
}

CommandReply Upload(const FirmwareFlash& flash, const FirmwareCommand& command) {
  auto packet = RecordIn<TEcFwUpldPacket>(command.payload);
  if (!packet) return Refuse(result::kBadPayload);
  std::size_t count = 0;
  bool last = false;
  if (packet->Request == vexo::FwUpldRequest::FileInfo) {
    const TEcFwFileInfo info = flash.StoredInfo();
    std::memcpy(packet->Data, &info, sizeof info);
    count = sizeof info;
  } else if (packet->Request == vexo::FwUpldRequest::Chunk) {
    // The sign is checked before the cast, which would turn -1 into a huge offset.
    if (packet->Offset < 0) return Refuse(result::kBadIndex);
    const auto chunk = flash.ReadChunk(static_cast<std::size_t>(packet->Offset), vexo::kFwChunkBytes, last);
    if (!chunk) return Refuse(result::kBadIndex);
    std::copy_n(chunk->begin(), chunk->size(), packet->Data);  // the chunk past the end is empty
    count = chunk->size();
  } else {
    return Refuse(result::kBadPayload);
  }
  packet->EndFlag = last ? 1 : 0;
  packet->Count = static_cast<std::uint16_t>(count);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&*packet);
  // The answer has the full chunk length even for a short chunk; Count tells how many data bytes
  // count.
  return CommandReply::AtOnce(Answer::Completed(0, std::span(bytes, kUpldHeadBytes + vexo::kFwChunkBytes)));
}

}  // namespace

// The handlers hold the flash by reference, so it must outlive the dispatch they are registered
// with.
void RegisterFlashCommands(CommandDispatch& commands, FirmwareFlash& flash) {
  commands.Register(vexo::FwCmd::Download,
                    [&flash](const FirmwareCommand& command) { return Download(flash, command); });
  commands.Register(vexo::FwCmd::Upload,
                    [&flash](const FirmwareCommand& command) { return Upload(flash, command); });
}

}  // namespace sim
