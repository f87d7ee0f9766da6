#ifndef VEXOECATSDK_H
#define VEXOECATSDK_H
/*
 * VexoEcatSdk: the C interface of the EtherCAT master board library.
 *
 * Every export except the ecUtl_ utilities takes as its last parameter a
 * pointer to an int error code, which may be null: 0 on success, a negative
 * error code on failure. Records crossing the interface are packed
 * little-endian structures of fixed size.
 */

#include <stdint.h>

#include "VexoEcatErrCode.h"
#include "VexoEcatRecords.h"

#ifdef __cplusplus
#define VEXO_EXTERN_C extern "C"
#else
#define VEXO_EXTERN_C
#endif

#define VEXO_API VEXO_EXTERN_C __attribute__((visibility("default")))

#endif /* VEXOECATSDK_H */
