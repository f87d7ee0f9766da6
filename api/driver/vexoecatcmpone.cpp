// Compare notifications: request 850 hands the driver the calling
// application's event for an axis (or takes it back; a handle that is no
// event of the caller is refused), request 851 the one-shot compare
// condition in counts; the application's board command that enables the
// one-shot compare switches the test, and the input cycle runs it. Objects
// are per application and axis, so two applications watching one axis each
// have their own event set.

#include <mutex>

#include "AppFileCtxt.h"
#include "EcErrCode.h"
#include "RequestBuffer.h"
#include "Trace.h"
#include "UserProcess.h"
#include "vexoecatdevice.h"

namespace vexo {

namespace {

constexpr std::size_t kSlotNet = 1;
constexpr std::size_t kSlotAxis = 2;
constexpr std::size_t kSlotHandlerType = 3;
constexpr std::size_t kSlotEvent = 4;
constexpr std::size_t kSlotCntrType = 3;
constexpr std::size_t kSlotMethod = 4;
constexpr std::size_t kSlotRefPos = 5;

std::int32_t AppNumberOf(const wdm::FileObject* file) {
  const auto* context = file != nullptr ? dynamic_cast<const AppFileCtxt*>(file->fsContext.get()) : nullptr;
  return context != nullptr ? context->AppNumber : 0;
}

}  // namespace

void VexoECATDevice::CmpOne_OnInPDO(unsigned net, const std::uint8_t* image) {
  CmpOneNet& list = *cmpOne_[net];
  const std::uint32_t imageSize = InPDOSize(net);
  std::lock_guard lock(list.Lock);
  list.OnInPDO(NetCtxt(net), image, imageSize);
}

void VexoECATDevice::API_CmpOne_SetHandler(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  const wdm::FileObject* file = request.Irp().File();
  const std::int32_t owner = AppNumberOf(file);
  const std::uint16_t axis = request.Value16(kSlotAxis);
  const std::uint32_t handlerType = request.Value(kSlotHandlerType);
  const std::uint64_t handle = request.Address(kSlotEvent);
  wdm::TraceLine(4, "CmpOne_SetHandler (pAppFileCtxt=0x%X, Axis=%d, HandlerType=%d, hEvent=0x%x)\n",
                 static_cast<unsigned>(owner), axis, static_cast<int>(handlerType), static_cast<unsigned>(handle));
  // Referenced and allocated here, at passive level, outside the lock.
  std::unique_ptr<wdm::EventReference> event;
  if (handlerType != 0) {
    event = request.Irp().File()->Process().ReferenceEvent(handle);
    wdm::TraceLine(4, "pCmpOne->pNotiEvent KEvent Object Created = 0x%x\n",
                   event ? static_cast<unsigned>(event->Fd()) : 0u);
    // A handle that names no event of the caller (another kind of
    // descriptor, or none) is refused; the axis keeps what it had.
    if (!event) {
      request.SetIrpOutBuf(ecErr_BadHandle);
      return;
    }
  }
  auto node = CmpOneNet::Prepare();
  {
    std::lock_guard lock(cmpOne_[net]->Lock);
    if (CmpOne* object = cmpOne_[net]->FindOrLink(owner, axis, node)) {
      object->NotiEvent.swap(event);  // the previous event is released below
      object->SampleCount = 0;
      object->HandlerType = static_cast<std::uint8_t>(handlerType);
    }
  }
  // A released event and an unused node are freed here, outside the lock.
  request.SetIrpOutBuf(0);
}

void VexoECATDevice::API_CmpOne_SetEnv(RequestBuffer& request) {
  const std::uint32_t net = request.Value(kSlotNet);
  if (!CheckNet(request, net)) return;
  const std::int32_t owner = AppNumberOf(request.Irp().File());
  const std::uint16_t axis = request.Value16(kSlotAxis);
  const std::uint8_t counter = request.Value8(kSlotCntrType);
  const std::uint8_t method = request.Value8(kSlotMethod);
  const auto reference = static_cast<std::int32_t>(request.Value(kSlotRefPos));
  wdm::TraceLine(4, "CmpOne_SetEnv (pAppFileCtxt=0x%X, Axis=%d, CmpCntrType=%d, CmpMethod=0x%x, iCmpRefPos=%d)\n",
                 static_cast<unsigned>(owner), axis, counter, method, reference);
  auto node = CmpOneNet::Prepare();
  {
    std::lock_guard lock(cmpOne_[net]->Lock);
    if (CmpOne* object = cmpOne_[net]->FindOrLink(owner, axis, node)) {
      object->CmpCntrType = counter;
      object->CmpMethod = method;
      object->CmpRefPos = reference;
    }
  }
  request.SetIrpOutBuf(0);
}

void VexoECATDevice::CmpOne_SetEnable(unsigned net, const wdm::FileObject* file, unsigned axis, bool enable) {
  if (net >= kNetsPerBoard) return;
  const std::int32_t owner = AppNumberOf(file);
  wdm::TraceLine(4, "CmpOne_SetEnable (pAppFileCtxt=0x%X, Axis=%d, IsEnable=%d)\n", static_cast<unsigned>(owner),
                 static_cast<int>(axis), enable ? 1 : 0);
  auto node = CmpOneNet::Prepare();
  std::lock_guard lock(cmpOne_[net]->Lock);
  if (CmpOne* object = cmpOne_[net]->FindOrLink(owner, static_cast<std::uint16_t>(axis), node)) {
    object->SampleCount = 0;
    object->Enable = enable ? 1 : 0;
  }
}

void VexoECATDevice::CmpOne_RemoveApp(unsigned net, std::int32_t appNumber) {
  CmpOneNet::Objects removed;
  {
    std::lock_guard lock(cmpOne_[net]->Lock);
    removed = cmpOne_[net]->TakeOf(appNumber);
  }
  // Freed here, their events released, outside the lock.
}

void VexoECATDevice::CmpOne_RemoveAll() {
  for (unsigned net = 0; net < kNetsPerBoard; ++net) {
    CmpOneNet::Objects removed;
    {
      std::lock_guard lock(cmpOne_[net]->Lock);
      removed = cmpOne_[net]->TakeAll();
    }
  }
}

}  // namespace vexo
