// Latitudes and longitudes read from files, cells and boxes. A pair is a
// place only when the latitude lies within -90..90, the longitude within
// -180..180, and it is not 0,0, which extracts hold for a record that was
// never geocoded. Every command that takes coordinates asks here.
#pragma once

#include <string>
#include <string_view>

#include "common/Tally.h"

namespace place {

// Why the pair is no place, "" when it is one. The texts are the values as
// the file holds them, for the message: "latitude '95' is outside -90 to
// 90", "longitude '-200' is outside -180 to 180", "latitude '0', longitude
// '0' is the value of a location never geocoded".
std::string Fault(double lat, double lon, std::string_view latText, std::string_view lonText);
// The same with the numbers as their own texts.
std::string Fault(double lat, double lon);

// The records a command left unplaced because their pair is no place: how
// many, and the first named, for its summary.
class Refused : public Tally {
public:
    // where: the record in the caller's words ("record 4", "row 5").
    // Summary: "" when none; else "3 <what> (the first: record 4: latitude
    // '95' is outside -90 to 90)".
    void Add(std::string_view where, std::string_view fault);
};

}  // namespace place
