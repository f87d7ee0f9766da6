#pragma once
// Entry and exit lines of the device's entry points on the trace channel:
// "<method>++.  IRP <p>" and "<method>--.  IRP <p>, STATUS <x>".

#include "Irp.h"
#include "Trace.h"

namespace vexo {

inline constexpr int kEntryTraceLevel = 4;

inline void TraceEntry(const char* method, const void* irp) {
  wdm::TraceLine(kEntryTraceLevel, "%s++.  IRP %p\n", method, irp);
}

inline wdm::NTSTATUS TraceExit(const char* method, const void* irp, wdm::NTSTATUS status) {
  wdm::TraceLine(kEntryTraceLevel, "%s--.  IRP %p, STATUS %x\n", method, irp, static_cast<unsigned>(status));
  return status;
}

}  // namespace vexo
