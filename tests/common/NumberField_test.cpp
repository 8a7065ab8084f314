/*
 * Checks how numfield reads number fields taken from files: which texts it reads and to what
 * value, which it refuses, how Holds words each refusal, and when a decimal-comma hint goes with
 * it. One table of field texts drives CheckFields, which runs in the default locale and again with
 * the process switched to a decimal-comma locale, so neither the result nor the wording may depend
 * on the locale. Further tests cover the Skipped tally, which counts refused records and names
 * only the first. They also cover the more lenient ReadTyped used for a box that takes one number,
 * and how Holds cuts long values and words values out of range.
 */
#include "common/NumberField.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/comma_locale.h"

namespace {

// One row of the table gives the field as the file holds it and whether Read takes it, with the
// value it then gives. It also says whether LooksLikeDecimalComma flags the field, and what Holds
// says when the field is refused.
struct FieldCase {
    const char* field;
    bool read;
    double value;
    bool comma;
    const char* holds;
};

// Quotes and blanks around a field are removed before it is judged, so " 6.1 " reads as 6.1. A
// comma that could be a thousands separator, as in 1,234 and -12,500, gets its own wording. 0,125
// and 1234,567 cannot be thousands groups, so they read as decimal commas. Two full groups, as in
// 1,234,567, are named as thousands separators. Values past a double's range either way, 1e400 and
// -2.5e-400, are out of range. With trailing letters, as in 1e400x, the field is simply not a
// number.
const FieldCase kFields[] = {
    {"6,1", false, 0, true, "'6,1' looks like a decimal comma; save the file with a point as decimal separator"},
    {"\"6,1\"", false, 0, true, "'6,1' looks like a decimal comma; save the file with a point as decimal separator"},
    {" \"-0,25\" ", false, 0, true,
     "'-0,25' looks like a decimal comma; save the file with a point as decimal separator"},
    {"6.1", true, 6.1, false, ""},
    {"\" 6.1 \"", true, 6.1, false, ""},
    {"1,234,5", false, 0, false, "'1,234,5' is not a number"},
    {"6,", false, 0, false, "'6,' is not a number"},
    {",5", false, 0, false, "',5' is not a number"},
    {"6,1.5", false, 0, false, "'6,1.5' is not a number"},
    {"", false, 0, false, "nothing"},
    {"\"\"", false, 0, false, "nothing"},
    {"  ", false, 0, false, "nothing"},
    {"abc", false, 0, false, "'abc' is not a number"},
    {"1e3", true, 1000, false, ""},
    {"-0", true, 0, false, ""},
    {"+2.5", true, 2.5, false, ""},
    {"nan", false, 0, false, "'nan' is not a number"},
    {"12km", false, 0, false, "'12km' is not a number"},
    {"1,234", false, 0, true,
     "'1,234' has a comma that may be a decimal comma or a thousands separator; save the file with a point as "
     "decimal separator and no thousands separators"},
    {"-12,500", false, 0, true,
     "'-12,500' has a comma that may be a decimal comma or a thousands separator; save the file with a point as "
     "decimal separator and no thousands separators"},
    {"0,125", false, 0, true, "'0,125' looks like a decimal comma; save the file with a point as decimal separator"},
    {"1234,567", false, 0, true,
     "'1234,567' looks like a decimal comma; save the file with a point as decimal separator"},
    {"1,234,567", false, 0, false,
     "'1,234,567' looks like a number with thousands separators; save the file without them"},
    {"1e400", false, 0, false, "'1e400' is out of range"},
    {"-2.5e-400", false, 0, false, "'-2.5e-400' is out of range"},
    {"1e400x", false, 0, false, "'1e400x' is not a number"},
};

void CheckFields() {
    for (const auto& c : kFields) {
        SCOPED_TRACE(std::string("field [") + c.field + "]");
        // v starts at -99, so the next check can see that a refused field leaves it untouched and
        // that a read field replaces it with the expected value.
        double v = -99;
        EXPECT_EQ(numfield::Read(c.field, v), c.read);
        EXPECT_EQ(v, c.read ? c.value : -99);
        EXPECT_EQ(numfield::LooksLikeDecimalComma(c.field), c.comma);
        // Holds is checked only for refused fields; for the rows that read, the holds column is
        // left empty.
        if (!c.read) {
            EXPECT_EQ(numfield::Holds(c.field), c.holds);
        }
        // Hint gives text exactly for the fields that LooksLikeDecimalComma flags, and nothing for
        // the others.
        EXPECT_EQ(numfield::Hint(c.field).empty(), !c.comma);
    }
}

TEST(NumberField, ReadsAndNamesEachKindOfField) {
    CheckFields();
}

TEST(NumberField, ReadsTheSameUnderADecimalCommaLocale) {
    TW_REQUIRE_COMMA_LOCALE();
    testsupport::CommaLocaleScope comma;
    // The checks below count only if the switch to the decimal-comma locale took effect.
    ASSERT_TRUE(comma.ok());
    CheckFields();
}

TEST(NumberField, SkippedCountsAndNamesTheFirst) {
    numfield::Skipped none;
    // With nothing added, the summary is empty rather than a zero count.
    EXPECT_EQ(none.Summary("records skipped"), "");

    numfield::Skipped s;
    // Only the first record added is named in the summary, with its record number, its column and
    // the Holds text of its field (without the quotes). The second record only raises the count to
    // 2.
    s.Add(2, "Km Mark", "\"6,1\"");
    s.Add(5, "Km Mark", "abc");
    EXPECT_EQ(s.count(), 2);
    EXPECT_EQ(s.Summary("records whose km is not a number were skipped"),
              "2 records whose km is not a number were skipped (the first: record 2, column Km Mark: '6,1' looks "
              "like a decimal comma; save the file with a point as decimal separator)");
}

// A box that takes one number reads a decimal comma as meant; a list's
// comma or anything else stays unread.
TEST(NumberField, ATypedDecimalCommaIsReadAsMeant) {
    // Unlike Read, ReadTyped takes a single comma between digits as a decimal point, so 1,234 is
    // 1.234 here, not a thousands number. It refuses a second comma, a blank after the comma, a
    // comma with digits on one side only, a comma mixed with a point, and an empty text.
    const struct {
        const char* text;
        bool read;
        double value;
    } cases[] = {
        {"3,2", true, 3.2}, {" 1,5 ", true, 1.5},  {"-0,25", true, -0.25}, {"1,234", true, 1.234},
        {"0.5", true, 0.5}, {"1,2,3", false, 0},   {"1, 2", false, 0},     {"3,", false, 0},
        {",5", false, 0},   {"3,2.1", false, 0},   {"", false, 0},         {"1e400", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double v = -99;
        EXPECT_EQ(numfield::ReadTyped(c.text, v), c.read);
        EXPECT_EQ(v, c.read ? c.value : -99);
    }
    // the text shown back in the box
    EXPECT_EQ(numfield::WithDecimalPoint(" \"3,2\" "), "3.2");
    // Quotes and blanks are removed and a single comma becomes a point. A text with two commas,
    // which ReadTyped refuses, comes back as given.
    EXPECT_EQ(numfield::WithDecimalPoint("1,2,3"), "1,2,3");
    EXPECT_EQ(numfield::WithDecimalPoint(" 0.5"), "0.5");
}

TEST(NumberField, ANumberTheFieldCannotTakeAndALongValueAreNamed) {
    // 1e39 fits in a double, yet the field refuses it as out of range, so the field takes a
    // narrower range than a double. The quotes are not part of the quoted value.
    EXPECT_EQ(numfield::Holds("\"1e39\""), "'1e39' is out of range");
    const std::string longText(200, 'x');
    // A long value is cut to its first 40 characters followed by three dots, so a 200-character
    // field still gives a short message.
    EXPECT_EQ(numfield::Holds(longText), "'" + std::string(40, 'x') + "...' is not a number");
}

}  // namespace
