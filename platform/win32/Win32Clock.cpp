/*
 * Implements the clock with GetTickCount64, milliseconds since the system started, and
 * GetLocalTime, whose SYSTEMTIME fields are copied one by one into LocalTime.
 */
#include "platform/win32/Win32Clock.h"

#include <windows.h>

namespace brivak::platform {

std::int64_t Win32Clock::MonotonicMs() const {
  return static_cast<std::int64_t>(::GetTickCount64());
}

LocalTime Win32Clock::Local() const {
  SYSTEMTIME st{};
  ::GetLocalTime(&st);
  LocalTime t;
  // The fields keep SYSTEMTIME's ranges; for example, the month runs from 1 to 12.
  t.year = st.wYear;
  t.month = st.wMonth;
  t.day = st.wDay;
  t.hour = st.wHour;
  t.minute = st.wMinute;
  t.second = st.wSecond;
  t.millisecond = st.wMilliseconds;
  t.weekday = st.wDayOfWeek;  // 0 = Sunday, as LocalTime counts
  return t;
}

}  // namespace brivak::platform
