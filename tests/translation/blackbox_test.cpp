// The entry points checked against a second, independent data set: three
// version steps, a split group whose ends are both walked back, a stretch off
// the inventory, a group without points, and kms whose rounding depends on
// single precision. Every expected value was worked out by hand.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/translation/tr_library.h"
#include "tests/translation/tr_support.h"
#include "translation/Hemzshift8.h"

namespace {

// Groups, in file order:
//   1  1000 -> 201601  0..8 stretched to 0..8.805, observed end point
//   2  2000 -> 201601  split "NE" to 2001
//   3  2000 -> 201601  split "SW" to 2002, reversed
//   4  5000 -> 201601  0..4 to 0..10.7 (1 km gives 2.675)
//   5  6000 -> 201601  0..2 to 0..0.9 (1 km gives 0.45)
//  11  6100 -> 201601  0..3 to 0..0.9 (needs the wide intermediate)
//   6  1000 -> 201701  0..3 kept, 3.5..5 off the inventory, 5.5..8.8 to 3000
//   7  2001 -> 201701  devolved
//   8  1000 -> 201801  0..3 to 0..3.3
//   9  3000 -> 201801  unchanged
//  10  7000 -> 201801  no match points
//  12  8000 -> 201801  ends on 2016-02-28
//  13  8001 -> 201801  ends on a day that does not exist
//  14  9000 -> 201801  0..1 to 0..100000 (too large to round to 2 decimals)
//  15  4000 -> 201801  to 4001, 4002, 4002, 4001
//  16  4500 -> 201801  from 2016-01-01 with an open end
//  17  6200 -> 201801  0..0.9 to 6201 0..3 (walked back, needs the wide intermediate)
const char* const kGroups =
    "1,201601,'Main',1900-01-01,2015-12-31,1000,0\n"
    "2,201601,'Split',1900-01-01,2015-12-31,2000,0,NE\n"
    "3,201601,'Split',1900-01-01,2015-12-31,2000,0,'SW'\n"
    "4,201601,'Rate',1900-01-01,2015-12-31,5000,0\n"
    "5,201601,'Half',1900-01-01,2015-12-31,6000,0\n"
    "11,201601,'Third',1900-01-01,2015-12-31,6100,0\n"
    "6,201701,'Main street, north of the river',1900-01-01,2016-12-31,1000,0\n"
    "7,201701,'North',1900-01-01,2016-12-31,2001,1\n"
    "8,201801,'Main',1900-01-01,2017-12-31,1000,0\n"
    "9,201801,'East',1900-01-01,2017-12-31,3000,0\n"
    "10,201801,'Empty',1900-01-01,2017-12-31,7000,0\n"
    "12,201801,'Leap',1900-01-01,2016-02-28,8000,0\n"
    "13,201801,'Bad date',1900-01-01,2015-02-29,8001,0\n"
    "14,201801,'Long',1900-01-01,2017-12-31,9000,0\n"
    "15,201801,'Braid',1900-01-01,2017-12-31,4000,0\n"
    "16,201801,'Open',2016-01-01,2050-01-01,4500,0\n"
    "17,201801,'Third',1900-01-01,2017-12-31,6200,0\n";

// Each row reads: M, group number, x, from-km, to-segment, to-km, flag. Only group 1's end row
// sets the flag, and the test comments call that point observed. Group 6's quoted empty to-segment
// marks the stretch off the inventory. Trace for the first forward case: group 1 maps 0→0 and
// 4→4.4, so 2.0 becomes 2.2. Group 6 keeps 0..3, so it stays 2.2. Group 8 maps 0..3 to 0..3.3,
// giving 2.42.
const char* const kMatches =
    "M,1,x,0.0,1000,0.0,0\n"
    "M,1,x,4.0,1000,4.4,0\n"
    "M,1,x,8.0,1000,8.805,1\n"
    "M,2,x,0.0,2001,0.0,0\n"
    "M,2,x,5.0,2001,5.0,0\n"
    "M,3,x,0.0,2002,5.0,0\n"
    "M,3,x,5.0,2002,0.0,0\n"
    "M,4,x,0.0,5000,0.0,0\n"
    "M,4,x,4.0,5000,10.7,0\n"
    "M,5,x,0.0,6000,0.0,0\n"
    "M,5,x,2.0,6000,0.9,0\n"
    "M,11,x,0.0,6100,0.0,0\n"
    "M,11,x,3.0,6100,0.9,0\n"
    "M,6,x,0.0,1000,0.0,0\n"
    "M,6,x,3.0,1000,3.0,0\n"
    "M,6,x,3.5,'',0.0,0\n"
    "M,6,x,5.0,'',0.0,0\n"
    "M,6,x,5.5,3000,0.0,0\n"
    "M,6,x,8.8,3000,3.3,0\n"
    "M,8,x,0.0,1000,0.0,0\n"
    "M,8,x,3.0,1000,3.3,0\n"
    "M,9,x,0.0,3000,0.0,0\n"
    "M,9,x,3.3,3000,3.3,0\n"
    "M,12,x,0.0,8000,0.0,0\n"
    "M,12,x,1.0,8000,1.5,0\n"
    "M,13,x,0.0,8001,0.0,0\n"
    "M,13,x,1.0,8001,1.5,0\n"
    "M,14,x,0.0,9000,0.0,0\n"
    "M,14,x,1.0,9000,100000,0\n"
    "M,15,x,0.0,4001,0.0,0\n"
    "M,15,x,1.0,4002,0.0,0\n"
    "M,15,x,2.0,4002,1.0,0\n"
    "M,15,x,3.0,4001,1.0,0\n"
    "M,16,x,0.0,4500,0.0,0\n"
    "M,16,x,1.0,4500,2.0,0\n"
    "M,17,x,0.0,6201,0.0,0\n"
    "M,17,x,0.9,6201,3.0,0\n";

// These rows supply the lengths that check() tests a km against. The header has a blank before
// Length, the rows mix spacing, and one line is empty. The file is still expected to load. No
// version 201750 has rows, so the cases treat nothing as valid in it. Segment 2002 has no 201501
// row, so a back walk to 201501 must end on 2000.
const char* const kLengths =
    "HMZ_Version,Segment, Length,Name\n"
    "201501,1000, 8.0,Main\n"
    "\n"
    "201501,2000,5.0,Split\n"
    "201501,4000,3.0,Braid\n"
    "201501,5000,6.0,Rate\n"
    "201501,6000,2.05,Half\n"
    "201501,6100,3.0,Third\n"
    "201501,6200,0.9,Third\n"
    "201501,7000,1.0,Empty\n"
    "201601,1000,8.805,Main\n"
    "201601,2001,5.0,North\n"
    "201601,2002,5.0,South\n"
    "201601,5000,10.7,Rate\n"
    "201601,6000,0.9,Half\n"
    "201701,1000,3.0,Main\n"
    "201701,3000,3.3,East\n"
    "201801,1000,3.3,Main\n"
    "201801,3000,3.3,East\n"
    "201801,4001,1.0,Braid\n"
    "201801,4002,1.0,Braid\n"
    "201801,4500,2.0,Open\n"
    "201801,6201,3.0,Third\n";

// Ten blanks fill the whole 10-character date field. The cases call this a blank date: the library
// dates it at the segment's end date, or at today when the segment has none.
const char* const kNoDate = "          ";

// The library takes fixed-width fields as a pointer plus a length, without a terminator. This pads
// with blanks or cuts to the width, so fixed("201601", 10) gives "201601" followed by four blanks.
std::string fixed(const char* s, std::size_t width) {
    std::string t(s);
    t.resize(width, ' ');
    return t;
}

using trtest::Library;

// One fixture serves every case. The library is loaded once, and the three CSV files are written
// to a fresh folder once. Each test then calls init itself, because ndp and the target vary from
// case to case.
class Blackbox : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        trtest::work_dir();
        // A fatal failure here only returns from SetUpTestSuite. lib_.handle stays null and data_
        // stays unset, so SetUp's check must stop each test before init reads data_.
        ASSERT_NO_FATAL_FAILURE(trtest::load_library(HEMZSHIFT8_LIBRARY, lib_));
        trtest::fs::path d = trtest::fresh_folder("blackbox");
        trtest::write_file(d / "HMZ_Transform_Group.csv", kGroups);
        trtest::write_file(d / "HMZ_Transform_Match.csv", kMatches);
        trtest::write_file(d / "SegAllVersions.csv", kLengths);
        // The folder path is kept on the heap behind a static pointer, so every test in the suite
        // sees it. TearDownTestSuite frees it.
        data_ = new std::string(d.string());
    }
    static void TearDownTestSuite() {
        delete data_;
        data_ = nullptr;
    }
    // A failed load fails every test at this point, before any call goes through lib_.
    void SetUp() override { ASSERT_NE(lib_.handle, nullptr); }

    // init passes ndp by pointer and the target with its length, or null and 0 when there is no
    // target. The data folder goes as pointer plus length. The error number is then read back, and
    // the test expects 0. The message is shown as all 80 bytes, because nothing shows it is
    // terminated.
    static void init(int32_t ndp, const char* target = nullptr) {
        const int32_t len = target ? static_cast<int32_t>(std::strlen(target)) : 0;
        lib_.init(&ndp, target, len, data_->data(), static_cast<int32_t>(data_->size()));
        int32_t number = -1;
        char msg[80];
        // The error call has to come right after init so that it reports this initialisation.
        lib_.error(&number, msg, sizeof msg);
        ASSERT_EQ(number, 0) << std::string(msg, sizeof msg);
    }
    // The detail file is read from work_dir(). This is the folder the suite set up first, and the
    // all() calls are expected to write there when no TMPDIR override is in force.
    static std::string report() { return trtest::read_file(trtest::work_dir() / "Hemzshift_Detail.txt"); }

    // These are static, so every parameterised subclass shares one loaded library and one data
    // path.
    static Library lib_;
    static std::string* data_;
};
Library Blackbox::lib_;
std::string* Blackbox::data_ = nullptr;

