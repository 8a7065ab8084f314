/*
 * Drives the translation library through its C++ and DLL-style entry points against the small
 * synthetic data set from tr_support.h, checking forward walks, walks to a target version, detail
 * reports, location checks, table loading and data errors. The Translation fixture writes that set
 * once per suite and loads it again before each test with two decimals and no target, so a test
 * that calls init with other settings leaves nothing behind. The parameterised tables hold one
 * case per row, and each DataErrors row starts from its own copy of the set, most of them spoiled
 * in one way. The log placement tests run in a spawned copy of this program, because the log is
 * opened once per process.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/translation/tr_support.h"
#include "translation/Hemzshift8.h"
#include "translation/Hemzshift8_mod.h"
#include "translation/Lib_Units.h"
#include "translation/Text_Utils.h"

using namespace hemzshift;
using trtest::fs::path;

namespace {

// Flushes first so that lines the library still holds are in the file, then returns the whole log
// rather than a tail, so callers search it for text and do not compare it whole.
std::string flushed_log() {
    flush_units();
    return trtest::read_file(log_path());
}

// Base for every test that uses the shared data set: the files are written once per suite, and
// each test gets a fresh load.
class Translation : public ::testing::Test {
protected:
    // The folder comes from fresh_folder, so each suite gets its own numbered copy; data_ is owned
    // by the suite and is valid only between these two hooks.
    static void SetUpTestSuite() { data_ = new path(trtest::write_data_set()); }
    static void TearDownTestSuite() { delete data_; }
    // Loading again before each test undoes an init(1) or a target left by an earlier test, so the
    // table rows do not depend on the order the tests run in.
    void SetUp() override { init(2); }
    // The flush after the load puts the start-up lines in the file before a test builds a LogTail,
    // which measures the file's size; without it the buffered load lines would land after the
    // tail's start and be counted as the test's own.
    void init(int ndp, std::optional<std::string_view> target = std::nullopt) {
        HEMZSHIFT_INIT(ndp, target, data_->string());
        flush_units();
    }
    static path* data_;
};
path* Translation::data_ = nullptr;

// One forward case: the dated location given to HEMZSHIFT, and the segment, km, step count and
// observed and split flags expected back.
struct Forward {
    const char* date;
    const char* seg;
    const char* code;
    float km;
    // Four characters, padded; in this table OFF goes with km -1, ERR with -2 and DEL with -3.
    const char* out_seg;
    float out_km;
    int steps;
    bool obs;
    bool split;
};

// gtest prints a failing row with this instead of raw bytes; only the inputs are printed, which is
// enough to find the row.
void PrintTo(const Forward& c, std::ostream* os) {
    *os << c.date << " " << c.seg << " " << c.code << " " << c.km;
}

class ForwardTable : public Translation, public ::testing::WithParamInterface<Forward> {};

// Example, first row: km 1.0 on 0100 dated 2018-06-01 lies between group 10's points 0.0→0.0 and
// 5.0→5.5, giving 1.1; group 40 maps 0..2 onto itself, and group 70's 2.0→2.2 gives 1.21, after 3
// steps. Last row: 1.234 becomes about 1.357 and is held as 1.36, stays 1.36 through group 40, and
// becomes 1.496, reported as 1.50.
TEST_P(ForwardTable, WalksTheGroupsInFileOrder) {
    const Forward& c = GetParam();
    std::string seg;
    float km = 0;
    // These start values differ from what most rows expect back, so a flag or count the routine
    // did not write shows up as a mismatch.
    bool obs = true, split = true;
    int32_t steps = -1;
    // The date goes through fixed with width 10, the width of the library's date field; a row of
    // ten blanks stands for no date.
    HEMZSHIFT(fixed(c.date, 10), c.seg, c.code, c.km, seg, km, obs, steps, split);
    EXPECT_EQ(seg, c.out_seg);
    EXPECT_FLOAT_EQ(km, c.out_km);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(obs, c.obs);
    EXPECT_EQ(split, c.split);
}

// Second row traced: km 6.0 falls between group 10's points 5.0→5.5 and 10.0→11.0, giving 6.6 and
// the observed flag of the km 10 point; in group 40, 6.6 lies between 6.0→0400 0.0 and 11.0→0400
// 5.0, giving 0400 at 0.6. Group 70 is for 0100, not 0400, so the count stops at 2.
INSTANTIATE_TEST_SUITE_P(
    SyntheticSet, ForwardTable,
    ::testing::Values(
        Forward{"2018-06-01", "0100", " ", 1.0f, "0100", 1.21f, 3, false, false},   // three versions
        Forward{"2018-06-01", "0100", " ", 6.0f, "0400", 0.6f, 2, true, false},     // observed point, new segment
        Forward{"2018-06-01", "0100", " ", 3.0f, "OFF ", -1.0f, 2, false, false},   // off the inventory
        Forward{"2018-06-01", "0100", " ", 5.0f, "OFF ", -1.0f, 2, false, false},   // point taken unrounded, then off
        Forward{"2018-06-01", "0100", " ", -1.0f, "ERR ", -2.0f, 1, false, false},  // below the first point
        Forward{"2019-06-01", "0100", " ", 12.0f, "ERR ", -2.0f, 1, false, false},  // above the last point
        Forward{"2019-06-01", "0100", " ", 11.0f, "0400", 5.0f, 1, false, false},   // the last point itself
        Forward{"2018-05-01", "0200", " ", 2.0f, "DEL ", -3.0f, 1, false, false},   // devolved
        Forward{"          ", "0200", " ", 2.0f, "DEL ", -3.0f, 1, false, false},   // dated at its end date
        Forward{"2019-06-01", "0300", "N", 2.0f, "0301", 2.0f, 1, false, true},
        Forward{"2019-06-01", "0300", "n", 2.0f, "0301", 2.0f, 1, false, true},    // upper-cased
        Forward{"2019-06-01", "0300", " ", 2.0f, "0301", 2.0f, 1, false, true},    // blank counts as B
        Forward{"2019-06-01", "0300", "S", 2.0f, "0302", 4.0f, 1, false, true},    // reversed split half
        Forward{"2019-06-01", "0300", "E", 2.0f, "0300", 2.0f, 0, false, true},    // split seen, not applied
        Forward{"2020-06-01", "0600", " ", 1.0f, "ERR ", -2.0f, 1, false, false},  // group without points
        Forward{"2020-06-01", "0500", " ", 2.5f, "0500", 7.5f, 1, false, false},   // reversed group
        Forward{"2021-03-01", "0100", " ", 1.0f, "0100", 1.0f, 0, false, false},   // no group applies
        Forward{"2018-06-01", "0100", " ", 1.234f, "0100", 1.5f, 3, false, false}  // rounded at each step
        ));

// One case for HEMZSHIFT_TO_HMZVERSION: a dated location, the version it should be expressed in,
// and the expected result.
struct ToVersion {
    const char* date;
    const char* seg;
    const char* code;
    float km;
    // A version label such as 202001; it may be before, after or equal to the input's own version,
    // so the walk can go forward, go back or not move.
    const char* target;
    const char* out_seg;
    float out_km;
    int steps;
    bool split;
};

void PrintTo(const ToVersion& c, std::ostream* os) {
    *os << c.date << " " << c.seg << " " << c.code << " " << c.km << " to " << c.target;
}

class ToVersionTable : public Translation, public ::testing::WithParamInterface<ToVersion> {};

// Obs is not compared here, so its start value does not matter; split starts true so that a false
// that was never written shows up.
TEST_P(ToVersionTable, PicksTheHistoryEntryOfTheTarget) {
    const ToVersion& c = GetParam();
    std::string seg;
    float km = 0;
    bool obs = false, split = true;
    int32_t steps = -1;
    HEMZSHIFT_TO_HMZVERSION(fixed(c.date, 10), c.seg, c.code, c.km, fixed(c.target, 10), seg, km, obs, steps, split);
    EXPECT_EQ(seg, c.out_seg);
    EXPECT_FLOAT_EQ(km, c.out_km);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(split, c.split);
}

INSTANTIATE_TEST_SUITE_P(
    SyntheticSet, ToVersionTable,
    ::testing::Values(
        ToVersion{"2018-06-01", "0100", " ", 1.0f, "202001", "0100", 1.1f, 2, false},   // between forward steps
        ToVersion{"2018-06-01", "0100", " ", 1.0f, "202101", "0100", 1.21f, 3, false},  // the last step
        // After the last step, in a version the segment table does not know.
        ToVersion{"2018-06-01", "0100", " ", 1.0f, "209912", "OFF ", -1.0f, 3, false},
        ToVersion{"2018-06-01", "0100", " ", 1.0f, "201801", "0100", 1.0f, 0, false},   // the input itself
        ToVersion{"2021-03-01", "0100", " ", 1.21f, "201801", "0100", 1.0f, 3, false},  // back three steps
        ToVersion{"2021-03-01", "0100", " ", 1.21f, "201901", "0100", 1.1f, 2, false},
        ToVersion{"2021-03-01", "0100", " ", 1.21f, "202001", "0100", 1.1f, 1, false},
        ToVersion{"2018-05-01", "0200", " ", 2.0f, "201901", "OFF ", -1.0f, 1, false},  // devolved step chosen
        ToVersion{"2018-06-01", "0100", " ", 6.0f, "202001", "0400", 0.6f, 2, false},
        ToVersion{"2019-06-01", "0100", " ", 12.0f, "202001", "OFF ", -1.0f, 1, false},  // uncovered km chosen
        ToVersion{"2019-06-01", "0100", " ", 2.5f, "202101", "OFF ", -1.0f, 1, false},   // off-inventory chosen
        ToVersion{"          ", "0100", " ", 1.5f, "202001", "0100", 1.5f, 0, false},    // valid: no walk
        ToVersion{"          ", "0100", " ", 5.0f, "202001", "OFF ", -1.0f, 0, false},   // dated 2050-01-01
        ToVersion{"2021-02-01", "0500", " ", 7.5f, "202001", "0500", 2.5f, 1, false},    // back through reversal
        ToVersion{"2019-06-01", "0300", "S", 2.0f, "202001", "0302", 4.0f, 1, true},
        ToVersion{"2019-06-01", "    ", " ", 1.0f, "202001", "ERR ", -4.0f, 0, false},  // no result
        // A blank segment must not walk back through the off-inventory points.
        ToVersion{"2021-03-01", "    ", " ", 0.0f, "201901", "ERR ", -4.0f, 0, false}));

// Checks the summary line written for a forward walk, and that a blank date is replaced by the
// system date and noted in the log.
TEST_F(Translation, ForwardLogLineAndSystemDate) {
    // Taken before both calls, so the text searched is only what these two calls log.
    trtest::LogTail tail;
    std::string seg;
    float km;
    bool obs, split;
    int32_t steps;
    HEMZSHIFT(fixed("2018-06-01", 10), "0100", " ", 1.0f, seg, km, obs, steps, split);
    // 2.5 on 0500 would become 7.5 through group 60 if it were dated in 2020; the system date is
    // after every end date in the set, so no group applies.
    HEMZSHIFT(fixed("", 10), "0500", " ", 2.5f, seg, km, obs, steps, split);
    EXPECT_EQ(seg, "0500");  // dated today: no group applies
    EXPECT_EQ(steps, 0);
    flush_units();
    const std::string log = tail.text();
    // The logged line shows the input segment, the blank code as B, both km to two decimals and
    // the step count.
    EXPECT_NE(log.find("  0100 B   1.00 ==> 0100   1.21   3 transformations"), std::string::npos) << log;
    EXPECT_NE(log.find("fromdate set to system date: "), std::string::npos);
}

// A target given at start-up caps the forward walk at that version: group 10 and group 40 (version
// 202001) apply, and group 70 does not.
TEST_F(Translation, TargetAtInitialisationStopsTheWalk) {
    init(2, "202001");
    std::string seg;
    float km;
    bool obs, split;
    int32_t steps;
    HEMZSHIFT(fixed("2018-06-01", 10), "0100", " ", 1.0f, seg, km, obs, steps, split);
    EXPECT_EQ(seg, "0100");
    EXPECT_FLOAT_EQ(km, 1.1f);
    EXPECT_EQ(steps, 2);
}

TEST_F(Translation, OneDecimalRoundsMatchPointsLengthsAndReport) {
    // One decimal for this test only; SetUp restores two before the next test.
    init(1);
    // 5.5 and 11.0 stay; the input km is rounded before the walk.
    std::string seg;
    float km;
    bool obs, split;
    int32_t steps;
    // 1.04 is taken as 1.0, and the forward steps give 1.1, 1.1 and 1.21, reported with one
    // decimal as 1.2.
    HEMZSHIFT(fixed("2018-06-01", 10), "0100", " ", 1.04f, seg, km, obs, steps, split);
    EXPECT_FLOAT_EQ(km, 1.2f);  // 1.0 -> 1.1 -> 1.1 -> 1.21 rounded to 1.2
    int32_t status = 9;
    // Segment 0700's length 12.345 in 201801 is held as 12.3 with one decimal, so 12.3 is at the
    // length (status 2) and 12.34 is past it (-2).
    HEMZSHIFT_CHECK_LOCN(fixed("201801", 10), "0700", 12.3f, status);
    EXPECT_EQ(status, 2);  // 12.345 is held as 12.3
    HEMZSHIFT_CHECK_LOCN(fixed("201801", 10), "0700", 12.34f, status);
    EXPECT_EQ(status, -2);
    // Mode -1 writes the report file into the folder named by temp, which tr_support.h points at
    // the work folder.
    HEMZSHIFT_ALL(-1, fixed("2021-03-01", 10), "0100", " ", 1.21f, status);
    EXPECT_EQ(status, 0);
    // The km column is written with the decimal count given at start-up, so 1.21 appears as 1.2.
    std::string report = trtest::read_file(trtest::work_dir() / "Hemzshift_Detail.txt");
    EXPECT_NE(report.find("  0: 202101   2021-01-01  0100   1.2 "), std::string::npos) << report;
}

// Checks the detail report's exact layout for a backward history, then the split and observed
// columns of forward ones.
TEST_F(Translation, DetailReportFile) {
    int32_t status = 77;
    // With mode -9 the history is kept but nothing is written, and the status is left as it was.
    HEMZSHIFT_ALL(-9, fixed("2021-03-01", 10), "0100", " ", 1.21f, status);
    EXPECT_EQ(status, 77);  // mode -9 writes no report and no status
    HEMZSHIFT_ALL(-1, fixed("2021-03-01", 10), "0100", " ", 1.21f, status);
    ASSERT_EQ(status, 0);
    const std::string report = trtest::read_file(trtest::work_dir() / "Hemzshift_Detail.txt");
    // Blank Obs and split columns; a blank text adds nothing, not even the
    // blank before column 49.
    const std::string tail(10, ' ');
    // The rows run from -3 to 0 for a location dated 2021-03-01; the -3 entry has blank version
    // and date because there is no earlier version, and each row ends in ten blanks because obs,
    // split and text are empty.
    const std::string expected =
        "     Version  Eff Date    Seg    Km\n"
        " -3:                      0100   1.00" +
        tail + "\n" + " -2: 201901   2019-01-01  0100   1.10" + tail + "\n" + " -1: 202001   2020-01-01  0100   1.10" +
        tail + "\n" + "  0: 202101   2021-01-01  0100   1.21" + tail + "\n";
    EXPECT_EQ(report, expected);

    // A forward walk from a split segment: entry 0 is the input with its own date and a blank
    // version, and entry 1 is the 202001 result in the south half.
    HEMZSHIFT_ALL(-1, fixed("2019-06-01", 10), "0300", "S", 2.0f, status);
    const std::string split = trtest::read_file(trtest::work_dir() / "Hemzshift_Detail.txt");
    EXPECT_NE(split.find("  0:          2019-06-01  0300   2.00           S\n"), std::string::npos) << split;
    EXPECT_NE(split.find("  1: 202001   2020-01-01  0302   4.00     split S\n"), std::string::npos) << split;

    // Entry 1 carries the observed flag of group 10's km 10 point, which the 6.0 input reached as
    // 6.6.
    HEMZSHIFT_ALL(-1, fixed("2018-06-01", 10), "0100", " ", 6.0f, status);
    const std::string obs = trtest::read_file(trtest::work_dir() / "Hemzshift_Detail.txt");
    EXPECT_NE(obs.find("  1: 201901   2019-01-01  0100   6.60 Obs"), std::string::npos) << obs;
}

// Units 0 and 6 send the report to the log rather than to a file, so the tail must hold one of its
// rows.
TEST_F(Translation, DetailReportOnTheStandardUnits) {
    // Units 0 and 6 are always connected: the report is written, status 0.
    for (int32_t unit : {0, 6}) {
        // Flushing before each LogTail keeps lines from the previous loop pass out of this pass's
        // tail.
        flush_units();
        trtest::LogTail tail;
        int32_t status = 99;
        // Entry -2 of the backward history is the 201901 row at 1.10, the same row as in the file
        // report.
        HEMZSHIFT_ALL(unit, fixed("2021-03-01", 10), "0100", " ", 1.21f, status);
        EXPECT_EQ(status, 0) << unit;
        flush_units();
        EXPECT_NE(tail.text().find(" -2: 201901   2019-01-01  0100   1.10" + std::string(10, ' ') + "\n"),
                  std::string::npos)
            << tail.text();
    }
}

// Reads single entries of the history kept by the last HEMZSHIFT_ALL call, and checks which
// outputs are written for an entry that is present, one that is absent and an index that is out of
// range.
TEST_F(Translation, GetDetailRoutine) {
    int32_t status = 0;
    // With mode -9 only the history is filled, and this split case gives entries 0 and 1.
    HEMZSHIFT_ALL(-9, fixed("2019-06-01", 10), "0300", "S", 2.0f, status);
    flush_units();
    // Taken after the flush, so the tail holds only the Enter and Exit lines of these detail
    // calls.
    trtest::LogTail tail;
    bool present = false, obs = true, split = false;
    std::string version, eff, seg, text = "KEEP";
    float km = 0;
    // Text fields come back padded: the version to ten characters and the split code list to six.
    HEMZSHIFT_GET_DETAIL(1, present, version, eff, seg, km, obs, split, text);
    EXPECT_TRUE(present);
    EXPECT_EQ(version, "202001    ");
    EXPECT_EQ(eff, "2020-01-01");
    EXPECT_EQ(seg, "0302");
    EXPECT_FLOAT_EQ(km, 4.0f);
    EXPECT_FALSE(obs);
    EXPECT_TRUE(split);
    EXPECT_EQ(text, "S     ");

    text = "KEEP";
    obs = split = true;
    // Entry 3 does not exist for a one-step walk: the text fields come back blank, km comes back
    // -9, and obs, split and text keep the caller's values.
    HEMZSHIFT_GET_DETAIL(3, present, version, eff, seg, km, obs, split, text);
    EXPECT_FALSE(present);
    EXPECT_EQ(version + eff + seg, std::string(24, ' '));
    EXPECT_EQ(km, -9.0f);
    EXPECT_TRUE(obs && split);  // not written for an absent entry
    EXPECT_EQ(text, "KEEP");

    present = true;
    // An index outside -5..5 leaves present alone, marks the version field with a fixed string and
    // sets km to -9.
    HEMZSHIFT_GET_DETAIL(-6, present, version, eff, seg, km, obs, split, text);
    EXPECT_TRUE(present);  // not written outside -5 to 5
    EXPECT_EQ(version, "* BAD i * ");
    EXPECT_EQ(km, -9.0f);
    flush_units();
    EXPECT_NE(tail.text().find(" HEMZSHIFT_GET_DETAIL Enter\n HEMZSHIFT_GET_DETAIL Exit\n"), std::string::npos)
        << tail.text();
}

// A location dated 2050-01-01 is later than any group, so no forward entry is made, though the
// back walk still fills entry -1.
TEST_F(Translation, DetailReportOpenDate2050SkipsTheForwardWalk) {
    int32_t status = 1;
    HEMZSHIFT_ALL(-9, fixed("2050-01-01", 10), "0100", " ", 1.21f, status);
    // MAXSTEP bounds the forward side of the history; each of its entries must be absent.
    for (int i = 1; i <= MAXSTEP; ++i) EXPECT_FALSE(detail_entry(i).Present) << i;
    EXPECT_TRUE(detail_entry(0).Present);
    EXPECT_TRUE(detail_entry(-1).Present);
}

// Dated before the first version, the location has no earlier version: the library logs that, and
// entry 0 keeps the input date with a blank version.
TEST_F(Translation, NoEarlierVersionIsLogged) {
    flush_units();
    trtest::LogTail tail;
    int32_t status = 0;
    // Unit 7 writes the report into the log, which the last check finds by its header.
    HEMZSHIFT_ALL(7, fixed("2018-06-01", 10), "0100", " ", 1.0f, status);
    EXPECT_EQ(status, 0);
    const Detail_Entry& e0 = detail_entry(0);
    EXPECT_TRUE(e0.Present);
    EXPECT_EQ(e0.Version, "          ");
    EXPECT_EQ(e0.EffDate, "2018-06-01");
    flush_units();
    const std::string log = tail.text();
    EXPECT_NE(log.find("No previous HMZ version found."), std::string::npos);
    EXPECT_NE(log.find("     Version  Eff Date    Seg    Km"), std::string::npos);  // the report in the log
}

// When the folder named by temp does not exist, the report cannot be written and the status must
// be non-zero.
TEST_F(Translation, DetailReportInAMissingTemporaryFolder) {
    // The value is copied before it is changed, and restored afterwards, so later reports still go
    // to the work folder.
    const char* saved = std::getenv("temp");
    std::string keep = saved ? saved : "";
    ::setenv("temp", "/nonexistent/hemzshift", 1);
    int32_t status = 0;
    HEMZSHIFT_ALL(-1, fixed("2018-06-01", 10), "0100", " ", 1.0f, status);
    ::setenv("temp", keep.c_str(), 1);
    // Checked after temp is restored, so a failing check cannot leave the variable pointing at the
    // missing folder.
    EXPECT_NE(status, 0);
}

// Mode -2 hands the report file to the program named by HEMZSHIFT_VIEWER; the test expects a
// status above 32 when that program can be started and 32 or less when it cannot.
TEST_F(Translation, DetailReportInTheViewer) {
    ::setenv("HEMZSHIFT_VIEWER", "true", 1);
    int32_t status = 0;
    // true is a standard program that exits at once, so the call does not wait on a window.
    HEMZSHIFT_ALL(-2, fixed("2018-06-01", 10), "0100", " ", 1.0f, status);
    EXPECT_GT(status, 32);
    ::setenv("HEMZSHIFT_VIEWER", "/nonexistent/viewer", 1);
    HEMZSHIFT_ALL(-2, fixed("2018-06-01", 10), "0100", " ", 1.0f, status);
    EXPECT_LE(status, 32);
    ::unsetenv("HEMZSHIFT_VIEWER");
}

// One location check: version, segment, km, and the status expected back.
struct Check {
    const char* version;
    const char* seg;
    float km;
    int status;
};

void PrintTo(const Check& c, std::ostream* os) {
    *os << c.version << " " << c.seg << " " << c.km;
}

class CheckTable : public Translation, public ::testing::WithParamInterface<Check> {};

// The status starts at 99, which is not among the expected values, so an unwritten status fails.
TEST_P(CheckTable, StatusAroundTheSegmentLength) {
    const Check& c = GetParam();
    int32_t status = 99;
    HEMZSHIFT_CHECK_LOCN(fixed(c.version, 10), c.seg, c.km, status);
    EXPECT_EQ(status, c.status) << c.seg << " " << c.km;
}

// The expected statuses: 0 at km 0, 1 inside the length, 2 at the length, -2 outside it, -1 for an
// unknown segment or version. At two decimals 12.3445 and 12.3455 both count as 0700's length
// 12.345, while 12.347 is past it.
INSTANTIATE_TEST_SUITE_P(Lengths, CheckTable,
                         ::testing::Values(Check{"201801", "0700", 0.0f, 0}, Check{"201801", "0700", -0.5f, -2},
                                           Check{"201801", "0700", 12.3445f, 2}, Check{"201801", "0700", 12.3455f, 2},
                                           Check{"201801", "0700", 12.347f, -2}, Check{"201801", "0700", 12.3f, 1},
                                           Check{"201801", "0650", 1.0f, -1},  // scan stops at a greater segment
                                           Check{"201801", "0800", 1.0f, -1}, Check{"201801", "0100", 10.0f, 2},
                                           Check{"202101", "0100", 1.0f, 1}, Check{"209912", "0100", 0.0f, -1}));

// The segment table keeps one version at a time: asking again for the same version does not read
// the file, and each change of version does.
TEST_F(Translation, SegmentLengthsAreCachedPerVersion) {
    int32_t status;
    // Loads are counted relative to this value, since earlier tests have already loaded tables in
    // this process.
    const int before = segtab_loads();
    HEMZSHIFT_CHECK_LOCN(fixed("201801", 10), "0100", 1.0f, status);
    HEMZSHIFT_CHECK_LOCN(fixed("201801", 10), "0100", 2.0f, status);
    EXPECT_EQ(segtab_loads() - before, 1);
    // 201901 then 201801 again: two loads, because switching away drops the table that was held.
    HEMZSHIFT_CHECK_LOCN(fixed("201901", 10), "0100", 1.0f, status);
    HEMZSHIFT_CHECK_LOCN(fixed("201801", 10), "0100", 1.0f, status);
    EXPECT_EQ(segtab_loads() - before, 3);
    // 209912 has no rows, and an empty table is never kept, so each call reads the file again.
    HEMZSHIFT_CHECK_LOCN(fixed("209912", 10), "0100", 1.0f, status);
    HEMZSHIFT_CHECK_LOCN(fixed("209912", 10), "0100", 1.0f, status);
    EXPECT_EQ(segtab_loads() - before, 5);  // an empty version is read again every time
}

// The end date of a segment, and the last target version, for the shapes of history in the set.
TEST_F(Translation, EndDatesAndLastTarget) {
    struct {
        const char* seg;
        const char* end;
    } cases[] = {{"0200", "2018-12-31"},   // devolved
                 {"0100", "          "},   // its last group maps onto itself
                 {"0300", "2019-12-31"},   // split into other segments
                 {"0600", "          "},   // last group without points
                 {"0999", "          "}};  // in no group
    for (const auto& c : cases) {
        std::string end(10, '?');
        HEMZSHIFT_GET_END_DATE(c.seg, end);
        EXPECT_EQ(end, c.end) << c.seg;
    }
    // Asking about 0600 looks at group 50, which has no match points, and the library logs that as
    // an error while still returning a blank end date.
    EXPECT_NE(flushed_log().find("*** Error: for group id = 50 m1 = 0"), std::string::npos);
    std::string last(12, '?');
    // The latest target among the groups is 202101, padded to 12 characters.
    HEMZSHIFT_GET_LAST_TARGET(last);
    EXPECT_EQ(last, "202101      ");
    std::string seg = "123 ";
    // A three-digit segment with a trailing blank becomes four digits with a leading zero.
    HEMZSHIFT_SEG34(seg);
    EXPECT_EQ(seg, "0123");
}

// Checks the tables loaded from the set and the lines the load writes to the log.
TEST_F(Translation, LoadedTablesAndLog) {
    trtest::LogTail tail;
    // The tail is taken before this extra load, so it holds all of the start-up lines.
    init(2);
    // The group file's blank line is skipped, so nine lines give eight groups; groups and match
    // points are numbered from 1.
    ASSERT_EQ(group_count(), 8);
    ASSERT_EQ(match_count(), 17);
    EXPECT_FALSE(group(1).Split);  // 7 fields: an ordinary group
    EXPECT_TRUE(group(2).Devolved);
    EXPECT_EQ(group(3).CodeList, "NB    ");
    EXPECT_EQ(group(4).CodeList, "S     ");
    EXPECT_EQ(group(8).Segment, "0100");  // double quotes removed
    // Group 6 is id 50, which has no match points, so both of its match indices are 0.
    EXPECT_EQ(group(6).M1, 0);
    EXPECT_EQ(group(6).M2, 0);
    // Group 5 is id 40, whose six points are the 8th to the 13th rows of the match file.
    EXPECT_EQ(group(5).M1, 8);
    EXPECT_EQ(group(5).M2, 13);
    // A point given as '' has a blank four-character segment, as in the off-inventory rows of
    // group 40.
    EXPECT_EQ(match_point(10).ToSegment, "    ");
    EXPECT_TRUE(match_point(3).Obs);
    const std::string log = tail.text();
    // The last text is group 3's row in the logged table: number, id, target, dates, segment,
    // split flag, code list, devolved flag and first and last match index.
    for (const char* text : {"Hemzshift8_mod version 3.7", " HEMZSHIFT_INIT\n", "  in_NDP = 2",
                             "  in_Folder = ", "Opening ", "8 groups read", "17 match records read",
                             "    3   30  202001     1900-01-01 2019-12-31 0300 T NB     F     4     5"})
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
}

// The default folder is the one set at build time unless HEMZSHIFT_DEFAULT_DATA names another.
TEST(TranslationLoad, DefaultFolderIsTheBuildSettingUnlessOverridden) {
    ::unsetenv("HEMZSHIFT_DEFAULT_DATA");
    EXPECT_EQ(default_data_folder(), BUILT_IN_DATA_FOLDER);
    ::setenv("HEMZSHIFT_DEFAULT_DATA", "/elsewhere/match", 1);
    EXPECT_EQ(default_data_folder(), "/elsewhere/match");
    ::unsetenv("HEMZSHIFT_DEFAULT_DATA");
}

// Where the data is read from when no folder is given, and how a given folder is normalised.
TEST(TranslationLoad, FolderChoice) {
    const path data = trtest::write_data_set("default");
    ::setenv("HEMZSHIFT_DEFAULT_DATA", data.c_str(), 1);
    // With no folder given, the one in HEMZSHIFT_DEFAULT_DATA is used, and a trailing slash is
    // added.
    HEMZSHIFT_INIT(2, std::nullopt, std::nullopt);
    EXPECT_EQ(data_folder(), data.string() + "/");
    EXPECT_EQ(group_count(), 8);

    // Without the group file there, the running program's own folder.
    ::setenv("HEMZSHIFT_DEFAULT_DATA", (trtest::work_dir() / "nothing_here").c_str(), 1);
    // The default folder has no group file, so the loader falls back to the folder of the running
    // program; every argument here is null or zero.
    DLL_HEMZSHIFT_INIT(nullptr, nullptr, 0, nullptr, 0);
    std::string exe(4096, ' ');
    int len = 0;
    // Get_Module_Folder fills the string with the running program's path; cutting after the last
    // slash leaves the folder the loader should have chosen.
    Get_Module_Folder(exe, len);
    std::string exe_dir = std::string(trimmed(exe));
    exe_dir = exe_dir.substr(0, exe_dir.rfind('/') + 1);
    EXPECT_EQ(data_folder(), exe_dir);
    ::unsetenv("HEMZSHIFT_DEFAULT_DATA");

    // A folder already ending in a slash gets no second one, and trailing blanks are dropped
    // before the slash is added.
    HEMZSHIFT_INIT(2, std::nullopt, data.string() + "/");
    EXPECT_EQ(data_folder(), data.string() + "/");  // exactly one slash
    HEMZSHIFT_INIT(2, std::nullopt, data.string() + "   ");
    EXPECT_EQ(data_folder(), data.string() + "/");
}

// MAXGROUP groups, each followed by a blank line, must load without an overflow, and a group whose
// match rows come in two runs keeps only its last run.
TEST(TranslationLoad, GroupAndMatchLimitsAndLinking) {
    const path d = trtest::fresh_folder("limits");
    std::string groups, matches;
    // Each group g maps segment 1000+g, and the blank lines between them must not count as groups.
    for (int g = 1; g <= MAXGROUP; ++g)
        groups += std::to_string(g) + ",202001,'x',1900-01-01,2019-12-31," + std::to_string(1000 + g) + ",0\n\n";
    // Group 7, then 8, then 7 again: 7 keeps only its last run.
    matches =
        "M,7,a,0.0,1007,0.0,0\nM,7,a,1.0,1007,1.0,0\nM,8,a,0.0,1008,0.0,0\nM,7,a,0.0,1007,0.0,0\n"
        "M,7,a,2.0,1007,2.0,0\n";
    trtest::write_file(d / "HMZ_Transform_Group.csv", groups);
    trtest::write_file(d / "HMZ_Transform_Match.csv", matches);
    // The target 202001 is the target of every group here, so the target check passes.
    HEMZSHIFT_INIT(2, std::string_view("202001"), d.string());
    EXPECT_FALSE(library_failed());
    EXPECT_EQ(group_count(), MAXGROUP);
    // Rows 1-2 are group 7, row 3 is group 8, and rows 4-5 are group 7 again; only the later run,
    // 4 to 5, stays linked.
    EXPECT_EQ(group(7).M1, 4);
    EXPECT_EQ(group(7).M2, 5);
    EXPECT_EQ(group(8).M1, 3);
}

// With one decimal, match kms are rounded as they are read, halves away from zero: 12.35 becomes
// 12.4, -2.25 becomes -2.3 and 0.05 becomes 0.1.
TEST(TranslationLoad, OneDecimalRoundsMatchKmsAsTheyLoad) {
    const path d = trtest::fresh_folder("ndp1");
    trtest::write_file(d / "HMZ_Transform_Group.csv", "10,202001,'x',1900-01-01,2019-12-31,0100,0\n");
    trtest::write_file(d / "HMZ_Transform_Match.csv", "M,10,a,12.34,0100,12.35,0\nM,10,a,-2.25,0100,0.05,0\n");
    HEMZSHIFT_INIT(1, std::nullopt, d.string());
    EXPECT_EQ(match_point(1).FromKm, 12.3f);
    EXPECT_EQ(match_point(1).ToKm, 12.4f);
    EXPECT_EQ(match_point(2).FromKm, -2.3f);
    EXPECT_EQ(match_point(2).ToKm, 0.1f);
    // Loading again with two decimals reads the file afresh, so the unrounded 12.34 comes back.
    HEMZSHIFT_INIT(2, std::nullopt, d.string());
    EXPECT_EQ(match_point(1).FromKm, 12.34f);
}

// A byte-order mark at the start of either file must not stick to the first field, or the segment
// and the km would not read as written.
TEST(TranslationLoad, AUtf8ByteOrderMarkIsNoPartOfTheFirstRecord) {
    const path d = trtest::fresh_folder("utf8mark");
    const std::string mark = "\xEF\xBB\xBF";
    trtest::write_file(d / "HMZ_Transform_Group.csv", mark + "10,202001,'x',1900-01-01,2019-12-31,0100,0\n");
    trtest::write_file(d / "HMZ_Transform_Match.csv", mark + "M,10,a,12.34,0100,12.35,0\n");
    HEMZSHIFT_INIT(2, std::nullopt, d.string());
    EXPECT_EQ(group(1).Segment, "0100");
    EXPECT_EQ(match_point(1).FromKm, 12.34f);
}

// A numeric field that is missing or unreadable counts as 0 and is logged with its file, line and
// field; the load still succeeds.
TEST(TranslationLoad, BadNumericFieldsReadAsZeroWithAWarning) {
    const path d = trtest::fresh_folder("badfields");
    trtest::write_file(d / "HMZ_Transform_Group.csv",
                       "10,202001,'x',1900-01-01,2019-12-31,0100,0\n"
                       "11,202001,'x',1900-01-01,2019-12-31,0200,1\n"
                       "12,202001,'x',1900-01-01,2019-12-31,0300\n"
                       "13,202001,'x',1900-01-01,2019-12-31,0400,0," +
                           std::string(80, ' ') + "NS\n");
    trtest::write_file(d / "HMZ_Transform_Match.csv",
                       "M,10,a,0.0,0100,0.0,1\n"
                       "M,10,a,5.0,0100,5.5\n"
                       "M,10,a,x,0100,7.7,0\r\n");
    flush_units();
    trtest::LogTail tail;
    HEMZSHIFT_INIT(2, std::nullopt, d.string());
    EXPECT_FALSE(library_failed());
    EXPECT_FALSE(match_point(2).Obs);  // not the line before's value
    EXPECT_EQ(match_point(3).FromKm, 0.0f);
    EXPECT_FALSE(group(3).Devolved);         // after a devolved line
    // Eighty blanks before the code list still leave it on the line, so it is read, padded to six.
    EXPECT_EQ(group(4).CodeList, "NS    ");  // the line is read whole
    flush_units();
    const std::string log = tail.text();
    EXPECT_NE(log.find("HMZ_Transform_Match.csv line 2 field 7 is missing or not a number; read as 0"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("HMZ_Transform_Match.csv line 3 field 4"), std::string::npos);
    EXPECT_NE(log.find("HMZ_Transform_Group.csv line 3 field 7"), std::string::npos);
}

// Six groups in a row each add 1 km to segment 0900; a walk takes at most five of them each way
// and logs where it stopped.
TEST(TranslationLoad, NoMoreThanFiveStepsEachWay) {
    const path d = trtest::fresh_folder("chain");
    std::string groups, matches;
    for (int g = 1; g <= 6; ++g) {
        // Group g has target version 20(10+g)01 and ends on 200g-12-31, so a date in 2000 comes
        // before all six end dates.
        groups += std::to_string(g) + ",20" + std::to_string(10 + g) + "01,'x',1900-01-01,200" + std::to_string(g) +
                  "-12-31,0900,0\n";
        matches += "M," + std::to_string(g) + ",a,0.0,0900,1.0,0\nM," + std::to_string(g) + ",a,100.0,0900,101.0,0\n";
    }
    trtest::write_file(d / "HMZ_Transform_Group.csv", groups);
    trtest::write_file(d / "HMZ_Transform_Match.csv", matches);
    HEMZSHIFT_INIT(2, std::nullopt, d.string());
    flush_units();
    trtest::LogTail tail;
    std::string seg;
    float km;
    bool obs, split;
    int32_t steps;
    // 10.0 gains 1 km in each of groups 1 to 5 and stops at 15.0; group 6 would have made it 16.0.
    HEMZSHIFT(fixed("2000-06-01", 10), "0900", " ", 10.0f, seg, km, obs, steps, split);
    EXPECT_EQ(steps, 5);
    EXPECT_FLOAT_EQ(km, 15.0f);
    // Going back from 2010, each undone step takes 1 km away: 50 goes down to 45 after five steps.
    HEMZSHIFT_BACK(fixed("2010-01-01", 10), "0900", " ", 50.0f, seg, km, steps);
    EXPECT_EQ(steps, 5);
    EXPECT_FLOAT_EQ(km, 45.0f);
    // The fifth backward entry of the history holds the km where the back walk stopped.
    EXPECT_FLOAT_EQ(detail_entry(-5).Km, 45.0f);
    flush_units();
    const std::string log = tail.text();
    EXPECT_NE(log.find("*** Transformation history full: walk ended after 5 steps"), std::string::npos) << log;
    EXPECT_NE(log.find("*** Transformation history full: back walk ended after 5 steps"), std::string::npos);
}

// 1200 rows of one version must all be kept, and a header without a Description column still finds
// Length by name.
TEST(TranslationLoad, MoreThanAThousandSegmentRowsAreKept) {
    const path d = trtest::write_data_set("bigseg");
    std::string seg = "HMZ_Version,Segment,Length\n";
    for (int s = 1; s <= 1200; ++s) {
        char line[40];
        // Segment s gets length s mod 50 plus 1.5, so 1200 has 1.5 and km 1.0 is inside it (status
        // 1).
        std::snprintf(line, sizeof line, "201801,%04d,%d.5\n", s, s % 50 + 1);
        seg += line;
    }
    trtest::write_file(d / "SegAllVersions.csv", seg);
    HEMZSHIFT_INIT(2, std::nullopt, d.string());
    int32_t status = 0;
    HEMZSHIFT_CHECK_LOCN(fixed("201801", 10), "1200", 1.0f, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(segtab_rows(), 1200);
}

// Reading stops once a row of a later version has been seen: the 0200 row after the 201901 row is
// not part of 201801.
TEST(TranslationLoad, RowsAfterALaterVersionAreNotLoaded) {
    const path d = trtest::write_data_set("order");
    // The blank line between the rows is skipped without ending the read.
    trtest::write_file(d / "SegAllVersions.csv", "V,Segment,Length\n201801,0100,5\n\n201901,0100,6\n201801,0200,4\n");
    HEMZSHIFT_INIT(2, std::nullopt, d.string());
    int32_t status = 0;
    // 0200 was not loaded for 201801, so it is an unknown segment (-1), while 0100 at its length 5
    // is status 2.
    HEMZSHIFT_CHECK_LOCN(fixed("201801", 10), "0200", 1.0f, status);
    EXPECT_EQ(status, -1);
    HEMZSHIFT_CHECK_LOCN(fixed("201801", 10), "0100", 5.0f, status);
    EXPECT_EQ(status, 2);
}

// Every data error that would have ended the process leaves the library
// failed instead: logged, remembered, tables dropped until a good start.
struct Fatal {
    // The case's name, used both for its data folder and as the test's name in the output.
    const char* name;
    // Changes the freshly written data set to bring about this case's error.
    void (*spoil)(const path&);
    bool on_check;  // the error shows at the first location check
    // The error number DLL_HEMZSHIFT_GET_ERROR should report.
    int32_t number;
    // Text expected both in the reported message and in the log.
    const char* message;
    const char* log_lines = nullptr;  // the expected log lines exactly, when given
};

// For the target case the data is good; the error comes from the target passed at start-up.
void spoil_nothing(const path&) {}

void PrintTo(const Fatal& c, std::ostream* os) {
    *os << c.name;
}

// Not derived from Translation: there is no load in SetUp, since each case must start from its own
// spoiled folder.
class FatalTable : public ::testing::TestWithParam<Fatal> {};

// Starts the library on the spoiled set, reads the error back, checks that every entry point
// returns its failure value, and then checks that a good start clears the failure.
TEST_P(FatalTable, BecomesTheErrorExport) {
    const Fatal& c = GetParam();
    const path d = trtest::write_data_set(c.name);
    c.spoil(d);
    const std::string folder = d.string();
    const int32_t ndp = 2;
    // Only the target case passes a target; 199901 is not the target of any group in the set.
    const char* target = c.number == ERR_TARGET_NOT_FOUND ? "199901    " : nullptr;
    flush_units();
    trtest::LogTail tail;
    // The DLL entry takes pointers and explicit lengths: the target is ten characters or absent,
    // and the folder is passed without a terminator.
    DLL_HEMZSHIFT_INIT(&ndp, target, target ? 10 : 0, folder.data(), static_cast<int32_t>(folder.size()));
    int32_t status = 99;
    const float km = 1.0f;
    // Errors in SegAllVersions.csv show only when a location check first loads the segment table.
    if (c.on_check) DLL_HEMZSHIFT_CHECK_LOCN("201801    ", 10, "0100", 4, &km, &status);

    int32_t number = -1;
    char message[200];
    // The message is written into the whole buffer, padded with blanks, so it is read with its
    // full size rather than up to a terminator.
    DLL_HEMZSHIFT_GET_ERROR(&number, message, sizeof message);
    EXPECT_EQ(number, c.number);
    const std::string msg(message, sizeof message);
    EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
    EXPECT_NE(tail.text().find(c.message), std::string::npos) << tail.text();
    if (c.log_lines) {
        EXPECT_NE(tail.text().find(c.log_lines), std::string::npos) << tail.text();
    }

    char seg[4];
    float out_km = 0;
    uint8_t obs = 1, split = 1;
    int32_t steps = 9;
    // While the library is failed, every translation returns ERR and -4 whatever the input.
    DLL_HEMZSHIFT("2018-06-01", 10, "0100", 4, " ", 1, &km, seg, 4, &out_km, &obs, &steps, &split);
    EXPECT_EQ(std::string(seg, 4), "ERR ");
    EXPECT_EQ(out_km, -4.0f);
    DLL_HEMZSHIFT_TO_HMZVERSION("2018-06-01", 10, "0100", 4, " ", 1, &km, "202001    ", 10, seg, 4, &out_km, &obs,
                                &steps, &split);
    EXPECT_EQ(std::string(seg, 4), "ERR ");
    EXPECT_EQ(out_km, -4.0f);
    status = 99;
    // The status starts at 99, so -1 must be written by the failed library.
    DLL_HEMZSHIFT_CHECK_LOCN("201801    ", 10, "0100", 4, &km, &status);
    EXPECT_EQ(status, -1);
    char last[12];
    // The last target comes back all blanks, because the tables were dropped.
    DLL_HEMZSHIFT_GET_LAST_TARGET(last, 12);
    EXPECT_EQ(std::string(last, 12), std::string(12, ' '));
    const int32_t mode = -1;
    status = 0;
    DLL_HEMZSHIFT_ALL(&mode, "2018-06-01", 10, "0100", 4, " ", 1, &km, &status);
    EXPECT_NE(status, 0);

    // A good start clears it.
    const path good = trtest::write_data_set("recovered");
    const std::string gf = good.string();
    DLL_HEMZSHIFT_INIT(&ndp, nullptr, 0, gf.data(), static_cast<int32_t>(gf.size()));
    DLL_HEMZSHIFT_GET_ERROR(&number, message, sizeof message);
    EXPECT_EQ(number, 0);
    // After a good start the error number is 0 and the message buffer is all blanks.
    EXPECT_EQ(std::string(message, sizeof message), std::string(sizeof message, ' '));
    DLL_HEMZSHIFT("2018-06-01", 10, "0100", 4, " ", 1, &km, seg, 4, &out_km, &obs, &steps, &split);
    EXPECT_EQ(std::string(seg, 4), "0100");
    EXPECT_FLOAT_EQ(out_km, 1.21f);
}

// One case for each error the loader reports; the last argument names each generated test after
// its case.
INSTANTIATE_TEST_SUITE_P(
    DataErrors, FatalTable,
    ::testing::Values(
        Fatal{"nogroups", [](const path& d) { trtest::fs::remove(d / "HMZ_Transform_Group.csv"); }, false,
              ERR_TRANSFORM_OPEN, "*** Open Error: ", "HMZ_Transform_Group.csv\n *** Open Error: 2\n"},
        Fatal{"nomatches", [](const path& d) { trtest::fs::remove(d / "HMZ_Transform_Match.csv"); }, false,
              ERR_TRANSFORM_OPEN, "HMZ_Transform_Match.csv"},
        Fatal{"manygroups",
              [](const path& d) {
                  std::string g;
                  // MAXGROUP + 1 group lines, one more than the table holds; their fields are not
                  // valid dates, yet the error expected is the overflow.
                  for (int i = 1; i <= MAXGROUP + 1; ++i) g += std::to_string(i) + ",202001,x,a,b,0100,0\n";
                  trtest::write_file(d / "HMZ_Transform_Group.csv", g);
              },
              false, ERR_GROUP_OVERFLOW, "*** Group array overflow. MAXGROUP= 2000"},
        Fatal{"notarget", spoil_nothing, false, ERR_TARGET_NOT_FOUND,
              "*** Error: No transform group has target HMZ = 199901"},
        Fatal{"manymatches",
              [](const path& d) {
                  std::string m;
                  // MAXMATCH + 1 identical match lines, one more than the table holds.
                  for (int i = 1; i <= MAXMATCH + 1; ++i) m += "M,10,a,1.0,0100,1.0,0\n";
                  trtest::write_file(d / "HMZ_Transform_Match.csv", m);
              },
              false, ERR_MATCH_OVERFLOW, "*** Match array overflow. MAXMATCH= 50000"},
        Fatal{"unknowngroup",
              [](const path& d) {
                  trtest::write_file(d / "HMZ_Transform_Match.csv",
                                     std::string(trtest::match_csv) + "M,99,a,1.0,0100,1.0,0\n");
              },
              false, ERR_GROUP_NOT_FOUND, "*** Group ID 99 not found in group table!"},
        Fatal{"nosegall", [](const path& d) { trtest::fs::remove(d / "SegAllVersions.csv"); }, true, ERR_SEGTAB_OPEN,
              "*** Open Error: ", "SegAllVersions.csv\n *** Open Error: 2\n ABORT\n"},
        Fatal{"nolength",
              [](const path& d) { trtest::write_file(d / "SegAllVersions.csv", "V,Segment,length\n201801,0100,5\n"); },
              true, ERR_SEGTAB_NO_LENGTH, "*** Field Length not found in the SegAllVersionsheader record:"},
        Fatal{"badlength",
              [](const path& d) {
                  // Record 4 is the bad row, because the header and the blank line are counted as
                  // records 1 and 3.
                  trtest::write_file(d / "SegAllVersions.csv", "V,Segment,Length\n201801,0100,5\n\n201801,0200,five\n");
              },
              true, ERR_SEGTAB_DECODE, "*** Error reading or decoding record 4 of file "},
        Fatal{"blanklength",
              [](const path& d) { trtest::write_file(d / "SegAllVersions.csv", "V,Segment,Length\n201801,0100,\n"); },
              true, ERR_SEGTAB_DECODE, "*** Error reading or decoding record 2 of file "},
        Fatal{"emptysegall", [](const path& d) { trtest::write_file(d / "SegAllVersions.csv", ""); }, true,
              ERR_SEGTAB_DECODE, "*** Error reading or decoding record 1 of file "},
        Fatal{"utf16groups",
              [](const path& d) {
                  // A little-endian mark, then each byte of the good group file followed by a zero
                  // byte.
                  std::string wide = "\xFF\xFE";
                  for (char ch : trtest::group_csv_text()) wide += std::string{ch, '\0'};
                  trtest::write_file(d / "HMZ_Transform_Group.csv", wide);
              },
              false, ERR_TRANSFORM_OPEN, "UTF-16 text (little-endian byte-order mark)"},
        Fatal{"utf16groupsnomark",
              [](const path& d) {
                  std::string wide;
                  // The zero byte comes first and there is no mark, the big-endian layout the
                  // message names.
                  for (char ch : trtest::group_csv_text()) wide += std::string{'\0', ch};
                  trtest::write_file(d / "HMZ_Transform_Group.csv", wide);
              },
              false, ERR_TRANSFORM_OPEN, "UTF-16BE text (no byte-order mark)"},
        Fatal{"workbookgroups",
              [](const path& d) {
                  // Ten bytes of the start of a workbook file followed by the workbook's inner
                  // name; the loader must refuse it with the workbook message rather than read it
                  // as CSV.
                  trtest::write_file(d / "HMZ_Transform_Group.csv",
                                     std::string("PK\x03\x04\x14\0\0\0\x08\0", 10) + "xl/workbook.xml");
              },
              false, ERR_TRANSFORM_OPEN, "the file is a spreadsheet workbook (.xlsx or .ods), not a CSV text file"}),
    [](const ::testing::TestParamInfo<Fatal>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The log is opened once per process: each check of where it goes runs in
// a fresh copy of this test program, told what to do by HEMZSHIFT_LOG_CHILD
// ("<test>|<folder>"). Returns that folder in the copy, "" in the parent.
std::string log_child(const char* test) {
    // The variable holds the test's name and a folder, separated by a bar; a copy started for
    // another test sees a name that does not match and gets "".
    if (const char* v = std::getenv("HEMZSHIFT_LOG_CHILD")) {
        const std::string s = v;
        const auto bar = s.find('|');
        if (s.substr(0, bar) == test) return s.substr(bar + 1);
    }
    return "";
}

// Starts this same program again, limited by the filter to the one test, with HEMZSHIFT_LOG_CHILD
// telling that copy which folder to use; it waits for the copy and expects it to exit with 0,
// which means its own checks passed.
void run_log_child(const char* test, const path& folder) {
    std::string exe = "/proc/self/exe";
    std::string filter = std::string("--gtest_filter=TranslationLog.") + test;
    ::setenv("HEMZSHIFT_LOG_CHILD", (std::string(test) + "|" + folder.string()).c_str(), 1);
    // argv for the copy: the program path, then the filter, ended by a null pointer as posix_spawn
    // requires.
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t pid = 0;
    // environ is passed as it is now, so the copy inherits HEMZSHIFT_LOG_CHILD; the variable is
    // removed from the parent straight after.
    const int rc = ::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ);
    ::unsetenv("HEMZSHIFT_LOG_CHILD");
    // ASSERT returns from this helper only, so the calling test goes on to its own checks and
    // fails there.
    ASSERT_EQ(rc, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The log's lines reach the file in the order logged, each once: a forked
// child's (which has none of the parent's threads) once it flushes, and the
// last ones at the end of the process without a flush.
TEST(TranslationLog, EveryLineReachesTheFileOnceInOrder) {
    // Builds n numbered lines and, when log is true, sends each to the log; it returns the text
    // the log file should hold for them, each with a leading blank and a newline.
    const auto lines = [](const char* who, int n, bool log) {
        std::string text;
        for (int i = 0; i < n; ++i) {
            const std::string line = std::string(who) + " line " + std::to_string(i) + " of the log";
            if (log) LOG(line);
            text += " " + line + "\n";
        }
        return text;
    };
    // More lines than are handed to the writer at once, each way.
    constexpr int kParent = 4000, kChild = 3000, kLast = 10;
    // Only the spawned copy enters this branch; the parent skips it and checks the file
    // afterwards.
    if (const std::string dir = log_child("EveryLineReachesTheFileOnceInOrder"); !dir.empty()) {
        const path data = trtest::write_data_set("lines");
        ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
        // XDG_STATE_HOME was set just before, so the log opens under the folder the parent will
        // read.
        HEMZSHIFT_INIT(2, std::nullopt, data.string());
        lines("parent", kParent, true);
        flush_units();
        std::fflush(nullptr);  // nothing of the parent's for the child to write again
        // The child has the parent's state but none of its threads, so its flush must write the
        // child's own lines without the parent's lines being written again.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child ends with _exit, which skips atexit handlers: exit would run remove_work_dir
        // and delete the work folder this copy still uses.
        if (pid == 0) {
            lines("child", kChild, true);
            flush_units();
            ::_exit(0);
        }
        // The parent waits for the child, so the child's lines are in the file before the last
        // lines are logged.
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        lines("last", kLast, true);  // written at the end
        return;
    }
    // The parent makes the folder that the copy uses as XDG_STATE_HOME, so the log lands where it
    // can read it.
    const path dir = trtest::fresh_folder("lines_log");
    run_log_child("EveryLineReachesTheFileOnceInOrder", dir);
    // The log sits under Tessawin in the state folder, as log_file in tr_support.h shows.
    const std::string log = trtest::read_file(dir / "Tessawin" / "Hemzshift8_mod_log.txt");
    const std::string expected = lines("parent", kParent, false) + lines("child", kChild, false) +
                                 lines("last", kLast, false);
    // Lines before the first parent line are the start-up lines; from there on the file must equal
    // the three groups in order, with no line missing or repeated.
    const std::size_t at = log.find(" parent line 0 ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_TRUE(log.substr(at) == expected) << log.size() - at << " bytes against " << expected.size();
}

// Started from a fresh home folder, as the desktop's menu starts the
// program: the log goes to the working folder in it, made for the user
// alone, and nothing lands in the folder the program was started from.
TEST(TranslationLog, NothingInTheFolderStartedFrom) {
    // The copy runs with home as both its working folder and HOME, and without XDG_STATE_HOME, so
    // the log's place must be found from HOME.
    if (const std::string home = log_child("NothingInTheFolderStartedFrom"); !home.empty()) {
        const path data = trtest::write_data_set("started_from");
        // The data set is already written under the copy's work folder, which has an absolute
        // path, so changing folder does not affect the load.
        trtest::fs::current_path(home);
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_STATE_HOME");
        HEMZSHIFT_INIT(2, std::nullopt, data.string());
        flush_units();
        // With no XDG_STATE_HOME, the working folder is .local/state/Tessawin under HOME.
        EXPECT_EQ(log_path(), home + "/.local/state/Tessawin/Hemzshift8_mod_log.txt");
        return;
    }
    const path home = trtest::fresh_folder("home");
    run_log_child("NothingInTheFolderStartedFrom", home);
    std::vector<std::string> names;
    // The home folder must hold only .local afterwards: the report, the log and anything else went
    // elsewhere.
    for (const auto& e : trtest::fs::directory_iterator(home)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{".local"});
    const path working = home / ".local/state/Tessawin";
    // lstat reads the folder itself; its permission bits must be exactly 0700, for the user alone.
    struct stat st {};
    ASSERT_EQ(::lstat(working.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(trtest::read_file(working / "Hemzshift8_mod_log.txt").find("8 groups read"), std::string::npos);
}

// The log goes to the temporary folder when the working folder cannot be
// made.
TEST(TranslationLog, FallsBackToTheTemporaryFolder) {
    // XDG_STATE_HOME points at an ordinary file, so no working folder can be made under it, and
    // the log must go to the folder named by temp.
    if (const std::string alt = log_child("FallsBackToTheTemporaryFolder"); !alt.empty()) {
        const path data = trtest::write_data_set("fallback");
        const path blocked = trtest::fresh_folder("blocked") / "a file";
        trtest::write_file(blocked, "");
        ::setenv("XDG_STATE_HOME", blocked.c_str(), 1);
        ::setenv("temp", alt.c_str(), 1);
        // This is a fresh process, so nothing has opened the log before the load below.
        ASSERT_FALSE(log_is_open());
        HEMZSHIFT_INIT(2, std::nullopt, data.string());
        flush_units();
        EXPECT_EQ(log_path(), alt + "/Hemzshift8_mod_log.txt");
        EXPECT_EQ(group_count(), 8);
        return;
    }
    // The parent makes the folder the copy uses as temp, then finds the log there by the load's
    // line.
    const path alt = trtest::fresh_folder("alt_temp");
    run_log_child("FallsBackToTheTemporaryFolder", alt);
    EXPECT_NE(trtest::read_file(alt / "Hemzshift8_mod_log.txt").find("8 groups read"), std::string::npos);
}

// Only a file is taken as the log: a named pipe at its name in the working
// folder is passed over, not waited on, and a link at its name in the
// temporary folder (ours or another user's) is never followed, whoever
// could have put it there or re-pointed it: then no log is kept.
TEST(TranslationLog, APipeOrALinkIsPassedOver) {
    // In the copy a named pipe sits at the log's name in the working folder, and the parent has
    // put a link at its name in temp; the load must not block on the pipe or follow the link, and
    // then keeps no log.
    if (const std::string alt = log_child("APipeOrALinkIsPassedOver"); !alt.empty()) {
        const path data = trtest::write_data_set("pipe_log");
        const path state = trtest::fresh_folder("pipe_state");
        trtest::fs::create_directory(state / "Tessawin");
        ::chmod((state / "Tessawin").c_str(), 0700);
        // The pipe has no reader; waiting on it would hang the load, so getting past
        // HEMZSHIFT_INIT shows it was passed over.
        ASSERT_EQ(::mkfifo((state / "Tessawin/Hemzshift8_mod_log.txt").c_str(), 0644), 0);
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        ::setenv("temp", alt.c_str(), 1);
        HEMZSHIFT_INIT(2, std::nullopt, data.string());
        flush_units();
        // The pipe is still a pipe, not replaced by a file, and no log is open.
        EXPECT_TRUE(trtest::fs::is_fifo(state / "Tessawin/Hemzshift8_mod_log.txt"));
        EXPECT_FALSE(log_is_open());
        return;
    }
    // The parent's side: one temp folder with a link to a file of ours, and one whose link belongs
    // to another owner.
    struct Case {
        const char* name;
        bool give_away;
    } cases[] = {{"our link", false}, {"another user's link", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.give_away && ::geteuid() != 0) continue;  // only root can give a link away
        const path alt = trtest::fresh_folder("pipe_alt_temp");
        trtest::write_file(alt / "ours.txt", "keep");
        // The link's relative target resolves inside the same folder, to ours.txt.
        trtest::fs::create_symlink("ours.txt", alt / "Hemzshift8_mod_log.txt");
        if (c.give_away) {
            // lchown changes the link itself, not the file it points to, so only the link gets the
            // other owner.
            ASSERT_EQ(::lchown((alt / "Hemzshift8_mod_log.txt").c_str(), 12345, 12345), 0);
        }
        // The copy's folder for temp is the one holding the link.
        run_log_child("APipeOrALinkIsPassedOver", alt);
        // Following the link would have written log lines into ours.txt; it must still hold only
        // "keep", and the link must still be a link.
        EXPECT_EQ(trtest::read_file(alt / "ours.txt"), "keep");
        EXPECT_TRUE(trtest::fs::is_symlink(alt / "Hemzshift8_mod_log.txt"));
    }
}

}  // namespace
