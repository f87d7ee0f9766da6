// Image position of a network's PDO logic section by its type.

#include <cstdint>
#include <span>

#include "ApiCallFrame.h"
#include "ExportPrecheck.h"
#include "NetCtxtConst.h"
#include "SharedWord.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"
#include "network/ImageView.h"

using namespace vexo;

namespace {

// The image byte offset of the first section in use of the type, or -80.
// Input sections keep their position with the input bias.
int FindSectPos(const WdmNetCtxt& ctxt, ImageSide side, std::uint16_t type) {
    const bool input = side == ImageSide::In;
    // The count lives in the shared context, so it is bounded by kMaxPdoSects before it sizes the
    // span.
    const unsigned inUse = BoundedCount(LoadShared(input ? ctxt.NumISects : ctxt.NumOSects), kMaxPdoSects);
    const std::span<const TEcPdoLogicSect> sects(input ? ctxt.InPDOSect : ctxt.OutPDOSect, inUse);
    for (const TEcPdoLogicSect& sect : sects) {
        if (LoadShared(sect.Type) != type) continue;
        const int staAddr = LoadShared(sect.StaAddr);
        // Subtracting as int lets an input section that starts exactly at kInputAddrBias come out
        // as position 0. Output sections carry no bias and are returned as stored.
        return input ? staAddr - static_cast<int>(kInputAddrBias) : staAddr;
    }
    return ecErr_NoPdoSect;
}

int GetSectPos(ImageSide side, const char* name, int net, std::uint16_t type, int* err) {
    CApiCallFrame trace(kCallClassGet, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x): ", name, static_cast<unsigned>(net), type,
                     TraceAddr(err));
    if (const int code = NetPrecheckCode(net)) return trace.ReturnEarly(0, code, err);
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    // Without a context the code goes out both as the result and as the error, unlike a failed
    // precheck, whose result is 0.
    if (ctxt == nullptr) return trace.Return(static_cast<int>(ecErr_NoNetCtxt), ecErr_NoNetCtxt, err);
    // A type that no section has shows in the result alone: FindSectPos gives ecErr_NoPdoSect
    // while the error stays ecErr_None. A caller that tests just the error would take that
    // negative code for a position.
    return trace.Return(FindSectPos(*ctxt, side, type), ecErr_None, err);
}

}  // namespace

VEXO_API int ecNet_InPDO_GetSectPos(int nNetID, uint16_t wSectType, int* pErrCode) {
    return GetSectPos(ImageSide::In, "ecNet_InPDO_GetSectPos", nNetID, wSectType, pErrCode);
}

VEXO_API int ecNet_OutPDO_GetSectPos(int nNetID, uint16_t wSectType, int* pErrCode) {
    return GetSectPos(ImageSide::Out, "ecNet_OutPDO_GetSectPos", nNetID, wSectType, pErrCode);
}
