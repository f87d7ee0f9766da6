#pragma once
// The library settings file as it is written whole when a settings load
// finds it missing.

namespace vexo {

// Writes every section and key with its default when the settings file does
// not exist; does nothing when it exists. Failures are silent.
void _ecGn_WriteDefaultLibCfg();

}  // namespace vexo
