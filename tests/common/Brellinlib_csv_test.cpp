// CSV splitting, StripQuotes, Read_Line and the text files it reads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/TessawinMod.h"
#include "tests/support/headless.h"
#include "tests/support/line_ends.h"

namespace {

namespace fs = std::filesystem;

class CsvTest : public testsupport::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Scan_Init();
    }
    void TearDown() override {
        Scan_Init();
        HeadlessTest::TearDown();
    }
};

std::vector<std::string> Split(const std::string& line, std::size_t upper, bool keep = false) {
    std::vector<std::string> arr(upper + 1, "stale");
    arr[0] = "element zero";
    int16_t n = -1;
    CSV_Split(line, arr, n, keep);
    EXPECT_EQ(arr[0], "element zero");
    for (std::size_t i = static_cast<std::size_t>(n) + 1; i < arr.size(); ++i)
        EXPECT_EQ(arr[i], "") << "unused element " << i << " of [" << line << "]";
    return std::vector<std::string>(arr.begin() + 1, arr.begin() + 1 + n);
}

using Fields = std::vector<std::string>;

// Run on the code every processor runs (false) and on the wider code, where
// this processor has it (true).
class CsvSplitCodeTest : public CsvTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        CsvTest::SetUp();
        Set_CSV_WideSplit(GetParam());
        if (GetParam() && !CSV_WideSplitInUse()) GTEST_SKIP() << "this processor lacks the wider instructions";
    }
    void TearDown() override {
        Set_CSV_WideSplit(true);
        CsvTest::TearDown();
    }
};

