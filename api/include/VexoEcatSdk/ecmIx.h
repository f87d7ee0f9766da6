#ifndef VEXOECATSDK_ECMIX_H
#define VEXOECATSDK_ECMIX_H
/* ecmIx*_: interpolation */

#include "VexoEcatSdk/Api.h"



#endif /* VEXOECATSDK_ECMIX_H */
