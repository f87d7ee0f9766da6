#ifndef VEXOECATSDK_ECMMX_H
#define VEXOECATSDK_ECMMX_H
/* ecmMx*_: multi-axis moves */

#include "VexoEcatSdk/Api.h"



#endif /* VEXOECATSDK_ECMMX_H */
