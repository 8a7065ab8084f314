/*
 * Tests two collision summaries: CDE_Sum_by_Group, which counts collisions by section, month and
 * severity into "<extract>_bySecMonSev.csv", and CDE_Sum_by_Group_and_Quarter, which counts them
 * by group, quarter and diagram class into "cde_byQuarter.csv". Each fixture writes its inputs
 * into data_, runs the summary with output to out_, then reads the table back as lines. Every
 * message box and input prompt must be queued on ui_ before the call, in the order the code shows
 * them, because ui_ answers them from that script. Failing runs are checked to leave no table, or
 * to leave the previous one untouched.
 */
#include "collisions/CDEbyGroup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <utility>

#include "app/MainForm.h"
#include "common/LocalTime.h"
#include "tests/collisions/collisions_support.h"

namespace {

using namespace collisions_test;

// The heading line is skipped. The quoted "1-1" comes out unquoted in the table. The part before
// the dash is the main section, so 1-1 and 1-2 form one group, and so do 3-1 and 3-2, while 2
// stands alone.
const std::string kList =
    "Section\r\n"
    "\"1-1\"\r\n"
    "1-2\r\n"
    "2\r\n"
    "3-1\r\n"
    "3-2\r\n";

// Eight lines, but the one holding only spaces is no record, so 7 are read. A5 falls in 2011,
// beyond a 2010-only table, and A6 and A7 share a cell, which checks that counts add up.
const std::string kExtract =
    "\"CLSNDATE\",\"GROUP_ID\",\"SEVERITY_TYPE\",\"ACCASE\"\r\n"
    "\"2010-01-05\",\"1-1\",\"1\",\"A1\"\r\n"
    "\"2010-01-20\",\"1-2\",\"2\",\"A2\"\r\n"
    "\"2010-03-01\",\"1-1\",\"3\",\"A3\"\r\n"
    "\"2010-12-31\",\"2\",\"3\",\"A4\"\r\n"
    "\"2011-01-01\",\"3-1\",\"2\",\"A5\"\r\n"
    "   \r\n"
    "\"2010-02-14\",\"3-2\",\"3\",\"A6\"\r\n"
    "\"2010-02-15\",\"3-2\",\"3\",\"A7\"\r\n";

// A table line of 2010 (12 months): its name, total and the cells given as
// {month, severity} -> count.
std::string Row(const std::string& name, std::map<std::pair<int, int>, int> cells, int months = 12) {
    // Months are numbered from January of the first year, so with 2010 as the first year, month 72
    // is 2015-12. Each month gives three cells in severity order 1, 2, 3, and the total adds only
    // the cells written. For example, Row("1-2", {{{1, 2}, 1}}) gives "1-2,1,0,1,0" followed by 33
    // more zeros.
    int total = 0;
    std::string text;
    for (int m = 1; m <= months; ++m)
        for (int s = 1; s <= 3; ++s) {
            const int n = cells.count({m, s}) ? cells[{m, s}] : 0;
            total += n;
            text += "," + std::to_string(n);
        }
    // Unlike the heading lines, a table line has no trailing comma.
    return name + "," + std::to_string(total) + text;
}

// The output name is the extract's name with "_bySecMonSev.csv" put in place of ".csv", written to
// out_.
class SumBySectionTest : public CollisionsTest {
protected:
    void Run(const std::string& list, const std::string& extract, int16_t y1, int16_t y2) {
        WriteFile(data_ + "sections.csv", list);
        WriteFile(data_ + "inss.csv", extract);
        // The arguments run: input folder, extract, section list, output folder, first year, last
        // year.
        CDE_Sum_by_Group(data_, "inss.csv", "sections.csv", out_, y1, y2);
    }
    std::string OutPath() const { return out_ + "inss_bySecMonSev.csv"; }
    std::vector<std::string> Out() const { return Lines(ReadFile(OutPath())); }
    // First column of every table line.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        const auto lines = Out();
        // Starts at 2 to skip both heading lines, and keeps the text up to the first comma.
        for (size_t i = 2; i < lines.size(); ++i) names.push_back(lines[i].substr(0, lines[i].find(',')));
        return names;
    }
};

