#ifndef VEXOECATSDK_ECCFG_H
#define VEXOECATSDK_ECCFG_H
/* ecCfg_ and ecCfgFile_: network configuration by calls and from the saved file */

#include "VexoEcatSdk/Api.h"

/* ---- ecCfg_: a network's configuration, written record by record ----
 * A configuration sequence: ecCfg_Start, ecCfg_SetNetConfig, the output and
 * input PDO logic sections, the slave records, the DI, DO, AI and AO channel
 * maps, the ESC data items, ecCfg_End. The header must come before slave
 * records and ESC data items: their slave index is checked against the
 * header's slave count (-25). Each call returns 1 on success, else 0 with
 * the error: -20 bad network, -9 network not cycling, -60 null record or a
 * value out of range, or the board command's own error. */
VEXO_API uint8_t ecCfg_Start(int nNetID, int nValue, int* pErrCode);
/* Ends the sequence; on success the host tables must be built again. */
VEXO_API uint8_t ecCfg_End(int nNetID, int nValue, int* pErrCode);
/* A CycTime of 0 is replaced by 1000 in the caller's header (also when the
 * header is then refused); at most 16 sections per direction and 1000 slaves. */
VEXO_API uint8_t ecCfg_SetNetConfig(int nNetID, TEcNetCfgHeader* pNetCfgHeader, int* pErrCode);
VEXO_API uint8_t ecCfg_GetNetConfig(int nNetID, TEcNetCfgHeader* pNetCfgHeader, int* pErrCode);
/* Section indexes 0-15. */
VEXO_API uint8_t ecCfg_SetOutPDOLogicSect(int nNetID, int nSectIdx, TEcPdoLogicSect* pCfgData, int* pErrCode);
VEXO_API uint8_t ecCfg_GetOutPDOLogicSect(int nNetID, int nSectIdx, TEcPdoLogicSect* pCfgData, int* pErrCode);
VEXO_API uint8_t ecCfg_SetInPDOLogicSect(int nNetID, int nSectIdx, TEcPdoLogicSect* pCfgData, int* pErrCode);
VEXO_API uint8_t ecCfg_GetInPDOLogicSect(int nNetID, int nSectIdx, TEcPdoLogicSect* pCfgData, int* pErrCode);
/* The record is normalised in place before it is sent: an alias mode of 0
 * or 3 becomes mode 1, size 2, register 0x0012; sync managers and FMMUs of
 * length 0 are sent inactive. */
VEXO_API uint8_t ecCfg_SetSlaveConfig(int nNetID, uint32_t dwSlvIdx, TEcSlaveCfg* pCfgData, int* pErrCode);
VEXO_API uint8_t ecCfg_GetSlaveConfig(int nNetID, uint32_t dwSlvIdx, TEcSlaveCfg* pCfgData, int* pErrCode);
/* Map types 0 DI, 1 DO (TEcDioChanMap, size 8), 2 AI, 3 AO (TEcAioChanMap,
 * size 16). The getter reads the map before it checks the size: a wrong
 * size gives -60 and leaves the buffer untouched. */
VEXO_API uint8_t ecCfg_SetChanMap(int nNetID, uint8_t nMapType, int nMapIdx, const void* pChanMapData, int nSize,
                                  int* pErrCode);
VEXO_API uint8_t ecCfg_GetChanMap(int nNetID, uint8_t nMapType, int nMapIdx, void* pChanMapBuf, int nSize,
                                  int* pErrCode);
/* Reads the head and DataSize data bytes of the item (at most 2040 are sent). */
VEXO_API uint8_t ecCfg_SetEscdItem(int nNetID, uint32_t dwSlvIdx, const TEcEscdItem* pEscdItem, int* pErrCode);

/* ---- ecCfgFile_: saved configuration files ----
 * The network is the device's first network plus nNetInDev (0 or 1 on a
 * two-port board). Errors: -130 unknown device, unreadable file or a record
 * cut short, -110 no file, -20 a network the device does not have. */
/* Downloads the file's records in file order and builds the host tables.
 * A running network is put into INIT first and left there. Under
 * board-number numbering the file must name the network (-21, -20). While
 * it runs, the house-keeping process starts no download of the network;
 * when the calling process ends in the middle (killed), that hold ends with
 * it, and the next device load has the network downloaded again where the
 * cut-off download left it unconfigured. */
VEXO_API uint8_t ecCfgFile_Download(const char* szCfgFilePath, int nDevIdx, int nNetInDev, int* pErrCode);
/* 1 when the board holds what a download of the file would give it; -140
 * at the first record that differs. */
VEXO_API uint8_t ecCfgFile_Verify(const char* szCfgFilePath, int nDevIdx, int nNetInDev, int* pErrCode);



#endif /* VEXOECATSDK_ECCFG_H */
