/*
 * Drives ClassRate_to_RateTable on small class-rate reports written to the test's data folder,
 * then checks the written rate table line by line, the status lines and the message boxes. Each
 * box the run should raise is queued on ui_ beforehand, together with the button that answers it.
 * The fixed report pieces below are joined in different orders, or cut short, to reach each ending
 * the program has. Two tests without the fixture pin down HwyClassCode and ClassInClassSet, which
 * give the column headings and decide which data lines fall in a class set.
 */
#include "collisions/RateTable.h"

#include <gtest/gtest.h>

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/DataFolders.h"
#include "platform/settings/settings.h"
#include "tests/collisions/collisions_support.h"
#include "tests/support/comma_locale.h"

namespace {

using namespace collisions_test;

// Header lines the program looks for in this order: title, run time, subset. Their values come
// back in the table's preamble after "titled:", "created by ... at:" and "from collision subset:".
const std::string kHead =
    "Report Title: Test rates\r\n"
    "Run time: 2016-02-01 10:15\r\n"
    "Subset: Test subset\r\n";
// Both lists of the report. The first class set ends with a stray comma, the second is quoted, and
// the lone comma line adds no set, so the table gets two class columns. A blank line ends the
// volume ranges, and "5001-10000" without spaces reads like "1 - 5000".
const std::string kLists =
    "Highway Classifications Sets:\r\n"
    "Primary + Urban + Arterial + Undivided + Up to 3 Lanes,\r\n"
    "\"Primary + Rural + Arterial + Undivided + Up to 3 Lanes\"\r\n"
    ",\r\n"
    "Traffic Volume Ranges:\r\n"
    "1 - 5000\r\n"
    "5001-10000\r\n"
    "\r\n";
// Ten days counted inclusively; this day count multiplies ADT in every rate below.
const std::string kPeriod =
    "Collision Period From: 2015-01-01\r\n"
    "Collision Period To: 2015-01-10\r\n";
// Three data lines sit between the heading and the line of equals signs, with one blank line that
// the reader skips. Quotes around the segment, class and ADT are dropped. PRAD4 matches neither
// class set of kLists, so its collision lands in no cell of the table.
const std::string kData =
    "Region,District,Area,Segment,From,To,Length,Class,ADT,Fatal,Injury,PDO,Total\r\n"
    "1,1,1,\"0010\",0,150,150,\"PUAU2\",1000,0,1,2,3\r\n"
    "\r\n"
    "1,1,1,\"0020\",0,10,10.25,PRAU2,\"6000\",1,3,12,16\r\n"
    "1,1,1,\"0030\",0,5,5,PRAD4,3000,1,0,0,1\r\n"
    "========\r\n";

// Report and Output are fixed paths in the CollisionsTest data_ and out_ folders, shared by every
// test here, so each run overwrites the last one's files.
class RateTableTest : public CollisionsTest {
protected:
    std::string Report() const { return data_ + "rates.csv"; }
    std::string Output() const { return out_ + "PubRateTable_from_rates.csv"; }
    // Runs on the report's own lists, answering OK to both list boxes and No
    // to the last question.
    void Run(const std::string& report, bool expect_done = true) {
        WriteFile(Report(), report);
        ui_->ExpectMsgBox(ui::vbOK, "Class Sets found in csv file:");
        ui_->ExpectMsgBox(ui::vbOK, "Volume Ranges found in csv file:");
        // With expect_done false no closing question is queued, for runs that should stop before
        // writing.
        if (expect_done) ui_->ExpectMsgBox(ui::vbNo, "File " + Output() + " is ready.\r\n\r\nOpen in Excel?");
        // Empty lists make the program take the class sets and volume ranges from the report
        // itself.
        ClassRate_to_RateTable(Report(), Output(), {}, {}, {});
    }
    std::vector<std::string> Out() const { return Lines(ReadFile(Output())); }
};

TEST(HwyClassCode, ReducesADescriptionToItsCodes) {
    // Each word between " + " gives one code, and the codes are joined by two spaces: most words
    // give their initial, Unknown gives X, "4 or more Lanes" gives 4 and "Up to 3 Lanes" gives 2.
    // Without the spaced plus the codes join with no gap ("UE"), and a lone word that is not
    // recognised comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"Primary + Urban + Arterial + Undivided + Up to 3 Lanes", "P  U  A  U  2"},
        {"Primary + Urban + Arterial + Divided + 4 or more Lanes", "P  U  A  D  4"},
        {"Secondary + Rural + Expressway + Divided + 4 or more Lanes", "S  R  E  D  4"},
        {"Major + Unknown + Freeway + Level", "M  X  F  L"},
        {"Rolling + Mountainous", "R  M"},
        {"Urban+Expressway", "UE"},
        {"primary", "primary"},
    };
    for (const auto& [description, code] : cases) EXPECT_EQ(HwyClassCode(description), code) << description;
    // The double spaces still count as single word breaks: Word_Count sees five words, and
    // Nth_Word, counting from 1, returns one letter of PUAD4 each.
    const std::string divided = HwyClassCode("Primary + Urban + Arterial + Divided + 4 or more Lanes");
    ASSERT_EQ(Word_Count(divided), 5);
    for (int16_t i = 1; i <= 5; ++i) EXPECT_EQ(Nth_Word(divided, i), std::string(1, "PUAD4"[i - 1]));
}