TEST_F(SumBySectionTest, CountsBySectionMonthAndSeverityWithASumLineAfterEachGroup) {
    Run(kList, kExtract, 2010, 2010);
    const std::string text = ReadFile(OutPath());
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    const auto lines = Out();
    // Two heading lines, five listed sections and two sum lines, for 1 and for 3.
    ASSERT_EQ(lines.size(), 9u);
    // Each month label is followed by two empty cells, because a month spans three severity
    // columns.
    EXPECT_EQ(lines[0],
              "Section,Total,2010-01,,,2010-02,,,2010-03,,,2010-04,,,2010-05,,,2010-06,,,2010-07,,,2010-08,,,"
              "2010-09,,,2010-10,,,2010-11,,,2010-12,,,");
    std::string head2 = ",,";
    for (int i = 0; i < 12; ++i) head2 += "Fatal,Injury,PDO,";
    EXPECT_EQ(lines[1], head2);
    // A1 is fatal in January and A3 is PDO in March. Both belong to 1-1.
    EXPECT_EQ(lines[2], Row("1-1", {{{1, 1}, 1}, {{3, 3}, 1}}));
    EXPECT_EQ(lines[3], Row("1-2", {{{1, 2}, 1}}));
    // A sum line follows the last member of its group and adds the members cell by cell.
    EXPECT_EQ(lines[4], Row("1-SUM", {{{1, 1}, 1}, {{1, 2}, 1}, {{3, 3}, 1}}));
    EXPECT_EQ(lines[5], Row("2", {{{12, 3}, 1}}));
    // the 2011 collision is counted but lies beyond the columns written
    EXPECT_EQ(lines[6], Row("3-1", {}));
    EXPECT_EQ(lines[7], Row("3-2", {{{2, 3}, 2}}));
    EXPECT_EQ(lines[8], Row("3-SUM", {{{2, 3}, 2}}));

    const auto status = StatusLines();
    // Five non-sum lines plus two sum lines make the seven data records reported.
    const std::vector<std::string> tail(status.end() - 5, status.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Opened output csv file " + OutPath(), "5 non-sum records written.",
                                              "2 sum records written.", "7 total data records written.",
                                              "Output file: " + OutPath()}));
    // the blank line is no record
    EXPECT_NE(Status().find("\r\n7 input data records read."), std::string::npos);
    // Counts the listed sections only; sum lines are not sections.
    EXPECT_EQ(cdebygroup::SectionCount(), 5);
}

