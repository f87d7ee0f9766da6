// Open and close of a handle: the application context and the views of the
// shared blocks in the calling process.

#include <new>

#include "AppFileCtxt.h"
#include "EcmQueCtl.h"
#include "NetFlags.h"
#include "Trace.h"
#include "UserProcess.h"
#include "vexoecatdevice.h"

namespace vexo {

std::uint64_t VexoECATDevice::MapView(wdm::UserProcess& process, const wdm::SharedBlock& block) {
  return process.MapBlock(block);
}

wdm::NTSTATUS VexoECATDevice::Create(wdm::Irp& irp) {
  wdm::TraceLine(4, "VexoECATDevice::Create++.  IRP %p\n", static_cast<void*>(&irp));
  wdm::FileObject* file = irp.File();
  std::unique_ptr<AppFileCtxt> context(new (std::nothrow) AppFileCtxt);
  if (file == nullptr || !context) {
    const wdm::NTSTATUS status = file == nullptr ? wdm::STATUS_INVALID_PARAMETER : wdm::STATUS_INSUFFICIENT_RESOURCES;
    wdm::TraceLine(4, "VexoECATDevice::Create--.  IRP %p, STATUS %x,  m_AppCount=%d\n", static_cast<void*>(&irp),
                   static_cast<unsigned>(status), AppCount());
    return CompleteRequest(irp, status);
  }

  std::lock_guard lock(openCloseLock_);
  context->AppNumber = ++appNumberCounter_;
  wdm::UserProcess& process = file->Process();
  for (unsigned net = 0; net < GetNetCount(); ++net) {
    const NetBlocks& blocks = *nets_[net];
    context->NetCtxtAddr[net] = MapView(process, blocks.CtxBlock());
    wdm::TraceLine(4, "<%s>: Mapped User Space(WdmNetCtxt[%d]) = %X\n", "VexoECATDevice::WdmNetCtxt_MapToUserSpace",
                   static_cast<int>(net), static_cast<unsigned>(context->NetCtxtAddr[net]));
    context->InPDOAddr[net] = MapView(process, blocks.InBlock());
    context->OutPDOAddr[net] = MapView(process, blocks.OutBlock());
    // No other handle open: a configuration download that was cut off is forgotten.
    if (AppCount() <= 0) ClearBits(NetCtxt(net).NetFlags, NetFlags::CfgFileLoading);
  }
  file->fsContext = std::move(context);
  const std::int32_t count = appCount_.fetch_add(1) + 1;
  wdm::TraceLine(4, "VexoECATDevice::Create--.  IRP %p, STATUS %x,  m_AppCount=%d\n", static_cast<void*>(&irp), 0u,
                 count);
  return CompleteRequest(irp, wdm::STATUS_SUCCESS);
}

void VexoECATDevice::OrphanChannelsOfEnded(wdm::UserProcess& process) {
  const auto pid = static_cast<std::uint32_t>(process.ProcessId());
  const auto eachChannel = [this](const auto& action) {
    for (unsigned net = 0; net < GetNetCount(); ++net) {
      WdmNetCtxt& ctx = NetCtxt(net);
      for (TEcmLmCtl& ctl : ctx.LmCtl) action(ctl);
      for (TEcmPtmCtl& ctl : ctx.PtmCtl) action(ctl);
    }
  };
  bool owns = false;
  eachChannel([&](const TEcmLmCtl& ctl) {
    owns = owns || (pid != 0 && TestBits(ctl.Flags, QueCtlFlags::kActive) && LoadShared(ctl.OwnerPid) == pid);
  });
  // A live owner keeps its channels (its handle may close before it ends
  // them, when the network does not cycle).
  if (!owns || !process.HasEnded(kOwnerEndWait)) return;
  eachChannel([&](TEcmLmCtl& ctl) {
    if (OrphanChannel(ctl, pid)) wdm::TraceLine(4, "<%s>: owner %u ended\n", "VexoECATDevice::Close", pid);
  });
}

wdm::NTSTATUS VexoECATDevice::Close(wdm::Irp& irp) {
  wdm::TraceLine(4, "VexoECATDevice::Close++.  IRP %p\n", static_cast<void*>(&irp));
  wdm::FileObject* file = irp.File();
  // Before the lock: it may wait a moment for an ending process to end.
  if (file != nullptr && file->fsContext) OrphanChannelsOfEnded(file->Process());
  std::lock_guard lock(openCloseLock_);
  auto* context = file != nullptr ? dynamic_cast<AppFileCtxt*>(file->fsContext.get()) : nullptr;
  if (context != nullptr) {
    CompletePendingOf(file);  // normally done at clean-up already
    wdm::UserProcess& process = file->Process();
    FastStart_EndPoster(*context);
    for (unsigned net = 0; net < kNetsPerBoard; ++net) {
      if (context->NetCtxtAddr[net] != 0) {
        wdm::TraceLine(4, "<%s>: Unmap User Space(WdmNetCtxt[%d]) = %X\n",
                       "VexoECATDevice::WdmNetCtxt_UnmapFromUserSpace", static_cast<int>(net),
                       static_cast<unsigned>(context->NetCtxtAddr[net]));
        process.UnmapBlock(std::exchange(context->NetCtxtAddr[net], 0));
      }
      if (context->InPDOAddr[net] != 0) process.UnmapBlock(std::exchange(context->InPDOAddr[net], 0));
      if (context->OutPDOAddr[net] != 0) process.UnmapBlock(std::exchange(context->OutPDOAddr[net], 0));
      InQue_RemoveApp(net, context->AppNumber);
      DiLtc_RemoveApp(net, context->AppNumber);
      CmpOne_RemoveApp(net, context->AppNumber);
    }
    file->fsContext.reset();
    // Only a handle that was opened counts down.
    if (appCount_.load() > 0 && appCount_.fetch_sub(1) == 1) {
      // Last handle gone: no application watches the axis monitors any more.
      MPMon_RemoveAll();
    }
  }
  wdm::TraceLine(4, "VexoECATDevice::Close--.  IRP %p, STATUS %x, m_AppCount=%d\n", static_cast<void*>(&irp), 0u,
                 AppCount());
  return CompleteRequest(irp, wdm::STATUS_SUCCESS);
}

}  // namespace vexo
