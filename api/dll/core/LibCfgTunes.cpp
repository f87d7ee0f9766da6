/*
 * Keeps two tuning values in atomics, so getters need no lock and see the defaults until a read
 * replaces them.
 */
#include "LibCfgTunes.h"

#include <atomic>

#include "Ini.h"
#include "LibCfgKeys.h"
#include "LibCfgPath.h"

namespace vexo {
namespace {

constexpr std::int32_t kDefaultDcSetupDelay = 4000;

// The two values are stored one after the other, so a concurrent reader may briefly see a new
// delay with the old mode.
std::atomic<std::int32_t> g_dcSetupDelay{kDefaultDcSetupDelay};
std::atomic<std::uint8_t> g_embeddedMode{0};

}  // namespace

void _ecGn_ReadLibTunes() {
  const CIni ini(_ecGn_GetLibCfgPath().c_str());
  g_dcSetupDelay = ini.GetInt(kLibTunesSection, "DC_Setup_Delay", kDefaultDcSetupDelay);
  g_embeddedMode = ini.GetInt(kLibTunesSection, "EmbeddedMode", 0) != 0 ? 1 : 0;
}

void _ecGn_ResetLibTunes() {
  g_dcSetupDelay = kDefaultDcSetupDelay;
  g_embeddedMode = 0;
}

std::int32_t _ecGn_GetDcSetupDelay() { return g_dcSetupDelay; }
std::uint8_t _ecGn_GetEmbeddedMode() { return g_embeddedMode; }

}  // namespace vexo