TEST_F(SumBySectionTest, GroupsAndTheirSumLines) {
    struct Case {
        std::vector<std::string> list;
        std::vector<std::string> names;
        int same_main_boxes;
    };
    // A sum line needs two or more consecutive lines sharing a main part. "12" followed by 12-1
    // and 12-2 makes a group of three, and 1-1 with 2-1 has no shared main part.
    const Case cases[] = {
        {{"1-1", "1-2", "2", "3-1", "3-2"}, {"1-1", "1-2", "1-SUM", "2", "3-1", "3-2", "3-SUM"}, 0},
        {{"1-1", "2-1"}, {"1-1", "2-1"}, 0},
        {{"12", "12-1", "12-2", "13"}, {"12", "12-1", "12-2", "12-SUM", "13"}, 0},
        // 12 after 12-1: its own line, a warning, and no sum for a group of one
        {{"12-1", "12"}, {"12-1", "12"}, 1},
        {{"7"}, {"7"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list.front() + "... (" + std::to_string(c.list.size()) + ")");
        std::string list = "Section\r\n";
        for (const auto& s : c.list) list += s + "\r\n";
        // The boxes are queued first, since the script is consumed in order while the run
        // proceeds.
        for (int i = 0; i < c.same_main_boxes; ++i) ui_->ExpectMsgBox(ui::vbOK, "Same main sec, no sub sec: 12");
        // The extract's one record belongs to the list's first section. Every listed section gets
        // a line even with no collisions.
        Run(list, "\"CLSNDATE\",\"GROUP_ID\",\"SEVERITY_TYPE\"\r\n\"2010-01-01\",\"" + c.list.front() + "\",\"1\"\r\n",
            2010, 2010);
        EXPECT_EQ(Names(), c.names);
        // An empty script shows that every expected box was actually shown.
        EXPECT_TRUE(ui_->script.empty());
        ui_->shown.clear();
    }
}

TEST_F(SumBySectionTest, AnUnlistedSectionIsWarnedOnceAndListedAfterTheOthers) {
    // 9-1 occurs twice in the extract but is warned about only at its first record.
    ui_->ExpectMsgBox(ui::vbOK, "Section 9-1 was not in the Section List file!");
    Run("Section\r\n1\r\n2\r\n",
        "CLSNDATE,GROUP_ID,SEVERITY_TYPE\r\n2010-01-01,9-1,1\r\n2010-02-01,9-1,2\r\n2010-01-01,1,1\r\n", 2010, 2010);
    EXPECT_EQ(Names(), (std::vector<std::string>{"1", "2", "9-1"}));
    EXPECT_EQ(Out()[4], Row("9-1", {{{1, 1}, 1}, {{2, 2}, 1}}));
}

TEST_F(SumBySectionTest, LongTitlesAreAcceptedAndTheYearsSetTheColumns) {
    // The long titles stand in for CLSNDATE, GROUP_ID and SEVERITY_TYPE. 2010 to 2015 gives 6 × 12
    // = 72 month columns.
    Run("Section\r\n1\r\n", "Collision Date,Group ID,Severity Type\r\n2015-12-01,1,2\r\n2016-01-01,1,1\r\n", 2010,
        2015);
    auto lines = Out();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 24), "Section,Total,2010-01,,,");
    EXPECT_EQ(lines[0].substr(lines[0].size() - 10), "2015-12,,,");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 4), "PDO,");
    // 72 months; the 2016 collision is in no column and no total
    EXPECT_EQ(lines[2], Row("1", {{{72, 2}, 1}}, 72));

    // a last year before the first: no month columns
    Run("Section\r\n1\r\n2\r\n", "CLSNDATE,GROUP_ID,SEVERITY_TYPE\r\n2010-01-01,1,1\r\n", 2010, 2009);
    lines = Out();
    // With no months, the first heading keeps only "Section,Total,", the second only ",,", and
    // each line is its name with a zero total.
    EXPECT_EQ(lines, (std::vector<std::string>{"Section,Total,", ",,", "1,0", "2,0"}));
}

TEST_F(SumBySectionTest, RecordsOutsideTheTableStopTheRunNamingTheRecord) {
    struct Case {
        std::string record;
        std::string message;
    };
    // Each case is the second data record, after a valid first one, so every message names record
    // 2.
    const Case cases[] = {
        {"2009-12-31,1,1", "CLSNDATE 2009-12-31 lies outside January 2010"},
        {"2051-09-01,1,1", "CLSNDATE 2051-09-01 lies outside January 2010"},
        {"2010-13-01,1,1", "CLSNDATE 2010-13-01 is not a date"},
        {"20x0-01-01,1,1", "CLSNDATE 20x0-01-01 is not a date"},
        {",1,1", "CLSNDATE  is not a date"},
        {"2010-01-01,1,4", "SEVERITY_TYPE 4 is not 1, 2 or 3"},
        {"2010-01-01,1,0", "SEVERITY_TYPE 0 is not 1, 2 or 3"},
        {"2010-01-01,1,fatal", "SEVERITY_TYPE fatal is not 1, 2 or 3"},
        {"2010-01-01,1,", "SEVERITY_TYPE  is not 1, 2 or 3"},
        {"2010-01-01,1,\"1,0\"",
         "SEVERITY_TYPE 1,0 is not 1, 2 or 3 (looks like a decimal comma; save the file "
         "with a point as decimal separator)"},
        // one record over two lines; its name could not start a table line
        {"2010-01-01,\"1\r\n2\",1", "The Group ID holds a line break"},
    };
    // the last run's table stays byte for byte
    Run("Section\r\n1\r\n", "CLSNDATE,GROUP_ID,SEVERITY_TYPE\r\n2010-01-01,1,1\r\n", 2010, 2015);
    // This baseline table must survive every failing run below unchanged.
    const std::string before = ReadFile(OutPath());
    ASSERT_FALSE(before.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        ui_->ExpectMsgBox(ui::vbOK, c.message);
        Run("Section\r\n1\r\n", "CLSNDATE,GROUP_ID,SEVERITY_TYPE\r\n2010-01-01,1,1\r\n" + c.record + "\r\n", 2010,
            2015);
        EXPECT_EQ(ReadFile(OutPath()), before);
        ASSERT_EQ(ui_->shown.size(), 1u);
        // Records are numbered among data records, so the heading does not count.
        EXPECT_NE(ui_->shown[0].prompt.find(" at record 2 of " + data_ + "inss.csv."), std::string::npos);
        EXPECT_EQ(ui_->shown[0].title, "CDE_Sum_by_Group");
        ui_->shown.clear();
    }
}

