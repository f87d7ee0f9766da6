#pragma once
// What the host's transport sees of a device: its name and the entry point
// of every request. Dispatch either completes the request before returning
// (and returns its status) or marks it pending, returns STATUS_PENDING and
// completes it later.

#include <string>

#include "Irp.h"

namespace wdm {

class DeviceObject {
 public:
  virtual ~DeviceObject() = default;
  // "VexoECATMaster<unit>"
  virtual const std::string& Name() const = 0;
  virtual NTSTATUS Dispatch(Irp& irp) = 0;
};

}  // namespace wdm
