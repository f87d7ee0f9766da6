#ifndef VEXOECAT_RECORDS_H
#define VEXOECAT_RECORDS_H
/*
 * Records that cross the library's interface and, several of them, the
 * driver's control code and the shared per-network context. All are
 * little-endian with fixed sizes and no padding; every size and offset is
 * checked at compile time in C and in C++.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define VEXO_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define VEXO_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define VEXO_ASSERT_SIZE(type, size) VEXO_STATIC_ASSERT(sizeof(type) == (size), #type " size")
#define VEXO_ASSERT_OFFSET(type, field, ofs) \
    VEXO_STATIC_ASSERT(offsetof(type, field) == (ofs), #type "." #field " offset")

/* Version record of one component (library, driver or firmware). A version
 * is four 16-bit numbers: major, minor, build, revision. The two partner
 * slots are, in order:
 *   library:  driver (CompWdmVer, nWdmCompResult), firmware (CompFwVer, nFwCompResult)
 *   driver:   library (CompSdkVer, nSdkCompResult), firmware (CompFwVer, nFwCompResult)
 *   firmware: library (CompSdkVer, nSdkCompResult), driver (CompWdmVer, nWdmCompResult)
 * A required version is the lowest partner version this component accepts.
 * Results: 1 compatible, -1 partner too old, -2 this component too old,
 * 0 not compared. */
typedef struct TEcVerInfo {
    uint16_t CurVer[4];
    uint16_t CompVer1[4];     /* required version of the first partner */
    uint16_t CompVer2[4];     /* required version of the second partner */
    int32_t nCompResult1;     /* result against the first partner */
    int32_t nCompResult2;     /* result against the second partner */
} TEcVerInfo;
VEXO_ASSERT_SIZE(TEcVerInfo, 32);
VEXO_ASSERT_OFFSET(TEcVerInfo, CurVer, 0);
VEXO_ASSERT_OFFSET(TEcVerInfo, CompVer1, 8);
VEXO_ASSERT_OFFSET(TEcVerInfo, CompVer2, 16);
VEXO_ASSERT_OFFSET(TEcVerInfo, nCompResult1, 24);
VEXO_ASSERT_OFFSET(TEcVerInfo, nCompResult2, 28);

/* One data item of an input-capture channel: a byte range of the input image. */
typedef struct TEcInQueDataDesc {
    uint16_t DataPdoPos;      /* byte offset in the input image */
    uint16_t DataSize;        /* bytes */
} TEcInQueDataDesc;
VEXO_ASSERT_SIZE(TEcInQueDataDesc, 4);
VEXO_ASSERT_OFFSET(TEcInQueDataDesc, DataPdoPos, 0);
VEXO_ASSERT_OFFSET(TEcInQueDataDesc, DataSize, 2);

/* Start or stop trigger of an input-capture channel. The first 16 bytes
 * (TrgMode to TrgRefVal) also describe a common trigger. */
typedef struct TEcInQueTrgCfg {
    uint8_t TrgMode;          /* 0 none, 1 common trigger, 2 timer, 3 level */
    uint8_t TrgLevelType;     /* level comparison 0-6 (mode 3) */
    uint8_t Reserved1[2];
    int16_t TrgDataPdoPos;    /* watched value: byte offset in the input image */
    int16_t TrgDataSize;      /* watched value: width 0-4 bytes */
    uint32_t TrgDataMask;     /* AND mask, 0 for none */
    int32_t TrgRefVal;        /* reference value (mode 3) or count (mode 2) */
    uint32_t TrgHoldCount;    /* evaluations the condition must hold before firing */
    uint8_t Reserved2[4];
    int64_t CommonTrgHandle;  /* mode 1: common trigger of the same network */
} TEcInQueTrgCfg;
VEXO_ASSERT_SIZE(TEcInQueTrgCfg, 32);
VEXO_ASSERT_OFFSET(TEcInQueTrgCfg, TrgMode, 0);
VEXO_ASSERT_OFFSET(TEcInQueTrgCfg, TrgLevelType, 1);
VEXO_ASSERT_OFFSET(TEcInQueTrgCfg, Reserved1, 2);
VEXO_ASSERT_OFFSET(TEcInQueTrgCfg, TrgDataPdoPos, 4);
VEXO_ASSERT_OFFSET(TEcInQueTrgCfg, TrgDataSize, 6);
VEXO_ASSERT_OFFSET(TEcInQueTrgCfg, TrgDataMask, 8);
VEXO_ASSERT_OFFSET(TEcInQueTrgCfg, TrgRefVal, 12);
VEXO_ASSERT_OFFSET(TEcInQueTrgCfg, TrgHoldCount, 16);
VEXO_ASSERT_OFFSET(TEcInQueTrgCfg, Reserved2, 20);
VEXO_ASSERT_OFFSET(TEcInQueTrgCfg, CommonTrgHandle, 24);