TEST_F(SumBySectionTest, FullCountersStopTheRun) {
    // 501 sections
    std::string extract = "CLSNDATE,GROUP_ID,SEVERITY_TYPE\r\n";
    // The section list is empty, so each section is unlisted. The first 500 are warned about one
    // by one, and the 501st passes the 500-section limit.
    for (int i = 1; i <= 501; ++i) extract += "2010-01-01,S" + std::to_string(i) + ",1\r\n";
    for (int i = 1; i <= 500; ++i) ui_->ExpectMsgBox(ui::vbOK, "was not in the Section List file!");
    ui_->ExpectMsgBox(ui::vbOK, "More than 500 sections at record 501 of ");
    Run("Section\r\n", extract, 2010, 2010);
    EXPECT_FALSE(fs::exists(OutPath()));

    // a cell beyond 32767, and a line total beyond it
    for (const auto& [spread, message] : {std::pair<bool, std::string>{false, "More than 32767 collisions"},
                                          std::pair<bool, std::string>{true, "The line of 1 has more than 32767"}}) {
        std::string big = "CLSNDATE,GROUP_ID,SEVERITY_TYPE\r\n";
        // Unspread, all 32768 records land in the January fatal cell, one over 32767. Spread, they
        // alternate between January fatal and February injury, so each cell holds 16384, but the
        // line total is 32768.
        for (int i = 0; i < 32768; ++i) big += spread && i % 2 ? "2010-02-01,1,2\r\n" : "2010-01-01,1,1\r\n";
        ui_->ExpectMsgBox(ui::vbOK, message);
        Run("Section\r\n1\r\n", big, 2010, 2010);
        EXPECT_FALSE(fs::exists(OutPath()));
    }

    ui_->ExpectMsgBox(ui::vbOK, "span more than 41 years");
    // 2010 through 2051 is 42 years, one more than allowed.
    Run("Section\r\n1\r\n", "CLSNDATE,GROUP_ID,SEVERITY_TYPE\r\n2010-01-01,1,1\r\n", 2010, 2051);
    EXPECT_FALSE(fs::exists(OutPath()));
}