// ---------------------------------------------------------------- forward

struct Forward {
    // The ndp passed to init. Cases with 1 expect results with one decimal, and cases with 2
    // expect two.
    int32_t ndp;
    const char* target;  // at initialisation, or null
    // A 10-character date, passed with length 10. The strings used here all have exactly ten
    // characters.
    const char* date;
    const char* seg;
    // One character, matched without regard to case. "n" and "e" both select group 2's "NE", and
    // "S" and "W" select group 3's "SW".
    const char* code;
    float km;
    // Compared as exactly four characters. Markers therefore carry a trailing blank, as in "OFF ",
    // "ERR " and "DEL ".
    const char* out_seg;
    // Compared exactly as a float. The cases pair -1 with OFF, -2 with ERR, -3 with DEL and -4
    // with ERR for a blank segment.
    float out_km;
    // The number of groups the walk went through, counting the one that ended it.
    int32_t steps;
    // The library writes flags as bytes, expected as 0xFF for set and 0x00 for clear.
    bool obs;
    bool split;
};

// gtest uses this overload to name a failing case instead of dumping the struct's bytes.
void PrintTo(const Forward& c, std::ostream* os) {
    *os << "ndp " << c.ndp << " target " << (c.target ? c.target : "-") << " '" << c.date << "' " << c.seg << " '"
        << c.code << "' " << c.km;
}

class ForwardCases : public Blackbox, public ::testing::WithParamInterface<Forward> {};

TEST_P(ForwardCases, Translate) {
    const Forward& c = GetParam();
    // init runs for every case because each case may use a different ndp or target. Later tests
    // show that init rereads the lengths and the points.
    init(c.ndp, c.target);
    char seg[4];
    float km = 99;
    // 99, 0x55 and -1 are values the library never returns for these outputs. An output the call
    // leaves unwritten therefore fails the comparison.
    uint8_t obs = 0x55, split = 0x55;
    int32_t steps = -1;
    // The lengths 10, 4 and 1 match the fixed fields. seg gets exactly 4 bytes with no terminator,
    // which is why it is compared through std::string(seg, 4).
    lib_.forward(c.date, 10, c.seg, 4, c.code, 1, &c.km, seg, 4, &km, &obs, &steps, &split);
    EXPECT_EQ(std::string(seg, 4), c.out_seg);
    // An exact float comparison. The library's rounded result must equal the float nearest to the
    // written literal, for example 2.42f.
    EXPECT_EQ(km, c.out_km);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(obs, c.obs ? 0xFF : 0x00);
    EXPECT_EQ(split, c.split ? 0xFF : 0x00);
}

// D15 falls before 2015-12-31, the last date of the 201601 groups, so the whole chain applies. D16
// skips the 201601 groups, and D18 comes after every group except group 16.
const char* const D15 = "2015-06-01";
const char* const D16 = "2016-06-01";
const char* const D18 = "2018-06-01";