/* One PDO logic section of the network configuration. Input sections give
 * StaAddr with the input bias of 10000. */
typedef struct TEcPdoLogicSect {
    uint8_t Type;             /* 4 is the board's motion status section */
    uint8_t Reserved[3];
    uint16_t StaAddr;
    uint16_t Len;
} TEcPdoLogicSect;
VEXO_ASSERT_SIZE(TEcPdoLogicSect, 8);
VEXO_ASSERT_OFFSET(TEcPdoLogicSect, Type, 0);
VEXO_ASSERT_OFFSET(TEcPdoLogicSect, Reserved, 1);
VEXO_ASSERT_OFFSET(TEcPdoLogicSect, StaAddr, 4);
VEXO_ASSERT_OFFSET(TEcPdoLogicSect, Len, 6);

/* One digital channel map: a run of NumChans channels from StaGlobChan, on
 * the bits from StaLogAddr/StaLogBit of the process image (inputs biased). */
typedef struct TEcDioChanMap {
    uint16_t SlvIdx;
    uint16_t StaGlobChan;
    uint16_t StaLogAddr;
    uint8_t StaLogBit;
    uint8_t NumChans;
} TEcDioChanMap;
VEXO_ASSERT_SIZE(TEcDioChanMap, 8);
VEXO_ASSERT_OFFSET(TEcDioChanMap, SlvIdx, 0);
VEXO_ASSERT_OFFSET(TEcDioChanMap, StaGlobChan, 2);
VEXO_ASSERT_OFFSET(TEcDioChanMap, StaLogAddr, 4);
VEXO_ASSERT_OFFSET(TEcDioChanMap, StaLogBit, 6);
VEXO_ASSERT_OFFSET(TEcDioChanMap, NumChans, 7);

/* One analog channel map. BitFields: bits 0-3 StaLogBit, 4-9 BitLength,
 * 10-12 DataType, 13-15 ScaleType, 16-31 reserved. */
typedef struct TEcAioChanMap {
    uint16_t SlvIdx;
    uint16_t StaLogAddr;
    uint32_t BitFields;
    float ScaleMin;
    float ScaleMax;
} TEcAioChanMap;
VEXO_ASSERT_SIZE(TEcAioChanMap, 16);
VEXO_ASSERT_OFFSET(TEcAioChanMap, SlvIdx, 0);
VEXO_ASSERT_OFFSET(TEcAioChanMap, StaLogAddr, 2);
VEXO_ASSERT_OFFSET(TEcAioChanMap, BitFields, 4);
VEXO_ASSERT_OFFSET(TEcAioChanMap, ScaleMin, 8);
VEXO_ASSERT_OFFSET(TEcAioChanMap, ScaleMax, 12);

/* Head of the board's motion status section in the input image; the
 * status records of the configured axes follow it. Word bit 0: hardware
 * emergency, bit 1: software emergency. */
typedef struct TEcmMotInPDOHeader {
    uint32_t Word;
} TEcmMotInPDOHeader;
VEXO_ASSERT_SIZE(TEcmMotInPDOHeader, 4);
VEXO_ASSERT_OFFSET(TEcmMotInPDOHeader, Word, 0);

/* Status record the board writes for each configured axis into the input
 * image every cycle, at any byte offset (hence packed). Record type 0 ends
 * after FbkSpd (24 bytes), type 1 after Torq (26), type 2 after Tp0PosEdge
 * (30), type 3 carries everything (42). */
#pragma pack(push, 1)
typedef struct TEcmAxisStatus {
    uint8_t RecType;          /* 0-3, decides which optional fields follow */
    uint8_t StsBits;          /* bits 0-2 probe 0, 3-5 probe 1, 6 slow-down input */
    int16_t Mst;              /* motion state: >0 busy, 0 idle, <0 error */
    uint16_t Flg;             /* axis flags: bit 2 servo on, bit 3 alarm */
    uint16_t DI;              /* the axis's digital inputs */
    int32_t CmdCnt;           /* command position, counts */
    int32_t FbkCnt;           /* feedback position, counts */
    int32_t CmdSpd;           /* command speed, board count units */
    int32_t FbkSpd;           /* feedback speed, board count units */
    int16_t Torq;             /* torque in 0.1 % (types 1-3) */
    int32_t Tp0PosEdge;       /* probe 0 rising-edge position (types 2-3) */
    int32_t Tp0NegEdge;       /* probe 0 falling-edge position (type 3) */
    int32_t Tp1PosEdge;       /* probe 1 rising-edge position (type 3) */
    int32_t Tp1NegEdge;       /* probe 1 falling-edge position (type 3) */
} TEcmAxisStatus;
#pragma pack(pop)
VEXO_ASSERT_SIZE(TEcmAxisStatus, 42);
VEXO_ASSERT_OFFSET(TEcmAxisStatus, RecType, 0);
VEXO_ASSERT_OFFSET(TEcmAxisStatus, StsBits, 1);
VEXO_ASSERT_OFFSET(TEcmAxisStatus, Mst, 2);
VEXO_ASSERT_OFFSET(TEcmAxisStatus, Flg, 4);
VEXO_ASSERT_OFFSET(TEcmAxisStatus, DI, 6);
VEXO_ASSERT_OFFSET(TEcmAxisStatus, CmdCnt, 8);
VEXO_ASSERT_OFFSET(TEcmAxisStatus, FbkCnt, 12);
VEXO_ASSERT_OFFSET(TEcmAxisStatus, CmdSpd, 16);
VEXO_ASSERT_OFFSET(TEcmAxisStatus, FbkSpd, 20);
VEXO_ASSERT_OFFSET(TEcmAxisStatus, Torq, 24);
VEXO_ASSERT_OFFSET(TEcmAxisStatus, Tp0PosEdge, 26);
VEXO_ASSERT_OFFSET(TEcmAxisStatus, Tp0NegEdge, 30);
VEXO_ASSERT_OFFSET(TEcmAxisStatus, Tp1PosEdge, 34);
VEXO_ASSERT_OFFSET(TEcmAxisStatus, Tp1NegEdge, 38);