TEST_F(SumBySectionTest, InputsThatStopTheRunBeforeAnythingIsWritten) {
    struct Case {
        std::string extract;
        std::string message;
    };
    // "group_id" in lower case is refused, while GROUP_ID and "Group ID" are accepted.
    const Case cases[] = {
        {"CLSNDATE,GROUP_ID,SEVERITY_TYPE\r\n", "is empty."},
        {"", "is empty."},
        {"CLSNDATE,group_id,SEVERITY_TYPE\r\n2010-01-01,1,1\r\n", "No 'Group ID' field found in the heading record of "},
        {"CLSNDATE,GROUP_ID,SEVERITY\r\n2010-01-01,1,1\r\n", "No SEVERITY_TYPE field found in the heading record of "},
        {"DATE,GROUP_ID,SEVERITY_TYPE\r\n2010-01-01,1,1\r\n", "No CLSNDATE field found in the heading record of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ui_->ExpectMsgBox(ui::vbOK, c.message);
        Run("Section\r\n1\r\n", c.extract, 2010, 2010);
        EXPECT_FALSE(fs::exists(OutPath()));
    }

    // A missing section list stops the run with the list's full path in the message.
    ui_->ExpectMsgBox(ui::vbOK, "while trying to open input file:\r\n" + data_ + "nolist.csv");
    WriteFile(data_ + "inss.csv", kExtract);
    CDE_Sum_by_Group(data_, "inss.csv", "nolist.csv", out_, 2010, 2010);
    EXPECT_FALSE(fs::exists(OutPath()));
}

// The output name computed from inss.csv would overwrite the section list itself, so the run is
// refused and the list is kept.
TEST_F(SumBySectionTest, AnOutputThatIsItsOwnSectionListIsRefused) {
    WriteFile(data_ + "inss.csv", kExtract);
    WriteFile(data_ + "inss_bySecMonSev.csv", kList);
    ui_->ExpectMsgBox(ui::vbOK, "is the input file " + data_ + "inss_bySecMonSev.csv");
    CDE_Sum_by_Group(data_, "inss.csv", "inss_bySecMonSev.csv", data_, 2010, 2010);
    EXPECT_EQ(ReadFile(data_ + "inss_bySecMonSev.csv"), kList);
}

// A pre-existing table is replaced entirely, not appended to.
TEST_F(SumBySectionTest, ARerunReplacesTheTableWhole) {
    WriteFile(OutPath(), "old table\r\n");
    Run(kList, kExtract, 2010, 2010);
    EXPECT_EQ(Out().size(), 9u);
    EXPECT_EQ(Out()[0].substr(0, 14), "Section,Total,");
}

TEST_F(SumBySectionTest, TheButtonChecksTheYearsThenTheInputs) {
    MainForm& f = form();
    WriteFile(data_ + "sections.csv", kList);
    WriteFile(data_ + "inss.csv", kExtract);
    f.SSA_Folder.SetText(data_);
    f.SSA_File.SetText("inss.csv");
    // The padded name still works in the last run, so the list file name is trimmed.
    f.txtSectionListFile.SetText(" sections.csv ");
    f.Out_Folder.SetText(out_);
    // A non-number, an empty year and a value beyond int16_t are each refused before any file is
    // touched.
    for (const auto& [y1, y2] : {std::pair<std::string, std::string>{"abc", "2015"}, {"2010", ""}, {"70000", "2015"}}) {
        f.txtYear1.SetText(y1);
        f.txtYear2.SetText(y2);
        f.txtSectionListFile.SetFocus();
        ui_->ExpectMsgBox(ui::vbOK);
        cmdCDEByMonth_Click(f);
        ASSERT_EQ(ui_->shown.back().title, "Bad Year");
        // After the Bad Year box, focus moves to the first year box, even though focus was on the
        // list file box.
        EXPECT_EQ(f.ActiveControl(), &f.txtYear1);
        EXPECT_FALSE(fs::exists(OutPath()));
    }
    f.txtYear1.SetText("2010");
    f.txtYear2.SetText("2010");
    f.SSA_File.SetText("absent.csv");
    ui_->ExpectMsgBox(ui::vbOK, "Not found.");
    cmdCDEByMonth_Click(f);
    EXPECT_FALSE(fs::exists(OutPath()));

    f.SSA_File.SetText("inss.csv");
    cmdCDEByMonth_Click(f);
    EXPECT_EQ(Out().size(), 9u);
    // A successful run records the full input path on the form.
    EXPECT_EQ(f.ssa_fullname, data_ + "inss.csv");
}

// ---------------------------------------------------------------------------

const std::string kQuarterExtract =
    "\"ACCASE\",\"GroupID\",\"Diagram\",\"CLSNDATE\"\r\n"
    "\"A1\",\"7\",\"14\",\"2010-03-31\"\r\n"
    "\"A2\",\"7\",\"2\",\"2010-04-01\"\r\n"
    "\"A3\",\"12\",\"15\",\"2010-12-01\"\r\n"
    "\"A4\",\"99\",\"1\",\"2009-06-01\"\r\n"
    "\r\n"
    "\"A5\",\"7\",\"1\",\"2010-01-15\"\r\n";

// The output name is fixed as cde_byQuarter.csv, whatever the extract is called.
class SumByQuarterTest : public CollisionsTest {
protected:
    std::string OutPath() const { return out_ + "cde_byQuarter.csv"; }
    // Answers 2010 and groupid, then expects a box with `message` when given.
    void Run(const std::string& extract, const std::string& message = "") {
        WriteFile(data_ + "cde.csv", extract);
        // The first year is asked for, then the name of the group field, in that order.
        ui_->ExpectInput("2010", "Enter the first year (4 digits)");
        ui_->ExpectInput("groupid", "Enter the name of the input section ID field:");
        if (!message.empty()) ui_->ExpectMsgBox(ui::vbOK, message);
        CDE_Sum_by_Group_and_Quarter(data_, "cde.csv", out_);
    }
};

TEST_F(SumByQuarterTest, CountsByGroupQuarterAndClass) {
    // A4 is in 2009, before the first year 2010, and is passed over. With the blank line skipped,
    // 5 records are read.
    Run(kQuarterExtract);
    const auto lines = Lines(ReadFile(OutPath()));
    // A heading line plus one line each for groups 7 and 12; the columns stop at 2010Q4, the
    // highest quarter met.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "GroupID,Nclsns,2010Q1 All,2010Q1 ORR,2010Q1 HO+ORL,2010Q2 All,2010Q2 ORR,2010Q2 HO+ORL,"
              "2010Q3 All,2010Q3 ORR,2010Q3 HO+ORL,2010Q4 All,2010Q4 ORR,2010Q4 HO+ORL,");
    // the ORR and HO+ORL collisions count twice in the row total
    EXPECT_EQ(lines[1], "7,5,2,1,0,1,0,1,0,0,0,0,0,0");
    // A3 is diagram 15 in December. It counts in 2010Q4 All and in HO+ORL, giving 2.
    EXPECT_EQ(lines[2], "12,2,0,0,0,0,0,0,0,0,0,1,0,1");
    const auto status = StatusLines();
    EXPECT_NE(Status().find("\r\n5 input data records read."), std::string::npos);
    ASSERT_GE(status.size(), 2u);
    EXPECT_EQ(status[status.size() - 2], "2 section records written.");
    EXPECT_EQ(status.back(), "Output file: " + out_ + "cde_byQuarter.csv");
    EXPECT_EQ(ui_->shown[1].title, "Tessawin");
    // The first box shown is the year prompt.
    EXPECT_EQ(ui_->shown[0].kind, ui::ShownBox::Input);
}

