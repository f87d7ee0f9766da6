#ifndef VEXOECATSDK_ECGN_H
#define VEXOECATSDK_ECGN_H
/* ecGn_: device load and unload, device information, board memory, debug data */

#include "VexoEcatSdk/Api.h"



#endif /* VEXOECATSDK_ECGN_H */