/* ---- Axis settings ---- */

/* One bit of the 2048-byte process image: bit BitOfs of byte ByteOfs, where
 * BitOfs may exceed 7 (bit b lies in byte ByteOfs + b / 8). */
typedef struct TEcImgBitPos {
    uint16_t ByteOfs;
    uint16_t BitOfs;
} TEcImgBitPos;
VEXO_ASSERT_SIZE(TEcImgBitPos, 4);
VEXO_ASSERT_OFFSET(TEcImgBitPos, ByteOfs, 0);
VEXO_ASSERT_OFFSET(TEcImgBitPos, BitOfs, 2);

/* One step of a multi-step torque sequence: the torque the axis takes once
 * the reference axis's command position meets RefPos (its user units) by
 * RefCmpMode (0 at or above, 1 at or below; the low 16 bits travel). */
typedef struct TEcmMulTorqItem {
    int16_t TorqVal;
    uint16_t RefAxis;
    int32_t RefCmpMode;
    double RefPos;
} TEcmMulTorqItem;
VEXO_ASSERT_SIZE(TEcmMulTorqItem, 16);
VEXO_ASSERT_OFFSET(TEcmMulTorqItem, TorqVal, 0);
VEXO_ASSERT_OFFSET(TEcmMulTorqItem, RefAxis, 2);
VEXO_ASSERT_OFFSET(TEcmMulTorqItem, RefCmpMode, 4);
VEXO_ASSERT_OFFSET(TEcmMulTorqItem, RefPos, 8);

/* Header of an axis's two-dimensional position-correction grid: the grid
 * points of the axis itself (columns) and of a reference axis (rows), in
 * user units. Natural alignment: 4 bytes of gap after ReferAxis. */
typedef struct TPosCorr2DHeader {
    double TargetStartPos;    /* first grid point of the axis */
    float TargetStepSize;     /* spacing of its grid points */
    int32_t TargetStepCount;  /* grid points of the axis (columns) */
    int32_t ReferAxis;        /* the reference axis */
    double ReferStartPos;     /* first grid point of the reference axis */
    float ReferStepSize;
    int32_t ReferStepCount;   /* grid points of the reference axis (rows) */
} TPosCorr2DHeader;
VEXO_ASSERT_SIZE(TPosCorr2DHeader, 40);
VEXO_ASSERT_OFFSET(TPosCorr2DHeader, TargetStartPos, 0);
VEXO_ASSERT_OFFSET(TPosCorr2DHeader, TargetStepSize, 8);
VEXO_ASSERT_OFFSET(TPosCorr2DHeader, TargetStepCount, 12);
VEXO_ASSERT_OFFSET(TPosCorr2DHeader, ReferAxis, 16);
VEXO_ASSERT_OFFSET(TPosCorr2DHeader, ReferStartPos, 24);
VEXO_ASSERT_OFFSET(TPosCorr2DHeader, ReferStepSize, 32);
VEXO_ASSERT_OFFSET(TPosCorr2DHeader, ReferStepCount, 36);

/* ---- Device information (ecGn_GetDevInfo) ---- */

/* One board as ecGn_GetDevInfo reports it. VerMJ and VerMN are the two
 * firmware version words of the board's first network as they lie in board
 * memory (byte 8, then byte 10 of the network's window). */
