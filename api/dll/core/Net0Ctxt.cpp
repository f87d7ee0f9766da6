/*
 * Holds one atomic getter pointer, loaded once per request so that the pointer tested is also the
 * one called.
 */
#include "Net0Ctxt.h"

#include <atomic>

namespace vexo {
namespace {

std::atomic<TNet0CtxtGetter> g_net0CtxtGetter{nullptr};

}  // namespace

void _ecDlog_SetNet0CtxtGetter(TNet0CtxtGetter getter) { g_net0CtxtGetter = getter; }

WdmNetCtxt* _ecDlog_GetNet0Ctxt() {
  const TNet0CtxtGetter getter = g_net0CtxtGetter.load();
  return getter != nullptr ? getter() : nullptr;
}

}  // namespace vexo
