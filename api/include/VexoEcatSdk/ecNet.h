#ifndef VEXOECATSDK_ECNET_H
#define VEXOECATSDK_ECNET_H
/* ecNet_: network state, versions, datagrams, process images, index waits, input capture, options, firmware, distributed clocks */

#include "VexoEcatSdk/Api.h"



#endif /* VEXOECATSDK_ECNET_H */