// A read-only table is refused, kept, and not reported as written.
TEST_F(SumByQuarterTest, AReadOnlyTableIsRefusedAndKept) {
    WriteFile(OutPath(), "old table\r\n");
    // Makes the existing table read-only, so opening it for output fails.
    ASSERT_EQ(::chmod(OutPath().c_str(), 0444), 0);
    Run(kQuarterExtract, "Error 75 while trying to open output file:\r\n" + OutPath() +
                             "\r\n\r\nPath/File access error (the file is read-only)");
    EXPECT_EQ(ReadFile(OutPath()), "old table\r\n");
    EXPECT_EQ(Status().find("Output file:"), std::string::npos);
}

TEST_F(SumByQuarterTest, TheHighestQuarterMetSetsTheColumns) {
    // "COLLISION DATE" and upper-case GROUPID are accepted as headings.
    Run("GROUPID,DIAGRAM,COLLISION DATE\r\n3,1,2012-05-02\r\n3,1,2010-01-01\r\n");
    const auto lines = Lines(ReadFile(OutPath()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 36), "2012Q2 All,2012Q2 ORR,2012Q2 HO+ORL,");
    // 2010Q1 through 2012Q2 is 10 quarters. Those 30 cells plus group and Nclsns make 32 fields,
    // hence 31 commas.
    EXPECT_EQ(std::count(lines[1].begin(), lines[1].end(), ','), 31);
}

TEST_F(SumByQuarterTest, FirstYearAnswersOutsideTheRangeAreAskedAgain) {
    WriteFile(data_ + "cde.csv", kQuarterExtract);
    const std::string next = std::to_string(CurrentYear() + 1);
    // Letters, three digits, 1986, five digits and next year are each refused and asked again,
    // until 1987 is accepted.
    for (const std::string a : {"abcd", "201", "1986", "20100", next.c_str()}) ui_->ExpectInput(a, "first year");
    ui_->ExpectInput("1987", "first year");
    ui_->ExpectInput("GroupID", "section ID field");
    CDE_Sum_by_Group_and_Quarter(data_, "cde.csv", out_);
    EXPECT_TRUE(fs::exists(OutPath()));
    EXPECT_EQ(Lines(ReadFile(OutPath()))[0].substr(0, 26), "GroupID,Nclsns,1987Q1 All,");

    // this year is accepted; an empty answer ends the run without a word
    fs::remove(OutPath());
    form().Status.SetText("");
    ui_->ExpectInput(std::to_string(CurrentYear()), "first year");
    ui_->ExpectInput("", "section ID field");
    CDE_Sum_by_Group_and_Quarter(data_, "cde.csv", out_);
    ui_->ExpectInput("", "first year");
    CDE_Sum_by_Group_and_Quarter(data_, "cde.csv", out_);
    EXPECT_FALSE(fs::exists(OutPath()));
    EXPECT_EQ(Status(), "");
}

