#include "DlogState.h"

#include <algorithm>
#include <new>

#include "DlogPipe.h"

namespace vexo {
namespace {

bool ListHolds(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

TDlogState& _ecDlog_State() {
  // Built on first use and never destroyed (see the header).
  alignas(TDlogState) static std::byte storage[sizeof(TDlogState)];
  static TDlogState* const state = new (storage) TDlogState;
  return *state;
}

void _ecDlog_InitState() {
  TDlogState& state = _ecDlog_State();
  _ecDlog_ClosePipe();
  state.LogType = kDlogToDebugger;
  state.LogLevel = 0;
  state.ErrLogType = 0;
  state.texts.store(std::make_shared<const TDlogTexts>());
  std::lock_guard guard(state.lock);
  state.settingsSeen.reset();
  state.pipeHoldOffUntil = 0;
}

void _ecDlog_ExitState() { _ecDlog_ClosePipe(); }

std::shared_ptr<const TDlogTexts> _ecDlog_Texts() { return _ecDlog_State().texts.load(); }

bool _ecDlog_IsIncluded(std::string_view name) { return ListHolds(_ecDlog_Texts()->Include, name); }
bool _ecDlog_IsExcluded(std::string_view name) { return ListHolds(_ecDlog_Texts()->Exclude, name); }

}  // namespace vexo
