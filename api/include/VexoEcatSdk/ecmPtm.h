#ifndef VEXOECATSDK_ECMPTM_H
#define VEXOECATSDK_ECMPTM_H
/* ecmPtm*: point-table motion */

#include "VexoEcatSdk/Api.h"



#endif /* VEXOECATSDK_ECMPTM_H */
