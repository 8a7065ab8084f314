/*
 * Checks a latitude and longitude pair against the valid ranges and against 0,0, returning the
 * reason in words or "" for a place. Refused records are counted through Tally.
 */
#include "common/PlaceField.h"

#include <cmath>

#include "common/DecimalFormat.h"

namespace place {

namespace {

std::string Quoted(std::string_view text) {
    constexpr std::size_t kShown = 40;
    if (text.size() <= kShown) return "'" + std::string(text) + "'";
    return "'" + std::string(text.substr(0, kShown)) + "...'";
}

}  // namespace

std::string Fault(double lat, double lon, std::string_view latText, std::string_view lonText) {
    // The negated test also catches NaN, for which every comparison is false, so a NaN latitude is
    // reported as outside the range.
    if (!(std::fabs(lat) <= 90)) return "latitude " + Quoted(latText) + " is outside -90 to 90";
    if (!(std::fabs(lon) <= 180)) return "longitude " + Quoted(lonText) + " is outside -180 to 180";
    if (lat == 0 && lon == 0)
        return "latitude " + Quoted(latText) + ", longitude " + Quoted(lonText) +
               " is the value of a location never geocoded";
    return "";
}

std::string Fault(double lat, double lon) {
    return Fault(lat, lon, decimal::General15(lat), decimal::General15(lon));
}

void Refused::Add(std::string_view where, std::string_view fault) {
    Note([&] { return std::string(where) + ": " + std::string(fault); });
}

}  // namespace place