// A worked case: 6.0 on group 1 lies between 4→4.4 and 8→8.805, giving 4.4 + 0.5 × 4.405 = 6.6025.
// Group 6 maps 5.5..8.8 to 3000 0..3.3, giving 1.1025, which rounds to 1.1. Group 9 keeps it. obs
// is expected set because the stretch ends on the observed point. With ndp 1, the input 0.95 first
// rounds to 1.0, and 0.45 then rounds to 0.5. The input 1.96 goes 2.0 → 2.2 → 2.2 → 2.42 and is
// shown as 2.4.
INSTANTIATE_TEST_SUITE_P(Blackbox, ForwardCases,
                         ::testing::Values(
                             // three steps, each interpolated: 2.0 -> 2.2 -> 2.2 -> 2.42
                             Forward{2, nullptr, D15, "1000", " ", 2.0f, "1000", 2.42f, 3, false, false},
                             Forward{2, nullptr, D15, "1000", " ", 0.0f, "1000", 0.0f, 3, false, false},
                             // on a point: 4.4, which lies inside the off-inventory stretch of group 6
                             Forward{2, nullptr, D15, "1000", " ", 4.0f, "OFF ", -1.0f, 2, false, false},
                             Forward{2, nullptr, D15, "1000", " ", 6.0f, "3000", 1.1f, 3, true, false},
                             // the segment's end point gives 8.805 (observed), just past group 6's last point
                             Forward{2, nullptr, D15, "1000", " ", 8.0f, "ERR ", -2.0f, 2, true, false},
                             // just past the end, and below the start
                             Forward{2, nullptr, D15, "1000", " ", 8.01f, "ERR ", -2.0f, 1, false, false},
                             Forward{2, nullptr, D15, "1000", " ", -0.5f, "ERR ", -2.0f, 1, false, false},
                             // later dates start later in the chain
                             Forward{2, nullptr, D16, "1000", " ", 3.0f, "1000", 3.3f, 2, false, false},
                             Forward{2, nullptr, D16, "1000", " ", 3.2f, "OFF ", -1.0f, 1, false, false},
                             Forward{2, nullptr, D16, "1000", " ", 3.5f, "OFF ", -1.0f, 1, false, false},
                             Forward{2, nullptr, D16, "1000", " ", 5.5f, "3000", 0.0f, 2, false, false},
                             Forward{2, nullptr, D16, "1000", " ", 7.15f, "3000", 1.65f, 2, false, false},
                             Forward{2, nullptr, "2017-12-31", "1000", " ", 2.0f, "1000", 2.2f, 1, false, false},
                             Forward{2, nullptr, "2018-01-01", "1000", " ", 2.0f, "1000", 2.0f, 0, false, false},
                             // both ends of the split group
                             Forward{2, nullptr, D15, "2000", "n", 1.0f, "DEL ", -3.0f, 2, false, true},
                             Forward{2, nullptr, D15, "2000", "e", 5.0f, "DEL ", -3.0f, 2, false, true},
                             Forward{2, nullptr, D15, "2000", "S", 1.0f, "2002", 4.0f, 1, false, true},
                             Forward{2, nullptr, D15, "2000", "W", 5.0f, "2002", 0.0f, 1, false, true},
                             Forward{2, nullptr, D15, "2000", " ", 1.0f, "2000", 1.0f, 0, false, true},
                             Forward{2, nullptr, D16, "2000", "N", 1.0f, "2000", 1.0f, 0, false, false},
                             // single-precision rounding: 2.675 to 2.68, 0.45 to 0.5
                             Forward{2, nullptr, D15, "5000", " ", 1.0f, "5000", 2.68f, 1, false, false},
                             Forward{1, nullptr, D15, "5000", " ", 1.0f, "5000", 2.7f, 1, false, false},
                             Forward{2, nullptr, D15, "6000", " ", 1.0f, "6000", 0.45f, 1, false, false},
                             Forward{1, nullptr, D15, "6000", " ", 1.0f, "6000", 0.5f, 1, false, false},
                             Forward{2, nullptr, D15, "6000", " ", 0.95f, "6000", 0.43f, 1, false, false},
                             Forward{1, nullptr, D15, "6000", " ", 0.95f, "6000", 0.5f, 1, false, false},
                             // 0.225 and 0.345, the single-precision inputs combined without loss
                             Forward{2, nullptr, D15, "6100", " ", 0.75f, "6100", 0.23f, 1, false, false},
                             Forward{2, nullptr, D15, "6100", " ", 1.15f, "6100", 0.34f, 1, false, false},
                             // 12345.678 has no digits to spare for 2 decimals
                             Forward{2, nullptr, D15, "9000", " ", 0.12345678f, "9000", 12345.6787109375f, 1, false,
                                     false},
                             // one decimal rounds the input km even when no group applies
                             Forward{1, nullptr, D15, "9999", " ", 0.05f, "9999", 0.1f, 0, false, false},
                             Forward{1, nullptr, D15, "9999", " ", -2.25f, "9999", -2.3f, 0, false, false},
                             Forward{1, nullptr, D15, "9999", " ", 12.35f, "9999", 12.4f, 0, false, false},
                             Forward{1, nullptr, D15, "9999", " ", 12345.67f, "9999", 12345.7f, 0, false, false},
                             Forward{1, nullptr, D15, "9999", " ", 123456.7f, "9999", 123456.7f, 0, false, false},
                             Forward{1, nullptr, D15, "9999", " ", 99999.99f, "9999", 99999.99f, 0, false, false},
                             Forward{2, nullptr, D15, "9999", " ", 12.345f, "9999", 12.345f, 0, false, false},
                             // one decimal: 8.805 loads as 8.8, now group 6's last point
                             Forward{1, nullptr, D15, "1000", " ", 8.0f, "3000", 3.3f, 3, true, false},
                             Forward{1, nullptr, D15, "1000", " ", 1.96f, "1000", 2.4f, 3, false, false},
                             // the point after m may lie on another segment
                             Forward{2, nullptr, D15, "4000", " ", 0.5f, "4001", 0.0f, 1, false, false},
                             Forward{2, nullptr, D15, "4000", " ", 2.5f, "4002", 1.0f, 1, false, false},
                             // dates before a group's first date
                             Forward{2, nullptr, D15, "4500", " ", 0.5f, "4500", 0.5f, 0, false, false},
                             Forward{2, nullptr, D18, "4500", " ", 0.5f, "4500", 1.0f, 1, false, false},
                             Forward{2, nullptr, "2050-01-01", "4500", " ", 0.5f, "4500", 1.0f, 1, false, false},
                             // a group without points
                             Forward{2, nullptr, D15, "7000", " ", 0.5f, "ERR ", -2.0f, 1, false, false},
                             // blank date: the segment's end date, else today (after every group)
                             Forward{2, nullptr, kNoDate, "2000", "S", 1.0f, "2002", 4.0f, 1, false, true},
                             Forward{2, nullptr, kNoDate, "2001", " ", 1.0f, "DEL ", -3.0f, 1, false, false},
                             Forward{2, nullptr, kNoDate, "1000", " ", 2.0f, "1000", 2.0f, 0, false, false},
                             // a target at initialisation ends the walk after its groups
                             Forward{2, "201601", D15, "2000", "N", 1.0f, "2001", 1.0f, 1, false, true},
                             Forward{2, "201601", D15, "1000", " ", 2.0f, "1000", 2.2f, 1, false, false},
                             Forward{2, "201701", D15, "1000", " ", 2.0f, "1000", 2.2f, 2, false, false},
                             Forward{2, "201701", D15, "2000", "N", 1.0f, "DEL ", -3.0f, 2, false, true},
                             Forward{1, "201801", D15, "1000", " ", 8.0f, "3000", 3.3f, 3, true, false}));

