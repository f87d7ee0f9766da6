// Configuration mirror of board commands and answers: keeps the shared
// context in step with what each command does on the board, so that every
// process sees the effect without asking the board.

#include "vexoecatdevice.h"

namespace vexo {

// A command on its way to the mailbox, whatever the board later answers.
void VexoECATDevice::DspCmd_MirrorToNetCtxt(unsigned, const DspCmdHdr&, std::span<const std::uint8_t>) {
  // The mirrored command codes come with the input cycle's configuration
  // tables; until then no command changes the context here.
}

// An answer whose effect is complete on the board (done).
void VexoECATDevice::DspAnswer_MirrorToNetCtxt(unsigned, const DspCmdHdr&, std::span<const std::uint8_t>) {
  // As above: the answer codes that update the context come with those tables.
}

}  // namespace vexo
