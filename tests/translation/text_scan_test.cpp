/*
 * Unit tests for the translation library's text helpers, field scanner, number scanners, rounding
 * and edit formatting, and its numbered file units. The scanner and splitter keep their
 * separators, quote, delimiter and UERR setting in process-wide state. The ScanSettings fixture
 * resets that state around each test that uses it; plain TEST cases run with whatever state they
 * find. Two value-parameterised tables drive SCAN_S and ROUND case by case. The file tests use
 * unit numbers 300 to 312 in trtest::work_dir and check what the units write, refuse and leave
 * behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/line_ends.h"
#include "tests/translation/tr_support.h"
#include "translation/Lib_Units.h"
#include "translation/Scan_Utils.h"
#include "translation/Text_Utils.h"

using namespace hemzshift;

namespace {

// Restores the process-wide scanner and splitter settings after each test.
class ScanSettings : public ::testing::Test {
protected:
    // Blank and comma separate fields, ' quotes, comma is the delimiter, and UERR 0.
    void SetUp() override {
        SET_SEPARATORS(" ,", 2);
        SET_QUOTE('\'');
        SET_DELIMITER(',');
        SET_UERR(0);
    }
    // Repeating SetUp afterwards keeps a change such as SET_QUOTE(' ') from reaching the next test
    // through the shared state.
    void TearDown() override { SetUp(); }
};

// Positions are 1-based, with 0 for none found. A tab counts as text in TRMLEN ("ab\t" is 3).
// TRMLEN1 of an all-blank string is 1, not 0. The _BAK forms search from the end, so the last
// comma of "a,b,c" is at 4.
TEST(TextHelpers, LengthsAndSearches) {
    EXPECT_EQ(TRMLEN("ab\t"), 3);
    EXPECT_EQ(TRMLEN("   "), 0);
    EXPECT_EQ(TRMLEN1("   "), 1);
    EXPECT_EQ(INDNOT("   x", " "), 4);
    EXPECT_EQ(IND1ST_BAK("a,b,c", ","), 4);
    EXPECT_EQ(INDBAK("a,b,c", ','), 4);
    EXPECT_EQ(INDNOT_BAK("ab  ", " "), 2);
    EXPECT_EQ(IND1ST("abc", "xyz"), 0);
}

// RIGHT_JUST into four characters keeps the last four of a longer text: "abcdef" gives "cdef".
// LEFT_JUST drops leading blanks and tabs. APPEND writes after the last non-blank of the
// fixed-width string. CMATCH ignores case and trailing blanks but not length: "MON" differs from
// "MONTH". NINT4 rounds halves away from zero.
TEST(TextHelpers, CopiesAndComparisons) {
    std::string out(4, '?');
    RIGHT_JUST("ab", out);
    EXPECT_EQ(out, "  ab");
    RIGHT_JUST("abcdef", out);
    EXPECT_EQ(out, "cdef");
    LEFT_JUST(" \tab", out);
    EXPECT_EQ(out, "ab  ");
    std::string y = fixed("Y=", 10);
    APPEND(y, "2023");
    EXPECT_EQ(y, "Y=2023    ");
    EXPECT_TRUE(CMATCH("Month", "MONTH"));
    EXPECT_FALSE(CMATCH("MON", "MONTH"));
    EXPECT_TRUE(CMATCH("   ", ""));
    EXPECT_EQ(NINT4(0.49f), 0);
    EXPECT_EQ(NINT4(-0.5f), -1);
    EXPECT_EQ(NINT4(2.5f), 3);
    EXPECT_EQ(NINT4(-2.5f), -3);
}

TEST_F(ScanSettings, FieldSplitterWithAndWithoutQuotes) {
    const std::string line = "a, 'b,c' ,d";
    // A quoted field keeps its quotes and is blank-padded to the width asked for; a field number
    // of 0 or past the last field gives all blanks.
    EXPECT_EQ(NFIELDS(line), 3);
    EXPECT_EQ(FIELD(line, 2, 8), "'b,c'   ");
    EXPECT_EQ(FIELD(line, 5, 4), "    ");
    EXPECT_EQ(FIELD(line, 0, 4), "    ");
    // A blank quote character turns quoting off, so the comma inside 'b,c' splits it and the line
    // has four fields.
    SET_QUOTE(' ');
    EXPECT_EQ(NFIELDS(line), 4);
    SET_QUOTE('\'');
    // An empty field between two commas counts, a trailing comma adds none, and an all-blank line
    // has no fields.
    EXPECT_EQ(NFIELDS("a,b,,c"), 4);
    EXPECT_EQ(NFIELDS("a,b,"), 2);
    EXPECT_EQ(NFIELDS("   "), 0);
    int first = 0, last = 0;
    FIELD_FL("a,b,,c", 3, first, last);
    EXPECT_EQ(last, first - 1);  // an empty field
    // A quote opens a quoted stretch only as a field's first character
    // (after blanks and tabs); elsewhere it is a plain character.
    const std::string names = "O'BRIEN RD,12, \t'a,b''c' x,d'e,f";
    // Field 1 keeps O'BRIEN whole because its quote is not first. In field 3 the quoted stretch
    // 'a,b''c' shields its comma, and the field runs on to " x". Field 4 "d'e" is cut at the next
    // comma.
    EXPECT_EQ(NFIELDS(names), 5);
    EXPECT_EQ(FIELD(names, 1, 12), "O'BRIEN RD  ");
    EXPECT_EQ(FIELD(names, 3, 12), "'a,b''c' x  ");
    EXPECT_EQ(FIELD(names, 4, 4), "d'e ");
    EXPECT_EQ(FIELD(names, 5, 4), "f   ");
    EXPECT_EQ(NWORDS("  a   b  "), 2);
}

// col_out is the column of the character that ended the field, or one past the line's end; on
// status 1 it is the starting column. status 0 means found, 1 nothing left, 2 no closing quote,
// and 3 longer than ml.
struct ScanCase {
    const char* line;
    int col_in;
    int ml;
    const char* field;  // 6 characters
    int status;
    int col_out;
};

// Deriving from ScanSettings lets each table case start from the default separators and quote.
class ScanTable : public ScanSettings, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanTable, ReportMode) {
    const ScanCase& c = GetParam();
    // The field starts as question marks, so every position SCAN_S writes, padding included, is
    // checked.
    std::string field(6, '?');
    int col = c.col_in, status = 0;
    SCAN_S(c.line, field, c.ml, col, status);
    EXPECT_EQ(field, c.field);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(col, c.col_out);
}

// Traced case: "ab, cd" from column 1 stops at the comma in column 3. From 3, the comma and blank
// are skipped as one gap, "cd" is read, and column 7 is one past the end. Column 0 is read as
// column 1.
INSTANTIATE_TEST_SUITE_P(
    Fields, ScanTable,
    ::testing::Values(ScanCase{"ab, cd", 1, 6, "ab    ", 0, 3},  // comma and blank: one gap
                      ScanCase{"ab, cd", 3, 6, "cd    ", 0, 7},
                      ScanCase{"ab,,cd", 3, 6, "cd    ", 0, 7},  // no empty field between commas
                      ScanCase{"      ", 1, 6, "      ", 1, 1}, ScanCase{"ab", 5, 6, "      ", 1, 5},  // past the end
                      ScanCase{"'a,b' x", 1, 6, "a,b   ", 0, 6},
                      ScanCase{"'' x", 1, 6, "      ", 0, 3},        // empty quoted field
                      ScanCase{"\"ab\" x", 1, 6, "\"ab\"  ", 0, 5},  // double quotes are plain characters
                      ScanCase{"'abc x", 1, 6, "      ", 2, 5},      // no closing quote
                      ScanCase{"abcdefg x", 1, 6, "abcdef", 3, 8},   // too long: still returned
                      ScanCase{"ab", 0, 6, "ab    ", 0, 3}));

TEST_F(ScanSettings, BlankPaddingEndsAFieldWhateverTheDelimiters) {
    // Only the comma separates here, and ml is 2, just the length of "cd".
    SET_SEPARATORS(",", 1);
    std::string field(6, '?');
    int col = 4, status = 0;
    // From column 4, "cd" ends at the first padding blank in column 6 and is not too long.
    SCAN_S("ab,cd     ", field, 2, col, status);
    EXPECT_EQ(field, "cd    ");
    EXPECT_EQ(status, 0);  // the padding is not part of the field
    EXPECT_EQ(col, 6);
    // From column 6 only padding remains, so status 1.
    SCAN_S("ab,cd     ", field, 2, col, status);
    EXPECT_EQ(status, 1);
    // "c d" keeps its inner blank, and column 7 is the first blank after the d.
    SCAN_S("ab,c d    ", field, 6, col = 4, status);
    EXPECT_EQ(field, "c d   ");  // a blank inside the text is no delimiter here
    EXPECT_EQ(col, 7);
}

TEST_F(ScanSettings, BoundsFormUnderItsName) {
    int first = 0, last = 0, col = 1, status = 0;
    // The bounds overload gives the text inside the quotes: in "  'ab' cd" the quote is at 3, "ab"
    // spans 4 to 5, and the closing quote at 6 leaves col at the blank in 7.
    SCAN_S("  'ab' cd", first, last, 6, col, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(last, 5);
    EXPECT_EQ(col, 7);
    first = last = -7;
    SCAN_S("      ", first, last, 6, col = 1, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(first, -7);  // bounds not set when no field is left
}

// A status of -1 on entry asks for strict mode: a failure throws Library_Stop with ERR_SCAN_STRICT
// and a message instead of returning a status.
TEST_F(ScanSettings, StrictModeStopsWithTheMessage) {
    struct {
        const char* line;
        int ml;
        const char* message;
    } cases[] = {{"   ", 6, "ABORT IN SCAN_S - NO FIELD FOUND AFTER COL   1 ***"},
                 {"abcdefg", 6, "ABORT IN SCAN_S - FIELD TOO LONG.  ML =   6 ***"},
                 {"'abc", 6, "NO CLOSING QUOTE"}};
    for (const auto& c : cases) {
        std::string field(6, ' ');
        int col = 1, status = -1;
        try {
            SCAN_S(c.line, field, c.ml, col, status);
            ADD_FAILURE() << "no stop for " << c.line;
        } catch (const Library_Stop& stop) {
            EXPECT_EQ(stop.number, ERR_SCAN_STRICT);
            EXPECT_NE(stop.message.find(c.message), std::string::npos) << stop.message;
        }
    }
    std::string field(6, ' ');
    int col = 1, status = -1;
    SCAN_S("ok", field, 6, col, status);
    EXPECT_EQ(status, -1);  // a good strict scan leaves the request in place
    int32_t iv = 0;
    col = 1;
    status = -1;
    // SCAN_I is strict under the same request, so a decimal point throws.
    EXPECT_THROW(SCAN_I("12.5", iv, 6, col, status), Library_Stop);
}

TEST_F(ScanSettings, NumberForms) {
    int32_t iv = 77;
    int col = 1, status = 0;
    // With status 0, SCAN_I reports 2 for "12.5" and leaves the old value 77 in iv.
    SCAN_I("12.5", iv, 6, col, status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(iv, 77);
    col = 1;
    status = 0;
    // Leading blanks are skipped and the comma ends the number.
    SCAN_I("  -42,", iv, 6, col, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(iv, -42);

    struct {
        const char* text;
        float value;
        int status;
    } reals[] = {{"12", 12.0f, 0},    {"1.25", 1.25f, 0}, {"-.5", -0.5f, 0},  {"1E2", 100.0f, 0},
                 {"1.5D1", 15.0f, 0}, {"abc", 9.0f, 2},   {"1.2.3", 9.0f, 2}, {"nan", 9.0f, 2}};
    // SCAN_F4 takes E or D exponents; any rejected text, "nan" included, gives status 2 and leaves
    // v at 9.0.
    for (const auto& r : reals) {
        float v = 9.0f;
        col = 1;
        status = 0;
        SCAN_F4(r.text, v, 20, col, status);
        EXPECT_EQ(status, r.status) << r.text;
        EXPECT_EQ(v, r.value) << r.text;
    }
}

TEST(ScanHelpers, UnquoteUpCaseEdit) {
    std::string d(6, '?');
    // Surrounding blanks and tabs go, then a matched pair of single or double quotes; a mismatched
    // pair ("'ab\"") is kept as written.
    UNQUOTE("  'ab'\t", d);
    EXPECT_EQ(d, "ab    ");
    UNQUOTE("\"0100\"", d);
    EXPECT_EQ(d, "0100  ");
    UNQUOTE("'ab\"", d);
    EXPECT_EQ(d, "'ab\"  ");
    UNQUOTE("    ", d);
    EXPECT_EQ(d, "      ");
    std::string u(6, ' ');
    UP_CASE("ab-c1", u);
    EXPECT_EQ(u, "AB-C1 ");
    std::string f(40, ' ');
    // Every occurrence is replaced: both F6.2 become "F5.1,1X", so the 17-character format grows
    // to 23 characters.
    EDIT_STRING("(I3,F6.2,1X,F6.2)", "F6.2", "F5.1,1X", f);
    EXPECT_EQ(std::string(trimmed(f)), "(I3,F5.1,1X,1X,F5.1,1X)");
}

struct RoundCase {
    float x;
    int ndp;
    float expected;
};

class RoundTable : public ::testing::TestWithParam<RoundCase> {};

// Each case must equal its expected float exactly, so the product x * 10^ndp has to be rounded in
// single precision, halves away from zero.
TEST_P(RoundTable, SinglePrecisionHalvesAwayFromZero) {
    const RoundCase& c = GetParam();
    EXPECT_EQ(ROUND(c.x, c.ndp), c.expected) << c.x << " to " << c.ndp;
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTable,
                         ::testing::Values(RoundCase{2.675f, 2, 2.68f},  // in double the product is below 267.5
                                           RoundCase{0.45f, 1, 0.5f},    // in double 4.4999...
                                           RoundCase{12.345f, 2, 12.35f}, RoundCase{123456.7f, 1, 123456.7f},
                                           RoundCase{123456.7f, 2, 123456.7f}, RoundCase{0.05f, 1, 0.1f},
                                           RoundCase{-2.25f, 1, -2.3f}, RoundCase{1.25f, 1, 1.3f},
                                           RoundCase{-1.25f, 1, -1.3f}, RoundCase{0.0f, 1, 0.0f},
                                           RoundCase{12.34f, 1, 12.3f}, RoundCase{12.35f, 1, 12.4f},
                                           RoundCase{3.14159f, 9, 3.14159f},
                                           // logarithm 4 and 5 in single precision: no digits to spare
                                           RoundCase{9999.998f, 2, 9999.998f}, RoundCase{99999.99f, 1, 99999.99f}));

// NaN and infinity pass through, 1e-30 rounds to 0, and 1e30, which has no fractional digits,
// comes back unchanged.
TEST(ScanHelpers, RoundLeavesNonFiniteValues) {
    EXPECT_TRUE(std::isnan(ROUND(std::nanf(""), 1)));
    EXPECT_EQ(ROUND(INFINITY, 2), INFINITY);
    EXPECT_EQ(ROUND(1e-30f, 2), 0.0f);
    EXPECT_EQ(ROUND(1e30f, 2), 1e30f);
}

TEST(ScanHelpers, RoundDiffersFromDoublePrecision) {
    // The point of the single-precision product: these come out lower in double.
    EXPECT_NE(static_cast<float>(std::round(2.675f * 100.0) / 100.0), ROUND(2.675f, 2));
    EXPECT_NE(static_cast<float>(std::round(0.45f * 10.0) / 10.0), ROUND(0.45f, 1));
}

TEST(ScanHelpers, EditDescriptors) {
    // fmt_F(value, width, decimals) right-justifies. It rounds halves away from zero, so -0.25
    // gives -0.3. It fills the width with asterisks when the number does not fit, and drops the
    // leading zero when only that fits: 0.5 in width 3 is ".50".
    EXPECT_EQ(fmt_F(12.345f, 6, 2), " 12.35");
    EXPECT_EQ(fmt_F(-3.0f, 6, 2), " -3.00");
    EXPECT_EQ(fmt_F(1234.5f, 6, 2), "******");
    EXPECT_EQ(fmt_F(0.05f, 5, 1), "  0.1");
    EXPECT_EQ(fmt_F(-0.25f, 5, 1), " -0.3");
    EXPECT_EQ(fmt_F(0.5f, 3, 2), ".50");
    EXPECT_EQ(fmt_I(-5, 3), " -5");
    EXPECT_EQ(fmt_I(12345, 3), "***");
}

// Any name a file may have (up to 255 bytes) is written, and nothing but
// the file is left beside it.
TEST(ScanHelpers, AWrittenUnitTakesTheLongestNames) {
    // Each size counts the whole name with ".txt", up to 255. After open, write and close, the
    // folder must hold only that one file.
    const std::filesystem::path dir = trtest::work_dir() / "long_names";
    std::filesystem::create_directories(dir);
    for (const std::size_t size : {243u, 244u, 250u, 255u}) {
        SCOPED_TRACE(size);
        const std::string name = std::string(size - 4, 'u') + ".txt";
        ASSERT_EQ(unit_open_write(305, (dir / name).string()), 0);
        ASSERT_EQ(unit_write_line(305, "line"), 0);
        ASSERT_EQ(unit_close(305), 0);
        EXPECT_EQ(trtest::read_file(dir / name), "line\n");
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{name});
        std::filesystem::remove(dir / name);
    }
}

// A unit written makes its own temporary: a file beside it named as the old
// fixed temporary was or as ours are (a private one too), or a link by that
// name, is left as it was.
TEST(ScanHelpers, AWrittenUnitLeavesFilesBesideItAlone) {
    // Plants files named like temporaries of u302.txt, and a link u303.txt.part pointing at
    // elsewhere.txt; opening and closing units 302 and 303 must leave all of them unchanged.
    const std::filesystem::path dir = trtest::work_dir();
    {
        std::ofstream(dir / "u302.txt.part") << "the user's";
        std::ofstream(dir / "u302.txt.partial-a1B2c3.tmp") << "the user's";
        std::filesystem::permissions(dir / "u302.txt.partial-a1B2c3.tmp", std::filesystem::perms(0600));
        std::ofstream(dir / "elsewhere.txt") << "elsewhere";
    }
    std::filesystem::remove(dir / "u303.txt.part");
    std::filesystem::create_symlink(dir / "elsewhere.txt", dir / "u303.txt.part");
    for (int unit : {302, 303}) {
        ASSERT_EQ(unit_open_write(unit, (dir / ("u" + std::to_string(unit) + ".txt")).string()), 0);
        EXPECT_EQ(unit_close(unit), 0);
    }
    auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(dir / "u302.txt.part"), "the user's");
    EXPECT_EQ(read(dir / "u302.txt.partial-a1B2c3.tmp"), "the user's");
    EXPECT_EQ(read(dir / "elsewhere.txt"), "elsewhere");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "u303.txt.part"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "u302.txt"));
    // The written file takes the process's mask, not the temporary's 0600.
    const mode_t old_mask = ::umask(027);
    ASSERT_EQ(unit_open_write(304, (dir / "u304.txt").string()), 0);
    EXPECT_EQ(unit_close(304), 0);
    ::umask(old_mask);
    EXPECT_EQ(std::filesystem::status(dir / "u304.txt").permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
}

// A written unit replaces only a file: a named pipe or a folder by its name
// is refused and left as it is; through a link the file it names is
// replaced, the link stays.
TEST(ScanHelpers, AWrittenUnitReplacesOnlyAFile) {
    // A pipe gives EINVAL and a folder EISDIR; both stay as they were, and neither unit is left
    // open.
    const std::filesystem::path dir = trtest::work_dir();
    const std::filesystem::path pipe = dir / "u305.txt", folder = dir / "u306.txt", link = dir / "u307.txt";
    std::filesystem::remove(pipe);
    std::filesystem::remove(link);
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    EXPECT_EQ(unit_open_write(305, pipe.string()), EINVAL);
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    EXPECT_EQ(unit_open_write(306, folder.string()), EISDIR);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(unit_is_open(305) || unit_is_open(306));

    std::ofstream(dir / "u307_target.txt") << "old";
    // The relative link resolves inside dir, so writing unit 307 through it replaces
    // u307_target.txt and the link remains.
    std::filesystem::create_symlink("u307_target.txt", link);
    ASSERT_EQ(unit_open_write(307, link.string()), 0);
    unit_write_line(307, "new");
    EXPECT_EQ(unit_close(307), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    std::ifstream in(dir / "u307_target.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new\n");

    // another user's link (planted in /tmp) is never written through
    const std::filesystem::path planted = dir / "u308.txt";
    std::filesystem::remove(planted);
    std::filesystem::create_symlink("u307_target.txt", planted);
    // Root gives the link to uid 12345, anyone else to root; lchown fails for a non-root user,
    // which ends the test early.
    const uid_t other = ::geteuid() == 0 ? 12345 : 0;
    if (::lchown(planted.c_str(), other, other) != 0) return;  // no right to give it away
    EXPECT_EQ(unit_open_write(308, planted.string()), EPERM);
    std::ifstream again(dir / "u307_target.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "new\n");
}

TEST(ScanHelpers, FilesUnitsAndEnvironment) {
    trtest::work_dir();
    // FREEUNIT returns the first free unit in the range, and -9 once every unit in it is open.
    EXPECT_EQ(FREEUNIT(300, 301), 300);
    ASSERT_EQ(unit_open_write(300, (trtest::work_dir() / "u300.txt").string()), 0);
    ASSERT_EQ(unit_open_write(301, (trtest::work_dir() / "u301.txt").string()), 0);
    EXPECT_EQ(FREEUNIT(300, 301), -9);
    EXPECT_EQ(unit_close(300), 0);
    EXPECT_EQ(unit_close(301), 0);
    EXPECT_TRUE(FILE_EXISTS((trtest::work_dir() / "u300.txt").string()));
    EXPECT_FALSE(FILE_EXISTS(trtest::work_dir().string()));  // a folder is no file
    int ierr = 0;
    // Opening a missing file for reading reports a nonzero ierr.
    OPENREAD2(1, (trtest::work_dir() / "missing.txt").string(), ierr);
    EXPECT_NE(ierr, 0);

    std::string v(8, '?');
    int len = 5;
    ::unsetenv("HEMZSHIFT_TEST_UNSET");
    // An unset variable gives length 0 and a blanked value; a blank name gives -1; a set one gives
    // its length, blank-padded.
    GET_SYSVAR("HEMZSHIFT_TEST_UNSET", v, len);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(v, "        ");
    GET_SYSVAR("   ", v, len);
    EXPECT_EQ(len, -1);
    ::setenv("HEMZSHIFT_TEST_SET", "abc", 1);
    GET_SYSVAR("HEMZSHIFT_TEST_SET", v, len);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(v, "abc     ");

    std::string t(6, ' ');
    // ENDWITH puts the character after the last non-blank only if it is not already there; an
    // all-blank string gets it in column 1.
    ENDWITH(t, '/');
    EXPECT_EQ(t, "/     ");
    t = "/a    ";
    ENDWITH(t, '/');
    EXPECT_EQ(t, "/a/   ");
    ENDWITH(t, '/');
    EXPECT_EQ(t, "/a/   ");
}

// UTF-16 is refused at the open with or without its mark; a stray NUL in
// plain text is read as before.
TEST(ScanHelpers, OpenReadTellsUtf16WithoutAMark) {
    // Turns ASCII text into UTF-16 by putting a zero byte after each character (little) or before
    // it (big), with no byte-order mark.
    const auto wide = [](std::string_view text, bool little) {
        std::string out;
        for (char ch : text) out += little ? std::string{ch, '\0'} : std::string{'\0', ch};
        return out;
    };
    const std::string table = "V,Segment,Length\r\n201801,0100,5\r\n";
    struct {
        const char* name;
        std::string bytes;
        int refused;
        std::string first_line;
    } cases[] = {
        {"le", wide(table, true), UNIT_UTF16_LE_NO_MARK, ""},
        {"be", wide(table, false), UNIT_UTF16_BE_NO_MARK, ""},
        {"le after a utf-8 mark", "\xEF\xBB\xBF" + wide(table, true), UNIT_UTF16_LE_NO_MARK, ""},
        {"ascii", table, 0, "V,Segment,Length"},
        {"one nul", std::string("V,Seg\0ment\n1\n", 13), 0, std::string("V,Seg\0ment", 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (trtest::work_dir() / (std::string("nomark_") + c.name)).string();
        trtest::write_file(file, c.bytes);
        // A refusal closes nothing open and names the encoding in its text. The lone NUL case
        // reads back with the NUL kept, 10 bytes long.
        EXPECT_EQ(unit_open_read(310, file), c.refused);
        if (c.refused != 0) {
            EXPECT_FALSE(unit_is_open(310));
            EXPECT_NE(unit_refusal_text(c.refused).find(c.refused == UNIT_UTF16_LE_NO_MARK ? "UTF-16LE" : "UTF-16BE"),
                      std::string::npos);
            continue;
        }
        std::string line;
        EXPECT_TRUE(unit_read_line(310, line));
        EXPECT_EQ(line, c.first_line);
        unit_close(310);
    }
}

// A named pipe nobody writes to, or a device, is refused, never waited on
// nor read for ever.
TEST(ScanHelpers, OnlyAFileIsOpenedForReading) {
    // Removes a pipe left by an earlier run so mkfifo can succeed.
    const std::string pipe = (trtest::work_dir() / "unit_pipe.csv").string();
    ::unlink(pipe.c_str());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    for (const std::string& file : {pipe, std::string("/dev/zero")}) {
        EXPECT_EQ(unit_open_read(312, file), EINVAL) << file;
        EXPECT_FALSE(unit_is_open(312)) << file;
    }
    EXPECT_EQ(unit_open_read(312, trtest::work_dir().string()), EISDIR);
}

// The library's reader ends lines as the program's does: LF, CR-LF or a CR
// alone, never joining two.
TEST(ScanHelpers, ReadLineTakesEveryKindOfLineEnd) {
    // The loop stops one line past the expected count, so a reader that never ends cannot hang the
    // test, yet an extra line still shows as a mismatch.
    const auto cases = testsupport::LineEndCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(i));
        const std::string file = (trtest::work_dir() / ("line_ends_" + std::to_string(i))).string();
        trtest::write_file(file, c.bytes);
        ASSERT_EQ(unit_open_read(311, file), 0);
        std::vector<std::string> lines;
        std::string line;
        while (lines.size() <= c.lines.size() && unit_read_line(311, line)) lines.push_back(line);
        unit_close(311);
        EXPECT_EQ(lines, c.lines);
    }
}

// The blank style reads the backslash path as DOS does. DIR:n counts folders back from the last
// one, so DIR:0 is bin and DIR:2 is tw. A name with no folder gives an empty PATH. An unknown
// style returns -1 and an unknown key -2.
TEST(ScanHelpers, ParseFileSpecification) {
    struct {
        const char* spec;
        const char* style;
        const char* key;
        const char* part;
        int code;
    } cases[] = {{"/opt/tw/bin/tessawin", "UNIX", "PATH", "/opt/tw/bin/", 0},
                 {"/opt/tw/bin/tessawin", "UNIX", "NAMEXT", "tessawin", 0},
                 {"C:\\tw\\bin\\tw.exe", "    ", "PATH", "C:\\tw\\bin\\", 0},
                 {"C:\\tw\\bin\\tw.exe", "DOS ", "DRIVE", "C:", 0},
                 {"C:\\tw\\bin\\tw.exe", "DOS ", "NAME", "tw", 0},
                 {"C:\\tw\\bin\\tw.exe", "DOS ", "EXT", ".exe", 0},
                 {"/opt/tw/bin/x", "UNIX", "DIR:2", "tw", 0},
                 {"/opt/tw/bin/x", "UNIX", "DIR:0", "bin", 0},
                 {"tessawin", "UNIX", "PATH", "", 0},
                 {"/a/b", "MAC ", "PATH", "", -1},
                 {"/a/b", "UNIX", "SIZE", "", -2}};
    for (const auto& c : cases) {
        std::string out(20, '?');
        int code = 9;
        PARSE_FN(c.spec, c.style, c.key, out, code);
        EXPECT_EQ(std::string(trimmed(out)), c.part) << c.spec << " " << c.key;
        EXPECT_EQ(code, c.code) << c.spec << " " << c.key;
    }
}

// A blank program gives -1, a started program a status above 32, and one that cannot be started a
// status from 0 to 32.
TEST(WindowsHelpers, ShellExecuteStatuses) {
    int32_t status = 0;
    WinShellExecute("   ", "x", "", status);
    EXPECT_EQ(status, -1);
    WinShellExecute("true", "anything", "", status);
    EXPECT_GT(status, 32);
    WinShellExecute("/nonexistent/viewer", "x", "", status);
    EXPECT_LE(status, 32);
    EXPECT_GE(status, 0);

    std::string exe(512, ' ');
    int len = 0;
    // The module folder is the running test binary's path, which contains translation_tests.
    Get_Module_Folder(exe, len);
    EXPECT_GT(len, 0);
    EXPECT_NE(std::string(trimmed(exe)).find("translation_tests"), std::string::npos);
}

TEST(WindowsHelpers, NulTerminatedCopy) {
    char buf[5];
    // Trailing blanks are dropped and a NUL added; a longer text is cut to size - 1 characters, so
    // "abcdefg" in 5 bytes gives "abcd".
    NULTERM2("ab   ", buf, sizeof buf);
    EXPECT_STREQ(buf, "ab");
    NULTERM2("abcdefg", buf, sizeof buf);
    EXPECT_STREQ(buf, "abcd");
}

}  // namespace