// ---------------------------------------------------------- to a version

struct ToVersion {
    // No target is given at init for these cases. The target is a per-call argument instead,
    // padded to ten characters.
    int32_t ndp;
    const char* date;
    const char* seg;
    const char* code;
    float km;
    const char* target;
    const char* out_seg;
    float out_km;
    int32_t steps;
    bool obs;
    bool split;
};

void PrintTo(const ToVersion& c, std::ostream* os) {
    *os << "ndp " << c.ndp << " '" << c.date << "' " << c.seg << " '" << c.code << "' " << c.km << " to " << c.target;
}

class ToVersionCases : public Blackbox, public ::testing::WithParamInterface<ToVersion> {};

// init gets no target here, so the version to reach comes only from the call's own target field.
TEST_P(ToVersionCases, Translate) {
    const ToVersion& c = GetParam();
    init(c.ndp);
    // to_version reads the target as a 10-character field, so "201801" is padded with blanks
    // first.
    const std::string target = fixed(c.target, 10);
    char seg[4];
    float km = 99;
    uint8_t obs = 0x55, split = 0x55;
    int32_t steps = -1;
    lib_.to_version(c.date, 10, c.seg, 4, c.code, 1, &c.km, target.data(), 10, seg, 4, &km, &obs, &steps, &split);
    EXPECT_EQ(std::string(seg, 4), c.out_seg);
    EXPECT_EQ(km, c.out_km);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(obs, c.obs ? 0xFF : 0x00);
    EXPECT_EQ(split, c.split ? 0xFF : 0x00);
}

// The back walk's expected values show that each step carries the rounded km. D18 1000 3.2 goes
// through group 8 (3.3→3.0) to 2.91, stays 2.91 through group 6, then goes through group 1 (4.4→4)
// to 2.91 × 4 / 4.4 = 2.645, which rounds to 2.65. Carrying the unrounded 2.909 would have given
// 2.64. For the split end, 2002 km 4.0 on group 3 (from 0→5, from 5→0) walks back to 2000 km 1.0.
INSTANTIATE_TEST_SUITE_P(Blackbox, ToVersionCases,
                         ::testing::Values(
                             // blank date, valid in the target: the input as passed, no walk
                             ToVersion{2, kNoDate, "1000", " ", 2.004f, "201801", "1000", 2.004f, 0, false, false},
                             ToVersion{1, kNoDate, "1000", " ", 2.04f, "201801", "1000", 2.04f, 0, false, false},
                             ToVersion{2, kNoDate, "2000", " ", 0.0f, "201501", "2000", 0.0f, 0, false, false},
                             ToVersion{2, kNoDate, "1000", " ", 3.3f, "201801", "1000", 3.3f, 0, false, false},
                             // blank date, not valid: dated at the segment's end date (2015-12-31)
                             ToVersion{2, kNoDate, "2000", "N", 1.0f, "201601", "2001", 1.0f, 1, false, true},
                             // ... at its devolving date, the devolved step is not in the target
                             ToVersion{2, kNoDate, "2001", " ", 6.0f, "201701", "OFF ", -1.0f, 1, false, false},
                             // ... no end date: 2050-01-01, so only the back walk
                             ToVersion{2, kNoDate, "1000", " ", 3.2f, "201701", "1000", 2.91f, 1, false, false},
                             // back walk from the latest version
                             ToVersion{2, D18, "1000", " ", 3.2f, "201501", "1000", 2.65f, 3, false, false},
                             ToVersion{1, D18, "1000", " ", 3.2f, "201501", "1000", 2.6f, 3, false, false},
                             ToVersion{2, D18, "1000", " ", 3.2f, "201601", "1000", 2.91f, 2, false, false},
                             ToVersion{2, D18, "1000", " ", 3.2f, "201801", "1000", 3.2f, 0, false, false},
                             ToVersion{1, D18, "1000", " ", 3.24f, "201801", "1000", 3.2f, 0, false, false},
                             // forward, to each step and between them
                             ToVersion{2, D15, "1000", " ", 2.0f, "201501", "1000", 2.0f, 0, false, false},
                             ToVersion{2, D15, "1000", " ", 2.0f, "201701", "1000", 2.2f, 2, false, false},
                             ToVersion{2, D15, "1000", " ", 2.0f, "201801", "1000", 2.42f, 3, false, false},
                             // a version without segment rows: nothing is valid in it
                             ToVersion{2, D15, "1000", " ", 2.0f, "201750", "OFF ", -1.0f, 2, false, false},
                             ToVersion{2, D15, "1000", " ", 2.0f, "209912", "OFF ", -1.0f, 3, false, false},
                             // observed steps; the uncovered one is not valid anywhere
                             ToVersion{2, D15, "1000", " ", 8.0f, "201601", "1000", 8.805f, 1, true, false},
                             ToVersion{2, D15, "1000", " ", 8.0f, "201701", "OFF ", -1.0f, 2, true, false},
                             // both ends of the split group walked back
                             ToVersion{2, D16, "2002", "S", 4.0f, "201501", "2000", 1.0f, 1, false, false},
                             ToVersion{2, D16, "2002", "S", 4.0f, "201601", "2002", 4.0f, 0, false, true},
                             ToVersion{2, D16, "2001", " ", 2.5f, "201501", "2000", 2.5f, 1, false, false},
                             ToVersion{2, D16, "2001", " ", 2.5f, "201701", "OFF ", -1.0f, 1, false, false},
                             // back pairs run through points of other segments; equal ends give the first from-km
                             ToVersion{2, D18, "4001", " ", 0.5f, "201501", "4000", 1.5f, 1, false, false},
                             ToVersion{2, D18, "4001", " ", 0.0f, "201501", "4000", 0.0f, 1, false, false},
                             ToVersion{2, D18, "4500", " ", 0.5f, "201801", "4500", 1.0f, 1, false, false},
                             // 0.225 and 0.345 walked back
                             ToVersion{2, D18, "6201", " ", 0.75f, "201501", "6200", 0.23f, 1, false, false},
                             ToVersion{2, D18, "6201", " ", 1.15f, "201501", "6200", 0.34f, 1, false, false},
                             // nothing to pick
                             ToVersion{2, D15, "    ", " ", 1.0f, "201601", "ERR ", -4.0f, 0, false, false}));