TEST(ClassInClassSet, MatchesCodePositionByPosition) {
    // Index 0 of the list is empty, so the sets are numbered from 1 as ClassInClassSet takes them.
    // A * matches any letter, and a token of several letters such as AE matches any one of them.
    ratetable::SetClassSets({"", "* U A U 2", "* R A U 2", "P U AE", "* U A U 2 X Y"});
    struct Case {
        int16_t set;
        const char* code;
        bool in;
    };
    // Worked cases: "P AU2" passes set 1 because its blank second letter does not fail that
    // position; "PUA" passes set 1 and "PUAU2" passes sets 3 and 4, since positions beyond the
    // shorter of set and code are not compared; an empty or all-blank code matches nothing;
    // "puau2" fails because letters must match in case.
    const Case cases[] = {
        {1, "PUAU2", true},   {2, "PUAU2", false}, {1, "SUAU2", true},  {1, "P AU2", true},
        {3, "PUA", true},     {3, "PUE", true},    {3, "PUF", false},   {1, "", false},
        {1, "   ", false},    {3, "PUAU2", true},  {1, "PUA", true},    {1, "PUAU4", false},
        {4, "PUAU2", true},   {1, "puau2", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ClassInClassSet(c.set, c.code), c.in) << c.set << " " << c.code;
}

// When the report says Sections:, the table gives rates per million vehicle-km, kilometres and
// counts for each class set and volume range. It then gives the fatal, injury and PDO counts, each
// with its share of the cell's total.
TEST_F(RateTableTest, APerSectionReportGivesRatesPerMillionVehicleKm) {
    Run(kHead + kLists + kPeriod + "Sections:\r\n" + kData);
    const auto lines = Out();
    // 19 lines are seven preamble lines, then for each table a blank line, a title, two heading
    // lines and one row per volume range.
    ASSERT_EQ(lines.size(), 19u);
    // The first line carries the time of the run, so only its start is compared.
    EXPECT_EQ(lines[0].rfind("Section Rate Table (in Published Format) generated at ", 0), 0u);
    const std::vector<std::string> rest(lines.begin() + 1, lines.end());
    // Worked PRAU2 cell: 16 x 1e6 / (10.25 km x 6000 x 10 days = 615,000) = 26.016, written 26.02,
    // and its 10.25 km shows as 10.3. Empty cells hold zeros in the rate table but leave the %
    // empty in the count table.
    EXPECT_EQ(rest, (std::vector<std::string>{
                        "by Tessawin procedure ClassRate_to_RateTable",
                        "from Class-Rate file: " + Report(),
                        "     created by VRQ at: 2016-02-01 10:15",
                        "     titled: Test rates",
                        "     from collision subset: Test subset",
                        "Collision date range 2015-01-01 to 2015-01-10",
                        "",
                        "RATE TABLE",
                        "Traffic Volume (ADT),,P  U  A  U  2,,,P  R  A  U  2,,",
                        "From,To,(C/MVK),(# km),(# clsn),(C/MVK),(# km),(# clsn)",
                        // 3 collisions over 150 km x 1000 x 10 days: 2.00
                        "1,5000,2.00,150.0,3,0.00,0.0,0",
                        "5001,10000,0.00,0.0,0,26.02,10.3,16",
                        "",
                        "COLLISION COUNTS TABLE",
                        "Traffic Volume (ADT),,P  U  A  U  2,,,,,,P  R  A  U  2,,,,,",
                        "From,To,FAT,%,INJ,%,PDO,%,FAT,%,INJ,%,PDO,%",
                        "1,5000,0,0.0,1,33.3,2,66.7,0,,0,,0,",
                        // 1 of 16 is 6.25%: a decimal half, written 6.3
                        "5001,10000,0,,0,,0,,1,6.3,3,18.8,12,75.0",
                    }));
    // The written file keeps CR LF line endings.
    EXPECT_NE(ReadFile(Output()).find("\r\n"), std::string::npos);
    // The input is opened three times: first for the lists, then for the date range and report
    // type, then for the data lines. The blank data line is not among the 3 lines read.
    const auto status = StatusLines();
    EXPECT_EQ(status, (std::vector<std::string>{"Opened input file.", "Extracting Class Sets.",
                                                "Extracting Volume ranges.", "Re-opened input file.",
                                                "Extracting collision date range.", "Type: Section",
                                                "Collision period 2015-01-01 to 2015-01-10: 10 days.",
                                                "Re-opened input file.", "Reading class-rate data",
                                                "Class-rate data lines read: 3.", "Opened output file.",
                                                "19 lines written to " + Output()}));
}

// The same table, line for line, on a desktop with a decimal comma; only the
// time in the first line may differ.
TEST_F(RateTableTest, TheTableIsTheSameUnderACommaLocale) {
    TW_REQUIRE_COMMA_LOCALE();
    const std::string report = kHead + kLists + kPeriod + "Sections:\r\n" + kData;
    Run(report);
    auto in_c = Out();
    ASSERT_EQ(in_c.size(), 19u);
    {
        // The comma locale holds only inside this block; the second run overwrites the same Output
        // file.
        const testsupport::CommaLocaleScope comma;
        ASSERT_TRUE(comma.ok());
        Run(report);
    }
    auto in_comma = Out();
    ASSERT_EQ(in_comma.size(), in_c.size());
    // The time line is dropped from both runs before they are compared.
    in_c.erase(in_c.begin());
    in_comma.erase(in_comma.begin());
    EXPECT_EQ(in_comma, in_c);
}

TEST_F(RateTableTest, APerLocationReportCountsLocationsAndOverlappingRangesCountTwice) {
    // A Locations: line makes the table per location: length leaves the rate and the km column
    // becomes a count of locations. The report has no lists here, because they are passed in.
    WriteFile(Report(), kHead + "Locations:\r\n" + kPeriod + kData);
    ui_->ExpectMsgBox(ui::vbOK, "Class Sets found in csv file:\r\n* U A U 2\r\n* R A U 2");
    ui_->ExpectMsgBox(ui::vbOK, "Volume Ranges found in csv file:\r\n1 - 5000\r\n1 - 999999\r\n\r\n");
    ui_->ExpectMsgBox(ui::vbNo, "is ready.");
    // Element 0 of each vector is unused, so the sets are "* U A U 2" and "* R A U 2", and the
    // ranges are 1 - 5000 and 1 - 999999. The ranges overlap, so one data line can count in both
    // rows.
    ClassRate_to_RateTable(Report(), Output(), {"", "* U A U 2", "* R A U 2"}, {0, 1, 1}, {0, 5000, 999999});
    const auto lines = Out();
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[0].rfind("Location Rate Table", 0), 0u);
    EXPECT_EQ(lines[10], "From,To,(C/MV),(# int),(# clsn),(C/MV),(# int),(# clsn)");
    // 3 collisions over 1000 x 10 vehicles: 300 per million
    EXPECT_EQ(lines[11], "1,5000,300.00,1,3,0.00,0,0");
    // PRAU2 at ADT 6000 lies only in the wider range: 16 x 1e6 / (6000 x 10) = 266.67. PUAU2 lies
    // in both, so its 3 collisions appear twice.
    EXPECT_EQ(lines[12], "1,999999,300.00,1,3,266.67,1,16");
}

