/*
 * Creates a network's three named blocks and gives the context its first values; a later start
 * adds bits to that context instead of resetting it.
 */
#include "NetBlocks.h"

#include <cstring>

#include "NetCtxtInit.h"

namespace vexo {

NetBlocks::NetBlocks(const std::string& namePrefix)
    : ctx_((namePrefix + ".ctx").c_str(), sizeof(WdmNetCtxt)),
      in_((namePrefix + ".in").c_str(), kPdoImageSize),
      out_((namePrefix + ".out").c_str(), kPdoImageSize) {
  InitNetCtxt(Ctx());
}

void InitNetCtxt(WdmNetCtxt& ctx) {
  // Must come first, since it would wipe the values set below; whatever they leave out stays zero.
  std::memset(&ctx, 0, sizeof ctx);
  ctx.InPDOSize = kInitInPDOSize;
  ctx.OutPDOSize = kInitOutPDOSize;
  ctx.NetFlags = kInitNetFlags;
  for (auto& axis : ctx.AxisTbl) axis.Flags = AxisFlags::LmIdx.with(0, kInitAxisLmIdx);
  for (auto& lm : ctx.LmCtl) lm.HostQueDepth = kInitLmHostQueDepth;
  for (auto& ptm : ctx.PtmCtl) ptm.HostQueDepth = kInitPtmHostQueDepth;
}

void StartNetCtxt(WdmNetCtxt& ctx, std::uint16_t subsysId) {
  SetBits(ctx.NetFlags, kStartNetFlags);
  for (auto& slave : ctx.SlvTbl) SetBits(slave.Info, kStartSlvInfoBits);
  StoreShared(ctx.DevSubsysId, subsysId);
}

}  // namespace vexo