INSTANTIATE_TEST_SUITE_P(Code, CsvSplitCodeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Wide" : "Portable"; });

TEST_P(CsvSplitCodeTest, SplitCases) {
    struct Case {
        std::string line;
        std::size_t upper;
        bool keep;
        Fields expected;
    };
    const Case cases[] = {
        {"a, b ,,c", 10, false, {"a", "b ", "", "c"}},
        {"a,b,", 10, false, {"a", "b"}},
        {"a,b,", 10, true, {"a", "b", ""}},
        {"a,b,   ", 10, false, {"a", "b"}},
        {"a,b,   ", 10, true, {"a", "b", ""}},
        {"\"x,y\",z", 10, false, {"\"x,y\"", "z"}},
        {"ab\"c,d\"e,f", 10, false, {"ab\"c", "d\"e", "f"}},
        {"\"\",x", 10, false, {"\"\"", "x"}},
        {"1,2,3,4,5", 2, false, {"1", "2"}},
        {"1,2", 2, false, {"1", "2"}},
        {"1,", 1, true, {"1"}},
        {"", 10, true, {}},
        {"     ", 10, true, {}},
        {",", 10, false, {""}},
        {",", 10, true, {"", ""}},
        {"a\t,b", 10, false, {"a\t", "b"}},
        {"  lead,  x  ", 10, false, {"lead", "x"}},
        {"one", 0, false, {}},
        // Lines longer than sixteen characters, with quotes and separators
        // either side of the edges of sixteen.
        {"0123456789abcde,0123456789abcdef,\"quoted, over the 32nd,\",x", 10, false,
         {"0123456789abcde", "0123456789abcdef", "\"quoted, over the 32nd,\"", "x"}},
        {"\"0123456789abcd\",\"0123456789abcde,\",,   ,z,,,,,,,,,,,,,,,", 6, false,
         {"\"0123456789abcd\"", "\"0123456789abcde,\"", "", "", "z", ""}},
        {"a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,", 20, true,
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", ""}},
        {"\"an open quote, never closed, 0123456789", 10, false, {"\"an open quote, never closed, 0123456789"}},
        // Past the sixty-four looked at together: a separator as the 64th and
        // the 65th character, a quoted field across the 64th and the 128th.
        {std::string(63, 'a') + ",,\"" + std::string(70, 'b') + ",c\",d", 10, false,
         {std::string(63, 'a'), "", "\"" + std::string(70, 'b') + ",c\"", "d"}},
        {std::string(60, 'x') + ",\"in, " + std::string(60, 'y') + ", out\"," + std::string(130, 'z') + ",", 10, true,
         {std::string(60, 'x'), "\"in, " + std::string(60, 'y') + ", out\"", std::string(130, 'z'), ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.line, c.upper, c.keep), c.expected) << "[" << c.line << "] upper " << c.upper;
}

TEST_P(CsvSplitCodeTest, ALineThatIsAnElementOfTheArrayIsEmptiedFirst) {
    std::vector<std::string> arr = {"", "stale", "a,b"};
    int16_t n = -1;
    CSV_Split(arr[2], arr, n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(arr, (std::vector<std::string>{"", "", ""}));
}

TEST_P(CsvSplitCodeTest, AnArrayWithNoRoomForFieldsGetsNone) {
    for (std::size_t size : {0, 1}) {
        std::vector<std::string> arr(size, "stale");
        int16_t n = -1;
        CSV_Split("a,b", arr, n);
        EXPECT_EQ(n, 0) << size;
        EXPECT_EQ(arr, std::vector<std::string>(size, "stale")) << "element 0 is no field's";
    }
}

TEST_P(CsvSplitCodeTest, SplitFollowsTheSeparatorAndQuoteSettings) {
    Set_CSV_Separator(";");
    EXPECT_EQ(Split("a;b,c;'d;e'", 10), (Fields{"a", "b,c", "'d", "e'"}));
    Set_CSV_Quote("'");
    EXPECT_EQ(Split("a;b,c;'d;e'", 10), (Fields{"a", "b,c", "'d;e'"}));
    Set_CSV_Quote("");
    Set_CSV_Separator(",");
    EXPECT_EQ(Split("\"x,y\",z", 10), (Fields{"\"x", "y\"", "z"}));
    Set_CSV_Separator("\t");
    EXPECT_EQ(Split("a b\tc", 10), (Fields{"a b", "c"}));
}

// The split as a plain walk over the characters, to set beside CSV_Split: a
// quote opens a quoted field only as the field's first character after its
// blanks; inside, a doubled quote is a quote and a single one closes it.
Fields ReferenceSplit(const std::string& line, std::size_t upper, bool keep, char sep, bool has_quote, char quote) {
    Fields out;
    std::size_t L = line.size();
    while (L > 0 && line[L - 1] == ' ') --L;
    upper = std::min<std::size_t>(upper, 32767);
    if (L == 0 || upper == 0) return out;
    auto add = [&](std::size_t b, std::size_t e) {
        while (b < e && line[b] == ' ') ++b;
        out.push_back(line.substr(b, e - b));
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < L; ++i) {
        std::size_t b = start;
        while (b < i && line[b] == ' ') ++b;
        if (has_quote && i == b && line[i] == quote) {
            // to the closing quote, past doubled ones
            for (++i; i < L; ++i) {
                if (line[i] != quote) continue;
                if (i + 1 < L && line[i + 1] == quote)
                    ++i;
                else
                    break;
            }
        } else if (line[i] == sep) {
            add(start, i);
            start = i + 1;
            if (out.size() == upper) return out;
        }
    }
    if (line[L - 1] != sep)
        add(start, L);
    else if (keep)
        out.push_back("");
    return out;
}

// Whether a line leaves a quoted field open, by the same walk.
bool ReferenceOpen(const std::string& line, char sep, bool has_quote, char quote) {
    bool at_start = true;  // at a field's start, past its blanks
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (has_quote && at_start && line[i] == quote) {
            for (++i; i < line.size(); ++i) {
                if (line[i] != quote) continue;
                if (i + 1 < line.size() && line[i + 1] == quote)
                    ++i;
                else
                    break;
            }
            if (i >= line.size()) return true;
            at_start = false;
        } else if (line[i] == sep) {
            at_start = true;
        } else if (line[i] != ' ') {
            at_start = false;
        }
    }
    return false;
}

TEST_P(CsvSplitCodeTest, SplitAgreesWithAPlainWalkOverTheCharacters) {
    // Lines of every length to past two blocks of sixty-four, now and then
    // one of thousands of characters and fields, the buffer holding them
    // just large enough or larger, and elements left from the line before,
    // short and long, so every way a field is copied is taken.
    struct Setting {
        std::string sep, quote;
    };
    const Setting settings[] = {{",", "\""}, {";", "'"}, {",", ""}, {"\t", "\""}, {" ", "\""}};
    const char alphabet[] = {'a', 'b', ' ', ',', ';', '"', '\'', '\t', 'x', 'y', 'z', '0'};
    const char plain[] = "abxyz0";
    std::uint32_t seed = 7;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (const auto& setting : settings) {
        Set_CSV_Separator(setting.sep);
        Set_CSV_Quote(setting.quote);
        const bool has_quote = !setting.quote.empty();
        const char quote = has_quote ? setting.quote[0] : '\0';
        std::vector<std::string> arr;
        for (int round = 0; round < 1500; ++round) {
            const bool huge = next() % 50 == 0;
            const std::size_t length = huge ? 2000 + next() % 4000 : next() % 200;
            // Long runs of plain characters make fields past 15 and 31.
            const std::size_t spread = 1 + next() % 40;
            std::string text;
            for (std::size_t k = 0; k < length; ++k)
                text += next() % spread == 0 ? alphabet[next() % sizeof alphabet] : plain[next() % (sizeof plain - 1)];
            std::string line;
            if (next() % 2) line.reserve(text.size() + next() % 100);
            line = text;
            if (next() % 3 == 0) line.shrink_to_fit();
            const std::size_t upper = next() % 4 == 0 ? next() % 8 : huge ? 1000 + next() % 3000 : 60 + next() % 100;
            const bool keep = next() % 2;
            if (next() % 5 == 0) arr.clear();
            arr.resize(upper + 1);
            for (std::size_t k = 1; k < arr.size(); k += 1 + next() % 7) arr[k].assign(next() % 40, 's');
            int16_t n = -1;
            CSV_Split(line, arr, n, keep);
            const Fields expected = ReferenceSplit(line, upper, keep, setting.sep[0], has_quote, quote);
            ASSERT_EQ(Fields(arr.begin() + 1, arr.begin() + 1 + n), expected)
                << "[" << line << "] upper " << upper << " separator [" << setting.sep << "]";
            for (std::size_t k = static_cast<std::size_t>(n) + 1; k < arr.size(); ++k)
                ASSERT_EQ(arr[k], "") << "unused element " << k << " of [" << line << "]";
            ASSERT_EQ(CSV_LeavesQuoteOpen(line), ReferenceOpen(line, setting.sep[0], has_quote, quote))
                << "[" << line << "] separator [" << setting.sep << "]";
        }
    }
}

// A quote opens a quoted field only as the field's first character (after
// the blanks the split trims); elsewhere it is a plain character. The count
// and the fields by number read every line alike.
TEST_P(CsvSplitCodeTest, AQuoteIsAFieldsQuoteOnlyAsItsFirstCharacter) {
    struct Case {
        std::string line;
        Fields expected;
    };
    const std::string a70(70, 'a'), c60(60, 'c');
    const Case cases[] = {
        {"1,HIT 12\" PIPE,3", {"1", "HIT 12\" PIPE", "3"}},
        {"\"a\",DRIVER SAID \"NO,\"b,c\"", {"\"a\"", "DRIVER SAID \"NO", "\"b,c\""}},
        {"12\" CULVERT,\"x\",\"SIGN SAYS \"\"SLOW\"\", OK\",y",
         {"12\" CULVERT", "\"x\"", "\"SIGN SAYS \"\"SLOW\"\", OK\"", "y"}},
        {"x \"y,z\"", {"x \"y", "z\""}},
        // after the closing quote, the rest up to the separator is the field's
        {"\"a\"b\"c,d", {"\"a\"b\"c", "d"}},
        {"\"a, b\" \"c,d\",e", {"\"a, b\" \"c", "d\"", "e"}},
        {"  \"x,y\" ,z", {"\"x,y\" ", "z"}},
        {"\t\"x,y\"", {"\t\"x", "y\""}},  // a tab is no blank the split trims
        {"\"\"\"\",x,\"\",\"\"", {"\"\"\"\"", "x", "\"\"", "\"\""}},
        {"a\"\",b", {"a\"\"", "b"}},
        {"\"never closed, x", {"\"never closed, x"}},
        {a70 + "\"b," + c60 + ",\"d,e\"," + c60 + "\"", {a70 + "\"b", c60, "\"d,e\"", c60 + "\""}},
        {c60 + ",\"d,\"\"" + c60 + "\"\"\",f\"g", {c60, "\"d,\"\"" + c60 + "\"\"\"", "f\"g"}},
        // a stray quote past the first 2048 characters, fields before it made
        {"\"p,q\"," + std::string(2100, 'x') + ",HIT 12\" PIPE,\"r,s\"",
         {"\"p,q\"", std::string(2100, 'x'), "HIT 12\" PIPE", "\"r,s\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.line + "]");
        EXPECT_EQ(Split(c.line, 10), c.expected);
        EXPECT_EQ(CSV_FieldCount(c.line), static_cast<int16_t>(c.expected.size()));
        for (std::size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_EQ(CSV_Field(c.line, static_cast<int16_t>(k + 1)), c.expected[k]) << "field " << k + 1;
    }
}

TEST_P(CsvSplitCodeTest, AFieldRunningOverTwoThousandCharactersIsTrimmedAndWhole) {
    // The second field starts with blanks just before character 2048 and
    // ends after it; the third is blank-free past it.
    const std::string first(2040, 'x'), second(20, 'y');
    const std::string line = first + ",   " + second + ",z," + std::string(3000, 'w');
    EXPECT_EQ(Split(line, 10), (Fields{first, second, "z", std::string(3000, 'w')}));
    EXPECT_EQ(Split(line, 2), (Fields{first, second}));
}

TEST_P(CsvSplitCodeTest, ABlankStartedFieldAfterASeparatorEndingA64IsTrimmed) {
    // The separator is the last character of a 64 (and of the first 2048);
    // the field after it starts with a blank. The line's buffer has room
    // past it, as a reused line's has.
    for (const std::size_t at : {std::size_t{63}, std::size_t{127}, std::size_t{2047}}) {
        std::string line;
        line.reserve(at + 200);
        line = std::string(at, 'a') + ", b,c";
        EXPECT_EQ(Split(line, 10), (Fields{std::string(at, 'a'), "b", "c"})) << "separator at " << at;
    }
}

TEST_P(CsvSplitCodeTest, SplitTrimTrimsBothSides) {
    std::vector<std::string> arr(6);
    int16_t n = 0;
    CSV_SplitTrim(" a , b,  ,c  ,", arr, n);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(Fields(arr.begin() + 1, arr.begin() + 5), (Fields{"a", "b", "", "c"}));
}

TEST_P(CsvSplitCodeTest, SplitTrimOfAsManyFieldsAsA16BitCountHolds) {
    std::string line;
    for (int i = 0; i < 32800; ++i) line += " f ,";
    std::vector<std::string> arr(32768);
    int16_t n = 0;
    CSV_SplitTrim(line, arr, n);
    ASSERT_EQ(n, 32767);
    EXPECT_EQ(arr[1], "f");
    EXPECT_EQ(arr[32767], "f");
}

TEST_F(CsvTest, FieldCountAndGetField) {
    struct Case {
        std::string line;
        int16_t count;
        std::vector<std::pair<int16_t, std::string>> fields;
    };
    const Case cases[] = {
        {"a, b ,,c", 4, {{1, "a"}, {2, "b "}, {3, ""}, {4, "c"}, {5, ""}, {0, ""}, {-1, ""}}},
        {"a,b,", 2, {{2, "b"}, {3, ""}}},
        {"a,b, ", 3, {{3, ""}}},
        {"a,b,  x  ", 3, {{3, "x  "}}},
        {"\"x,y\",z", 2, {{1, "\"x,y\""}, {2, "z"}}},
        {"", 0, {{1, ""}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSV_FieldCount(c.line), c.count) << "[" << c.line << "]";
        for (const auto& [n, text] : c.fields) {
            EXPECT_EQ(CSV_Field(c.line, n), text) << "[" << c.line << "] field " << n;
            std::string f = "stale";
            CSV_GetField(c.line, n, f);
            EXPECT_EQ(f, text) << "[" << c.line << "] field " << n;
        }
    }
}

TEST_F(CsvTest, StripQuotes) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"\"abc\"", "abc"},   {"  'abc'  ", "abc"}, {"\" a \"", " a "}, {"\"\"x\"\"", "\"x\""},
        {"\"abc'", "\"abc'"}, {"  abc ", "abc"},    {"", ""},           {"   ", ""},
        {"\"", ""},           {"  '  ", ""},        {"''", ""},         {"\"ab", "\"ab"},
    };
    for (const auto& c : cases) EXPECT_EQ(StripQuotes(c.in), c.out) << "[" << c.in << "]";
}

// Files made by the tests in a folder of their own.
class LineFileTest : public CsvTest {
protected:
    void SetUp() override {
        CsvTest::SetUp();
        std::string tmpl = (fs::temp_directory_path() / "tw_readline_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        fs::remove_all(dir_);
        CsvTest::TearDown();
    }
    std::string Make(const std::string& name, const std::string& bytes) {
        std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Every line Read_Line gives with the flag after it, until the flag is set.
    std::vector<std::pair<std::string, bool>> ReadAll(const std::string& path) {
        TextInputFile f(path);
        EXPECT_TRUE(f.is_open());
        std::vector<std::pair<std::string, bool>> out;
        bool eof = false;
        for (int guard = 0; guard < 1000 && !eof; ++guard) {
            std::string line = "stale";
            Read_Line(f, line, eof);
            out.emplace_back(line, eof);
        }
        return out;
    }
    fs::path dir_;
};

using Lines = std::vector<std::pair<std::string, bool>>;

TEST_F(LineFileTest, LineEndsReadAlike) {
    struct Case {
        const char* name;
        std::string bytes;
        Lines expected;
    };
    const Case cases[] = {
        {"crlf", "a,b\r\nc\r\n", {{"a,b", false}, {"c", true}}},
        {"lf", "a,b\nc\n", {{"a,b", false}, {"c", true}}},
        {"no final line feed", "a\nlast", {{"a", false}, {"last", true}}},
        {"empty file", "", {{"", true}}},
        {"two final line feeds", "a\n\n", {{"a", false}, {"", true}}},
        {"blank line inside", "a\n\nb\n", {{"a", false}, {"", false}, {"b", true}}},
        {"carriage returns alone end lines",
         "a\rb\r\n\r\rc",
         {{"a", false}, {"b", false}, {"", false}, {"", false}, {"c", true}}},
        {"carriage returns before a ctrl-z", "a\r\r\x1a" "b\n", {{"a", true}}},
        {"a carriage return then ctrl-z", "a\rb\r\x1a", {{"a", false}, {"b", true}}},
        {"ctrl-z ends reading",
         "a\nb\x1a"
         "after\n",
         {{"a", false}, {"b", true}}},
        {"ctrl-z at the start",
         "\x1a"
         "x\n",
         {{"", true}}},
        {"only a line feed", "\n", {{"", true}}},
        {"carriage return alone", "\r", {{"", true}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadAll(Make(c.name, c.bytes)), c.expected) << c.name;
}

// Lines never run together, whatever ends them and wherever a block of the
// file ends.
TEST_F(LineFileTest, EveryKindOfLineEndEndsALine) {
    const auto cases = testsupport::LineEndCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(i));
        TextInputFile f(Make("lines" + std::to_string(i), c.bytes));
        ASSERT_TRUE(f.is_open());
        std::vector<std::string> lines;
        bool eof = false;
        while (!eof && lines.size() <= c.lines.size()) {
            std::string line;
            Read_Line(f, line, eof);
            lines.push_back(line);
        }
        EXPECT_TRUE(eof);
        EXPECT_EQ(lines, c.lines);
    }
}

// Runs of lone CRs longer than a block: each is a line, and the reader keeps
// moving on.
TEST_F(LineFileTest, LongRunsOfLoneCarriageReturns) {
    const std::size_t run = (std::size_t{1} << 21) + 3;
    const std::string path = Make("runs", "x\n" + std::string(run, '\r') + "y" + std::string(run, '\r') + "\n");
    TextInputFile f(path);
    std::size_t empty = 0, lines = 0;
    std::string line, texts;
    bool eof = false;
    while (!eof) {
        Read_Line(f, line, eof);
        ++lines;
        if (line.empty()) ++empty; else texts += line;
    }
    EXPECT_EQ(texts, "xy");
    EXPECT_EQ(empty, run);  // the second run ends in a line feed: dropped with it
    EXPECT_EQ(lines, run + 2);
}

TEST_F(LineFileTest, AUtf8ByteOrderMarkIsNoPartOfTheFirstLine) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string bytes;
        Lines expected;
    };
    const Case cases[] = {
        {"bom and lines", bom + "\"A\",\"B\"\r\nc\r\n", {{"\"A\",\"B\"", false}, {"c", true}}},
        {"bom alone", bom, {{"", true}}},
        {"bom then one line", bom + "h", {{"h", true}}},
        {"a mark later is data", "a\n" + bom + "b\n", {{"a", false}, {bom + "b", true}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadAll(Make(c.name, c.bytes)), c.expected) << c.name;
}

// Text the readers would read as garbage is refused at the open, with the
// reason in error().
TEST_F(LineFileTest, Utf16AndWorkbookFilesAreRefused) {
    struct Case {
        const char* name;
        std::string bytes;
        int error;  // 0: opens
    };
    const auto wide = [](std::string_view text, bool little) {
        std::string out;
        for (char ch : text) out += little ? std::string{ch, '\0'} : std::string{'\0', ch};
        return out;
    };
    const std::string extract = "\"A\",\"B\"\r\n1,2\r\n";
    const std::string one_nul("a\0b\r\nc\r\n", 7);
    const Case cases[] = {
        {"utf-16 le without a mark", wide(extract, true), kErrUtf16LENoMark},
        {"utf-16 be without a mark", wide(extract, false), kErrUtf16BENoMark},
        {"utf-16 le without a mark, longer than the look", wide(std::string(9000, 'x') + "\r\n", true),
         kErrUtf16LENoMark},
        {"one nul", one_nul, 0},
        {"a nul per line", std::string("a\0\nb\0\n", 6), 0},
        {"utf-16 le", std::string("\xFF\xFE\"\0A\0\"\0\r\0\n\0", 12), kErrUtf16LE},
        {"utf-16 be", std::string("\xFE\xFF\0\"\0A\0\"\0\r\0\n", 12), kErrUtf16BE},
        {"utf-16 mark alone", "\xFF\xFE", kErrUtf16LE},
        {"cr only", "\"A\",\"B\"\r1,2\r3,4\r", 0},
        {"cr only after a utf-8 mark", "\xEF\xBB\xBFh\rd\r", 0},
        {"one line ending in cr", "heading\r", 0},
        {"cr then ctrl-z", "heading\r\x1a", 0},
        {"crlf", "a\r\nb\r\n", 0},
        {"stray cr beside lf lines", "a\rb\nc\n", 0},
        // a spreadsheet's or word processor's own file
        {"xlsx", std::string("PK\x03\x04\x14\0\x06\0", 8) + "[Content_Types].xml\x9c\x01PK\x03\x04xl/workbook.xml",
         kErrWorkbook},
        {"ods", std::string("PK\x03\x04\x0a\0\0\0", 8) + "mimetypeapplication/vnd.oasis.opendocument.spreadsheet",
         kErrWorkbook},
        {"docx", std::string("PK\x03\x04\x14\0\x06\0", 8) + "[Content_Types].xmlPK\x03\x04word/document.xml",
         kErrZipPackage},
        {"xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0", 12) + std::string(500, '\0'), kErrOfficeBinary},
        {"text starting PK", "PK,KM\r\n1,2\r\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextInputFile f(Make(c.name, c.bytes));
        EXPECT_EQ(f.is_open(), c.error == 0);
        EXPECT_EQ(f.error(), c.error);
        if (c.error == 0) continue;
        bool eof = false;
        std::string line = "stale";
        Read_Line(f, line, eof);
        EXPECT_EQ(line, "");
        EXPECT_TRUE(eof);
    }
    // A stray NUL is data, as it always was.
    EXPECT_EQ(ReadAll(Make("one nul read", one_nul)), (Lines{{std::string("a\0b", 3), false}, {"c", true}}));
}

TEST_F(LineFileTest, LinesLongerThanTheReadBlock) {
    const std::size_t block = 1024 * 1024;
    std::string big(3 * block + 17, 'x');
    big[block - 1] = '\r';  // a CR alone right at a block boundary ends the line
    const std::string head(block - 1, 'x'), rest(big.size() - block, 'x');
    Lines got = ReadAll(Make("big", big + "\r\nshort\r\n" + big));
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], (std::pair<std::string, bool>{head, false}));
    EXPECT_EQ(got[1], (std::pair<std::string, bool>{rest, false}));
    EXPECT_EQ(got[2], (std::pair<std::string, bool>{"short", false}));
    EXPECT_EQ(got[3], (std::pair<std::string, bool>{head, false}));
    EXPECT_EQ(got[4], (std::pair<std::string, bool>{rest, true}));
}

// Every record Read_Record gives, whether it was whole, and the flag after it.
struct RecordRead {
    std::string record;
    bool whole;
    bool eof;
    bool operator==(const RecordRead&) const = default;
};
using Records = std::vector<RecordRead>;

Records ReadRecords(const std::string& path) {
    TextInputFile f(path);
    EXPECT_TRUE(f.is_open());
    Records out;
    bool eof = false;
    for (int guard = 0; guard < 1000 && !eof; ++guard) {
        std::string line = "stale";
        const bool whole = Read_Record(f, line, eof);
        out.push_back({line, whole, eof});
    }
    return out;
}

// A quoted field holding a line break of any kind is one field of one
// record, the break kept as it stood; lines without an open quote read as
// Read_Line reads them.
TEST_F(LineFileTest, ARecordKeepsTheLineBreaksOfItsQuotedFields) {
    struct Case {
        const char* name;
        std::string bytes;
        Records expected;
    };
    const Case cases[] = {
        {"cr", "h\r\n1,\"W\rX\",2\r\n3\r\n", {{"h", true, false}, {"1,\"W\rX\",2", true, false}, {"3", true, true}}},
        {"lf", "h\n1,\"W\nX\",2\n3\n", {{"h", true, false}, {"1,\"W\nX\",2", true, false}, {"3", true, true}}},
        {"cr lf", "h\r\n1,\"W\r\nX\",2\r\n3", {{"h", true, false}, {"1,\"W\r\nX\",2", true, false}, {"3", true, true}}},
        {"several breaks and a blank line", "1,\"a\r\n\r\nb\rc\nd\"\n2\n",
         {{"1,\"a\r\n\r\nb\rc\nd\"", true, false}, {"2", true, true}}},
        {"doubled quotes inside", "\"say \"\"hi\r\nthere\"\"\",1\n", {{"\"say \"\"hi\r\nthere\"\"\",1", true, true}}},
        {"quotes past the sixteenth and thirty-second characters",
         "\"Main St, north\",\"W\nX\"\n\"2020-01-05\",\"Main St, north\",\"W\nX\",\"a\"\n",
         {{"\"Main St, north\",\"W\nX\"", true, false},
          {"\"2020-01-05\",\"Main St, north\",\"W\nX\",\"a\"", true, true}}},
        {"last record without a final break", "1,\"W\nX\"", {{"1,\"W\nX\"", true, true}}},
        {"a closed quote on each line", "\"a\",1\n\"b\",2\r\n", {{"\"a\",1", true, false}, {"\"b\",2", true, true}}},
        {"unclosed at the end", "h\n1,\"W\nX,2\n3\n", {{"h", true, false}, {"1,\"W\nX,2\n3", false, true}}},
        {"unclosed before a ctrl-z", "1,\"W\n\x1a" "X\"\n", {{"1,\"W\n", false, true}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadRecords(Make(c.name, c.bytes)), c.expected) << c.name;
}

// A quote that opens no field is a plain character and joins no lines; a
// quote that opens one and is never closed is named by the line it is on.
TEST_F(LineFileTest, OnlyAQuoteThatOpensAFieldJoinsLines) {
    struct Case {
        const char* name;
        std::string bytes;
        Records expected;
        long long opened_at;
    };
    const Case cases[] = {
        {"inch mark", "h\n1,HIT 12\" PIPE,3\n2,x\n",
         {{"h", true, false}, {"1,HIT 12\" PIPE,3", true, false}, {"2,x", true, true}}, 0},
        {"quoted word", "\"a\",DRIVER SAID \"NO,\"b\"\r\n\"c\",OK,\"d\"\r\n",
         {{"\"a\",DRIVER SAID \"NO,\"b\"", true, false}, {"\"c\",OK,\"d\"", true, true}}, 0},
        {"text after the closing quote", "1,\"W\nX\" and \"more,2\n3\n",
         {{"1,\"W\nX\" and \"more,2", true, false}, {"3", true, true}}, 0},
        {"doubled quotes about a break", "1,\"A \"\"B\r\nC\"\" D\"\n2\n",
         {{"1,\"A \"\"B\r\nC\"\" D\"", true, false}, {"2", true, true}}, 0},
        {"a quote after blanks opens", "1,  \"a\nb\",2\n", {{"1,  \"a\nb\",2", true, true}}, 0},
        {"unclosed", "h\n1,x\n2,\"open\n3,y\n4,z\n",
         {{"h", true, false}, {"1,x", true, false}, {"2,\"open\n3,y\n4,z", false, true}}, 3},
        {"unclosed on the record's second line", "1,\"a\nb\",c,\"d\ne\n", {{"1,\"a\nb\",c,\"d\ne", false, true}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(c.name, c.bytes);
        EXPECT_EQ(ReadRecords(path), c.expected);
        TextInputFile f(path);
        bool eof = false;
        std::string line;
        while (!eof && Read_Record(f, line, eof)) {
        }
        EXPECT_EQ(f.unclosed_quote_line(), c.opened_at);
        if (c.opened_at > 0) {
            EXPECT_EQ(Unclosed_Quote_Msg(f, "x.csv", 2),
                      "Record 2 of x.csv: the quote that opens a field on line " + std::to_string(c.opened_at) +
                          " is never closed.");
            ASSERT_TRUE(f.Open(path));
            EXPECT_EQ(f.unclosed_quote_line(), 0) << "a new open starts afresh";
        }
    }
    EXPECT_TRUE(CSV_LeavesQuoteOpen("1,\"a"));
    EXPECT_TRUE(CSV_LeavesQuoteOpen("\"a\",\"b \"\"c"));
    EXPECT_FALSE(CSV_LeavesQuoteOpen("1,12\" PIPE"));
    EXPECT_FALSE(CSV_LeavesQuoteOpen("\"a\"b\"c"));
}

// A quote never closed is found without the rest of the file held: the
// record stops at about a megabyte. A record that long that does close is
// still read whole, and the reading goes on after it.
TEST_F(LineFileTest, AnUnclosedQuoteIsFoundWithoutHoldingTheFile) {
    std::string body;
    for (int k = 0; k < 100000; ++k) body += "3,ROW " + std::to_string(k) + " OF PLAIN TEXT\n";  // ~2.5 MB
    for (const char* brk : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(brk)));
        std::string rows = body;
        for (std::size_t at = rows.find('\n'); at != std::string::npos; at = rows.find('\n', at + 1)) {
            rows.replace(at, 1, brk);
            at += std::strlen(brk) - 1;
        }
        TextInputFile f(Make("unclosed", std::string("h") + brk + "2,\"open" + brk + rows));
        std::string line;
        bool eof = false;
        ASSERT_TRUE(Read_Record(f, line, eof));
        EXPECT_FALSE(Read_Record(f, line, eof));
        EXPECT_TRUE(eof);
        EXPECT_GT(line.size(), std::size_t{1} << 20);
        EXPECT_LT(line.size(), (std::size_t{1} << 20) + 100);
        EXPECT_EQ(f.unclosed_quote_line(), 2);

        const std::string record = std::string("2,\"open") + brk + rows + "\",end";
        TextInputFile g(Make("closed", std::string("h") + brk + record + brk + "4,last" + brk));
        eof = false;
        ASSERT_TRUE(Read_Record(g, line, eof));
        ASSERT_TRUE(Read_Record(g, line, eof));
        EXPECT_EQ(line.size(), record.size());
        EXPECT_TRUE(line == record);
        ASSERT_TRUE(Read_Record(g, line, eof));
        EXPECT_EQ(line, "4,last");
        EXPECT_TRUE(eof);
    }
}

// The quote is the scan settings' own: another quote character joins its
// lines, and with quoting off every line is a record.
TEST_F(LineFileTest, RecordsFollowTheQuoteSetting) {
    const std::string path = Make("quotes", "'a\nb',\"c\nd\"\n");
    Set_CSV_Quote("'");
    EXPECT_EQ(ReadRecords(path), (Records{{"'a\nb',\"c", true, false}, {"d\"", true, true}}));
    Set_CSV_Quote("");
    EXPECT_EQ(ReadRecords(path), (Records{{"'a", true, false}, {"b',\"c", true, false}, {"d\"", true, true}}));
}

// A break inside a quoted field at a read block's end, and a field longer
// than a block, come whole.
TEST_F(LineFileTest, ARecordAcrossReadBlocks) {
    const std::size_t block = 1024 * 1024;
    for (const char* brk : {"\r", "\n", "\r\n"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(brk)));
        const std::string head = "1,\"" + std::string(block - 4, 'x');  // the break starts the next block at most
        const std::string tail = std::string(2 * block, 'y') + "\",2";
        EXPECT_EQ(ReadRecords(Make("blocks", head + brk + tail + "\r\n3\r\n")),
                  (Records{{head + brk + tail, true, false}, {"3", true, true}}));
    }
}

TEST_F(LineFileTest, FlagIsNeverCleared) {
    TextInputFile f(Make("two", "a\nb\n"));
    bool eof = true;
    std::string line;
    Read_Line(f, line, eof);
    EXPECT_EQ(line, "a");
    EXPECT_TRUE(eof);
}

TEST_F(LineFileTest, MissingFileDoesNotOpenAndReadsAsEnded) {
    TextInputFile f((dir_ / "absent.csv").string());
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(f.error(), ENOENT);
    bool eof = false;
    std::string line = "stale";
    Read_Line(f, line, eof);
    EXPECT_EQ(line, "");
    EXPECT_TRUE(eof);

    TextInputFile folder(dir_.string());
    EXPECT_FALSE(folder.is_open());
    EXPECT_EQ(folder.error(), EISDIR);
}

// A named pipe nobody writes to would hold the reader for ever, a device
// like /dev/zero feed it for ever: neither is opened.
TEST_F(LineFileTest, OnlyAFileIsOpened) {
    const std::string pipe = (dir_ / "pipe.csv").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    for (const std::string& path : {pipe, std::string("/dev/zero")}) {
        TextInputFile f(path);
        EXPECT_FALSE(f.is_open()) << path;
        EXPECT_EQ(f.error(), EINVAL) << path;
    }
}

// An output never replaces a file being read as an input, under whatever
// name it is reached: itself, a link, a hard link.
TEST_F(LineFileTest, AnOutputIsNeverAnOpenInput) {
    const std::string input = (dir_ / "in.csv").string();
    Make("in.csv", "a\nb\n");
    const std::string hard = (dir_ / "hard.csv").string();
    ASSERT_EQ(::link(input.c_str(), hard.c_str()), 0);
    const std::string soft = (dir_ / "soft.csv").string();
    std::filesystem::create_symlink("hard.csv", soft);
    {
        TextInputFile in(input);
        ASSERT_TRUE(in.is_open());
        for (const std::string& name : {input, hard, soft}) {
            TextOutputFile out(name);
            EXPECT_FALSE(out.is_open()) << name;
            EXPECT_EQ(out.error(), ETXTBSY) << name;
            EXPECT_EQ(FileOpenErrorMsg("output", name, out.error()),
                      "Error 75 while trying to open output file:" + tessawin::CRLF + name + tessawin::CRLF +
                          tessawin::CRLF + "Path/File access error (the file is an input being read)");
        }
        in.Close();
        // made while the input was not yet open, kept back when it is
        TextInputFile second;
        TextOutputFile early(soft);
        ASSERT_TRUE(early.is_open());
        early.Write("replaced\n");
        ASSERT_TRUE(second.Open(hard));
        EXPECT_FALSE(early.Close());
    }
    EXPECT_EQ(ReadAll(input), (Lines{{"a", false}, {"b", true}}));
    TextOutputFile after(soft);
    EXPECT_TRUE(after.is_open());
}

TEST_F(LineFileTest, OutputAppearsOnlyWhenClosed) {
    const std::string path = (dir_ / "out.csv").string();
    Make("out.csv", "old contents\n");
    {
        TextOutputFile out(path);
        ASSERT_TRUE(out.is_open());
        out.Write("new,");
        out.Write("line\n");
        EXPECT_EQ(ReadAll(path), (Lines{{"old contents", true}}));
    }  // dropped without Close: the old file stands
    EXPECT_EQ(ReadAll(path), (Lines{{"old contents", true}}));
    {
        TextOutputFile out(path);
        out.Write(std::string(200000, 'y'));
        out.Write("\nend\n");
        EXPECT_TRUE(out.Close());
    }
    Lines got = ReadAll(path);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first.size(), 200000u);
    EXPECT_EQ(got[1], (std::pair<std::string, bool>{"end", true}));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

// A read-only output is refused (by its mode bits, so for the superuser too);
// files beside it named like temporaries, private ones too, stay.
TEST_F(LineFileTest, AReadOnlyOutputIsRefusedAndFilesBesideItStay) {
    const std::string path = (dir_ / "out.csv").string();
    Make("out.csv", "old contents\n");
    Make("out.csv.tmp~aB3dE9", "half");
    Make("out.csv.partial-Qw12Er.tmp", "half");
    ASSERT_EQ(::chmod((dir_ / "out.csv.partial-Qw12Er.tmp").c_str(), 0600), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    TextOutputFile refused(path);
    EXPECT_FALSE(refused.is_open());
    EXPECT_EQ(refused.error(), EACCES);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    TextOutputFile out(path);
    out.Write("new\n");
    ASSERT_TRUE(out.Close());
    EXPECT_EQ(ReadAll(path), (Lines{{"new", true}}));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++files;
    EXPECT_EQ(files, 3u);
    EXPECT_TRUE(fs::exists(dir_ / "out.csv.tmp~aB3dE9")) << "not a name of ours";
    EXPECT_TRUE(fs::exists(dir_ / "out.csv.partial-Qw12Er.tmp")) << "a name proves nothing";
}

TEST_F(LineFileTest, OutputInAMissingFolderFailsToOpen) {
    TextOutputFile out((dir_ / "nowhere" / "out.csv").string());
    EXPECT_FALSE(out.is_open());
    EXPECT_EQ(out.error(), ENOENT);
    EXPECT_FALSE(out.Close());
}

}  // namespace
