/*
 * Copies the first four bytes of the motion section's header into a word, returning 0 when a
 * lookup fails, so EmergencyInForce then answers false, just as without an emergency.
 */
#include "motion/EmergencyState.h"

#include <cstring>

#include "SharedWord.h"
#include "WdmMgr.h"

namespace vexo {

std::uint32_t MotionHeaderWord(int net) {
    const CWdmMgr& mgr = WdmMgr();
    const TWdmNetEntry* entry = mgr.GetNetEntry(net);
    const WdmNetCtxt* ctxt = entry != nullptr ? entry->NetCtxt : nullptr;
    if (ctxt == nullptr || LoadShared(ctxt->NumAxes) == 0) return 0;
    int ignored = 0;
    const TEcmMotInPDOHeader* header = mgr.GetInPdoHeader(net, &ignored);
    if (header == nullptr) return 0;
    std::uint32_t word = 0;
    std::memcpy(&word, header, sizeof word);
    return word;
}

}  // namespace vexo