TEST_F(SumByQuarterTest, RecordsThatCannotBeCountedStopTheRunWithoutOutput) {
    struct Case {
        std::string record;
        std::string message;
    };
    // GROUPID must be a whole number, DIAGRAM must be present, and CLSNDATE must be yyyy-mm-dd,
    // with month 01 to 12 and no more than 25 years after the first year.
    const Case cases[] = {
        {"12-1,1,2010-01-01",
         "Invalid or missing GROUPID, DIAGRAM or CLSNDATE at record 2\r\n"
         "record 2, column GROUPID: '12-1' is not a number"},
        {"\"12,5\",1,2010-01-01",
         "Invalid or missing GROUPID, DIAGRAM or CLSNDATE at record 2\r\n"
         "record 2, column GROUPID: '12,5' looks like a decimal comma; save the file with a "
         "point as decimal separator"},
        {"12,,2010-01-01",
         "Invalid or missing GROUPID, DIAGRAM or CLSNDATE at record 2\r\n"
         "record 2, column DIAGRAM: nothing"},
        {"12,1,",
         "Invalid or missing GROUPID, DIAGRAM or CLSNDATE at record 2\r\n"
         "record 2, column CLSNDATE: '' is not a date yyyy-mm-dd"},
        {"12,1,2010",
         "Invalid or missing GROUPID, DIAGRAM or CLSNDATE at record 2\r\n"
         "record 2, column CLSNDATE: '2010' is not a date yyyy-mm-dd"},
        {"12,1,2010-00-01", "The month of CLSNDATE 2010-00-01 is not 01 to 12 at record 2"},
        {"12,1,2010-13-01", "The month of CLSNDATE 2010-13-01 is not 01 to 12 at record 2"},
        {"12,1,2035-01-01", "CLSNDATE 2035-01-01 lies more than 25 years after the first year 2010 at record 2"},
        {"12,1,2010-01-01,\"a\r\n7,1,2010-01-01",
         "Record 2 of " + data_ + "cde.csv: the quote that opens a field on line 3 is never closed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        Run("GroupID,DIAGRAM,CLSNDATE\r\n7,1,2010-01-01\r\n" + c.record + "\r\n", c.message);
        EXPECT_FALSE(fs::exists(OutPath()));
    }
    // a record of an earlier year is read and passed over
    Run("GroupID,DIAGRAM,CLSNDATE\r\n12-1,x,2009-01-01\r\n7,1,2010-01-01\r\n");
    EXPECT_EQ(Lines(ReadFile(OutPath())).size(), 2u);

    std::string many = "GroupID,DIAGRAM,CLSNDATE\r\n";
    // 501 distinct groups pass the 500-group limit at record 501.
    for (int g = 1; g <= 501; ++g) many += std::to_string(g) + ",1,2010-01-01\r\n";
    fs::remove(OutPath());
    Run(many, "More than 500 groups at record 501");
    EXPECT_FALSE(fs::exists(OutPath()));
}

// A quoted field holding a line break keeps its record whole: counted once,
// as a record, and the records after it counted by their own fields.
TEST_F(SumByQuarterTest, AQuotedFieldHoldingALineBreakStaysInItsRecord) {
    for (const std::string brk : {"\r", "\n", "\r\n"}) {
        SCOPED_TRACE(::testing::PrintToString(brk));
        form().Status.SetText("");
        std::string extract = "\"GroupID\",\"NOTE\",\"Diagram\",\"CLSNDATE\"\r\n";
        // i % 3 + 1 keeps every month in 1 to 3, so all 12 records are in 2010Q1. Diagram 1 counts
        // only in All, giving "7,12,12,0,0".
        for (int i = 1; i <= 12; ++i)
            extract += "\"7\",\"" + (i == 10 ? "W" + brk + "X" : std::string("n")) + "\",\"1\",\"2010-0" +
                       std::to_string(i % 3 + 1) + "-01\"\r\n";
        Run(extract);
        const auto lines = Lines(ReadFile(OutPath()));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], "7,12,12,0,0");
        EXPECT_NE(Status().find("\r\n12 input data records read."), std::string::npos) << Status();
    }
}

