#ifndef VEXOECATSDK_ECMSUPERVISION_H
#define VEXOECATSDK_ECMSUPERVISION_H
/* ecmHEMG_, ecmSEMG_, ecmCollA_, ecmMs*_, ecmMPMon_: emergency inputs, collision avoidance, master-slave coupling, motion monitor */

#include "VexoEcatSdk/Api.h"



#endif /* VEXOECATSDK_ECMSUPERVISION_H */