typedef struct TEcDevInfo {
    uint16_t ProdId;          /* PCI subsystem id; 0xA552 for a two-port board */
    uint16_t PhsyId;          /* board number (ID switch) */
    uint16_t NumNets;         /* networks (ports) of the board */
    uint16_t NetIdx;          /* number of the board's first network */
    uint16_t VerMJ;           /* firmware version word at window byte 8 */
    uint16_t VerMN;           /* firmware version word at window byte 10 */
} TEcDevInfo;
VEXO_ASSERT_SIZE(TEcDevInfo, 12);
VEXO_ASSERT_OFFSET(TEcDevInfo, ProdId, 0);
VEXO_ASSERT_OFFSET(TEcDevInfo, PhsyId, 2);
VEXO_ASSERT_OFFSET(TEcDevInfo, NumNets, 4);
VEXO_ASSERT_OFFSET(TEcDevInfo, NetIdx, 6);
VEXO_ASSERT_OFFSET(TEcDevInfo, VerMJ, 8);
VEXO_ASSERT_OFFSET(TEcDevInfo, VerMN, 10);

/* ---- Network configuration: the records of the ecCfg_ commands, stored byte
 * for byte in the saved configuration file. ---- */

/* Network header of a configuration. */
typedef struct TEcNetCfgHeader {
    uint32_t Ver;             /* configuration version, carried */
    uint32_t CycTime;         /* cycle time in microseconds; 0 is sent as 1000 */
    uint8_t NumOSects;        /* output PDO logic sections, 0-16 */
    uint8_t NumISects;        /* input PDO logic sections, 0-16 */
    uint16_t NumSlvs;         /* configured slaves, 0-1000 */
    uint16_t NumDiChMap;      /* digital-input channel maps */
    uint16_t NumDoChMap;      /* digital-output channel maps */
    uint16_t NumAiChMap;      /* analog-input channel maps */
    uint16_t NumAoChMap;      /* analog-output channel maps */
    uint32_t CfgFlags;        /* bit 1 is kept in the context; the rest is carried */
    uint32_t DcSysDelay;      /* system-time delay written to the first slave's DC */
    uint8_t Reserved[48];
} TEcNetCfgHeader;
VEXO_ASSERT_SIZE(TEcNetCfgHeader, 76);
VEXO_ASSERT_OFFSET(TEcNetCfgHeader, Ver, 0);
VEXO_ASSERT_OFFSET(TEcNetCfgHeader, CycTime, 4);
VEXO_ASSERT_OFFSET(TEcNetCfgHeader, NumOSects, 8);
VEXO_ASSERT_OFFSET(TEcNetCfgHeader, NumISects, 9);
VEXO_ASSERT_OFFSET(TEcNetCfgHeader, NumSlvs, 10);
VEXO_ASSERT_OFFSET(TEcNetCfgHeader, NumDiChMap, 12);
VEXO_ASSERT_OFFSET(TEcNetCfgHeader, NumDoChMap, 14);
VEXO_ASSERT_OFFSET(TEcNetCfgHeader, NumAiChMap, 16);
VEXO_ASSERT_OFFSET(TEcNetCfgHeader, NumAoChMap, 18);
VEXO_ASSERT_OFFSET(TEcNetCfgHeader, CfgFlags, 20);
VEXO_ASSERT_OFFSET(TEcNetCfgHeader, DcSysDelay, 24);
VEXO_ASSERT_OFFSET(TEcNetCfgHeader, Reserved, 28);

/* Register image of one ESC sync manager. */
typedef struct TEcSmCfg {
    uint16_t StaAddr;         /* physical start address */
    uint16_t Len;
    uint8_t CtlByte;          /* control register */
    uint8_t ActByte;          /* activate register; sent as 0 when Len is 0 */
    uint8_t Reserved[2];
} TEcSmCfg;
VEXO_ASSERT_SIZE(TEcSmCfg, 8);
VEXO_ASSERT_OFFSET(TEcSmCfg, StaAddr, 0);
VEXO_ASSERT_OFFSET(TEcSmCfg, Len, 2);
VEXO_ASSERT_OFFSET(TEcSmCfg, CtlByte, 4);
VEXO_ASSERT_OFFSET(TEcSmCfg, ActByte, 5);

/* Register image of one ESC FMMU. */
typedef struct TEcFmmuCfg {
    uint32_t StaLAddr;        /* logical start address (inputs biased by 10000) */
    uint16_t Len;
    uint8_t LStaBit;
    uint8_t LStopBit;
    uint16_t StaPAddr;        /* physical start address */
    uint8_t PStaBit;
    uint8_t Type;             /* 1 input, 2 output */
    uint8_t Activate;         /* sent as 0 when Len is 0 */
    uint8_t Reserved[3];
} TEcFmmuCfg;
VEXO_ASSERT_SIZE(TEcFmmuCfg, 16);
VEXO_ASSERT_OFFSET(TEcFmmuCfg, StaLAddr, 0);
VEXO_ASSERT_OFFSET(TEcFmmuCfg, Len, 4);
VEXO_ASSERT_OFFSET(TEcFmmuCfg, LStaBit, 6);
VEXO_ASSERT_OFFSET(TEcFmmuCfg, LStopBit, 7);
VEXO_ASSERT_OFFSET(TEcFmmuCfg, StaPAddr, 8);
VEXO_ASSERT_OFFSET(TEcFmmuCfg, PStaBit, 10);
VEXO_ASSERT_OFFSET(TEcFmmuCfg, Type, 11);
VEXO_ASSERT_OFFSET(TEcFmmuCfg, Activate, 12);

