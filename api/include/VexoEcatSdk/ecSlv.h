#ifndef VEXOECATSDK_ECSLV_H
#define VEXOECATSDK_ECSLV_H
/* ecSlv_: slave identity, ESC registers, SII EEPROM, CoE, process data, information and error counters */

#include "VexoEcatSdk/Api.h"

/* ---- ecSlv_: process data ----
 * Bit offset in the process image (bit 0 of byte 0 is 0) of a slave-local
 * channel of the slave with station address wSlvAddr: type 0 digital input,
 * 1 digital output (bits from the slave's first section of that direction),
 * 2 analog input, 3 analog output (from the slave's analog channel maps).
 * 0 on failure: -25 no such slave, -30 no analog map for the channel, -90 the
 * bit lies outside the image; -1 (error 0) for any other type. */
VEXO_API int ecSlv_PDO_GetBitOfs_L(int nNetID, uint16_t wSlvAddr, uint16_t wLocChan, int32_t nChanType,
                                   int* pErrCode);



#endif /* VEXOECATSDK_ECSLV_H */
