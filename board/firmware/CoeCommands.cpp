/*
 * Carries out SDO transfers and SDO Information requests against the object dictionary of the
 * addressed slave. Each handler decodes its head, finds the slave's working mailbox, and only then
 * touches the dictionary or the slave's information exchange. Transfers also consult the
 * SdoScript, which can put an abort in place of the transfer or hold back an upload's answer. An
 * information response is kept as an exchange on the slave, so its later fragments depend on the
 * request that started it.
 */
#include "firmware/CoeCommands.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "EcCoePacket.h"
#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"
#include "slaves/CoeMailbox.h"
#include "slaves/SdoInfo.h"

namespace sim {

namespace {

using vexo::TEcSdoDnldHead;
using vexo::TEcSdoInfoPacket;
using vexo::TEcSdoUpldHead;

// The slave a command addresses, when its CoE mailbox works; else the refusal.
struct MailboxOf {
  // Null exactly when refusal holds a result; callers test this field before using either.
  VirtualSlave* slave = nullptr;
  std::int32_t refusal = 0;
};

// The index is checked before Slave is called with it. An index outside the table gives kBadIndex,
// while a slave that is in the table but absent, or in a state without mailbox, gives
// kMailboxUnavailable.
MailboxOf FindMailbox(NetworkModel& model, const FirmwareCommand& command) {
  const std::size_t index = command.Target();
  if (index >= model.network.SlaveCount()) return {nullptr, result::kBadIndex};
  VirtualSlave& slave = model.network.Slave(index);
  if (!slave.Present() || !CoeMailbox::Available(slave.AlState())) return {nullptr, result::kMailboxUnavailable};
  return {&slave, 0};
}

CommandReply Download(NetworkModel& model, const FirmwareCommand& command, SdoScript& script) {
  const auto head = RecordIn<TEcSdoDnldHead>(command.payload);
  // The data's length is the command's; a command the mailbox could not hold whole is refused.
  if (!head || command.payload.size() != command.header.DataLen) return Refuse(result::kBadPayload);
  const MailboxOf target = FindMailbox(model, command);
  if (target.slave == nullptr) return Refuse(target.refusal);
  // Asked only after the payload and mailbox checks, so a command refused earlier does not reach
  // the script. A non-zero fault is answered as the slave's abort and the dictionary stays
  // unwritten: 0x06020000 becomes -100794368.
  if (const std::uint32_t fault = script.TakeTransferFault(command.network)) {
    return Refuse(result::SdoAbortResult(fault));
  }
  const auto data = command.payload.subspan(sizeof *head);
  const std::uint32_t abortCode = target.slave->Coe().Dictionary().DownloadEntry(head->Index, head->SubIndex, data,
                                                                                 target.slave->AlState());
  return abortCode == 0 ? Done() : Refuse(result::SdoAbortResult(abortCode));
}

// Answers the head followed by exactly BufSize bytes, whatever the entry's size. With BufSize 4
// and an entry of 10 bytes, Delivered is 10 and the first 4 bytes follow; with BufSize 16, the 10
// bytes are followed by 6 zeros. The caller sees a cut-off entry by Delivered exceeding its
// BufSize.
CommandReply Upload(NetworkModel& model, const FirmwareCommand& command, SdoScript& script) {
  auto head = RecordIn<TEcSdoUpldHead>(command.payload);
  // Head and buffer must fit one answer together; subtracting the head from the capacity avoids
  // adding to a size the caller chose.
  if (!head || head->BufSize > AnswerData::kCapacity - sizeof *head) return Refuse(result::kBadPayload);
  const MailboxOf target = FindMailbox(model, command);
  if (target.slave == nullptr) return Refuse(target.refusal);
  if (const std::uint32_t fault = script.TakeTransferFault(command.network)) {
    return Refuse(result::SdoAbortResult(fault));
  }
  const CoeDictionary::Upload upload =
      target.slave->Coe().Dictionary().UploadEntry(head->Index, head->SubIndex, target.slave->AlState());
  if (upload.abortCode != 0) return Refuse(result::SdoAbortResult(upload.abortCode));

  Answer answer = Answer::Completed();
  const auto bytes = answer.data.Resize(sizeof *head + head->BufSize);
  std::fill(bytes.begin(), bytes.end(), 0);
  head->Delivered = static_cast<std::uint16_t>(upload.data.size());
  std::memcpy(bytes.data(), &*head, sizeof *head);
  std::copy_n(upload.data.begin(), std::min<std::size_t>(upload.data.size(), head->BufSize),
              bytes.begin() + sizeof *head);
  // The entry has already been read, so a delayed answer carries the value from the time of the
  // request, not from the cycle in which it is delivered.
  const std::uint32_t delay = script.UploadDelay(command.network);
  if (delay == 0) return CommandReply::AtOnce(answer);
  return CommandReply::Later(answer, DeferredDue::AfterCycles(delay));
}

// Joins two bytes with the low one first: 0x18, 0x10 gives 0x1018.
std::uint16_t Word(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)); }