// ------------------------------------------------------------ the check

struct Check {
    // ndp for init. A case with ndp 1 and segment 6000 expects the stored length 2.05 to be read
    // as 2.1.
    int32_t ndp;
    // Padded by fixed() to ten characters before the call.
    const char* version;
    const char* seg;
    float km;
    // Expected status: 0 at the start, 1 inside, 2 at the stored length, -2 outside, -1 when the
    // segment has no row in that version.
    int32_t status;
};

void PrintTo(const Check& c, std::ostream* os) {
    *os << "ndp " << c.ndp << " " << c.version << " " << c.seg << " " << c.km;
}

class CheckCases : public Blackbox, public ::testing::WithParamInterface<Check> {};

// Every case initialises first. The status starts at 99, so a call that writes nothing fails.
TEST_P(CheckCases, Status) {
    const Check& c = GetParam();
    init(c.ndp);
    const std::string version = fixed(c.version, 10);
    int32_t status = 99;
    lib_.check(version.data(), 10, c.seg, 4, &c.km, &status);
    EXPECT_EQ(status, c.status);
}

// The boundary cases around length 8.0 are expected as follows. 8.0005 and 7.9995 count as the end
// (2). 8.0015 is outside (-2). 7.998 is inside (1). So the end matches only within a margin
// narrower than 0.0015.
INSTANTIATE_TEST_SUITE_P(Blackbox, CheckCases,
                         ::testing::Values(Check{2, "201501", "1000", 8.0f, 2}, Check{2, "201501", "1000", 8.0005f, 2},
                                           Check{2, "201501", "1000", 8.0015f, -2},
                                           Check{2, "201501", "1000", 7.9995f, 2},
                                           Check{2, "201501", "1000", 7.998f, 1}, Check{2, "201501", "1000", 0.0f, 0},
                                           Check{2, "201501", "1000", -0.1f, -2}, Check{2, "201501", "1500", 1.0f, -1},
                                           Check{2, "201501", "3000", 1.0f, -1}, Check{2, "209912", "1000", 1.0f, -1},
                                           Check{2, "201601", "1000", 8.805f, 2}, Check{2, "201801", "3000", 0.5f, 1},
                                           // 2.05 is read as 2.1 with one decimal
                                           Check{2, "201501", "6000", 2.08f, -2}, Check{1, "201501", "6000", 2.08f, 1},
                                           Check{1, "201501", "6000", 2.1f, 2}, Check{2, "201501", "6000", 2.05f, 2}));

// A single init is shared by a sequence of checks, so each result depends on the calls before it.
// After a 201501 row for 2000, a 201601 check of 2000 must still give -1 rather than reuse that
// row. Switching back to 201501 must find 2000 again.
TEST_F(Blackbox, ChecksAcrossVersionsInOneRun) {
    init(2);
    const Check sequence[] = {
        {2, "201501", "2000", 1.0f, 1},  {2, "201501", "2000", 5.0f, 2},  // the second from the cache
        {2, "201601", "2000", 1.0f, -1},                                  // another version: the old row is not reused
        {2, "201601", "2001", 5.0f, 2},  {2, "201601", "2001", 5.2f, -2}, {2, "201501", "2001", 1.0f, -1},
        {2, "201501", "2000", 5.0f, 2},  {2, "209912", "2000", 0.0f, -1}, {2, "201501", "1000", 8.0f, 2},
    };
    // The scoped trace names the version, segment and km of whichever check fails.
    for (const Check& c : sequence) {
        SCOPED_TRACE(std::string(c.version) + " " + c.seg + " " + std::to_string(c.km));
        const std::string version = fixed(c.version, 10);
        int32_t status = 99;
        lib_.check(version.data(), 10, c.seg, 4, &c.km, &status);
        EXPECT_EQ(status, c.status);
    }
}

// Rounds with ndp 2, 1 and 2 again. The third round expects the two-decimal results again, so
// neither the length read as 2.1 nor the points loaded at ndp 1 may survive a reinitialisation.
TEST_F(Blackbox, ReinitialisationEmptiesTheLengthsAndRereadsThePoints) {
    const float km = 2.08f, one = 1.0f;
    int32_t status = 99;
    char seg[4];
    float out = 0;
    uint8_t obs, split;
    int32_t steps;
    struct {
        int32_t ndp;
        int32_t status;
        float km;
    } rounds[] = {{2, -2, 0.45f}, {1, 1, 0.5f}, {2, -2, 0.45f}};
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.ndp);
        init(r.ndp);
        lib_.check("201501    ", 10, "6000", 4, &km, &status);
        EXPECT_EQ(status, r.status);
        lib_.forward(D15, 10, "6000", 4, " ", 1, &one, seg, 4, &out, &obs, &steps, &split);
        EXPECT_EQ(out, r.km);
    }
}

// ------------------------------------------ end date and last target

