#ifndef VEXOECATSDK_ECMHOME_H
#define VEXOECATSDK_ECMHOME_H
/* ecmHome*_: homing */

#include "VexoEcatSdk/Api.h"



#endif /* VEXOECATSDK_ECMHOME_H */