// The whole response of a new request, or nothing for a malformed one.
std::optional<sdoinfo::Response> Respond(const CoeDictionary& dictionary, const TEcSdoInfoPacket& request) {
  // The header byte carries more than the operation, so the other bits are masked off before the
  // switch.
  const std::uint8_t opCode = request.Header & vexo::SdoInfoOp::OpCodeMask;
  // DataCount is the caller's claim; capping it at the array size keeps the length tests below
  // tied to bytes the packet really has.
  const std::size_t count = std::min<std::size_t>(request.DataCount, sizeof request.Data);
  switch (opCode) {
    case vexo::SdoInfoOp::GetOdList:
      if (count < 2) return std::nullopt;
      return sdoinfo::OdList(dictionary, Word(request.Data));
    case vexo::SdoInfoOp::GetObjDesc:
      if (count < 2) return std::nullopt;
      return sdoinfo::ObjectDescription(dictionary, Word(request.Data));
    case vexo::SdoInfoOp::GetEntryDesc:
      // Two bytes of index, then two single-byte arguments.
      if (count < 4) return std::nullopt;
      return sdoinfo::EntryDescription(dictionary, Word(request.Data), request.Data[2], request.Data[3]);
    default:
      return std::nullopt;
  }
}

CommandReply SdoInformation(NetworkModel& model, const FirmwareCommand& command) {
  auto packet = RecordIn<TEcSdoInfoPacket>(command.payload);
  if (!packet) return Refuse(result::kBadPayload);
  const MailboxOf target = FindMailbox(model, command);
  if (target.slave == nullptr) return Refuse(target.refusal);
  sdoinfo::Exchange& exchange = target.slave->Coe().InfoExchange();

  std::optional<sdoinfo::Fragment> fragment;
  // Only the follow-up bit decides here; the whole byte is echoed in the answer.
  if ((packet->FollowUp & vexo::SdoInfoOp::FollowUpBit) != 0) {
    fragment = exchange.Next();
    if (!fragment) return Refuse(result::kNoSdoInfoExchange);
  } else {
    auto response = Respond(target.slave->Coe().Dictionary(), *packet);
    // A malformed request returns before the exchange is touched, so one in progress can still be
    // continued.
    if (!response) return Refuse(result::kBadPayload);
    if (response->abortCode != 0) {
      // An aborted request does end the exchange in progress; otherwise a follow-up would go on
      // with fragments of the earlier request.
      exchange.Drop();
      return Refuse(result::SdoAbortResult(response->abortCode));
    }
    fragment = exchange.Start(std::move(*response));
  }
  // Zero-initialised, so the bytes of Data after a short fragment are answered as zeros.
  TEcSdoInfoPacket answer{};
  answer.DataCount = static_cast<std::uint16_t>(fragment->data.size());
  answer.FollowUp = packet->FollowUp;
  answer.Header = fragment->header;
  answer.FragmentsLeft = fragment->fragmentsLeft;
  std::copy(fragment->data.begin(), fragment->data.end(), answer.Data);
  return AnswerRecord(answer);
}

}  // namespace

void RegisterCoeCommands(CommandDispatch& commands, std::function<NetworkEngine&(int network)> engineOf,
                         SdoScript& script) {
  using Work = CommandReply (*)(NetworkModel&, const FirmwareCommand&, SdoScript&);
  const auto add = [&](std::uint16_t code, Work work) {
    // The script is held by reference and must outlive the registered handlers; engineOf is copied
    // into each.
    commands.Register(code, [engineOf, work, &script](const FirmwareCommand& command) {
      return engineOf(command.network).Serve([&](NetworkModel model) { return work(model, command, script); });
    });
  };
  add(vexo::CoeCmd::SdoDownload, &Download);
  add(vexo::CoeCmd::SdoUpload, &Upload);
  // Adapts the handler without a script parameter: scripted faults and delays do not apply to SDO
  // Information.
  add(vexo::CoeCmd::SdoInfo,
      [](NetworkModel& model, const FirmwareCommand& command, SdoScript&) { return SdoInformation(model, command); });
}

}  // namespace sim
