#include "TimeText.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vexo {
namespace {

struct LocalNow {
  std::tm calendar{};
  int milliseconds = 0;
};

LocalNow GetLocalNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  LocalNow local;
  ::localtime_r(&seconds, &local.calendar);
  local.milliseconds = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
      1000);
  return local;
}

}  // namespace

std::string _ecUtl_GetTimeText(bool withMilliseconds) {
  const LocalNow now = GetLocalNow();
  char text[32];
  if (withMilliseconds) {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", now.calendar.tm_hour,
                  now.calendar.tm_min, now.calendar.tm_sec, now.milliseconds);
  } else {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.calendar.tm_hour, now.calendar.tm_min,
                  now.calendar.tm_sec);
  }
  return text;
}

std::string _ecUtl_GetDateText(bool fourDigitYear, bool withSlashes) {
  const LocalNow now = GetLocalNow();
  const int year = now.calendar.tm_year + 1900;
  char yearText[16];
  std::snprintf(yearText, sizeof yearText, "%d", fourDigitYear ? year : year % 100);
  char text[48];
  std::snprintf(text, sizeof text, withSlashes ? "%s/%02d/%02d" : "%s%02d%02d", yearText,
                now.calendar.tm_mon + 1, now.calendar.tm_mday);
  return text;
}

}  // namespace vexo
