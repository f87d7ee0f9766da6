/*
 * Checks capture settings against a network's input image and packs the requests that go to its
 * board. InQueImageBytes gives the limit which the Fits functions take; these only answer yes or
 * no. InQueRequest does not call them, so a caller has to check first and send afterwards.
 */
#include "InQueRequest.h"

#include <algorithm>

#include "NetCtxtConst.h"
#include "SharedWord.h"
#include "WdmMgr.h"

namespace vexo {

namespace {

constexpr std::uint8_t kModeCommon = 1;
constexpr std::uint8_t kModeLevel = 3;
constexpr std::uint8_t kModeCount = 4;
constexpr std::uint8_t kLevelTypeCount = 7;
constexpr int kMaxWatchedBytes = 4;

// The watched value of a level condition lies within the image.
bool LevelFits(const TEcInQueTrgCfg& cfg, std::uint32_t imageBytes) {
    if (cfg.TrgLevelType >= kLevelTypeCount) return false;
    if (cfg.TrgDataPdoPos < 0 || static_cast<std::uint32_t>(cfg.TrgDataPdoPos) >= imageBytes) return false;
    // The signs are tested before the casts below, where a negative number would turn into a huge
    // one.
    if (cfg.TrgDataSize < 0 || cfg.TrgDataSize > kMaxWatchedBytes) return false;
    // With 100 image bytes, position 98 and size 2 fit, size 3 does not. Size 0 passes.
    return static_cast<std::uint32_t>(cfg.TrgDataPdoPos) + static_cast<std::uint32_t>(cfg.TrgDataSize) <= imageBytes;
}

}  // namespace

std::int32_t InQueRequest(int net, WdmReqCode code, std::initializer_list<InQueSlot> slots, void* reply,
                          std::uint32_t replySize) {
    const CWdmMgr& mgr = WdmMgr();
    WdmReqBlock block{};
    block.SetReqCode(code);
    block.SetValue(1, static_cast<std::uint32_t>(mgr.GetPortIdx(net)));
    // Slot 1 holds the port, so the caller's values start at 2 and must fit into the rest of the
    // block.
    std::size_t slot = 2;
    for (const InQueSlot& value : slots) block.Slot[slot++] = value.value;
    return mgr.DrvRequestBuf(mgr.GetBoardIdx(net), reply, replySize, &block, sizeof block);
}

std::int32_t _ecNet_InQue_GetQueSizeInfo(int net, std::int64_t handle, std::uint32_t* recordSize,
                                         std::uint32_t* queueSize, std::uint8_t* flag) {
    return InQueRequest(net, WdmReqCode::InQue_GetQueSizeInfo,
                        {InQueSlot::Whole(handle), InQueSlot::Address(recordSize), InQueSlot::Address(queueSize),
                         InQueSlot::Address(flag)});
}

std::uint32_t InQueImageBytes(int net) {
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    // With 0 bytes no position is below the limit, so every item or level check fails.
    if (ctxt == nullptr) return 0;
    // The cap keeps the checks within the image even if the shared word holds more.
    return std::min<std::uint32_t>(LoadShared(ctxt->InPDOSize), kPdoImageSize);
}

bool InQueItemsFit(const TEcInQueDataDesc* items, int count, std::uint32_t imageBytes) {
    // An empty list passes. The position is widened first, so the sum is formed in 32 bits.
    return std::all_of(items, items + count, [&](const TEcInQueDataDesc& item) {
        return item.DataPdoPos < imageBytes && std::uint32_t{item.DataPdoPos} + item.DataSize <= imageBytes;
    });
}

bool InQueTrgCfgFits(const TEcInQueTrgCfg& cfg, std::uint32_t imageBytes) {
    if (cfg.TrgMode >= kModeCount) return false;
    if (cfg.TrgMode == kModeLevel) return LevelFits(cfg, imageBytes);
    if (cfg.TrgMode == kModeCommon) return cfg.CommonTrgHandle != 0 && cfg.CommonTrgHandle != kInQueNoHandle;
    // Modes 0 and 2 have nothing further to check.
    return true;
}

bool InQueCommonTrgFits(const TEcInQueTrgCfg& desc, std::uint32_t imageBytes) {
    // Only a level condition names a place in the image; the other modes pass here.
    return desc.TrgMode != kModeLevel || LevelFits(desc, imageBytes);
}

}  // namespace vexo
