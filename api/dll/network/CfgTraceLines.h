#pragma once
// Parameter lines that the configuration exports add to their call trace.

#include "ApiCallLog.h"
#include "VexoEcatRecords.h"

namespace vexo {

void TraceNetCfgIn(TApiCallLog* log, const TEcNetCfgHeader& hdr);
void TraceNetCfgOut(TApiCallLog* log, const TEcNetCfgHeader& hdr);
void TraceSlaveCfgIn(TApiCallLog* log, int slvIdx, const TEcSlaveCfg& cfg);
void TraceSlaveCfgOut(TApiCallLog* log, int slvIdx, const TEcSlaveCfg& cfg);
// The map as given to the setter (types 0-3) and as read by the getter.
void TraceChanMapIn(TApiCallLog* log, int mapType, const void* map);
void TraceChanMapOut(TApiCallLog* log, int mapType, const void* map);

}  // namespace vexo
