/*
 * Checks FormatSlfClock, which turns a pattern of clock tokens into text for a local time. The h,
 * n and s tokens give unpadded or two-digit parts, and an am/pm token switches to a 12-hour clock
 * written in the token's own case. The d, m and y tokens give date parts or day and month names,
 * and quoted text or any other character passes through unchanged.
 */
#include "proj/core/layout/SlfClockFormat.h"

#include <gtest/gtest.h>

#include <string>

#include "LogTestSupport.h"

namespace brivak::core {
namespace {

using logtest::At;

TEST(SlfClockFormat, TokensOfTheClockLabels) {
  // The trailing At argument gives the weekday that ddd and dddd name; the comments record which
  // day each value stands for.
  const platform::LocalTime afternoon = At(2026, 3, 7, 14, 5, 9, 6);  // Saturday
  const platform::LocalTime morning = At(2009, 12, 25, 0, 30, 0, 5);  // Friday, 00:30
  struct Case {
    std::string pattern;
    platform::LocalTime time;
    std::string text;
  };
  const Case cases[] = {
      {std::string(kSlfDefaultClockFormat), afternoon, "2:05:09 pm"},
      {std::string(kSlfDefaultClockFormat), morning, "12:30:00 am"},
      {"hh:nn:ss", afternoon, "14:05:09"},
      {"h:n:s", afternoon, "14:5:9"},
      {"hh:nn AM/PM", afternoon, "02:05 PM"},
      {"h a/p", morning, "12 a"},
      {"h Am/Pm", afternoon, "2 Pm"},
      {"d/m/yy", afternoon, "7/3/26"},
      {"dd.mm.yyyy", afternoon, "07.03.2026"},
      {"ddd, mmm d", afternoon, "Sat, Mar 7"},
      {"dddd mmmm", morning, "Friday December"},
      {"hh:mm", afternoon, "14:05"},  // m after an hour is the minute
      {"HH:NN", afternoon, "14:05"},
      {"\"Time:\" h 'h'", afternoon, "Time: 14 h"},
      {"[h]!", afternoon, "[14]!"},
      {"", afternoon, ""},
  };
  // The pattern is streamed on failure so the failing table row can be told apart.
  for (const Case& c : cases) EXPECT_EQ(FormatSlfClock(c.pattern, c.time), c.text) << c.pattern;
}

TEST(SlfClockFormat, NonsenseClockValuesGiveNoNames) {
  // Month 13 and weekday 9 are out of range, so mmm and dddd give empty text while the literal
  // bars remain.
  const platform::LocalTime broken = At(2026, 13, 1, 1, 2, 3, 9);
  EXPECT_EQ(FormatSlfClock("mmm|dddd|", broken), "||");
}

}  // namespace
}  // namespace brivak::core
