/*
 * Checks place::Fault, which judges a latitude and longitude pair, and place::Refused, which
 * counts refused records and names the first of them. Fault returns an empty text for a place, and
 * otherwise a message that quotes the value it objects to. An overload takes the texts as the file
 * holds them, so the message quotes those instead of the formatted numbers.
 */
#include "common/PlaceField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(PlaceField, ACoordinatePairIsAPlaceOnlyOnTheGlobeAndNotAt00) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each case gives a coordinate pair and the exact message Fault must return for it.
    struct Case {
        double lat, lon;
        const char* fault;  // "" for a place
    } cases[] = {
        {49.1, -122.9, ""},
        {90, 180, ""},
        {-90, -180, ""},
        {0, -122.9, ""},  // on the equator
        {49.1, 0, ""},    // on the prime meridian
        {95, -122.9, "latitude '95' is outside -90 to 90"},
        {100, -122.9, "latitude '100' is outside -90 to 90"},
        {-122.9, 49.1, "latitude '-122.9' is outside -90 to 90"},  // swapped
        {49.1, -200, "longitude '-200' is outside -180 to 180"},
        {90.000001, 0, "latitude '90.000001' is outside -90 to 90"},
        {0, 0, "latitude '0', longitude '0' is the value of a location never geocoded"},
        {-0.0, 0, "latitude '-0', longitude '0' is the value of a location never geocoded"},
        {nan, 0, "latitude 'nan' is outside -90 to 90"},
        {49.1, -inf, "longitude '-inf' is outside -180 to 180"},
    };
    // The limits ±90 and ±180 are themselves places, and so is a point on the equator or on the
    // prime meridian. Only both coordinates zero, -0 included, is refused as never geocoded. NaN
    // and infinities fail the range test.
    for (const Case& c : cases) EXPECT_EQ(place::Fault(c.lat, c.lon), c.fault) << c.lat << "," << c.lon;
    // the values as the file holds them
    EXPECT_EQ(place::Fault(100, -122.9, "1e2", "-122.9"), "latitude '1e2' is outside -90 to 90");
}

TEST(PlaceField, RefusedCountsAndNamesTheFirst) {
    place::Refused r;
    EXPECT_EQ(r.Summary("records"), "");
    // Add takes the message Fault returns. The summary therefore shows the first label followed by
    // that message, and record 9 only raises the count.
    r.Add("record 4", place::Fault(95, 1));
    r.Add("record 9", place::Fault(0, 0));
    EXPECT_EQ(r.count(), 2);
    EXPECT_EQ(r.Summary("records were left out"),
              "2 records were left out (the first: record 4: latitude '95' is outside -90 to 90)");
}

}  // namespace