TEST_F(Blackbox, EndDatesWithinTheCallersLength) {
    // Segments 2000 and 2001 get dates. The others expect ten blanks: 1000 and 3000, which go on
    // existing, 7000, whose group has no points, and 2002 and 9999, which are in no group.
    init(2);
    struct {
        const char* seg;
        int32_t len;
        const char* out;
    } cases[] = {
        {"2000", 10, "2015-12-31##"},  // last group maps it elsewhere
        {"2001", 12, "2016-12-31##"},  // devolved; never more than 10 written
        {"1000", 10, "          ##"},  // goes on existing
        {"3000", 10, "          ##"},  //
        {"7000", 10, "          ##"},  // group without points
        {"2002", 10, "          ##"},  // in no group
        {"9999", 10, "          ##"},  //
        {"2000", 4, "2015########"},   // cut to the caller's length
        {"2000", 0, "############"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.seg) + " " + std::to_string(c.len));
        char buf[12];
        // The '#' fill shows how many bytes end_date writes. With length 12 only ten are filled.
        // With 4 the date is cut to "2015". With 0 nothing is written.
        std::memset(buf, '#', sizeof buf);
        lib_.end_date(c.seg, 4, buf, c.len);
        EXPECT_EQ(std::string(buf, sizeof buf), c.out);
    }
}

// 201801 is the highest version among the groups. The library blank-pads it to the caller's length
// or cuts it, and never writes past that length.
TEST_F(Blackbox, LastTargetPaddedOrCut) {
    init(2);
    struct {
        int32_t len;
        const char* out;
    } cases[] = {{12, "201801      ##"},
                 {10, "201801    ####"},
                 {14, "201801        "},
                 {3, "201###########"},
                 {0, "##############"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.len);
        char buf[14];
        std::memset(buf, '#', sizeof buf);
        lib_.last_target(buf, c.len);
        EXPECT_EQ(std::string(buf, sizeof buf), std::string(c.out, sizeof buf));
    }

    // a failed initialisation leaves no group
    const std::string missing = (trtest::work_dir() / "no_such_folder").string();
    int32_t ndp = 2;
    // init is called directly here, not through the helper, because the helper would assert on the
    // error this missing folder causes. Every test calls init first, so this failed state does not
    // reach other tests.
    lib_.init(&ndp, nullptr, 0, missing.data(), static_cast<int32_t>(missing.size()));
    char buf[12];
    std::memset(buf, '#', sizeof buf);
    lib_.last_target(buf, 12);
    EXPECT_EQ(std::string(buf, 12), std::string(12, ' '));
}

// ------------------------------------------- all versions and the report

struct Report {
    // Passed to init before all().
    int32_t ndp;
    const char* date;
    const char* seg;
    const char* code;
    float km;
    // Each expected line of the detail file after the header, compared once trailing blanks and
    // carriage returns are removed.
    std::vector<std::string> rows;  // trailing blanks not included
};

void PrintTo(const Report& c, std::ostream* os) {
    *os << "ndp " << c.ndp << " '" << c.date << "' " << c.seg << " '" << c.code << "' " << c.km;
}

class ReportCases : public Blackbox, public ::testing::WithParamInterface<Report> {};

TEST_P(ReportCases, DetailFile) {
    const Report& c = GetParam();
    init(c.ndp);
    // mode -1 and a status of 99. all() is expected to set the status to 0.
    int32_t mode = -1, status = 99;
    lib_.all(&mode, c.date, 10, c.seg, 4, c.code, 1, &c.km, &status);
    EXPECT_EQ(status, 0);
    std::vector<std::string> lines;
    std::istringstream in(report());
    // Trailing blanks and '\r' are stripped so that only the text of each column is compared.
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        lines.push_back(line);
    }
    // Every report starts with this column header. The rows follow in index order, with back steps
    // negative, the input at 0 and forward steps positive.
    std::vector<std::string> expected{"     Version  Eff Date    Seg    Km"};
    expected.insert(expected.end(), c.rows.begin(), c.rows.end());
    EXPECT_EQ(lines, expected);
}

// Column widths follow ndp. With ndp 2, 1234.50 does not fit six columns and prints as ******.
// With ndp 1 it prints as five stars. The km 8.805 prints as 8.81, or as 8.8 with one decimal. A
// forward step's date is the day after the group's end date: 2016-02-29 after 2016-02-28, and
// ERROR after the date that does not exist.
INSTANTIATE_TEST_SUITE_P(
    Blackbox, ReportCases,
    ::testing::Values(
        // three steps back; the oldest has no version and no date
        Report{2,
               D18,
               "1000",
               " ",
               3.2f,
               {" -3:                      1000   2.65", " -2: 201601   2016-01-01  1000   2.91",
                " -1: 201701   2017-01-01  1000   2.91", "  0: 201801   2018-01-01  1000   3.20"}},
        // the code as passed, a split step with its codes, a devolved step
        Report{2,
               D15,
               "2000",
               "e",
               1.0f,
               {"  0:          2015-06-01  2000   1.00           e",
                "  1: 201601   2016-01-01  2001   1.00     split NE", "  2: 201701   2017-01-01  DEL   -3.00"}},
        // observed, and carried on through the uncovered step
        Report{2,
               D15,
               "1000",
               " ",
               8.0f,
               {"  0:          2015-06-01  1000   8.00", "  1: 201601   2016-01-01  1000   8.81 Obs",
                "  2: 201701   2017-01-01  ERR   -2.00 Obs"}},
        // one decimal: a 5-column km and a blank
        Report{1,
               D15,
               "1000",
               " ",
               8.0f,
               {"  0:          2015-06-01  1000   8.0", "  1: 201601   2016-01-01  1000   8.8  Obs",
                "  2: 201701   2017-01-01  3000   3.3  Obs", "  3: 201801   2018-01-01  3000   3.3  Obs"}},
        // open date: no forward walk; one step back from the reversed split end
        Report{2,
               "2050-01-01",
               "2002",
               "S",
               4.0f,
               {" -1:                      2000   1.00", "  0: 201601   2016-01-01  2002   4.00     split SW"}},
        // blank date: forward from the end date, the input dated 2050-01-01
        Report{2,
               kNoDate,
               "2000",
               "S",
               1.0f,
               {"  0:          2050-01-01  2000   1.00           S",
                "  1: 201601   2016-01-01  2002   4.00     split SW"}},
        // the open end is not walked forward
        Report{2,
               D18,
               "4500",
               " ",
               0.5f,
               {"  0:          2018-06-01  4500   0.50", "  1: 201801   2050-01-02  4500   1.00"}},
        Report{2, "2050-01-01", "4500", " ", 0.5f, {"  0:          2050-01-01  4500   0.50"}},
        // the day after a year's last day of February, and after a day that does not exist
        Report{2,
               "2016-01-01",
               "8000",
               " ",
               0.5f,
               {"  0:          2016-01-01  8000   0.50", "  1: 201801   2016-02-29  8000   0.75"}},
        Report{2,
               "2015-01-01",
               "8001",
               " ",
               0.5f,
               {"  0:          2015-01-01  8001   0.50", "  1: 201801   ERROR       8001   0.75"}},
        Report{2,
               D18,
               "8001",
               " ",
               0.75f,
               {" -1:                      8001   0.50", "  0: 201801   ERROR       8001   0.75"}},
        // kms too wide for their columns
        Report{2, D15, "9999", " ", 1234.5f, {"  0:          2015-06-01  9999 ******"}},
        Report{1, D15, "9999", " ", 1234.5f, {"  0:          2015-06-01  9999 *****"}},
        Report{2, D15, "9999", " ", -10.5f, {"  0:          2015-06-01  9999 -10.50"}}));