// A quote inside a field that is not quoted (an inch mark, a quoted word)
// is a character of that field: every record is counted.
TEST_F(SumByQuarterTest, AQuoteInsideAnUnquotedFieldIsAPlainCharacter) {
    std::string extract = "\"GroupID\",\"NOTE\",\"Diagram\",\"CLSNDATE\"\r\n";
    // Six records, all diagram 1 and all in 2010Q1; records 2 and 5 carry stray quotes in their
    // unquoted NOTE field.
    for (int i = 1; i <= 6; ++i)
        extract += "\"7\"," + std::string(i == 2 ? "HIT 12\" PIPE" : i == 5 ? "DRIVER SAID \"NO" : "n") +
                   ",\"1\",\"2010-0" + std::to_string(i % 3 + 1) + "-01\"\r\n";
    Run(extract);
    const auto lines = Lines(ReadFile(OutPath()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "7,6,6,0,0");
    EXPECT_NE(Status().find("\r\n6 input data records read."), std::string::npos) << Status();
}

TEST_F(SumByQuarterTest, MissingHeadingsAndEmptyExtracts) {
    struct Case {
        std::string extract;
        std::string message;
    };
    const Case cases[] = {
        {"GroupID,DIAGRAM,CLSNDATE\r\n", "is empty."},
        {"Group,DIAGRAM,CLSNDATE\r\n1,1,2010-01-01\r\n", "No GROUPID field found in the heading record of "},
        {"GroupID,DIAG,CLSNDATE\r\n1,1,2010-01-01\r\n", "No DIAGRAM field found in the heading record of "},
        {"GroupID,DIAGRAM,DATE\r\n1,1,2010-01-01\r\n", "No CLSNDATE field found in the heading record of "},
    };
    for (const Case& c : cases) {
        // A heading is checked before any record is counted, and the box carries the summary's own
        // name as its title.
        Run(c.extract, c.message);
        EXPECT_FALSE(fs::exists(OutPath()));
        EXPECT_EQ(ui_->shown.back().title, "CDE_Sum_by_Group_and_Quarter");
    }
}

TEST_F(SumByQuarterTest, TheButtonWarnsAboutFoldersAndSaysProblemsWhenStopped) {
    MainForm& f = form();
    WriteFile(data_ + "cde.csv", kQuarterExtract);
    f.CDE_folder.SetText(data_);
    f.CDE_file.SetText("cde.csv");
    // An empty output folder is refused with a box, and the status ends with "Problems!".
    f.Out_Folder.SetText("");
    ui_->ExpectMsgBox(ui::vbOK, "Enter an output folder");
    cmdCDEsumByGroupAndQuarter_Click(f);
    EXPECT_EQ(Status(), "\r\nProblems!");

    f.Out_Folder.SetText(out_);
    // A different output folder brings a Warning box. Cancel stops the run, with "Problems!" and
    // no table.
    ui_->ExpectMsgBox(ui::vbCancel, "The output folder is not the same as the input folder.");
    cmdCDEsumByGroupAndQuarter_Click(f);
    EXPECT_EQ(ui_->shown.back().title, "Warning");
    EXPECT_EQ(Status(), "\r\nProblems!");
    EXPECT_FALSE(fs::exists(OutPath()));

    // OK goes on to the two prompts and writes the table. The form then keeps the folder and file
    // used.
    ui_->ExpectMsgBox(ui::vbOK, "The output folder is not the same as the input folder.");
    ui_->ExpectInput("2010");
    ui_->ExpectInput("GroupID");
    cmdCDEsumByGroupAndQuarter_Click(f);
    EXPECT_TRUE(fs::exists(OutPath()));
    EXPECT_EQ(f.out_folder, out_);
    EXPECT_EQ(f.cde_file, "cde.csv");

    // the same folder asks nothing
    f.Out_Folder.SetText(data_);
    ui_->ExpectInput("2010");
    ui_->ExpectInput("GroupID");
    cmdCDEsumByGroupAndQuarter_Click(f);
    EXPECT_TRUE(fs::exists(data_ + "cde_byQuarter.csv"));
}

}  // namespace
