#ifndef VEXOECATSDK_H
#define VEXOECATSDK_H
/*
 * VexoEcatSdk: the C interface of the EtherCAT master board library.
 *
 * Every export except the ecUtl_ utilities takes as its last parameter a
 * pointer to an int error code, which may be null: 0 on success, a negative
 * error code on failure. Records crossing the interface are packed
 * little-endian structures of fixed size. One header per export family.
 *
 * Lines on the terminal: the library writes on the application's standard
 * output and error only the message boxes of ecUtl_ShowError_A/W
 * ("Error: TEXT") and ecUtl_ShowMessage_A/W ("Message: TEXT"). Lines that
 * begin "vexoecatd:" or "[VexoECAT]" come from the driver host, which
 * writes on the standard error it was started with (the application's
 * terminal when both run from one); none fails a call by itself. The one an
 * application's call can go with is "[VexoECAT] <Error> Immediate Answer
 * Timeout!!! Network N gave command C (target T) of process P no answer
 * within 200 ms: the request fails with -5020": see ecErr_DrvNoAnswer in
 * VexoEcatErrCode.h. The README's "Lines on the terminal" explains each.
 */

#include "VexoEcatSdk/Api.h"

#include "VexoEcatSdk/ecGn.h"
#include "VexoEcatSdk/ecDlog.h"
#include "VexoEcatSdk/ecUtl.h"
#include "VexoEcatSdk/ecNet.h"
#include "VexoEcatSdk/ecSlv.h"
#include "VexoEcatSdk/ecCfg.h"
#include "VexoEcatSdk/ecXml.h"
#include "VexoEcatSdk/ecmSx.h"
#include "VexoEcatSdk/ecmHome.h"
#include "VexoEcatSdk/ecmGn.h"
#include "VexoEcatSdk/ecmIx.h"
#include "VexoEcatSdk/ecmMx.h"
#include "VexoEcatSdk/ecmLm.h"
#include "VexoEcatSdk/ecmPtm.h"
#include "VexoEcatSdk/ecmSupervision.h"
#include "VexoEcatSdk/ecIo.h"

#endif /* VEXOECATSDK_H */
