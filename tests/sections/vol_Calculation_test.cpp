/*
 * Tests the volume calculations: month windows and day counts, segment and node totals, hectometre
 * ranges over years, and the volume of a stretch along a search path. Each test writes a small
 * database for version "202004" with seg_row and node_row and opens it through open().
 * Calculations are then called directly through seg(), Node_Volumes or GetSectionVolume. The
 * fixture points vol_ReportFile at its own report before each test, so rows() can read back the
 * detail lines the calculations wrote.
 */
#include "sections/vol_Calculation.h"

#include <gtest/gtest.h>

#include "common/TextFile.h"
#include "tests/sections/volume_support.h"
#include "tests/support/comma_locale.h"

namespace {

using namespace voltest;
using jet::Value;

// Arguments are year, month, day, in that order.
VolDate D(int16_t y, int16_t m, int16_t d) {
    return VolDate{y, m, d};
}

TEST(VolMonths, WindowsAndDays) {
    MonthFlags f{};
    // A window from November to February wraps the year end, so months 11, 12, 1 and 2 are set.
    // The expectation skips element 0 because months index the flags from 1.
    Month_Flags(11, 2, f);
    EXPECT_EQ(std::vector<bool>(f.begin() + 1, f.end()),
              (std::vector<bool>{true, true, false, false, false, false, false, false, false, false, true, true}));
    // A window of 0 to 0 means no window, so every month is flagged.
    Month_Flags(0, 0, f);
    for (int m = 1; m <= 12; ++m) EXPECT_TRUE(f[static_cast<std::size_t>(m)]);

    EXPECT_EQ(Days_In_Month(2016, 2), 29);
    EXPECT_EQ(Days_In_Month(2015, 2), 28);
    EXPECT_EQ(Days_In_Month(2015, 12), 31);
    struct Case {
        int16_t year, month, days;
    };
    // the period 2015-11-15 to 2016-02-10
    const Case cases[] = {{2014, 12, 0}, {2015, 10, 0}, {2015, 11, 16}, {2015, 12, 31},
                          {2016, 1, 31},  {2016, 2, 10}, {2016, 3, 0},   {2017, 1, 0}};
    // Each case counts the days of one month inside the period. November 2015 from the 15th gives
    // 30 - 15 + 1 = 16, February 2016 up to the 10th gives 10, and months outside the period give
    // 0.
    for (const Case& c : cases)
        EXPECT_EQ(Days_In_Range(c.year, c.month, 2015, 11, 15, 2016, 2, 10), c.days) << c.year << "-" << c.month;

    // months across a year end: November to February over two years
    Vol_Set_Period(D(2015, 1, 1), D(2016, 12, 31), 11, 2);
    // The first bracket is 2015's January, February, November and December (120 days). The second
    // is 2016's, with a leap February (121 days), so 241 in all.
    EXPECT_EQ(Days_In_Period(), (31 + 28 + 30 + 31) + (31 + 29 + 30 + 31));
    // By these cases, merging "S" into "PS" gives "PS", and merging into an empty list gives the
    // other list.
    EXPECT_EQ(Merge_Counter_Types("S", "PS"), "PS");
    EXPECT_EQ(Merge_Counter_Types("", "S"), "S");
    EXPECT_EQ(Vol_Number_Text(12.0), "12");
    EXPECT_EQ(Vol_Number_Text(0.1), "0.1");
    // 0.1 * 3 is not exactly 0.3 in binary, yet it prints as "0.3".
    EXPECT_EQ(Vol_Number_Text(0.1 * 3), "0.3");
}

class VolCalculationTest : public VolumeTest {
protected:
    void SetUp() override {
        VolumeTest::SetUp();
        load_form();
        report_.Open(file("report.csv"));
        // The calculations write their detail rows through this global, so it must point at the
        // open report before any calculation runs.
        vol_ReportFile = &report_;
    }
    void TearDown() override {
        // The pointer is cleared before the file is discarded, so the global never outlives the
        // member it points at.
        vol_ReportFile = nullptr;
        report_.Discard();
        VolumeTest::TearDown();
    }
    void open(const std::vector<VolRow>& seg, const std::vector<VolRow>& nod = {}) {
        write_volume_db(volume_file(), "202004", seg, nod);
        ASSERT_TRUE(Open_Volume_DB());
    }
    // The report is closed first so its buffered lines reach the disk, then read in binary so the
    // CRLF line ends stay in the compared text.
    std::string rows() {
        report_.Close();
        std::ifstream in(file("report.csv"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    struct Result {
        int32_t total = 0, adt = 0, days = 0;
        double volDays = 0;
        std::string types;
        float missing = 0;
    };
    // Wraps Seg_Volumes for segment "0100" between hectometres a and b. The months m1 to m2
    // default to 0 and 0, which is the whole year, and detailed defaults to 1.
    Result seg(int16_t a, int16_t b, VolDate s, VolDate e, int16_t m1 = 0, int16_t m2 = 0, int16_t detailed = 1) {
        Result r;
        Seg_Volumes("0100", a, b, s, e, m1, m2, r.total, r.adt, r.days, r.volDays, r.types, r.missing, detailed,
                    "202004");
        return r;
    }
    TextOutputFile report_;
};

TEST_F(VolCalculationTest, AStretchFullyCountedIsNotScaled) {
    open({seg_row("0100", 2015, 0, 4, "P", Value{std::int64_t{100}}, 100),
          seg_row("0100", 2015, 5, 10, "S", Value{std::int64_t{200}}, 200)});
    const Result r = seg(0, 10, D(2015, 1, 1), D(2015, 12, 31));
    EXPECT_EQ(r.missing, 0);
    EXPECT_EQ(r.days, 365);
    EXPECT_EQ(r.types, "PS");
    // Each row covers all 365 days, so VolDays is ADT times 365 for each stretch.
    EXPECT_DOUBLE_EQ(r.volDays, 100.0 * 365 + 200.0 * 365);
    // sumVDK = 36500 * 0.5 + 73000 * 0.6 = 62050; / L 1.1 = 56409.09 -> 56410 with the half added
    EXPECT_EQ(r.total, 56410);
    // The total of 56410 over 365 days is about 154.5, and the expected ADT is 155.
    EXPECT_EQ(r.adt, 155);
    // The columns are segment, year, Hm1, Hm2, days, VolDays, K, VDK and ADT. K is (Hm2 - Hm1 + 1)
    // / 10, giving 0.5 for hm 0-4 and 0.6 for hm 5-10, and VDK = 36500 * 0.5 = 18250.
    EXPECT_EQ(rows(), "0100,2015,0,4,365,36500,0.5,18250,100\r\n0100,2015,5,10,365,73000,0.6,43800,200\r\n");
}

TEST_F(VolCalculationTest, TheReportKeepsThePointUnderACommaLocale) {
    TW_REQUIRE_COMMA_LOCALE();
    open({seg_row("0100", 2015, 0, 4, "P", Value{std::int64_t{100}}, 100),
          seg_row("0100", 2015, 5, 10, "S", Value{std::int64_t{200}}, 200)});
    // The comma locale starts only after open(), so just the calculation and the report writing
    // run under it.
    const testsupport::CommaLocaleScope comma;
    ASSERT_TRUE(comma.ok());
    seg(0, 10, D(2015, 1, 1), D(2015, 12, 31));
    EXPECT_EQ(rows(), "0100,2015,0,4,365,36500,0.5,18250,100\r\n0100,2015,5,10,365,73000,0.6,43800,200\r\n");
}

TEST_F(VolCalculationTest, AMonthNotCountedScalesTheTotalAndIsItsShareOfTheDays) {
    // The pair {2, -1} marks February as uncounted for this row.
    open({seg_row("0100", 2015, 0, 10, "S", Value{std::int64_t{100}}, 100, {{2, -1}})});
    const Result r = seg(0, 10, D(2015, 1, 1), D(2015, 12, 31));
    // February's 28 of 365 days missing
    EXPECT_NEAR(r.missing, 28.0 / 365 * 100, 1e-4);
    // covered 337 days at 100, scaled by 365 / 337 to 36500
    EXPECT_NEAR(r.total, 36500, 1);
    EXPECT_EQ(r.adt, 100);
    // A row with an uncounted month keeps its 337 counted days but writes -1 for VolDays, VDK and
    // ADT. K is 1.1 for hm 0-10.
    EXPECT_EQ(rows(), "0100,2015,0,10,337,-1,1.1,-1,-1\r\n");
}

TEST_F(VolCalculationTest, AYearWithoutRowsCountsAsMissingDays) {
    open({seg_row("0100", 2015, 0, 10, "P", Value{std::int64_t{100}}, 100)});
    const Result r = seg(0, 10, D(2015, 1, 1), D(2016, 12, 31));
    EXPECT_EQ(r.days, 731);
    // 2015 and 2016 together have 731 days. 2016's 366 are missing, about 50.07%, and the ADT
    // comes from 2015 alone.
    EXPECT_NEAR(r.missing, 366.0 / 731 * 100, 1e-4) << "2016 has no row";
    EXPECT_EQ(r.adt, 100);
    const Result none = seg(0, 10, D(2017, 1, 1), D(2017, 12, 31));
    // A period with no row at all is fully missing, with a zero total, yet it still reports its
    // 365 days.
    EXPECT_EQ(none.missing, 100);
    EXPECT_EQ(none.total, 0);
    EXPECT_EQ(none.days, 365);
}

TEST_F(VolCalculationTest, TheTotalAddsAHalfAndRoundsToEven) {
    // one point (K 0.1), one day: sumVDK / L is the day's volume
    open({seg_row("0100", 2015, 3, 3, "P", Value{std::int64_t{2}}, 2),
          seg_row("0100", 2016, 3, 3, "P", Value{std::int64_t{3}}, 3)});
    EXPECT_EQ(seg(3, 3, D(2015, 6, 1), D(2015, 6, 1)).total, 2) << "2.5 rounds to even";
    EXPECT_EQ(seg(3, 3, D(2016, 6, 1), D(2016, 6, 1)).total, 4) << "3.5 rounds to even";
}

TEST_F(VolCalculationTest, NodesByMonthAndBadRowsNamedWithTheirYear) {
    open({seg_row("0100", 2015, 0, 10, "P", Value{std::int64_t{1}}, 100, {{7, -5}})},
         {node_row("N1", 2015, "P", Value{std::int64_t{1}}, 100, {{6, -1}, {7, 200}, {8, 300}}),
          node_row("N2", 2015, "S", Value{std::int64_t{1}}, 100)});
    Result r;
    // Months 5 to 8 span May to August: 31 + 30 + 31 + 31 = 123 days. June is -1, so one month in
    // four is missing.
    Node_Volumes("N1", D(2015, 1, 1), D(2015, 12, 31), 5, 8, r.total, r.adt, r.days, r.types, r.missing, 1, "202004");
    EXPECT_EQ(r.missing, 25) << "one of four months";
    // May 31 x 100, July 31 x 200, August 31 x 300 over 93 days
    EXPECT_EQ(r.adt, 200);
    EXPECT_EQ(r.days, 123);
    // The node total is the ADT over the counted days times every day of the window. It is not
    // scaled like a segment's.
    EXPECT_EQ(r.total, 200 * 123);
    EXPECT_EQ(r.types, "P");
    // a node and a year without any row: every month missing
    Node_Volumes("N2", D(2015, 1, 1), D(2016, 12, 31), 0, 0, r.total, r.adt, r.days, r.types, r.missing, 0, "202004");
    EXPECT_EQ(r.missing, 50);
    EXPECT_EQ(r.days, 731);
    EXPECT_EQ(r.adt, 100);
    // Node lines leave Hm1 and Hm2 empty and use K 0.1. N1's line shows its 93 counted days, with
    // -1 volumes because June is -1.
    EXPECT_EQ(rows(), "N1,2015,,,93,-1,0.1,-1,-1\r\nN2,2015-2016,,,365,36500,0.1,3650,-1\r\n");

    try {
        // The segment row written above has July at -5. A value of -1 marks an uncounted month,
        // and anything lower must throw VolDataError naming the segment, the year and the column.
        seg(0, 10, D(2015, 1, 1), D(2015, 12, 31), 0, 0, 0);
        ADD_FAILURE() << "a month below -1 is a data error";
    } catch (const VolDataError& e) {
        EXPECT_STREQ(e.what(), "Segment 0100, year 2015: MADT_07 is -5.");
    }
}

TEST_F(VolCalculationTest, UtvsRangesAcrossYearsWithTheirGaps) {
    // The rows hold no AADT, because only their hectometre breaks matter to Seg_Hm_Breaks.
    open({seg_row("0100", 2014, 0, 3, "P", Value{}), seg_row("0100", 2014, 4, 10, "P", Value{}),
          seg_row("0100", 2015, 0, 6, "P", Value{}), seg_row("0100", 2015, 8, 10, "P", Value{}),
          seg_row("0100", 2016, 0, 6, "P", Value{}), seg_row("0100", 2016, 6, 10, "P", Value{})});
    std::vector<HmRange> r;
    int32_t n = 0;
    // Ranges are read from index 1 to n. "g" marks a range that begins after a gap.
    auto text = [&] {
        std::string s;
        for (int32_t i = 1; i <= n; ++i)
            s += std::to_string(r[static_cast<std::size_t>(i)].Hm1) + "-" +
                 std::to_string(r[static_cast<std::size_t>(i)].Hm2) + (r[static_cast<std::size_t>(i)].Gap ? "g " : " ");
        return s;
    };
    Seg_Hm_Breaks(2015, 2015, "0100", "202004", r, n);
    // In 2015, hm 7 lies in no row, so the range 8-10 starts after a gap.
    EXPECT_EQ(text(), "0-6 8-10g ");
    Seg_Hm_Breaks(2014, 2015, "0100", "202004", r, n);
    // With 2014 added, breaks at 3/4 and at 6/8 combine. The uncovered hm 7 is then taken into the
    // last range, and no gap is left.
    EXPECT_EQ(text(), "0-3 4-6 7-10 ") << "the break moved; the later ranges start after the earlier";
    Seg_Hm_Breaks(2016, 2016, "0100", "202004", r, n);
    EXPECT_EQ(text(), "0-6 7-10 ") << "a shared boundary belongs to the first range";
}

TEST_F(VolCalculationTest, TheWholeStretchAlongThePath) {
    open({seg_row("0100", 2015, 0, 10, "P", Value{std::int64_t{100}}, 100)},
         {node_row("N1", 2015, "S", Value{std::int64_t{100}}, 300), node_row("N2", 2015, "S", Value{std::int64_t{100}}, 300)});
    Build_HMZ_Search_Path("0100", "0100", "202004");
    // A zero month window is the whole year.
    vol_StartMonth = vol_EndMonth = 0;
    int32_t total = 0, adt = 0, days = 0, length = 0;
    std::string types;
    float missing = 0;
    ASSERT_TRUE(GetSectionVolume("0100", 0, "0100", 10, D(2015, 1, 1), D(2015, 12, 31), total, adt, days, types,
                                 missing, length, 1, "202004"));
    // nodes 300 (one point each), segment 100 over hm 1-9: (600 + 900) / 11
    EXPECT_EQ(length, 11);
    // 1500 / 11 is about 136.4, kept as 136.
    EXPECT_EQ(adt, 136);
    EXPECT_EQ(days, 365);
    EXPECT_EQ(total, 136 * 365);
    EXPECT_EQ(missing, 0);
    // The segment's "P" and the nodes' "S" merge into "PS".
    EXPECT_EQ(types, "PS");

    // an end before the start measures nothing: the message, not a division by zero
    Erase_Search_Path();
    // A path holding only segment 0100 over hm 1 to 9. Starting at hm 6 and ending at hm 5 leaves
    // nothing to measure.
    Add_Path_Item({"SEG", "0100", 1, 9, 0});
    ui_->ExpectMsgBox(ui::vbOK, "ERROR: LENGTH and/or N = 0 ***");
    EXPECT_FALSE(GetSectionVolume("0100", 6, "0100", 5, D(2015, 1, 1), D(2015, 12, 31), total, adt, days, types,
                                  missing, length, 1, "202004"));
    // Message boxes are queued before the call that shows them. Segment 0200 is not on the path,
    // so no start point is found.
    ui_->ExpectMsgBox(ui::vbOK, "Can't find start point in the search path");
    EXPECT_FALSE(GetSectionVolume("0200", 4, "0100", 4, D(2015, 1, 1), D(2015, 12, 31), total, adt, days, types,
                                  missing, length, 1, "202004"));
}

}  // namespace
