// Numbers read from the fields of input files: extracts, section files,
// volume files, worksheets. Always read in the C locale, so a file saved by a
// spreadsheet on a decimal-comma desktop ("6,1") is never read as a number;
// the messages built here name such a field and say what it most likely is.
#pragma once

#include <string>
#include <string_view>

#include "common/Tally.h"

namespace numfield {

// The field as its file holds it: blanks and tabs at the ends and one pair of
// enclosing double quotes removed.
std::string Bare(std::string_view field);

// The field (blanks and enclosing quotes aside) read as a number in the C
// locale; false, out untouched, when it is empty or no number.
bool Read(std::string_view field, double& out);

// An optional sign, digits, one comma, digits: a number written with a
// decimal comma.
bool LooksLikeDecimalComma(std::string_view field);

// The text (blanks and enclosing quotes aside) with the comma of a number
// written with a decimal comma made a point ("3,2" gives "3.2"); any other
// text as it is, bare.
std::string WithDecimalPoint(std::string_view text);

// A number typed into a box that takes one number: as Read, and a single
// comma between digits read as the decimal comma a comma-decimal desktop
// types ("3,2" is 3.2). Never for a box or a field that holds a list.
bool ReadTyped(std::string_view text, double& out);

// What a field that is no number holds, for a message:
// "'6,1' looks like a decimal comma; save the file with a point as decimal
// separator", "'1,234' has a comma that may be a decimal comma or a thousands
// separator; ...", "'abc' is not a number", "nothing"; a number the field
// cannot take, or none at all can: "'1e39' is out of range".
std::string Holds(std::string_view field);

// For a message that already names the field and its value: the advice about
// a decimal comma, with a leading blank (" (looks like a decimal comma; save
// ...)", or for "1,234" " (a decimal comma or a thousands separator; ...)");
// "" for any other value.
std::string Hint(std::string_view field);

// "record 2, column Km Mark: '6,1' looks like a decimal comma; ..."
std::string Named(long long record, std::string_view column, std::string_view field);
// The same with the place in words of the caller's ("row 5, column B").
std::string Named(std::string_view where, std::string_view field);

// The fields a command left unread as it went on: how many, and the first
// of them named, for its summary.
class Skipped : public Tally {
public:
    void Add(long long record, std::string_view column, std::string_view field);
    void Add(std::string_view where, std::string_view field);
    // Summary: "" when none; otherwise the count, then `what` (what became
    // of those records), then the first one named: "3 records whose km is
    // not a number were written without coordinates (the first: record 2,
    // column Km Mark: '6,1' looks like ...)".
};

}  // namespace numfield