/* Bytes of the PDO assignment area of a slave record. */
#define VEXO_PDO_ASSIGN_AREA_BYTES 134

/* Configuration of one slave. SlvCfgBits: bits 0-3 SmIdx_OutMbx, 4-7
 * SmIdx_InMbx, 8-11 AxisType (not 0: a drive slave), 12-15 NumSM, 16-19
 * SmSyncMode, 20-21 AliasMode, 22-23 AliasSize. PdoAssign holds
 * NumPdoAssObjs objects packed one after another: 8-bit SmIdx, 8-bit
 * NumAssVals, then NumAssVals 16-bit PDO object indexes. */
typedef struct TEcSlaveCfg {
    uint32_t VendId;
    uint32_t ProdCode;
    int16_t AutoAddr;         /* position address */
    uint16_t PhysAddr;        /* station address; a drive's first axis is its low byte - 1 */
    uint32_t SlvCfgBits;
    TEcSmCfg SM[8];
    TEcFmmuCfg FMMU[8];
    uint32_t MbxCoE;          /* mailbox and CoE options */
    uint8_t NumPdoAssObjs;
    uint8_t Reserved;
    uint8_t PdoAssign[VEXO_PDO_ASSIGN_AREA_BYTES];
    uint16_t AliasReg;        /* ESC register that receives the station alias */
    uint16_t AliasVal;
} TEcSlaveCfg;
VEXO_ASSERT_SIZE(TEcSlaveCfg, 352);
VEXO_ASSERT_OFFSET(TEcSlaveCfg, VendId, 0);
VEXO_ASSERT_OFFSET(TEcSlaveCfg, ProdCode, 4);
VEXO_ASSERT_OFFSET(TEcSlaveCfg, AutoAddr, 8);
VEXO_ASSERT_OFFSET(TEcSlaveCfg, PhysAddr, 10);
VEXO_ASSERT_OFFSET(TEcSlaveCfg, SlvCfgBits, 12);
VEXO_ASSERT_OFFSET(TEcSlaveCfg, SM, 16);
VEXO_ASSERT_OFFSET(TEcSlaveCfg, FMMU, 80);
VEXO_ASSERT_OFFSET(TEcSlaveCfg, MbxCoE, 208);
VEXO_ASSERT_OFFSET(TEcSlaveCfg, NumPdoAssObjs, 212);
VEXO_ASSERT_OFFSET(TEcSlaveCfg, PdoAssign, 214);
VEXO_ASSERT_OFFSET(TEcSlaveCfg, AliasReg, 348);
VEXO_ASSERT_OFFSET(TEcSlaveCfg, AliasVal, 350);

/* Largest data part of an ESC data item. */
#define VEXO_ESCD_MAX_DATA 2044

/* One ESC data item of a slave: a head and DataSize data bytes. Callers
 * may pass a shorter buffer that holds just the head and its data. */
typedef struct TEcEscdItem {
    uint16_t DataType;
    uint16_t DataSize;
    uint8_t Data[VEXO_ESCD_MAX_DATA];
} TEcEscdItem;
VEXO_ASSERT_SIZE(TEcEscdItem, 2048);
VEXO_ASSERT_OFFSET(TEcEscdItem, DataType, 0);
VEXO_ASSERT_OFFSET(TEcEscdItem, DataSize, 2);
VEXO_ASSERT_OFFSET(TEcEscdItem, Data, 4);

/* Payload of the channel-map commands: map type (0 DI, 1 DO, 2 AI, 3 AO),
 * map index, and the TEcDioChanMap or TEcAioChanMap at the start of Map. */
typedef struct TEcChanMapCmd {
    uint8_t MapType;
    uint8_t Reserved;
    uint16_t MapIdx;
    uint8_t Map[32];
} TEcChanMapCmd;
VEXO_ASSERT_SIZE(TEcChanMapCmd, 36);
VEXO_ASSERT_OFFSET(TEcChanMapCmd, MapType, 0);
VEXO_ASSERT_OFFSET(TEcChanMapCmd, MapIdx, 2);
VEXO_ASSERT_OFFSET(TEcChanMapCmd, Map, 4);

