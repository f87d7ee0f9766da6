#ifndef VEXOECATSDK_ECXML_H
#define VEXOECATSDK_ECXML_H
/* ecXml_: the ESI reader */

#include "VexoEcatSdk/Api.h"

/* ---- ecXml_: EtherCAT Slave Information (ESI) files ----
 * A loaded document is named by a 64-bit handle, valid until ecXml_Unload;
 * the loads return -1 when they fail. A null, -1, unknown or unloaded handle
 * is refused with -65. Each document has one current position, which every
 * navigation call moves; one handle must not be used by two threads at once.
 * Texts come out in the process's code page, copied into the caller's
 * buffer cut to its length less one and always NUL-terminated. Paths are
 * element names separated by '/', searched from the current position (or
 * from the top of the document when bFromRoot is not 0): every name but the
 * last is found and entered, the last is found and becomes the current
 * element. A path succeeds or fails as a whole: when a name is missing the
 * position stays where it was. */
typedef int64_t TEcXmlHandle;
#define ecXml_NoHandle ((TEcXmlHandle)-1)

/* Loads szFolder\szFileName (-60 for a missing name or a joined path
 * longer than 259 characters, -120 when the file cannot be read or is not
 * well-formed, -150 without memory). */
VEXO_API TEcXmlHandle ecXml_LoadByFileName(const char* szFolder, const char* szFileName, int* pErrCode);
/* Loads the first ESI file (*.xml, in name order) of szFolder that describes
 * the product (product code and revision of pProdInfo). The file's name
 * (without the folder) goes into szFileNameBuf when it is given and nBufLen
 * is above 1. -125 when no file describes the product; -120 when a file that
 * is searched cannot be read or is not well-formed (the search ends there).
 * The document is positioned before its root. */
VEXO_API TEcXmlHandle ecXml_LoadByProdInfo(const char* szFolder, const TEcSlvProdInfo* pProdInfo,
                                           char* szFileNameBuf, int nBufLen, int* pErrCode);
/* Frees the document; any handle is accepted. */
VEXO_API void ecXml_Unload(TEcXmlHandle hXml, int* pErrCode);

/* Navigation. Each returns 1 when it moved the position. */
VEXO_API uint8_t ecXml_FindElem(TEcXmlHandle hXml, uint8_t bFromRoot, const char* szPath, int* pErrCode);
VEXO_API uint8_t ecXml_IntoElem(TEcXmlHandle hXml, int* pErrCode);
VEXO_API uint8_t ecXml_OutOfElem(TEcXmlHandle hXml, int* pErrCode);
/* Back to before the document's root element; 1. */
VEXO_API uint8_t ecXml_ResetPos(TEcXmlHandle hXml, int* pErrCode);
/* The position kept under a name (an earlier one of that name replaced), and
 * back to it (0 for a name never saved). */
VEXO_API uint8_t ecXml_SavePos(TEcXmlHandle hXml, const char* szName, int* pErrCode);
VEXO_API uint8_t ecXml_RestorePos(TEcXmlHandle hXml, const char* szName, int* pErrCode);
/* How many elements of the path's last name follow one another at the level
 * of the path's parent (-165 when the parent is not found, -60 for an empty
 * path). The position is left on the last one counted. */
VEXO_API int ecXml_GetNumElem(TEcXmlHandle hXml, uint8_t bFromRoot, const char* szPath, int* pErrCode);

/* Reading the current element (-60 for a null buffer or a length below 1,
 * -66 when there is no current element). An absent attribute reads as an
 * empty text. */
VEXO_API uint8_t ecXml_GetTagName(TEcXmlHandle hXml, char* szBuf, int nBufLen, int* pErrCode);
VEXO_API uint8_t ecXml_ReadElemData(TEcXmlHandle hXml, char* szDataBuf, int nBufLen, int* pErrCode);
VEXO_API uint8_t ecXml_ReadElemAttr(TEcXmlHandle hXml, const char* szAttrName, char* szDataBuf, int nBufLen,
                                    int* pErrCode);
/* ecXml_FindElem, then the read on the element found. */
VEXO_API uint8_t ecXml_FindReadElemData(TEcXmlHandle hXml, uint8_t bFromRoot, const char* szPath,
                                        char* szDataBuf, int nBufLen, int* pErrCode);
VEXO_API uint8_t ecXml_FindReadElemAttr(TEcXmlHandle hXml, uint8_t bFromRoot, const char* szPath,
                                        const char* szAttrName, char* szDataBuf, int nBufLen, int* pErrCode);

/* Positions the document on the Device of EtherCATInfo/Descriptions/Devices
 * whose Type carries the product code and revision of pProdInfo (vendor and
 * serial number are not compared); 1 when found. Never an error. */
VEXO_API uint8_t ecXml_FindDeviceByProdInfo(TEcXmlHandle hXml, const TEcSlvProdInfo* pProdInfo, int* pErrCode);
/* The vendor's and the product's names (in the language szLcId, e.g.
 * "1033"; the first name for an empty one, the last when none matches),
 * physics, group type and URL. Fields of what the file lacks stay empty.
 * -60 for a null pDesc, -160 when the position cannot be saved. */
VEXO_API uint8_t ecXml_GetProdDesc(TEcXmlHandle hXml, const char* szLcId, const TEcSlvProdInfo* pProdInfo,
                                   TEcEsiProdDesc* pDesc, int* pErrCode);

/* ESI value texts. Both trim blanks at both ends of szText in place (so
 * szText must be writable). ecXml_Str2HexDec reads "#x1A" as hexadecimal
 * (the buffer then holds "0x1A"), "#1024" and "1024" as decimal; a value of
 * 2^31 or more is returned as its 32 bits (cast the result to uint32_t:
 * "4294967295" and "#xFFFFFFFF" both give -1); a decimal value that does not
 * fit 32 bits, and anything else, gives 0 with -60. ecXml_Str2Bool reads "true"/"false" (any case) and
 * integer texts (not 0: 1); anything else gives 0 with -60. */
VEXO_API int32_t ecXml_Str2HexDec(char* szText, int* pErrCode);
VEXO_API uint8_t ecXml_Str2Bool(char* szText, int* pErrCode);

#endif /* VEXOECATSDK_ECXML_H */
