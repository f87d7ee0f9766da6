#pragma once
// Trace output of the driver: a levelled trace channel (named after the
// driver) and the system debug output. Lines at or below the threshold go
// to standard error, or to the output the host sets; tests can capture
// every line of both outputs.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace wdm {

enum class TraceOutput { Channel, Debug };

class Trace {
 public:
  // Levels: 0 always, 1 errors, 2 warnings, 3 information, 4 and up detail.
  static void SetChannelName(std::string name);
  static std::string ChannelName();
  static void SetThreshold(int level);
  // Where the lines at or below the threshold go, each whole and without
  // its line end ("[channel] text"); none given: standard error.
  static void SetOutput(std::function<void(const std::string& line)> output);
  static int Threshold();

  // True when a line of `level` would be shown or captured (cheap test
  // before formatting).
  static bool Wanted(int level);
  static void Write(TraceOutput output, int level, const std::string& line);
};

// printf-style lines on the driver's trace channel and the debug output.
void TraceLine(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Collects every trace and debug line written while it exists.
class TraceCapture {
 public:
  struct Line {
    TraceOutput output;
    int level;
    std::string text;
  };
  TraceCapture();
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  std::vector<Line> Lines() const;
  bool Contains(const std::string& fragment) const;
  void Add(Line line);

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace wdm