/* Axis layout of a drive slave: how its PDO object indexes name sub-axes. */
typedef struct TEcSlvAxisLayout {
    uint8_t MultiAxis;        /* 0: one axis */
    uint8_t Reserved;
    uint16_t AxisObjStride;   /* CoE index step between consecutive sub-axes */
    uint16_t PdoOfsFirst;     /* first PDO of the axis range, from 0x1600 or 0x1A00 */
    uint16_t PdoOfsLast;      /* last PDO of the range, same base */
    uint16_t SubAxisMask;     /* sub-axis = (index & mask) >> (shift & 31) */
    uint16_t SubAxisShift;
} TEcSlvAxisLayout;
VEXO_ASSERT_SIZE(TEcSlvAxisLayout, 12);
VEXO_ASSERT_OFFSET(TEcSlvAxisLayout, MultiAxis, 0);
VEXO_ASSERT_OFFSET(TEcSlvAxisLayout, AxisObjStride, 2);
VEXO_ASSERT_OFFSET(TEcSlvAxisLayout, PdoOfsFirst, 4);
VEXO_ASSERT_OFFSET(TEcSlvAxisLayout, PdoOfsLast, 6);
VEXO_ASSERT_OFFSET(TEcSlvAxisLayout, SubAxisMask, 8);
VEXO_ASSERT_OFFSET(TEcSlvAxisLayout, SubAxisShift, 10);

/* SDO Information results, allocated by the library and given back with
 * ecSlv_SdoInfo_ReleaseData. The first field (Kind) tells the layout. */

/* Kind 0: an object-dictionary list (list type 0: the lengths of lists 1-5). */
typedef struct TEcSdoInfoResult {
    uint16_t Kind;            /* 0 */
    uint16_t ListType;
    uint16_t Count;           /* entries at pList */
    uint16_t Reserved;
    uint16_t* pList;          /* object indexes (or list lengths) */
} TEcSdoInfoResult;
VEXO_ASSERT_SIZE(TEcSdoInfoResult, 16);
VEXO_ASSERT_OFFSET(TEcSdoInfoResult, Kind, 0);
VEXO_ASSERT_OFFSET(TEcSdoInfoResult, ListType, 2);
VEXO_ASSERT_OFFSET(TEcSdoInfoResult, Count, 4);
VEXO_ASSERT_OFFSET(TEcSdoInfoResult, pList, 8);

/* Kind 1: an object description. */
typedef struct TEcSdoObjDesc {
    uint16_t Kind;            /* 1 */
    uint16_t ObjIndex;
    uint16_t DataType;
    uint8_t MaxSubIndex;
    uint8_t ObjCode;          /* 7 VAR, 8 ARRAY, 9 RECORD */
    char* pName;              /* NUL-terminated, at most 1024 bytes of text; null without name */
} TEcSdoObjDesc;
VEXO_ASSERT_SIZE(TEcSdoObjDesc, 16);
VEXO_ASSERT_OFFSET(TEcSdoObjDesc, Kind, 0);
VEXO_ASSERT_OFFSET(TEcSdoObjDesc, ObjIndex, 2);
VEXO_ASSERT_OFFSET(TEcSdoObjDesc, DataType, 4);
VEXO_ASSERT_OFFSET(TEcSdoObjDesc, MaxSubIndex, 6);
VEXO_ASSERT_OFFSET(TEcSdoObjDesc, ObjCode, 7);
VEXO_ASSERT_OFFSET(TEcSdoObjDesc, pName, 8);

/* Kind 2: an entry description. */
typedef struct TEcSdoEntryDesc {
    uint16_t Kind;            /* 2 */
    uint16_t ObjIndex;
    uint8_t SubIndex;
    uint8_t ValueInfo;        /* which values precede the description in pData */
    uint16_t DataType;
    uint16_t BitLength;
    uint16_t ObjAccess;
    uint8_t Reserved[4];
    uint8_t* pData;           /* the values asked for, then the description, NUL appended;
                                 at most 1024 bytes before the NUL; null when there were none */
} TEcSdoEntryDesc;
VEXO_ASSERT_SIZE(TEcSdoEntryDesc, 24);
VEXO_ASSERT_OFFSET(TEcSdoEntryDesc, Kind, 0);
VEXO_ASSERT_OFFSET(TEcSdoEntryDesc, ObjIndex, 2);
VEXO_ASSERT_OFFSET(TEcSdoEntryDesc, SubIndex, 4);
VEXO_ASSERT_OFFSET(TEcSdoEntryDesc, ValueInfo, 5);
VEXO_ASSERT_OFFSET(TEcSdoEntryDesc, DataType, 6);
VEXO_ASSERT_OFFSET(TEcSdoEntryDesc, BitLength, 8);
VEXO_ASSERT_OFFSET(TEcSdoEntryDesc, ObjAccess, 10);
VEXO_ASSERT_OFFSET(TEcSdoEntryDesc, pData, 16);

/* Head of a saved configuration file ("VEcatNetCfg_<board>_<port>.vxc").
 * The file continues with a TEcNetCfgHeader, the output then the input
 * sections, the slave records, the DI, DO, AI and AO maps and, from file
 * version 1.2 on and with slaves, the ESC data section. */
