#pragma once
// The wall clock in the operator's time zone.
namespace vedad::platform {

struct LocalTime {
  int Year = 0;
  int Month = 0;  // 1 to 12
  int Day = 0;    // 1 to 31
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};

LocalTime localNow();

}  // namespace vedad::platform