// Without "temp", the report goes to a folder of the user's own under
// TMPDIR: a file of that name in the shared folder itself, another user's or
// one that cannot be written, changes nothing.
TEST_F(Blackbox, DetailFileInTheUsersOwnFolderUnderTmpdir) {
    // The folder to use is expected to be named tessawin- followed by the effective user id,
    // inside TMPDIR.
    init(2);
    struct Plant {
        const char* name;
        std::function<void(const trtest::fs::path&)> make;
    } plants[] = {
        {"another user's file",
         [](const trtest::fs::path& p) {
             trtest::write_file(p, "theirs");
             // chown to another id works only for root. Otherwise the planted file is made
             // read-only, so that either way it is one the library cannot write.
             if (::chown(p.c_str(), 12345, 12345) != 0) ::chmod(p.c_str(), 0444);  // not root: one we cannot write
         }},
        {"a folder", [](const trtest::fs::path& p) { trtest::fs::create_directory(p); }},
    };
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.name);
        // Each plant gets a fresh folder. It is then given mode 01777, world-writable with the
        // sticky bit, as a shared temporary folder is.
        const trtest::fs::path shared = trtest::fresh_folder("shared_tmp");
        ::chmod(shared.c_str(), 01777);
        // The name the report would take directly in TMPDIR is occupied first. The report must
        // still land in the per-user folder.
        plant.make(shared / "Hemzshift_Detail.txt");
        const float km = 1.0f;
        int32_t mode = -1, status = 99;
        {
            // temp is unset and TMPDIR is pointed at the shared folder only for the duration of
            // this call. Both are restored when the block ends.
            const testsupport::ScopedEnv temp("temp", std::nullopt), tmpdir("TMPDIR", shared.string());
            lib_.all(&mode, D15, 10, "6000", 4, " ", 1, &km, &status);
        }
        EXPECT_EQ(status, 0);
        const trtest::fs::path own = shared / ("tessawin-" + std::to_string(::geteuid()));
        struct stat st {};
        // lstat rather than stat: a symlink at that name would report its own mode and fail the
        // 0700 check.
        ASSERT_EQ(::lstat(own.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // Group 5 maps 1.0 to 0.45, so this row shows that the report was written into this
        // folder.
        EXPECT_NE(trtest::read_file(own / "Hemzshift_Detail.txt").find("  1: 201601   2016-01-01  6000   0.45"),
                  std::string::npos);
    }
}

