#pragma once
// The per-network context that the driver keeps for each port of a board
// and maps into every process that opens the board, and the two process
// images beside it. Byte-exact and little-endian: the driver and every
// process read the same bytes. Every field is naturally aligned, so shared
// words can be accessed atomically through SharedWord.h.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "EcSlvEntry.h"
#include "EcSlvErrCnt.h"
#include "EcmAxisInfo.h"
#include "EcmIxMap.h"
#include "EcmQueCtl.h"
#include "NetCtxtConst.h"
#include "VexoEcatRecords.h"

static_assert(std::endian::native == std::endian::little, "the shared blocks are little-endian");

struct WdmNetCtxt {
    std::uint32_t CycTime;                          // cycle time, microseconds
    std::uint16_t DspCmdSeq;                        // last sequence number given to a board command
    std::uint16_t LastPDOIdx;                       // input cycle counter
    std::uint16_t NumSlvs;
    std::uint8_t NumISects;
    std::uint8_t NumOSects;
    std::uint16_t NumDiChMap;
    std::uint16_t NumDoChMap;
    std::uint16_t NumAiChMap;
    std::uint16_t NumAoChMap;
    std::uint16_t NumPendCmds;                      // valid entries of PendCmdIdx, written last
    std::uint16_t PendCmdIdx[vexo::kMaxPendCmds];   // sequence numbers of tracked commands
    std::uint8_t Reserved1[2];
    TEcPdoLogicSect InPDOSect[vexo::kMaxPdoSects];
    TEcPdoLogicSect OutPDOSect[vexo::kMaxPdoSects];
    TEcSlvEntry SlvTbl[vexo::kMaxSlaves];
    TEcDioChanMap DiChMap[vexo::kMaxChanMaps];
    TEcDioChanMap DoChMap[vexo::kMaxChanMaps];
    TEcAioChanMap AiChMap[vexo::kMaxChanMaps];
    TEcAioChanMap AoChMap[vexo::kMaxChanMaps];
    TEcmAxisInfo AxisTbl[vexo::kMaxAxes];
    TEcmIxMap IxMapTbl[vexo::kMaxIxMaps];
    std::uint32_t NetFlags;                         // see vexo::NetFlags
    std::uint16_t InPDOSize;                        // input bytes copied per cycle
    std::uint16_t OutPDOSize;                       // output bytes sent per cycle
    TEcmLmCtl LmCtl[vexo::kNumLmChans];
    TEcmPtmCtl PtmCtl[vexo::kNumPtmChans];
    TEcSlvErrCnt SlvErrCnt;
    std::uint32_t CfgStartTime;                     // millisecond time a configuration write began
    std::uint8_t NumAxes;                           // drive axes found at the last host-table build
    std::uint8_t CfgFlagsBit1Copy;                  // bit 1 of the configuration header's CfgFlags
    std::uint16_t AxisObjStride[vexo::kMaxAxes];    // object-index step between a drive's sub-axes
    std::uint16_t DevSubsysId;                      // PCI subsystem id of the board
    std::uint8_t SlvDlSts[vexo::kMaxSlaves];        // link status saved at the last DC set-up
    std::uint32_t DcSetupTime;                      // millisecond time a DC set-up started
    std::uint32_t AxisDoMask[vexo::kMaxAxes];       // drive digital-output bit mask per axis
    std::uint32_t DcSysDelay;                       // system-time delay of the configuration header
    std::uint8_t SyncOPDOReq;                       // output synchronisation wanted
    std::uint8_t SyncOPDODone;                      // every slave asked for has been synchronised
    std::uint8_t Reserved2[2];
    std::int32_t SavedCfgError;                     // outcome of the house-keeping's last saved-file download
    // Per axis, counted on by the driver each time the axis moves on from
    // how its last start ended: a start of any process, a servo-on, an
    // alarm reset, a change of its operation mode, a motion the board shows
    // that no start was seen for. A process's own record of a refused start
    // of the axis holds while the count stays (FastStartOutcomes.h).
    std::uint32_t AxisMoveOn[vexo::kMaxAxes];
    std::uint8_t Reserved3[vexo::kWdmNetCtxtSize - 102280];
};