typedef struct TEcCfgFileHeader {
    uint16_t FileVerMJ;
    uint16_t FileVerMN;
    uint8_t Reserved1[4];
    uint16_t BrdNoMode;       /* not 0: the file names its network by board number */
    uint16_t BrdNetIdx;       /* network number under board-number numbering */
    uint8_t Reserved2[44];
} TEcCfgFileHeader;
VEXO_ASSERT_SIZE(TEcCfgFileHeader, 56);
VEXO_ASSERT_OFFSET(TEcCfgFileHeader, FileVerMJ, 0);
VEXO_ASSERT_OFFSET(TEcCfgFileHeader, FileVerMN, 2);
VEXO_ASSERT_OFFSET(TEcCfgFileHeader, BrdNoMode, 8);
VEXO_ASSERT_OFFSET(TEcCfgFileHeader, BrdNetIdx, 10);

/* Identity of a slave as its SII EEPROM holds it (words 8-15). */
typedef struct TEcSlvProdInfo {
    uint32_t VendId;
    uint32_t ProdCode;
    uint32_t RevNo;
    uint32_t SerNo;
} TEcSlvProdInfo;
VEXO_ASSERT_SIZE(TEcSlvProdInfo, 16);
VEXO_ASSERT_OFFSET(TEcSlvProdInfo, VendId, 0);
VEXO_ASSERT_OFFSET(TEcSlvProdInfo, ProdCode, 4);
VEXO_ASSERT_OFFSET(TEcSlvProdInfo, RevNo, 8);
VEXO_ASSERT_OFFSET(TEcSlvProdInfo, SerNo, 12);

/* Short description of a product, read from its ESI file. Texts are
 * NUL-terminated and cut to their field less one byte. */
typedef struct TEcEsiProdDesc {
    char VendorName[128];     /* EtherCATInfo/Vendor/Name */
    char DeviceName[128];     /* Name of the device */
    char Physics[16];         /* attribute Physics of the device */
    char GroupType[128];      /* GroupType of the device */
    char Url[256];            /* URL of the device */
} TEcEsiProdDesc;
VEXO_ASSERT_SIZE(TEcEsiProdDesc, 656);
VEXO_ASSERT_OFFSET(TEcEsiProdDesc, VendorName, 0);
VEXO_ASSERT_OFFSET(TEcEsiProdDesc, DeviceName, 128);
VEXO_ASSERT_OFFSET(TEcEsiProdDesc, Physics, 256);
VEXO_ASSERT_OFFSET(TEcEsiProdDesc, GroupType, 272);
VEXO_ASSERT_OFFSET(TEcEsiProdDesc, Url, 400);

/* Progress of a firmware download, verification or upload of a network, as
 * this process sees it. Status word: bit 0 cancel requested; bits 4-7
 * operation (1 download, 2 upload, 3 verify); bits 8-11 state (1 running,
 * 2 done, 3 failed or cancelled); bits 16-31 progress in hundredths of a per
 * cent (0 to 10000). */
typedef struct TEcFwStatus {
    uint32_t Status;
    uint32_t TotalBytes;      /* bytes of the whole transfer; 1 for an empty one */
    uint32_t DoneBytes;       /* bytes transferred so far */
} TEcFwStatus;
VEXO_ASSERT_SIZE(TEcFwStatus, 12);
VEXO_ASSERT_OFFSET(TEcFwStatus, Status, 0);
VEXO_ASSERT_OFFSET(TEcFwStatus, TotalBytes, 4);
VEXO_ASSERT_OFFSET(TEcFwStatus, DoneBytes, 8);

#define ecFwSts_CancelReq 0x1u
#define ecFwSts_OpShift 4
#define ecFwSts_OpMask 0xF0u
#define ecFwSts_StateShift 8
#define ecFwSts_StateMask 0xF00u
#define ecFwSts_ProgressShift 16
#define ecFwSts_ProgressMask 0xFFFF0000u

/* A date as the firmware's information block holds it, in local time. */
typedef struct TEcFwDate {
    uint16_t Year;
    uint16_t Month;           /* 1-12 */
    uint16_t DayOfWeek;       /* 0 = Sunday */
    uint16_t Day;
    uint16_t Hour;
    uint16_t Minute;
    uint16_t Second;
    uint16_t Milliseconds;
} TEcFwDate;
VEXO_ASSERT_SIZE(TEcFwDate, 16);

/* Information block the board stores with its firmware image. */
#define ecFwFileInfo_Magic 0x56981532u
typedef struct TEcFwFileInfo {
    uint32_t Magic;           /* ecFwFileInfo_Magic */
    uint32_t ByteCount;       /* bytes of the image */
    TEcFwDate FileDate;       /* last modification of the downloaded file */
    TEcFwDate DnldDate;       /* when the image was downloaded */
    uint8_t Reserved[128];
} TEcFwFileInfo;
VEXO_ASSERT_SIZE(TEcFwFileInfo, 168);
VEXO_ASSERT_OFFSET(TEcFwFileInfo, Magic, 0);
VEXO_ASSERT_OFFSET(TEcFwFileInfo, ByteCount, 4);
VEXO_ASSERT_OFFSET(TEcFwFileInfo, FileDate, 8);
VEXO_ASSERT_OFFSET(TEcFwFileInfo, DnldDate, 24);
VEXO_ASSERT_OFFSET(TEcFwFileInfo, Reserved, 40);

