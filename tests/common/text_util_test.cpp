// The small text helpers the tabs share.
#include "common/text_util.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/blanks.h"
#include "platform/text/text_case.h"

namespace {

// ascii_upper_case changes only the bytes a to z. The UTF-8 é and a lone Latin-1 byte pass through
// unchanged, and an embedded NUL neither stops nor shortens the result, so the length is kept.
TEST(TextUtil, UpperTouchesOnlyAsciiLetters) {
    struct Case {
        std::string in, out;
    } const cases[] = {
        {"", ""},
        {"/data/In_2019.csv", "/DATA/IN_2019.CSV"},
        {"ABC", "ABC"},
        {"caf\xC3\xA9 \xE9", "CAF\xC3\xA9 \xE9"},  // accented letters stay
        {std::string("a\0b", 3), std::string("A\0B", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(text::ascii_upper_case(c.in), c.out) << c.in;
}

// trim_blanks removes only spaces and tabs, and only at the ends. Carriage returns and line feeds
// stay, and so do leading zeros.
TEST(TextUtil, TrimmedTakesBlanksAndTabsOnly) {
    struct Case {
        std::string in, out;
    } const cases[] = {
        {"", ""},         {"   ", ""},        {"\t x y \t", "x y"}, {"x\r", "x\r"},  // a carriage return is text
        {"\r\n", "\r\n"}, {" 0010 ", "0010"},
    };
    for (const auto& c : cases) EXPECT_EQ(text::trim_blanks(c.in), c.out) << "[" << c.in << "]";
}

// fixed_width pads on the right with spaces up to the width, or keeps only the first width
// characters. A width of 0 gives an empty text.
TEST(TextUtil, FixedWidthCutsOrPadsToTheWidth) {
    struct Case {
        std::string in;
        std::size_t width;
        std::string out;
    } const cases[] = {
        {"", 4, "    "}, {"12", 4, "12  "}, {"1234", 4, "1234"}, {"123456", 4, "1234"}, {" x ", 1, " "}, {"ab", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(text::fixed_width(c.in, c.width), c.out) << "[" << c.in << "] " << c.width;
}

// A line of nothing but spaces, tabs and carriage returns is blank. A line feed or a comma makes a
// line not blank.
TEST(TextUtil, BlankLines) {
    struct Case {
        std::string line;
        bool blank;
    } const cases[] = {
        {"", true}, {" \t\r", true}, {"\r", true}, {" ,", false}, {"\n", false}, {"x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsBlankLine(c.line), c.blank) << "[" << c.line << "]";
}

TEST(TextUtil, HtmlEscapeOfEveryMarkupCharacter) {
    EXPECT_EQ(HTML_Escape(""), "");
    EXPECT_EQ(HTML_Escape("plain text 123"), "plain text 123");
    // All five markup characters, <, >, &, the double quote and the single quote, become their
    // entities.
    EXPECT_EQ(HTML_Escape("<a href=\"x\">O'Neil & Co</a>"),
              "&lt;a href=&quot;x&quot;&gt;O&#39;Neil &amp; Co&lt;/a&gt;");
    EXPECT_EQ(HTML_Escape("&amp;"), "&amp;amp;");  // escaped again, not recognised
}

}  // namespace
