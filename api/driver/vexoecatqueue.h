#pragma once
// Request queue of the board device: reads and writes pass through it one at
// a time and complete with no data.

#include "RequestQueue.h"

namespace vexo {

class VexoECATDevice;

class VexoECATQueue final : public wdm::RequestQueue {
 public:
  explicit VexoECATQueue(VexoECATDevice& device) : device_(device) {}

 protected:
  void StartIo(wdm::Irp& irp) override;

 private:
  VexoECATDevice& device_;
};

}  // namespace vexo