/* The I/O channels and servo axis a slave carries, from the network's
 * channel maps and slave table. A first channel of 0xFFFF: none. */
typedef struct TEcSlvTypeInfo {
    uint16_t DiFirstChan;     /* first digital-input channel */
    uint16_t DiNumChans;
    uint16_t DoFirstChan;     /* first digital-output channel */
    uint16_t DoNumChans;
    uint16_t AiFirstChan;     /* first analog-input channel */
    uint16_t AiNumChans;
    uint16_t AoFirstChan;     /* first analog-output channel */
    uint16_t AoNumChans;
    int16_t ServoAxis;        /* the drive's axis, -1 for a slave that is no servo drive */
    uint16_t NumServoAxes;    /* 1 for a servo drive, else 0 */
    uint8_t Reserved[64];     /* 0 */
} TEcSlvTypeInfo;
VEXO_ASSERT_SIZE(TEcSlvTypeInfo, 84);
VEXO_ASSERT_OFFSET(TEcSlvTypeInfo, DiFirstChan, 0);
VEXO_ASSERT_OFFSET(TEcSlvTypeInfo, DoFirstChan, 4);
VEXO_ASSERT_OFFSET(TEcSlvTypeInfo, AiFirstChan, 8);
VEXO_ASSERT_OFFSET(TEcSlvTypeInfo, AoFirstChan, 12);
VEXO_ASSERT_OFFSET(TEcSlvTypeInfo, ServoAxis, 16);
VEXO_ASSERT_OFFSET(TEcSlvTypeInfo, NumServoAxes, 18);
VEXO_ASSERT_OFFSET(TEcSlvTypeInfo, Reserved, 20);

/* One slave's distributed-clock values as the measurement keeps them in the
 * cache file (nanoseconds). */
typedef struct TEcDCMeasSlvInfo {
    int32_t StaAddr;          /* station address; only its low 16 bits count */
    int32_t LinkDelay[4];     /* one-way delay of the cable on ports 0-3 */
    int32_t PropDelay;        /* propagation delay from the reference clock */
} TEcDCMeasSlvInfo;
VEXO_ASSERT_SIZE(TEcDCMeasSlvInfo, 24);
VEXO_ASSERT_OFFSET(TEcDCMeasSlvInfo, StaAddr, 0);
VEXO_ASSERT_OFFSET(TEcDCMeasSlvInfo, LinkDelay, 4);
VEXO_ASSERT_OFFSET(TEcDCMeasSlvInfo, PropDelay, 20);

/* One entry of the hardware emergency's input list. */
typedef struct TEcmHemgInput {
    uint32_t LogBitAddr;      /* the input point */
    uint8_t Value;            /* non-zero: the input is active while it reads 0 */
    uint8_t Reserved[3];
} TEcmHemgInput;
VEXO_ASSERT_SIZE(TEcmHemgInput, 8);
VEXO_ASSERT_OFFSET(TEcmHemgInput, Value, 4);

/* Statistics of one section of a monitored axis as they pass between the
 * driver and an application (six of them back to back, section 0 first).
 * Thresholds and running totals stay in the driver. */
typedef struct TEcmMPMonSectData {
    uint16_t TorqMax;         /* largest absolute torque, 0.1 % */
    uint16_t TorqAvg;         /* average absolute torque */
    uint8_t Reserved[4];      /* not used: kept as the caller sent them */
    uint64_t TorqOverCount;   /* samples above the torque threshold */
    uint32_t DevMax;          /* largest absolute deviation, counts */
    uint32_t DevAvg;          /* average absolute deviation */
    uint64_t DevOverCount;    /* samples above the deviation threshold */
    uint64_t Samples;
} TEcmMPMonSectData;
VEXO_ASSERT_SIZE(TEcmMPMonSectData, 40);
VEXO_ASSERT_OFFSET(TEcmMPMonSectData, TorqMax, 0);
VEXO_ASSERT_OFFSET(TEcmMPMonSectData, TorqAvg, 2);
VEXO_ASSERT_OFFSET(TEcmMPMonSectData, Reserved, 4);
VEXO_ASSERT_OFFSET(TEcmMPMonSectData, TorqOverCount, 8);
VEXO_ASSERT_OFFSET(TEcmMPMonSectData, DevMax, 16);
VEXO_ASSERT_OFFSET(TEcmMPMonSectData, DevAvg, 20);
VEXO_ASSERT_OFFSET(TEcmMPMonSectData, DevOverCount, 24);
VEXO_ASSERT_OFFSET(TEcmMPMonSectData, Samples, 32);

#endif /* VEXOECAT_RECORDS_H */