TEST_F(RateTableTest, DataEndingWithoutItsEndLineAreStillUsed) {
    // Dropping the last 10 characters removes "========" and its CR LF, so the data stop at end of
    // file. There is no Sections: line either, and the table still comes out per vehicle-km.
    std::string data = kData.substr(0, kData.size() - 10);
    WriteFile(Report(), kHead + kLists + kPeriod + data);
    ui_->ExpectMsgBox(ui::vbOK, "Class Sets found");
    ui_->ExpectMsgBox(ui::vbOK, "Volume Ranges found");
    // The early end is a warning answered OK; the table is still written after it.
    ui_->ExpectMsgBox(ui::vbOK, "Unexpected end of file encountered reading class-rate data");
    ui_->ExpectMsgBox(ui::vbNo, "is ready.");
    ClassRate_to_RateTable(Report(), Output(), {}, {}, {});
    EXPECT_EQ(Out()[12], "5001,10000,0.00,0.0,0,26.02,10.3,16");
    EXPECT_NE(Status().find("Class-rate data lines read: 3."), std::string::npos);
}

TEST_F(RateTableTest, ErrorEndingsWriteNothingAndAskNothing) {
    struct Case {
        std::string report;
        std::string message;
    };
    // Worked limits: ADT 300,000,000 x 10 days = 3e9, past 2,147,483,647, and two lines of 2e9
    // collisions in the same cell sum to 4e9. The date 2015-02-30 does not exist, so the period
    // counts as not found. A set of seven tokens is refused, and so is a length of 1e39, although
    // it is written as a number.
    const Case cases[] = {
        {kHead + "Highway Classifications Sets:\r\nPrimary + Urban", "Unexpected end-of-file while reading class-sets"},
        {kHead + kLists.substr(0, kLists.size() - 2), "Unexpected end-of-file while reading volume ranges"},
        {kHead + "Highway Classifications Sets:\r\nPrimary\r\n\r\nTraffic Volume Ranges:\r\n1 - many\r\n\r\n",
         "Error reading a volume range from:\r\n1 - many"},
        {kHead + kLists + "Collision Period From: 2015-01-01\r\n" + kData,
         "Collision date range not found in input file\r\n========"},
        {kHead + kLists + "Collision Period From: 2015-01-01\r\nCollision Period To: 2015-02-30\r\n" + kData,
         "Collision date range not found"},
        {kHead + kLists + "Collision Period From: 2015-02-01\r\nCollision Period To: 2015-01-01\r\n" + kData,
         "The collision period ends before it begins."},
        {kHead + kLists + kPeriod + "Region,District\r\n========\r\n", "No Class-Rate data lines found."},
        {kHead + kLists + kPeriod + "Region,District\r\n1,1,1,0010,0,1,1,PUAU2,many,0,0,0,0\r\n========\r\n",
         "Data line 1, field 9 (ADT): \"many\" is not a whole number."},
        {kHead + kLists + kPeriod + "Region,District\r\n1,1,1,0010,0,1,1,PUAU2,100,0,0,0\r\n========\r\n",
         "Data line 1, field 13 (all collisions): \"\" is not a whole number."},
        {kHead + kLists + kPeriod + "Region,District\r\n1,1,1,0010,0,1,x,PUAU2,100,0,0,0,0\r\n========\r\n",
         "Data line 1, field 7 (length): \"x\" is not a number."},
        {kHead + kLists + kPeriod + "Region,District\r\n1,1,1,0010,0,1,1e39,PUAU2,100,0,0,0,0\r\n========\r\n",
         "Data line 1, field 7 (length): \"1e39\" is not a number."},
        {kHead + kLists + kPeriod + "Region,District\r\n1,1,1,0010,0,1,\"1,5\",PUAU2,100,0,0,0,0\r\n========\r\n",
         "Data line 1, field 7 (length): \"\"1,5\"\" is not a number. (looks like a decimal comma; save the file with "
         "a "
         "point as decimal separator)"},
        // ADT times 10 days beyond 32 bits
        {kHead + kLists + kPeriod + "Region,District\r\n1,1,1,0010,0,1,1,PUAU2,300000000,0,0,0,0\r\n========\r\n",
         "Data line 1: ADT 300000000 times 10 days is beyond the 32-bit range.\r\n"
         "1,1,1,0010,0,1,1,PUAU2,300000000,0,0,0,0"},
        {kHead + kLists + kPeriod +
             "Region,District\r\n1,1,1,0010,0,1,1,PUAU2,100,0,0,0,2000000000\r\n"
             "1,1,1,0011,0,1,1,PUAU2,200,0,0,0,2000000000\r\n========\r\n",
         "Data line 2: the sum of all collisions of class set P  U  A  U  2, volume range 1 - 5000 is beyond the "
         "32-bit range.\r\n1,1,1,0011,0,1,1,PUAU2,200,0,0,0,2000000000"},
        {kHead + "Highway Classifications Sets:\r\n\r\nTraffic Volume Ranges:\r\n1-5\r\n\r\n" + kPeriod + kData,
         "No class sets to make a rate table for."},
        {kHead + "Highway Classifications Sets:\r\nP U A U 2 X Y\r\n\r\nTraffic Volume Ranges:\r\n1-5\r\n\r\n" +
             kPeriod + kData,
         "The class set P U A U 2 X Y has more than 6 codes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        WriteFile(Report(), c.report);
        // The volume-range box appears only when the ranges were read in full: the report has a
        // range line starting with "1", and no error came while reading ranges.
        const bool lists_read = c.report.find("Traffic Volume Ranges:\r\n1") != std::string::npos &&
                                c.message.find("reading a volume range") == std::string::npos &&
                                c.message.find("reading volume ranges") == std::string::npos;
        // Every error that comes after the class sets is preceded by the class-set box.
        if (c.message.find("class-sets") == std::string::npos) ui_->ExpectMsgBox(ui::vbOK, "Class Sets found");
        if (lists_read) ui_->ExpectMsgBox(ui::vbOK, "Volume Ranges found");
        ui_->ExpectMsgBox(ui::vbOK, c.message);
        ClassRate_to_RateTable(Report(), Output(), {}, {}, {});
        // Errors carry their own title, reach the status as "Error: ", leave no output file and
        // ask no closing question, so every queued box has been used.
        EXPECT_EQ(ui_->shown.back().title, "ClassRate Error");
        EXPECT_NE(Status().find("\r\nError: " + c.message), std::string::npos);
        EXPECT_FALSE(fs::exists(Output()));
        EXPECT_TRUE(ui_->script.empty());
        // Clearing the script keeps a failed case from leaving boxes queued for the next one.
        ui_->script.clear();
    }
}

TEST_F(RateTableTest, CancelInEitherListBoxEndsTheRun) {
    // With which 0 the class-set box is cancelled, with which 1 the volume-range box; either way a
    // cancel notice follows and no file is written.
    for (int which : {0, 1}) {
        WriteFile(Report(), kHead + kLists + kPeriod + kData);
        ui_->ExpectMsgBox(which == 0 ? ui::vbCancel : ui::vbOK, "Class Sets found");
        if (which == 1) ui_->ExpectMsgBox(ui::vbCancel, "Volume Ranges found");
        ui_->ExpectMsgBox(ui::vbOK, "Process cancelled by user.");
        ClassRate_to_RateTable(Report(), Output(), {}, {}, {});
        EXPECT_FALSE(fs::exists(Output()));
    }
}

TEST_F(RateTableTest, MissingLinesEndWithTheirOwnBoxAndNoQuestion) {
    struct Case {
        std::string report;
        std::string searched;
        int list_boxes;
    };
    // Headings are searched for in order (title, run time, subset), so a Subset line placed before
    // Run time is passed over and reported as missing. list_boxes counts the list boxes shown
    // before the search fails.
    const Case cases[] = {
        {"Run time: x\r\nSubset: y\r\n", "Report Title:", 0},
        {"Report Title: t\r\nSubset: y\r\nRun time: x\r\nEnd\r\n", "Subset:", 0},
        {kHead + "Traffic Volume Ranges:\r\n1-5\r\n\r\n", "Highway Classifications Sets:", 0},
        {kHead + "Highway Classifications Sets:\r\nPrimary\r\n\r\n", "Traffic Volume Ranges:", 1},
        {kHead + kLists + kPeriod + "1,1,1\r\n", "Region,District", 2},
        // the line that arrives with the end of the file is not looked at
        {"Report Title: t", "Report Title:", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.searched);
        WriteFile(Report(), c.report);
        if (c.list_boxes >= 1) ui_->ExpectMsgBox(ui::vbOK, "Class Sets found");
        if (c.list_boxes >= 2) ui_->ExpectMsgBox(ui::vbOK, "Volume Ranges found");
        ui_->ExpectMsgBox(ui::vbOK, c.searched + " - not found in input file.");
        ClassRate_to_RateTable(Report(), Output(), {}, {}, {});
        // These missing-heading endings use a plain title, distinct from the error title above.
        EXPECT_EQ(ui_->shown.back().title, "ClassRate");
        const auto lines = StatusLines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "0 lines written to " + Output());
        EXPECT_EQ(lines.back(), "No rate table written.");
        EXPECT_FALSE(fs::exists(Output()));
    }
    // An input that does not exist is refused when opening, under a third title.
    ui_->ExpectMsgBox(ui::vbOK, "while trying to open input file:");
    ClassRate_to_RateTable(data_ + "absent.csv", Output(), {}, {}, {});
    EXPECT_EQ(ui_->shown.back().title, "Rate Table");
}

