// Exploded and base times.
#include <sys/time.h>

#include <ctime>

#include "include/internal/cef_types_wrappers.h"

namespace {

// Microseconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDeltaUs = 11644473600LL * 1000000LL;

// Converts between calendar fields in UTC and a count of microseconds since 1601, with Unix time
// as the middle step. The CefTime methods build on the two conversion functions, so fields outside
// the ranges tested here are refused there, and GetDoubleT turns that refusal into 0.
bool Valid(const cef_time_t& t) {
  return t.year >= 1601 && t.year <= 30827 && t.month >= 1 && t.month <= 12 && t.day_of_month >= 1 &&
         t.day_of_month <= 31 && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
         t.second >= 0 && t.second <= 60 && t.millisecond >= 0 && t.millisecond <= 999;
}

}  // namespace

int cef_time_to_basetime(const cef_time_t* from, cef_basetime_t* to) {
  if (!from || !to || !Valid(*from)) return 0;
  struct tm tm = {};
  // struct tm counts years from 1900 and months from 0, so March 2024 goes in as 124 and 2.
  tm.tm_year = from->year - 1900;
  tm.tm_mon = from->month - 1;
  tm.tm_mday = from->day_of_month;
  tm.tm_hour = from->hour;
  tm.tm_min = from->minute;
  tm.tm_sec = from->second;
  time_t secs = timegm(&tm);
  to->val = static_cast<int64_t>(secs) * 1000000LL + from->millisecond * 1000LL + kEpochDeltaUs;
  return 1;
}

int cef_time_from_basetime(const cef_basetime_t from, cef_time_t* to) {
  if (!to) return 0;
  int64_t us = from.val - kEpochDeltaUs;
  // Rounds down, not toward zero, so rest stays within 0 to 999999 before 1970 too. With us = -1,
  // secs is -(1000000 / 1000000) = -1 and rest is 999999, which gives millisecond 999.
  int64_t secs = us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000);
  int64_t rest = us - secs * 1000000;
  time_t t = static_cast<time_t>(secs);
  struct tm tm = {};
  if (!gmtime_r(&t, &tm)) return 0;
  to->year = tm.tm_year + 1900;
  to->month = tm.tm_mon + 1;
  to->day_of_week = tm.tm_wday;
  to->day_of_month = tm.tm_mday;
  to->hour = tm.tm_hour;
  to->minute = tm.tm_min;
  to->second = tm.tm_sec;
  to->millisecond = static_cast<int>(rest / 1000);
  return 1;
}

cef_basetime_t cef_basetime_now() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return cef_basetime_t{static_cast<int64_t>(tv.tv_sec) * 1000000LL + tv.tv_usec + kEpochDeltaUs};
}

void CefTime::SetTimeT(time_t t) { SetDoubleT(static_cast<double>(t)); }

time_t CefTime::GetTimeT() const { return static_cast<time_t>(GetDoubleT()); }

void CefTime::SetDoubleT(double t) {
  cef_basetime_t b{static_cast<int64_t>(t * 1000000.0) + kEpochDeltaUs};
  cef_time_from_basetime(b, this);
}

double CefTime::GetDoubleT() const {
  cef_basetime_t b{0};
  // Fields that fail the check read as 0, the same result as 1970-01-01 00:00:00.
  if (!cef_time_to_basetime(this, &b)) return 0;
  return static_cast<double>(b.val - kEpochDeltaUs) / 1000000.0;
}

void CefTime::Now() { cef_time_from_basetime(cef_basetime_now(), this); }