// A folder others may write in, made first at the user's own name, shuts
// no one out: the report goes to a private folder beside it.
TEST_F(Blackbox, DetailFileInAPrivateFolderWhenOurNameIsTaken) {
    // The per-user name already exists, owned by us but open to everyone. The library must leave
    // it empty and use a new 0700 folder whose name starts with that name and a dash.
    init(2);
    const trtest::fs::path shared = trtest::fresh_folder("shared_tmp");
    ::chmod(shared.c_str(), 01777);
    const std::string own = "tessawin-" + std::to_string(::geteuid());
    trtest::fs::create_directory(shared / own);
    ::chmod((shared / own).c_str(), 0777);
    const float km = 1.0f;
    int32_t mode = -1, status = 99;
    {
        const testsupport::ScopedEnv temp("temp", std::nullopt), tmpdir("TMPDIR", shared.string());
        lib_.all(&mode, D15, 10, "6000", 4, " ", 1, &km, &status);
    }
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(trtest::fs::is_empty(shared / own));
    std::vector<trtest::fs::path> beside;
    for (const auto& e : trtest::fs::directory_iterator(shared))
        if (e.path().filename().string().rfind(own + "-", 0) == 0) beside.push_back(e.path());
    ASSERT_EQ(beside.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::lstat(beside[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(trtest::read_file(beside[0] / "Hemzshift_Detail.txt").find("  1: 201601   2016-01-01  6000   0.45"),
              std::string::npos);
}

// Mode 7 expects a status of 0. Mode -9 expects the status to be left unwritten at 99. A later
// test shows that mode -9 still builds the history entries.
TEST_F(Blackbox, AllVersionsStatusByMode) {
    init(2);
    const float km = 2.0f;
    int32_t mode = 7, status = 99;
    lib_.all(&mode, D15, 10, "1000", 4, " ", 1, &km, &status);
    EXPECT_EQ(status, 0);
    mode = -9;
    status = 99;
    lib_.all(&mode, D15, 10, "1000", 4, " ", 1, &km, &status);
    EXPECT_EQ(status, 99);
}

// --------------------------------------------------- history entries

struct Entry {
    // The index asked of detail(). Negative indexes are back steps, 0 is the input, and positive
    // indexes are forward steps.
    int32_t i;
    bool present;
    const char* version;
    const char* eff;
    const char* seg;
    float km;
    bool obs;
    bool split;
    // Expected text, in up to six characters: the code as passed for the input, or the split
    // group's code.
    const char* text;
};

// Reads each history entry through detail() and compares it field by field. An absent entry is
// expected with blank fields and km -9. Its text buffer must stay '#', because absent entries are
// not expected to write text.
void expect_entries(const Library& lib, const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.i);
        uint8_t present = 0x55, obs = 0x55, split = 0x55;
        char version[10], eff[10], seg[4], text[6];
        std::memset(text, '#', sizeof text);
        float km = 99;
        // The lengths 10, 10, 4 and 6 match the buffers. None is terminated, so each is compared
        // with its exact length.
        lib.detail(&e.i, &present, version, 10, eff, 10, seg, 4, &km, &obs, &split, text, 6);
        EXPECT_EQ(present, e.present ? 0xFF : 0x00);
        EXPECT_EQ(std::string(version, 10), fixed(e.version, 10));
        EXPECT_EQ(std::string(eff, 10), fixed(e.eff, 10));
        EXPECT_EQ(std::string(seg, 4), fixed(e.seg, 4));
        EXPECT_EQ(km, e.km);
        if (e.present) {
            EXPECT_EQ(obs, e.obs ? 0xFF : 0x00);
            EXPECT_EQ(split, e.split ? 0xFF : 0x00);
            EXPECT_EQ(std::string(text, 6), fixed(e.text, 6));
        } else {
            EXPECT_EQ(std::string(text, 6), "######");
        }
    }
}

// The blank date takes the segment's end date, 2015-12-31, for entry 0. The history continues past
// the 201601 target through the DEL step at 201701, although this call's step count is 1.
TEST_F(Blackbox, HistoryOfABlankDateTranslation) {
    init(2);
    const float km_in = 1.0f;
    char seg[4];
    float km;
    uint8_t obs, split;
    int32_t steps;
    lib_.to_version(kNoDate, 10, "2000", 4, "N", 1, &km_in, "201601    ", 10, seg, 4, &km, &obs, &steps, &split);
    expect_entries(lib_, {
                             {-1, false, "", "", "", -9.0f, false, false, ""},
                             {0, true, "", "2015-12-31", "2000", 1.0f, false, false, "N"},
                             {1, true, "201601", "2016-01-01", "2001", 1.0f, false, true, "NE"},
                             {2, true, "201701", "2017-01-01", "DEL", -3.0f, false, false, ""},
                             {3, false, "", "", "", -9.0f, false, false, ""},
                         });
}

// A back step is expected to leave entry -1 undated, without version or split flag. Entry 0
// carries the split group's "SW" even though the code passed was "s".
TEST_F(Blackbox, HistoryOfABackStepFromASplitEnd) {
    init(2);
    const float km_in = 4.0f;
    char seg[4];
    float km;
    uint8_t obs, split;
    int32_t steps;
    lib_.to_version(D16, 10, "2002", 4, "s", 1, &km_in, "201601    ", 10, seg, 4, &km, &obs, &steps, &split);
    expect_entries(lib_, {
                             {-2, false, "", "", "", -9.0f, false, false, ""},
                             {-1, true, "", "", "2000", 1.0f, false, false, ""},
                             {0, true, "201601", "2016-01-01", "2002", 4.0f, false, true, "SW"},
                             {1, false, "", "", "", -9.0f, false, false, ""},
                         });
}

// all() with mode -9 fills the back entries from D18. The later forward call replaces entries 0
// and up but leaves entries -3 and -1 in place. Entry 0 is expected absent, because the forward
// input itself is not recorded.
TEST_F(Blackbox, ForwardKeepsTheBackEntriesAndLeavesTheInputUnmarked) {
    init(2);
    const float back_km = 3.2f, km_in = 2.0f;
    int32_t mode = -9, status = 0;
    lib_.all(&mode, D18, 10, "1000", 4, " ", 1, &back_km, &status);
    char seg[4];
    float km;
    uint8_t obs, split;
    int32_t steps;
    lib_.forward(D15, 10, "1000", 4, " ", 1, &km_in, seg, 4, &km, &obs, &steps, &split);
    expect_entries(lib_, {
                             {-3, true, "", "", "1000", 2.65f, false, false, ""},
                             {-1, true, "201701", "2017-01-01", "1000", 2.91f, false, false, ""},
                             {0, false, "", "", "", -9.0f, false, false, ""},
                             {1, true, "201601", "2016-01-01", "1000", 2.2f, false, false, ""},
                             {3, true, "201801", "2018-01-01", "1000", 2.42f, false, false, ""},
                             {4, false, "", "", "", -9.0f, false, false, ""},
                         });
}

// ------------------------------------------------------------- the log

TEST_F(Blackbox, LogLines) {
    init(2);
    // LogTail is taken before the calls, so the log text read later holds only what these three
    // calls write.
    trtest::LogTail tail;
    char seg[4];
    float km;
    uint8_t obs, split;
    int32_t steps;
    const float two = 2.0f, eight = 8.01f, one = 1.0f;
    // The normal three-step forward walk, expected to log its summary line.
    lib_.forward(D15, 10, "1000", 4, " ", 1, &two, seg, 4, &km, &obs, &steps, &split);
    // 8.01 lies past group 1's last point, which produces the no-interpolation message.
    lib_.forward(D15, 10, "1000", 4, " ", 1, &eight, seg, 4, &km, &obs, &steps, &split);
    // A blank segment is expected to give the enter line, the no-results and no-previous-version
    // messages, and the report header.
    lib_.to_version(D15, 10, "    ", 4, " ", 1, &one, "201601    ", 10, seg, 4, &km, &obs, &steps, &split);
    const std::string log = tail.text();
    EXPECT_NE(log.find("  1000 B   2.00 ==> 1000   2.42   3 transformations"), std::string::npos) << log;
    EXPECT_NE(log.find("*** No interpolation found: g,groupID, km:"), std::string::npos) << log;
    EXPECT_NE(log.find("dll_HEMZSHIFT_TO_HMZVERSION Enter:"), std::string::npos) << log;
    EXPECT_NE(log.find("*** No results found in Hemzshift_detail for: "), std::string::npos) << log;
    EXPECT_NE(log.find("No previous HMZ version found."), std::string::npos) << log;
    EXPECT_NE(log.find("     Version  Eff Date    Seg    Km"), std::string::npos) << log;
}

// Today's local date as YYYY-MM-DD. Ten characters and the terminator fit in the 16-byte buffer.
std::string today() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

TEST_F(Blackbox, BlankDateWithoutEndDateIsToday) {
    init(2);
    trtest::LogTail tail;
    const float km_in = 2.0f;
    char seg[4];
    float km;
    uint8_t obs, split;
    int32_t steps;
    // The date is taken before and after the call, so a run that crosses midnight still matches
    // one of the two.
    const std::string before = today();
    // Segment 1000 has no end date, so the blank date is expected to become the system date and be
    // logged as such.
    lib_.forward(kNoDate, 10, "1000", 4, " ", 1, &km_in, seg, 4, &km, &obs, &steps, &split);
    const std::string after = today();
    const std::string log = tail.text();
    EXPECT_TRUE(log.find("fromdate set to system date: " + before) != std::string::npos ||
                log.find("fromdate set to system date: " + after) != std::string::npos)
        << log;
}

}  // namespace
