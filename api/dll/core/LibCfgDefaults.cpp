#include "LibCfgDefaults.h"

#include <initializer_list>
#include <string>

#include "LibCfgKeys.h"
#include "LibCfgPath.h"
#include "PrivateProfile.h"

namespace vexo {
namespace {

struct DefaultKey {
  const char* key;
  const char* value;
};

struct DefaultSection {
  const char* name;
  std::initializer_list<DefaultKey> keys;
};

// The endpoint keys below are kept for the tools that edit this file; the
// library reads none of them, so the addresses only need to be well formed.
const DefaultSection kDefaultSections[] = {
    {kDebugLoggingSection,
     {{"LogFilePath", kDefaultLogFilePath},
      {"LogType", "3 ;0-File, 1-TraceViewer, 2-DUVESSA LogViewer, 3-Memory"},
      {"LogLevel",
       "2 ;0-Disable, 1-Error Only, 2-Command Functions, 3-Get Functions, 4-All Functions"},
      {"ErrLogType",
       "0 ;0-Don't log error, 1-Log only command error, 2-Log get function error also"},
      {"Include", ""},
      {"Exclude", ""}}},
    {kMemLogSection, {{"MemorySize(KB)", "40000"}}},
    {kLibTunesSection, {{"DC_Setup_Delay", "4000"}, {"EmbeddedMode", "0"}, {"SimulationMode", "0"}}},
    {"CONTROL_MSG_COMM",
     {{"LOCAL_IP", "127.0.0.1"},
      {"DAEMON_IP", "127.0.0.1"},
      {"DAEMON_PORT_L", "55000"},
      {"DAEMON_PORT_M", "5000"},
      {"RX_TIMEOUT_L", "3000"},
      {"RX_TIMEOUT_M", "2000"},
      {"COMM_RETRY_NUM", "0"}}},
    {"IO_MSG_COMM",
     {{"MASTER_IP", "127.0.0.1 ; IP Address of a Start Device"},
      {"IN_PORT", "35040"},
      {"OUT_PORT", "35041"}}},
};

}  // namespace

void _ecGn_WriteDefaultLibCfg() {
  if (_ecGn_LibCfgExists()) return;
  const std::string path = _ecGn_GetLibCfgPath();
  if (path.empty()) return;
  // One write per section, so that the file grows in whole sections.
  for (const DefaultSection& section : kDefaultSections) {
    std::string lines;
    for (const DefaultKey& key : section.keys) {
      lines += key.key;
      lines += '=';
      lines += key.value;
      lines += '\0';
    }
    lines += '\0';
    win::WritePrivateProfileSectionA(section.name, lines.c_str(), path.c_str());
  }
}

}  // namespace vexo
