#ifndef VEXOECATSDK_ECMGN_H
#define VEXOECATSDK_ECMGN_H
/* ecmGn_: axis-to-slave maps and the motion-parameter file */

#include "VexoEcatSdk/Api.h"



#endif /* VEXOECATSDK_ECMGN_H */
