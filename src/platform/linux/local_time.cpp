/*
 * Breaks the current system time down into local calendar fields.
 */
#include "platform/local_time.hpp"

#include <algorithm>
#include <ctime>

namespace vedad::platform {

LocalTime localNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int second = std::min(local.tm_sec, 59);  // a leap second counts as 59
  // tm counts years from 1900 and months from 0.
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour,        local.tm_min,     second};
}

}  // namespace vedad::platform
