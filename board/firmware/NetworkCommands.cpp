/*
 * Serves the network-wide commands. AL state, slave scan and DC step go whole to the network's
 * engine, which makes the reply. A raw datagram runs here instead: inside Serve, SendDatagram
 * checks the record, runs it on the model's network and answers with the header followed by the
 * data.
 */
#include "firmware/NetworkCommands.h"

#include <array>
#include <cstring>
#include <algorithm>
#include <utility>

#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"
#include "firmware/RawDatagram.h"

namespace sim {

namespace {

CommandReply SendDatagram(NetworkModel& model, const FirmwareCommand& command) {
  auto header = RecordIn<RawDatagramHeader>(command.payload);
  // The payload must really hold the Len bytes it announces, since they are copied out below.
  if (!header || header->Len > kMaxDatagramData || command.payload.size() < sizeof *header + header->Len) {
    return Refuse(result::kBadPayload);
  }
  if (header->Cmd < ecat::APRD || header->Cmd > ecat::FRMW) return Refuse(result::kBadDatagram);
  std::array<std::uint8_t, sizeof(RawDatagramHeader) + kMaxDatagramData> answer{};
  // A view into answer, so what RunDatagram writes there is already in place behind the header.
  const auto data = std::span(answer).subspan(sizeof *header, header->Len);
  std::copy_n(command.payload.begin() + sizeof *header, header->Len, data.begin());
  if (RunDatagram(model.network, *header, data) == 0) return Refuse(result::kNoSlaveAnswered);
  std::memcpy(answer.data(), &*header, sizeof *header);
  return CommandReply::AtOnce(Answer::Completed(0, std::span(answer).first(sizeof *header + header->Len)));
}

}  // namespace

void RegisterNetworkCommands(CommandDispatch& commands, std::function<NetworkEngine&(int network)> engineOf) {
  commands.Register(command::kSetAlState, [engineOf](const FirmwareCommand& command) {
    return engineOf(command.network).SetAlState(command);
  });
  commands.Register(command::kScanSlaves, [engineOf](const FirmwareCommand& command) {
    return engineOf(command.network).ScanSlaves(command);
  });
  commands.Register(command::kDcStep, [engineOf](const FirmwareCommand& command) {
    return engineOf(command.network).DcStep(command);
  });
  // Moving engineOf works only in the last registration, since the earlier ones copy it.
  commands.Register(command::kRawDatagram, [engineOf = std::move(engineOf)](const FirmwareCommand& command) {
    return engineOf(command.network).Serve([&](NetworkModel model) { return SendDatagram(model, command); });
  });
}

}  // namespace sim
