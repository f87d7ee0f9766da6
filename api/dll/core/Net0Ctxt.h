#pragma once
// The memory log's resize hand-shake runs over a bit of network 0's shared
// context. The board manager tells the memory log how to reach that context;
// until it does (or while network 0 has no view) there is none.

#include <cstdint>

#include "WdmNetCtxt.h"

namespace vexo {

using TNet0CtxtGetter = WdmNetCtxt* (*)();

// Null clears the getter.
void _ecDlog_SetNet0CtxtGetter(TNet0CtxtGetter getter);
// Network 0's context view, or null.
WdmNetCtxt* _ecDlog_GetNet0Ctxt();

}  // namespace vexo
