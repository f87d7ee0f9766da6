#ifndef VEXOECATSDK_ECSLV_H
#define VEXOECATSDK_ECSLV_H
/* ecSlv_: slave identity, ESC registers, SII EEPROM, CoE, process data, information and error counters */

#include "VexoEcatSdk/Api.h"



#endif /* VEXOECATSDK_ECSLV_H */
