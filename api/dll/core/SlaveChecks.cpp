/*
 * Checks slave indices and station addresses against a network's shared slave table and converts
 * between the two. The checks and conversions go through SlaveTableCtxt, which tests the network,
 * fetches its context and bounds the slave count. The searches and comparisons then use that local
 * count, not the shared one. Failures are reported through err as well as in the result.
 */
#include "SlaveChecks.h"

#include "ErrOut.h"
#include "WdmMgr.h"

namespace vexo {
namespace {

// The network's context with its slave count clamped; null with -20 or -70.
WdmNetCtxt* SlaveTableCtxt(const CWdmMgr& mgr, int net, int* err, unsigned& numSlvs) {
    if (!mgr.IsValidNet(net, nullptr)) {
        SetErr(err, ecErr_BadNet);
        return nullptr;
    }
    WdmNetCtxt* ctxt = mgr.GetNetCtxt(net, nullptr);
    if (ctxt == nullptr) {
        SetErr(err, ecErr_NoNetCtxt);
        return nullptr;
    }
    numSlvs = LoadShared(ctxt->NumSlvs);
    // The count bounds the walk over SlvTbl, so it is cut to the table size before use. The local
    // copy stays in range even if another process changes the shared count afterwards.
    if (numSlvs > kMaxSlaves) {
        numSlvs = kMaxSlaves;
        StoreShared(ctxt->NumSlvs, static_cast<std::uint16_t>(kMaxSlaves));
    }
    return ctxt;
}

int FindAddr(const WdmNetCtxt& ctxt, unsigned numSlvs, std::uint16_t staAddr) {
    for (unsigned i = 0; i < numSlvs; ++i)
        if (LoadField(ctxt.SlvTbl[i].Info, SlvInfo::StaAddr) == staAddr) return static_cast<int>(i);
    return -1;
}

}  // namespace

bool IsValidSlvIndex(const CWdmMgr& mgr, int net, std::uint16_t slvIdx, int* err) {
    unsigned numSlvs = 0;
    if (SlaveTableCtxt(mgr, net, err, numSlvs) == nullptr) return false;
    // The count itself is already out of range, and with no slaves every index is.
    const bool valid = slvIdx < numSlvs;
    SetErr(err, valid ? ecErr_None : ecErr_BadSlave);
    return valid;
}

bool IsValidSlvAddr(const CWdmMgr& mgr, int net, std::uint16_t staAddr, int* err) {
    unsigned numSlvs = 0;
    const WdmNetCtxt* ctxt = SlaveTableCtxt(mgr, net, err, numSlvs);
    if (ctxt == nullptr) return false;
    const bool found = FindAddr(*ctxt, numSlvs, staAddr) >= 0;
    SetErr(err, found ? ecErr_None : ecErr_BadSlave);
    return found;
}

int AddrToIndex(const CWdmMgr& mgr, int net, std::uint16_t staAddr, int* err) {
    // Success is set first because SlaveTableCtxt touches err only when it fails.
    SetErr(err, ecErr_None);
    unsigned numSlvs = 0;
    const WdmNetCtxt* ctxt = SlaveTableCtxt(mgr, net, err, numSlvs);
    if (ctxt == nullptr) return -1;
    const int slvIdx = FindAddr(*ctxt, numSlvs, staAddr);
    if (slvIdx < 0) SetErr(err, ecErr_BadSlave);
    return slvIdx;
}

std::uint32_t IndexToAddr(const CWdmMgr& mgr, int net, std::uint16_t slvIdx, int* err) {
    // The index is tested before it reaches SlvTbl below. The failure value is wider than 16 bits,
    // so it cannot be mistaken for a station address.
    if (!mgr.IsValidNet(net, err) || !IsValidSlvIndex(mgr, net, slvIdx, err)) return 0xFFFFFFFFu;
    return LoadField(mgr.GetNetCtxt(net, nullptr)->SlvTbl[slvIdx].Info, SlvInfo::StaAddr);
}

bool _ecSlv_IsValidIndex(int net, std::uint16_t slvIdx, int* err) { return IsValidSlvIndex(WdmMgr(), net, slvIdx, err); }
bool _ecSlv_IsValidAddr(int net, std::uint16_t staAddr, int* err) { return IsValidSlvAddr(WdmMgr(), net, staAddr, err); }
int _ecSlv_AddrToIndex(int net, std::uint16_t staAddr, int* err) { return AddrToIndex(WdmMgr(), net, staAddr, err); }
std::uint32_t _ecSlv_IndexToAddr(int net, std::uint16_t slvIdx, int* err) {
    return IndexToAddr(WdmMgr(), net, slvIdx, err);
}

}  // namespace vexo
