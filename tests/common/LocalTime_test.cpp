// The local date and time texts of the reports.
#include "common/LocalTime.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

TEST(LocalTime, MonthNames) {
    const char* const names[] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
    // Months count from 1, so names[m - 1] is the expected name: 1 gives January and 12 gives
    // December.
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(MonthName(m), names[m - 1]) << m;
    // A month before 1 or after 12 gives an empty name rather than an error.
    for (int m : {-1, 0, 13, 100}) EXPECT_EQ(MonthName(m), "") << m;
}

TEST(LocalTime, TodayNowAndTheYearAgree) {
    const std::string today = Local_Today_Text();
    const std::string now = Local_Now_Text();
    const int year = CurrentYear();
    // The date is read a second time after the other readings, so the checks below can tell
    // whether the day changed while they were taken.
    const std::string after = Local_Today_Text();
    EXPECT_TRUE(std::regex_match(today, std::regex(R"(\d{4}-\d{2}-\d{2})"))) << today;
    EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"))) << now;
    // only when no midnight fell between the readings
    if (after == today) {
        // The first ten characters of the date-and-time text, YYYY-MM-DD, must be that same day's
        // date.
        EXPECT_EQ(now.substr(0, 10), today);
        // The year from CurrentYear must match the date's first four characters.
        EXPECT_EQ(std::to_string(year), today.substr(0, 4));
    }
}

}  // namespace
