#pragma once
// The CoE family of board commands, carried out with the addressed slave
// (target = slave index, its line position):
//   47 SDO download: TEcSdoDnldHead and the data; the data's length is the
//      command's length less the head (the head's count byte holds only its
//      low 8 bits);
//   48 SDO upload: TEcSdoUpldHead; answered with the head, the number of
//      bytes the entry holds at offset 6 and as many of them as the
//      caller's buffer takes (n) at offset 8, the rest of the n bytes zero;
//   49 SDO Information: TEcSdoInfoPacket; a request with follow-up 0 starts
//      a new exchange on the slave (replacing one in progress) and answers
//      its first fragment, follow-up 1 answers the next fragment of the
//      exchange in progress.
// A slave without working mailbox is refused with result::kMailboxUnavailable,
// a slave's abort with result::SdoAbortResult(abort code).

#include <functional>

#include "firmware/CommandDispatch.h"
#include "firmware/NetworkEngine.h"
#include "firmware/SdoScript.h"

namespace sim {

void RegisterCoeCommands(CommandDispatch& commands, std::function<NetworkEngine&(int network)> engineOf,
                         SdoScript& script);

}  // namespace sim
