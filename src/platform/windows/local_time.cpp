/*
 * Reads the computer's local wall-clock time to the whole second; the milliseconds of SYSTEMTIME
 * are dropped.
 */
#include "platform/local_time.hpp"

#include "platform/windows/win.hpp"

namespace vedad::platform {

LocalTime localNow() {
  SYSTEMTIME local{};
  ::GetLocalTime(&local);
  return LocalTime{local.wYear, local.wMonth,  local.wDay,
                   local.wHour, local.wMinute, local.wSecond};
}

}  // namespace vedad::platform
