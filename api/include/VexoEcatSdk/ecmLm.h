#ifndef VEXOECATSDK_ECMLM_H
#define VEXOECATSDK_ECMLM_H
/* ecmLm*: list motion */

#include "VexoEcatSdk/Api.h"



#endif /* VEXOECATSDK_ECMLM_H */
