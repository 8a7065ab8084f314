#include "common/LocalTime.h"

#include <ctime>

namespace {

std::string local_now(const char* format) {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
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
