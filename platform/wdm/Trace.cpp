/*
 * Formats trace lines, passes them to the live captures and then, if the threshold allows, to the
 * host's output or standard error. One mutex guards the shared state and keeps lines from mixing;
 * two atomics mirror the threshold and the number of captures so that unwanted lines are dropped
 * without locking or formatting.
 */
#include "Trace.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace wdm {
namespace {

struct TraceState {
  std::mutex mutex;
  std::string channelName = "wdm";
  int threshold = 1;
  std::vector<TraceCapture*> captures;
  std::function<void(const std::string&)> output;
};

std::atomic<int> fastThreshold{1};
std::atomic<int> captureCount{0};

TraceState& State() {
  static TraceState state;
  return state;
}

// Tries a stack buffer first and allocates only for longer text. The first pass reads a copy of
// the arguments, since vsnprintf uses up the list it is given and the second pass needs it intact.
std::string Format(const char* format, va_list args) {
  char small[512];
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) return {};
  // vsnprintf returns the length without the terminator, so 511 characters fit and 512 take the
  // second pass.
  if (static_cast<std::size_t>(length) < sizeof small) return std::string(small, static_cast<std::size_t>(length));
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace

void Trace::SetChannelName(std::string name) {
  std::lock_guard lock(State().mutex);
  State().channelName = std::move(name);
}
std::string Trace::ChannelName() {
  std::lock_guard lock(State().mutex);
  return State().channelName;
}
void Trace::SetThreshold(int level) {
  std::lock_guard lock(State().mutex);
  State().threshold = level;
  fastThreshold.store(level, std::memory_order_relaxed);
}

bool Trace::Wanted(int level) {
  // A live capture makes every level wanted, whatever the threshold.
  return level <= fastThreshold.load(std::memory_order_relaxed) || captureCount.load(std::memory_order_relaxed) > 0;
}
int Trace::Threshold() {
  std::lock_guard lock(State().mutex);
  return State().threshold;
}

void Trace::SetOutput(std::function<void(const std::string& line)> output) {
  std::lock_guard lock(State().mutex);
  State().output = std::move(output);
}

void Trace::Write(TraceOutput output, int level, const std::string& line) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  // Captures receive the line before the threshold test. Holding the state mutex keeps a capture
  // from being destroyed during the loop, as its destructor takes the same mutex to unregister.
  for (TraceCapture* capture : state.captures) capture->Add({output, level, line});
  if (level <= state.threshold) {
    const char* prefix = output == TraceOutput::Channel ? state.channelName.c_str() : "debug";
    const bool endsWithNewline = !line.empty() && line.back() == '\n';
    // The output runs under the state mutex, so it must not trace or call Trace's locking methods.
    if (state.output) {
      // On channel "wdm", "ready\n" is passed on as "[wdm] ready"; only one line end is removed.
      state.output("[" + std::string(prefix) + "] " + line.substr(0, line.size() - (endsWithNewline ? 1 : 0)));
    } else {
      std::fprintf(stderr, "[%s] %s%s", prefix, line.c_str(), endsWithNewline ? "" : "\n");
    }
  }
}

void TraceLine(int level, const char* format, ...) {
  if (!Trace::Wanted(level)) return;
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  Trace::Write(TraceOutput::Channel, level, text);
}

void DebugPrint(const char* format, ...) {
  if (!Trace::Wanted(3)) return;
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  // Debug output is diagnosis: shown at the information level.
  Trace::Write(TraceOutput::Debug, 3, text);
}

TraceCapture::TraceCapture() {
  std::lock_guard lock(State().mutex);
  State().captures.push_back(this);
  ++captureCount;
}

TraceCapture::~TraceCapture() {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  state.captures.erase(std::remove(state.captures.begin(), state.captures.end(), this), state.captures.end());
  --captureCount;
}

// Returns a copy, so the caller can walk it while other threads go on adding lines.
std::vector<TraceCapture::Line> TraceCapture::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool TraceCapture::Contains(const std::string& fragment) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(), [&](const Line& l) { return l.text.find(fragment) != std::string::npos; });
}

void TraceCapture::Add(Line line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(std::move(line));
}

}  // namespace wdm