static_assert(sizeof(WdmNetCtxt) == vexo::kWdmNetCtxtSize);
static_assert(alignof(WdmNetCtxt) == 8);
static_assert(offsetof(WdmNetCtxt, CycTime) == 0);
static_assert(offsetof(WdmNetCtxt, DspCmdSeq) == 4);
static_assert(offsetof(WdmNetCtxt, LastPDOIdx) == 6);
static_assert(offsetof(WdmNetCtxt, NumSlvs) == 8);
static_assert(offsetof(WdmNetCtxt, NumISects) == 10);
static_assert(offsetof(WdmNetCtxt, NumOSects) == 11);
static_assert(offsetof(WdmNetCtxt, NumDiChMap) == 12);
static_assert(offsetof(WdmNetCtxt, NumDoChMap) == 14);
static_assert(offsetof(WdmNetCtxt, NumAiChMap) == 16);
static_assert(offsetof(WdmNetCtxt, NumAoChMap) == 18);
static_assert(offsetof(WdmNetCtxt, NumPendCmds) == 20);
static_assert(offsetof(WdmNetCtxt, PendCmdIdx) == 22);
static_assert(offsetof(WdmNetCtxt, Reserved1) == 2022);
static_assert(offsetof(WdmNetCtxt, InPDOSect) == 2024);
static_assert(offsetof(WdmNetCtxt, OutPDOSect) == 2152);
static_assert(offsetof(WdmNetCtxt, SlvTbl) == 2280);
static_assert(offsetof(WdmNetCtxt, DiChMap) == 46280);
static_assert(offsetof(WdmNetCtxt, DoChMap) == 48328);
static_assert(offsetof(WdmNetCtxt, AiChMap) == 50376);
static_assert(offsetof(WdmNetCtxt, AoChMap) == 54472);
static_assert(offsetof(WdmNetCtxt, AxisTbl) == 58568);
static_assert(offsetof(WdmNetCtxt, IxMapTbl) == 60104);
static_assert(offsetof(WdmNetCtxt, NetFlags) == 61256);
static_assert(offsetof(WdmNetCtxt, InPDOSize) == 61260);
static_assert(offsetof(WdmNetCtxt, OutPDOSize) == 61262);
static_assert(offsetof(WdmNetCtxt, LmCtl) == 61264);
static_assert(offsetof(WdmNetCtxt, PtmCtl) == 61936);
static_assert(offsetof(WdmNetCtxt, SlvErrCnt) == 62608);
static_assert(offsetof(WdmNetCtxt, SlvErrCnt) + offsetof(TEcSlvErrCnt, RxErrCnt) == 64608);
static_assert(offsetof(WdmNetCtxt, SlvErrCnt) + offsetof(TEcSlvErrCnt, InvFrameCnt) == 72608);
static_assert(offsetof(WdmNetCtxt, SlvErrCnt) + offsetof(TEcSlvErrCnt, FwdRxErrCnt) == 80608);
static_assert(offsetof(WdmNetCtxt, SlvErrCnt) + offsetof(TEcSlvErrCnt, EpuErrCnt) == 88608);
static_assert(offsetof(WdmNetCtxt, SlvErrCnt) + offsetof(TEcSlvErrCnt, PdiErrCnt) == 90608);
static_assert(offsetof(WdmNetCtxt, SlvErrCnt) + offsetof(TEcSlvErrCnt, LostLinkCnt) == 92608);
static_assert(offsetof(WdmNetCtxt, SlvErrCnt) + offsetof(TEcSlvErrCnt, ErrPollIdx) == 100608);
static_assert(offsetof(WdmNetCtxt, SlvErrCnt) + offsetof(TEcSlvErrCnt, ErrPollTime) == 100612);
static_assert(offsetof(WdmNetCtxt, CfgStartTime) == 100616);
static_assert(offsetof(WdmNetCtxt, NumAxes) == 100620);
static_assert(offsetof(WdmNetCtxt, CfgFlagsBit1Copy) == 100621);
static_assert(offsetof(WdmNetCtxt, AxisObjStride) == 100622);
static_assert(offsetof(WdmNetCtxt, DevSubsysId) == 100750);
static_assert(offsetof(WdmNetCtxt, SlvDlSts) == 100752);
static_assert(offsetof(WdmNetCtxt, DcSetupTime) == 101752);
static_assert(offsetof(WdmNetCtxt, AxisDoMask) == 101756);
static_assert(offsetof(WdmNetCtxt, DcSysDelay) == 102012);
static_assert(offsetof(WdmNetCtxt, SyncOPDOReq) == 102016);
static_assert(offsetof(WdmNetCtxt, SyncOPDODone) == 102017);
static_assert(offsetof(WdmNetCtxt, Reserved2) == 102018);
static_assert(offsetof(WdmNetCtxt, SavedCfgError) == 102020);
static_assert(offsetof(WdmNetCtxt, AxisMoveOn) == 102024);
static_assert(offsetof(WdmNetCtxt, Reserved3) == 102280);

// One process image of a network (InPDOImage or OutPDOImage).
struct PdoImage {
    std::uint8_t Bytes[vexo::kPdoImageSize];
};
static_assert(sizeof(PdoImage) == 2048);
using InPDOImage = PdoImage;
using OutPDOImage = PdoImage;
