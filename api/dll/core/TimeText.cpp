/*
 * Formats the local clock as text. Each call takes a single snapshot, so the fields within one
 * result belong to the same moment, while a time and a date fetched by separate calls may fall on
 * either side of midnight.
 */
#include "TimeText.h"

#include <cstdio>

#include "Clock.h"

namespace vexo {
namespace {

win::SYSTEMTIME LocalNow() {
  win::SYSTEMTIME now{};
  win::GetLocalTime(&now);
  return now;
}

}  // namespace

std::string _ecUtl_GetTimeText(bool withMilliseconds) {
  const win::SYSTEMTIME now = LocalNow();
  char text[32];
  if (withMilliseconds) {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", now.wHour, now.wMinute, now.wSecond,
                  now.wMilliseconds);
  } else {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.wHour, now.wMinute, now.wSecond);
  }
  return text;
}

std::string _ecUtl_GetDateText(bool fourDigitYear, bool withSlashes) {
  const win::SYSTEMTIME now = LocalNow();
  char yearText[16];
  // Formatted on its own so that both layouts below can take the year as ready text.
  std::snprintf(yearText, sizeof yearText, "%d", fourDigitYear ? now.wYear : now.wYear % 100);
  char text[48];
  // Both layouts must consume the same arguments in the same order, since one argument list serves
  // them.
  std::snprintf(text, sizeof text, withSlashes ? "%s/%02d/%02d" : "%s%02d%02d", yearText, now.wMonth, now.wDay);
  return text;
}

}  // namespace vexo
