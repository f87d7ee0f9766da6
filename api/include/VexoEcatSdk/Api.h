#ifndef VEXOECATSDK_API_H
#define VEXOECATSDK_API_H
/* What every export declaration needs: the C linkage and visibility of the
 * exports, the error codes and the records crossing the interface. */

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include "VexoEcatErrCode.h"
#include "VexoEcatRecords.h"

#ifdef __cplusplus
#define VEXO_EXTERN_C extern "C"
#else
#define VEXO_EXTERN_C
#endif

#define VEXO_API VEXO_EXTERN_C __attribute__((visibility("default")))

#endif /* VEXOECATSDK_API_H */
