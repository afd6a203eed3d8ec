#include "platform/local_time.hpp"

#include <ctime>

namespace vedad::platform {

LocalTime localNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                   local.tm_min};
}

}  // namespace vedad::platform
