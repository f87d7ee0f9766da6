#ifndef VEXOECATSDK_ECCFG_H
#define VEXOECATSDK_ECCFG_H
/* ecCfg_ and ecCfgFile_: network configuration by calls and from the saved file */

#include "VexoEcatSdk/Api.h"



#endif /* VEXOECATSDK_ECCFG_H */
