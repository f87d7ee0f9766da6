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

std::shared_ptr<const TDlogTexts> _ecDlog_NoTexts() {
  // Never destroyed and shared without a count: empty texts own no memory.
  alignas(TDlogTexts) static std::byte storage[sizeof(TDlogTexts)];
  static const TDlogTexts* const none = new (storage) TDlogTexts;
  return std::shared_ptr<const TDlogTexts>(std::shared_ptr<const TDlogTexts>(), none);
}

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
  _ecDlog_SetTexts(_ecDlog_NoTexts());
  std::lock_guard guard(state.lock);
  state.settingsSeen.reset();
  state.pipeHoldOffUntil = 0;
}

void _ecDlog_ExitState() {
  _ecDlog_ClosePipe();
  // The state outlives the library when it is unloaded; the texts loaded
  // from the settings would be lost with it.
  _ecDlog_SetTexts(_ecDlog_NoTexts());
}

std::shared_ptr<const TDlogTexts> _ecDlog_Texts() {
  TDlogState& state = _ecDlog_State();
  std::lock_guard guard(state.textsLock);
  return state.texts;
}

void _ecDlog_SetTexts(std::shared_ptr<const TDlogTexts> texts) {
  TDlogState& state = _ecDlog_State();
  // The texts replaced end up in the argument, let go of after the lock.
  std::lock_guard guard(state.textsLock);
  state.texts.swap(texts);
}

bool _ecDlog_IsIncluded(std::string_view name) { return ListHolds(_ecDlog_Texts()->Include, name); }
bool _ecDlog_IsExcluded(std::string_view name) { return ListHolds(_ecDlog_Texts()->Exclude, name); }

}  // namespace vexo
