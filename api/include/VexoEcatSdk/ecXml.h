#ifndef VEXOECATSDK_ECXML_H
#define VEXOECATSDK_ECXML_H
/* ecXml_: the ESI reader */

#include "VexoEcatSdk/Api.h"



#endif /* VEXOECATSDK_ECXML_H */
