// The owned marks of a network (NetMarks.h): taken and given back by the
// handles of the processes that set them, ended with a handle that closes.

#include "AppFileCtxt.h"
#include "EcErrCode.h"
#include "NetMarks.h"
#include "RequestBuffer.h"
#include "vexoecatdevice.h"

namespace vexo {

void VexoECATDevice::API_NetMark(RequestBuffer& request, bool take) {
  const std::uint32_t net = request.Value(NetMarks::kSlotNet);
  if (!CheckNet(request, net)) return;
  const auto mark = NetMarks::IndexOf(request.Value(NetMarks::kSlotMark));
  auto* context = dynamic_cast<AppFileCtxt*>(request.Irp().File()->fsContext.get());
  if (!mark || context == nullptr) {
    request.SetIrpOutBuf(ecErr_OutOfRange);
    return;
  }
  if (!take) {
    netMarks_.Give(NetCtxt(net), net, *mark, context->MarkHolds);
    request.SetIrpOutBuf(0);
    return;
  }
  const bool exclusive = request.Value(NetMarks::kSlotExclusive) != 0;
  const std::uint32_t held = netMarks_.Take(NetCtxt(net), net, *mark, exclusive, context->MarkHolds) ? 1 : 0;
  request.SetIrpOutBuf_WithData(0, &held, sizeof held);
}

void VexoECATDevice::NetMark_EndHolder(wdm::FileObject* file) {
  auto* context = file != nullptr ? dynamic_cast<AppFileCtxt*>(file->fsContext.get()) : nullptr;
  if (context == nullptr) return;
  for (unsigned net = 0; net < GetNetCount(); ++net) netMarks_.EndHolder(NetCtxt(net), net, context->MarkHolds);
}

}  // namespace vexo
