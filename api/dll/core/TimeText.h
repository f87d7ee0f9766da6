#pragma once
// Local time and date as texts (the temporary debug log stamps its lines).

#include <string>

namespace vexo {

// "hh:mm:ss.mmm" with milliseconds, else "hh:mm:ss".
std::string _ecUtl_GetTimeText(bool withMilliseconds);
// The year (full, or modulo 100 without zero padding), then month and day,
// separated by '/' or joined: "2024/03/07", "240307", "4/03/07".
std::string _ecUtl_GetDateText(bool fourDigitYear, bool withSlashes);

}  // namespace vexo
