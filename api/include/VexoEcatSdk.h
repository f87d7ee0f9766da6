#ifndef VEXOECATSDK_H
#define VEXOECATSDK_H
/*
 * VexoEcatSdk: the C interface of the EtherCAT master board library.
 *
 * Every export except the ecUtl_ utilities takes as its last parameter a
 * pointer to an int error code, which may be null: 0 on success, a negative
 * error code on failure. Records crossing the interface are packed
 * little-endian structures of fixed size. One header per export family.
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
