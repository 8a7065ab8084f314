/*
 * Formats the current local time and date with localtime_r and strftime, gives the local year, and
 * maps month numbers to English names. Each call reads the clock again.
 */
#include "common/LocalTime.h"

#include <ctime>

namespace {

std::tm local_tm() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::string local_now(const char* format) {
    const std::tm tm = local_tm();
    char buf[32];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

}  // namespace

std::string Local_Now_Text() {
    return local_now("%Y-%m-%d %H:%M:%S");
}

std::string Local_Today_Text() {
    return local_now("%Y-%m-%d");
}

int CurrentYear() {
    // tm_year counts years from 1900, so the offset gives the full year.
    return local_tm().tm_year + 1900;
}

std::string MonthName(int month) {
    static const char* const names[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
    return month >= 1 && month <= 12 ? names[month - 1] : "";
}
