#ifndef VEXOECATSDK_ECIO_H
#define VEXOECATSDK_ECIO_H
/* ecai, ecao, ecdi, ecdo, ecdiLtc_, ecdiLogBitAddr_, ecdoLogBitAddr_: I/O channels */

#include "VexoEcatSdk/Api.h"



#endif /* VEXOECATSDK_ECIO_H */