TEST_F(RateTableTest, TheScanSettingsOfEarlierCommandsDoNotMatter) {
    // Quote, separator and blank settings are given odd values, as another command could leave
    // them; the rate row still matches the plain run's.
    Set_CSV_Quote("'");
    Set_CSV_Separator(";");
    Set_Scan_Blanks("U");
    Run(kHead + kLists + kPeriod + "Sections:\r\n" + kData);
    EXPECT_EQ(Out()[11], "1,5000,2.00,150.0,3,0.00,0.0,0");
}

// The form's lists come from saved settings. A ticked set is trimmed, while an unticked set and a
// ticked blank one are left out, so the run has one set, "* * A U 2", and one range, 1 - 999999.
TEST_F(RateTableTest, TheButtonTakesTheListsOfTheClassSetsFormWhenAsked) {
    MainForm& f = form();
    WriteFile(Report(), kHead + kLists + kPeriod + kData);
    f.CLR_Folder.SetText(data_);
    f.CLR_File.SetText("rates.csv");
    f.Out_Folder.SetText(out_);
    auto save = [](const std::string& key, const std::string& value) {
        settings::SaveSetting("Tessawin", "ClassVol", key, value);
    };
    save("chkCS(1)", "1");
    save("txtClassSet(1)", " * * A U 2 ");
    save("chkCS(2)", "0");
    save("txtClassSet(2)", "* R A U 2");
    save("chkCS(3)", "1");
    save("txtClassSet(3)", "  ");
    save("chkVR(8)", "1");
    save("txtMinVol(8)", "1");
    save("txtMaxVol(8)", "999999");

    f.optUseSpecifiedClassVol.SetValue(true);
    // A notice that the output folder differs from the input folder comes before anything else.
    ui_->ExpectMsgBox(ui::vbOK, "The output folder is not the same as the input folder.");
    ui_->ExpectMsgBox(ui::vbOK, "Class Sets found in csv file:\r\n* * A U 2");
    ui_->ExpectMsgBox(ui::vbOK, "Volume Ranges found in csv file:\r\n1 - 999999\r\n\r\n");
    ui_->ExpectMsgBox(ui::vbNo, "is ready.");
    cmdRateTable_Click(f);
    auto lines = Out();
    // "* * A U 2" takes PUAU2 and PRAU2 but not PRAD4: 150 x 1000 x 10 + 10.25 x 6000 x 10 gives
    // the vehicle-km, 19 x 1e6 / 2,115,000 = 8.98, and 160.25 km is written as 160.3.
    EXPECT_EQ(lines[9], "Traffic Volume (ADT),,* * A U 2,,");
    // both lines of class * * A U 2: 19 collisions over 2,115,000 vehicle-km
    EXPECT_EQ(lines[11], "1,999999,8.98,160.3,19");
    // The run leaves the form's out_folder set to the output folder it used.
    EXPECT_EQ(f.out_folder, out_);

    // nothing ticked: the report's own lists
    save("chkCS(1)", "0");
    save("chkVR(8)", "0");
    ui_->ExpectMsgBox(ui::vbOK, "The output folder is not the same");
    ui_->ExpectMsgBox(ui::vbOK, "Class Sets found in csv file:\r\nP  U  A  U  2\r\nP  R  A  U  2");
    ui_->ExpectMsgBox(ui::vbOK, "Volume Ranges found in csv file:\r\n1 - 5000\r\n5001 - 10000");
    ui_->ExpectMsgBox(ui::vbNo, "is ready.");
    cmdRateTable_Click(f);

    // a bound the form would not hold stops before anything is read
    save("chkVR(2)", "1");
    save("txtMinVol(2)", "5001");
    save("txtMaxVol(2)", "ten thousand");
    ui_->ExpectMsgBox(ui::vbOK, "The output folder is not the same");
    // The box names the form's range number, and no list box follows.
    ui_->ExpectMsgBox(ui::vbOK, "Volume range 2 of the Class Sets and Volume Ranges form");
    cmdRateTable_Click(f);

    // a store that cannot be read holds no lists to make a table of
    const std::string store = settings::StoreFile("Tessawin");
    // The settings store is filled with 4096 bytes of 0x01, so it is not text and the run stops
    // when reading the form's lists.
    std::ofstream(store, std::ios::binary | std::ios::trunc) << std::string(4096, '\x01');
    ui_->ExpectMsgBox(ui::vbOK, "The output folder is not the same");
    ui_->ExpectMsgBox(ui::vbOK, "The settings file " + store + " cannot be read: it holds control bytes, so it is not text.");
    cmdRateTable_Click(f);

    // the report's lists whatever the form holds
    f.optUseClassRateClassVol.SetValue(true);
    // Cancel at the first notice ends the run with no further box.
    ui_->ExpectMsgBox(ui::vbCancel, "The output folder is not the same");
    cmdRateTable_Click(f);
}

