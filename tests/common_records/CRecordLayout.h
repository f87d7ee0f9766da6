#ifndef C_RECORD_LAYOUT_H
#define C_RECORD_LAYOUT_H
/* Sizes of the public records as a C translation unit sees them. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CRecordSizes {
    size_t verInfo;
    size_t inQueDataDesc;
    size_t inQueTrgCfg;
    size_t pdoLogicSect;
    size_t dioChanMap;
    size_t aioChanMap;
    size_t axisStatus;
    size_t errCode;
} CRecordSizes;

CRecordSizes CRecordLayout_Sizes(void);

/* Error code of a board that does not serve a command, as C names it. */
int CRecordLayout_NotServedCode(void);

#ifdef __cplusplus
}
#endif

#endif
