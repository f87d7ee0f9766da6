#ifndef VEXOECATSDK_ECMSX_H
#define VEXOECATSDK_ECMSX_H
/* ecmSx*_, ecm_ODM_: single-axis configuration, control, moves, status, outputs, compare, slow-down */

#include "VexoEcatSdk/Api.h"



#endif /* VEXOECATSDK_ECMSX_H */
