#pragma once
// CTempDbgLog: a separate debug log for field diagnosis of linear-motor
// sensor stops, switched on by its own small settings file
// "c:\VEcatTempDbgCfg.ini". It is made at library load; device load calls its
// load hook. Its writers and its list of sensor-stop entries are there for a
// diagnosis build to call.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vexo {

inline constexpr const char* kTempDbgCfgPath = "c:\\VEcatTempDbgCfg.ini";
inline constexpr const char* kTempDbgDefaultLogPath = "c:\\VecatTempDbg.log";

#pragma pack(push, 1)
struct TSenStopLog {
  std::int16_t axis;
  std::uint8_t value1;
  std::uint8_t value2;
};
#pragma pack(pop)
static_assert(sizeof(TSenStopLog) == 4);

class CTempDbgLog {
 public:
  // Reads its settings file and starts with an empty list.
  CTempDbgLog();

  // "GENERAL": "FilePath" (default c:\VecatTempDbg.log) and "IsLogEnable"
  // (boolean, default false); "LIN_MOTOR_DBG": "LinMotAxis" (decimal,
  // default 0).
  void ReadCfg();
  void OnDeviceLoad() {}

  bool IsEnabled() const { return enabled_; }
  const std::string& FilePath() const { return filePath_; }
  int LinMotAxis() const { return linMotAxis_; }

  // Appends "[<time>] <text>" to the hourly file made from the file path,
  // when enabled. Returns whether the line was written.
  bool Write(const char* format, ...) __attribute__((format(printf, 2, 3)));

  void AddSenStop(const TSenStopLog& entry);
  // The last entry of the axis, if any.
  bool FindSenStop(std::int16_t axis, TSenStopLog& entry) const;
  void ClearSenStops();

 private:
  std::string filePath_ = kTempDbgDefaultLogPath;
  bool enabled_ = false;
  int linMotAxis_ = 0;
  std::vector<TSenStopLog> senStops_;
  mutable std::mutex lock_;
};

}  // namespace vexo