TEST_F(RateTableTest, YesOpensTheTableInTheSpreadsheetProgram) {
    WriteFile(Report(), kHead + kLists + kPeriod + kData);
    ui_->ExpectMsgBox(ui::vbOK, "Class Sets found");
    ui_->ExpectMsgBox(ui::vbOK, "Volume Ranges found");
    // Answering Yes hands the written table to xdg-open through launcher_, which records its
    // calls.
    ui_->ExpectMsgBox(ui::vbYes, "is ready.");
    ClassRate_to_RateTable(Report(), Output(), {}, {}, {});
    ASSERT_FALSE(launcher_->calls.empty());
    EXPECT_EQ(launcher_->calls.back().argv.front(), "xdg-open");
}

TEST_F(RateTableTest, TheSampleReportRuns) {
    // The sample report comes from the sample folder, so this test also checks that the shipped
    // sample can be read.
    const std::string sample = Sample_Folder() + "collisions/ClassRate_sample.csv";
    ASSERT_TRUE(fs::exists(sample));
    ui_->ExpectMsgBox(ui::vbOK, "Class Sets found");
    ui_->ExpectMsgBox(ui::vbOK, "Volume Ranges found");
    ui_->ExpectMsgBox(ui::vbNo, "is ready.");
    ClassRate_to_RateTable(sample, out_ + "PubRateTable_from_ClassRate_sample.csv", {}, {}, {});
    const auto lines = Lines(ReadFile(out_ + "PubRateTable_from_ClassRate_sample.csv"));
    // four disjoint volume ranges and one set per class of the report: every
    // collision of the report is in exactly one cell
    ASSERT_EQ(lines.size(), 11u + 4 + 4 + 4);
    EXPECT_EQ(lines[9].substr(0, 33), "Traffic Volume (ADT),,P  R  A  U ");
    // reported sums the last field of each data line between the Region,District heading and the
    // end line. tabled sums the (# clsn) columns of each rate row, which are comma fields 4, 7, 10
    // and so on.
    long reported = 0, tabled = 0;
    bool data = false;
    for (const auto& l : Lines(ReadFile(sample))) {
        if (l.rfind("========", 0) == 0) break;
        if (data) reported += std::stol(l.substr(l.rfind(',') + 1));
        // data is set after the sum, so the heading line itself is never summed.
        data = data || l.rfind("Region,District", 0) == 0;
    }
    for (size_t i = 11; i < 15; ++i) {
        std::vector<std::string> f;
        std::string cell;
        for (char c : lines[i] + ",") {
            if (c == ',') f.push_back(cell), cell.clear();
            else cell += c;
        }
        for (size_t k = 4; k < f.size(); k += 3) tabled += std::stol(f[k]);
    }
    EXPECT_EQ(reported, 1000);  // every collision of the extract
    EXPECT_EQ(tabled, reported);
}

}  // namespace
