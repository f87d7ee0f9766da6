// The kernel-side services the input cycle runs once per cycle for a
// network, in this order: input capture, common triggers, axis monitors,
// compare notifications, latch channels. Each sees the network's new
// `InPDOImage`; a capture channel that uses a common trigger therefore sees
// the trigger state of the previous cycle. Input capture and common
// triggers live with the capture requests, the latch channels and the axis
// monitors with theirs; compare notifications have no channels yet, so
// their pass has nothing to do.

#include "vexoecatdevice.h"

namespace vexo {

void VexoECATDevice::CmpOne_OnInPDO(unsigned, const std::uint8_t*) {}

// Compare command 900 sets the enable of the requesting application's
// notification of the axis; without notifications there is none to set.
void VexoECATDevice::CmpOne_SetEnable(unsigned, const wdm::FileObject*, unsigned, bool) {}

}  // namespace vexo
