#include "collisions/Monthly_CDE.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <regex>

#include "app/MainForm.h"
#include "common/DataFolders.h"
#include "common/LocalTime.h"
#include "platform/office/spreadsheet.h"
#include "platform/shell/scratch.h"
#include "tests/collisions/collisions_support.h"
#include "tests/support/folder_snapshot.h"

namespace {

using namespace collisions_test;
using testsupport::FolderFiles;

const std::string kHeading = "\"CLSNDATE\",\"ACCASE\",\"SEGNUM\",\"KMMARK\"";
const std::string kExtract = kHeading +
                             "\r\n"
                             "\"2015-04-02\",\"A4\",\"0010\",\"1.5\"\r\n"
                             "\"2015-01-15\",\"A1\",\"0020\",\"2.0\"\r\n"
                             "\r\n"
                             "\"2015-02-01\",\"A2\",\"0010\",\"3.5\"\r\n"
                             "\"2015-01-03\",\"A0\",\"0030\",\"0.5\"";

// Column B of every row of a month's workbook.
std::vector<std::string> CaseColumn(const std::string& book) {
    office::ApplicationRef app = office::Application::Start();
    office::WorksheetRef ws = app->WorkbooksOpen(book)->Worksheets(1);
    std::vector<std::string> cases;
    for (int32_t row = 1; row <= 20; ++row) {
        const std::string v = ws->Cells(row, 2).Value().ToText();
        if (v.empty()) break;
        cases.push_back(v);
    }
    app->Quit();
    return cases;
}

class MonthlySplitTest : public CollisionsTest {
protected:
    int16_t Split(const std::string& extract) {
        WriteFile(data_ + "fatals.csv", extract);
        int16_t status = -1;
        Monthly_CDE(data_ + "fatals.csv", out_, status);
        return status;
    }
    std::string Page() const { return out_ + "FatalDataByMonth.html"; }
    std::string Book(const std::string& month) const { return out_ + "fatal_data_" + month + ".xlsx"; }
    // The HREF targets of the page, in order.
    std::vector<std::string> Links() const {
        std::vector<std::string> links;
        const std::string page = ReadFile(Page());
        const std::regex href("<A HREF=\"([^\"]*)\">");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), href); it != std::sregex_iterator(); ++it)
            links.push_back((*it)[1]);
        return links;
    }
};

TEST_F(MonthlySplitTest, OneWorkbookPerMonthAndAPageLinkingThemInOrder) {
    EXPECT_EQ(Split(kExtract), kSplitFinished);
    EXPECT_EQ(CaseColumn(Book("2015-01")), (std::vector<std::string>{"ACCASE", "A0", "A1"}));
    EXPECT_EQ(CaseColumn(Book("2015-02")), (std::vector<std::string>{"ACCASE", "A2"}));
    EXPECT_EQ(CaseColumn(Book("2015-04")), (std::vector<std::string>{"ACCASE", "A4"}));
    EXPECT_FALSE(fs::exists(Book("2015-03")));

    const std::string page = ReadFile(Page());
    const std::string expected = std::string("<HTML>\r\n<HEAD>\r\n    <TITLE>\r\n") +
                                 "        Fatal Collision Data by Month in Excel\r\n    </TITLE>\r\n</HEAD>\r\n"
                                 "<BODY>\r\n<H3>Vorquist</H3>\r\n<p><H3>Fatal Collision Data by Month in Excel</H3>\r\n"
                                 "<p>(Data files generated " +
                                 Local_Today_Text() +
                                 ")\r\n<p>\r\n"
                                 "<A HREF=\"fatal_data_2015-01.xlsx\">2015-01 January</A><BR>\r\n"
                                 "<A HREF=\"fatal_data_2015-02.xlsx\">2015-02 February</A><BR>\r\n"
                                 "<A HREF=\"fatal_data_2015-04.xlsx\">2015-04 April</A><BR>\r\n"
                                 "</BODY>\r\n</HTML>\r\n";
    EXPECT_EQ(page, expected);
    // every link names a file beside the page, exactly
    for (const std::string& link : Links()) EXPECT_TRUE(fs::exists(out_ + link)) << link;

    // the three workbooks and the page
    EXPECT_EQ(StatusLines(), (std::vector<std::string>{"Finished CDE split by month.",
                                                       "Output folder: " + out_ + " (4 files)"}));
}

// A month's workbook as "Open CDE file in Excel" shows the extract: segment
// codes and cases as text, the date a date, the km a number; every column
// as wide as what it shows.
TEST_F(MonthlySplitTest, AMonthKeepsItsCodesAsTextAndFitsItsColumns) {
    ASSERT_EQ(Split(kExtract), kSplitFinished);
    office::ApplicationRef app = office::Application::Start();
    office::WorksheetRef ws = app->WorkbooksOpen(Book("2015-01"))->Worksheets(1);
    struct Cell {
        int32_t row, col;
        const char* text;
        office::CellValue::Kind kind;
    } cells[] = {
        {1, 3, "SEGNUM", office::CellValue::Text},   {2, 1, "2015-01-03", office::CellValue::Date},
        {2, 2, "A0", office::CellValue::Text},       {2, 3, "0030", office::CellValue::Text},
        {3, 3, "0020", office::CellValue::Text},     {3, 4, "2", office::CellValue::Number},
    };
    for (const Cell& c : cells) {
        const office::CellValue v = ws->Cells(c.row, c.col).Value();
        EXPECT_EQ(v.kind, c.kind) << c.row << "," << c.col;
        EXPECT_EQ(v.ToText(), c.text) << c.row << "," << c.col;
    }
    const std::string formats[] = {"yyyy-mm-dd;@", "@", "@", "0.0"};
    const double widths[] = {10.86, 7.71, 8.86, 9.14};  // "2015-01-03", then the headings
    for (int32_t c = 1; c <= 4; ++c) {
        EXPECT_EQ(ws->Cells(2, c).NumberFormat(), formats[c - 1]) << c;
        EXPECT_NEAR(ws->ColumnWidth(c), widths[c - 1], 0.1) << c;
    }
    app->Quit();
}

TEST_F(MonthlySplitTest, ScratchFilesLieInAPrivateFolder) {
    ASSERT_EQ(Split(kExtract), kSplitFinished);
    const std::string scratch = shell::PrivateTempFolder();
    EXPECT_EQ(scratch.rfind((dir_ / "temp").string() + "/", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(scratch.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::exists(scratch + "CDEsorted.csv"));
    EXPECT_FALSE(fs::exists(dir_ / "temp" / "CDEsorted.csv"));
    EXPECT_FALSE(fs::exists(dir_ / "temp" / "onemonth.csv"));
    // the sorted file holds every line, the heading last
    const auto sorted = Lines(ReadFile(scratch + "CDEsorted.csv"));
    ASSERT_EQ(sorted.size(), 6u);
    EXPECT_EQ(sorted.back(), kHeading);
}

TEST_F(MonthlySplitTest, AHeadingAloneEndsBeforeTheSort) {
    ui_->ExpectMsgBox(ui::vbOK, "End of file on first CDE file read.");
    EXPECT_EQ(Split(kHeading + "\r\n"), kSplitEmptyInput);
    EXPECT_EQ(ui_->shown.back().title, "Monthly_CDE");
    EXPECT_FALSE(fs::exists(Page()));
    EXPECT_EQ(Status(), "CDE split by month failed.");

    ui_->ExpectMsgBox(ui::vbOK, "while trying to open input file:");
    int16_t status = -1;
    Monthly_CDE(data_ + "absent.csv", out_, status);
    EXPECT_EQ(status, kSplitInputOpen);
}

// A UTF-16 extract is refused before anything is written; a UTF-8 mark is
// no part of the heading each month's file starts with.
TEST_F(MonthlySplitTest, TheExtractsEncodingIsCheckedBeforeAnyOutput) {
    std::string wide = "\xFF\xFE";
    for (char ch : kExtract) wide += std::string{ch, '\0'};
    ui_->ExpectMsgBox(ui::vbOK, "UTF-16 text (little-endian");
    EXPECT_EQ(Split(wide), kSplitInputOpen);
    EXPECT_FALSE(fs::exists(Page()));
    EXPECT_TRUE(fs::is_empty(out_));
    EXPECT_EQ(Status(), "CDE split by month failed.");

    EXPECT_EQ(Split("\xEF\xBB\xBF" + kExtract), kSplitFinished);
    office::ApplicationRef app = office::Application::Start();
    office::WorksheetRef ws = app->WorkbooksOpen(Book("2015-01"))->Worksheets(1);
    EXPECT_EQ(ws->Cells(1, 1).Value().ToText(), "CLSNDATE");
    EXPECT_EQ(ws->Cells(2, 1).Value().kind, office::CellValue::Date);
    app->Quit();
}

// A line before the end of the data whose first field is no date sorts
// after the months (a quote and a digit sort before it); the split stops
// there, naming it and what the first column must hold, and the files of
// the last split stay as they were.
TEST_F(MonthlySplitTest, ALineWithoutARealMonthStopsTheSplitLeavingTheLastOne) {
    ASSERT_EQ(Split(kExtract), kSplitFinished);
    const auto before = FolderFiles(out_);
    const std::string unquoted = "CLSNDATE,ACCASE,SEGNUM,KMMARK" + kExtract.substr(kHeading.size());
    const std::string mustBeClsndate = "The first column of the CDE file must be \"CLSNDATE\".";
    const std::string datesAsIso = "The first column, \"CLSNDATE\", must hold each collision's date as yyyy-mm-dd";
    struct Case {
        std::string extract, line, rule;
    } cases[] = {
        {kExtract, "\"2015-13-01\",\"B1\",\"0010\",\"1.0\"", datesAsIso},
        {kExtract, "\"2015-1x-01\",\"B1\",\"0010\",\"1.0\"", datesAsIso},
        {kExtract, "\"ACCIDENT\",\"B1\"", datesAsIso},
        // a date as a spreadsheet shows it
        {unquoted, "2015/03/01,B1,0010,1.0", datesAsIso},
        {"\"ACCASE\",\"CLSNDATE\"\r\n\"2015-01-01\",\"A1\"", "\"A2\",\"2015-01-02\"", mustBeClsndate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ui_->ExpectMsgBox(ui::vbOK,
                          "does not begin with a collision date yyyy-mm-dd:\r\n" + c.line + "\r\n\r\n" + c.rule);
        EXPECT_EQ(Split(c.extract + "\r\n" + c.line + "\r\n"), kSplitBadMonthKey);
        EXPECT_EQ(FolderFiles(out_), before);
        EXPECT_EQ(StatusLines().back(), "CDE split by month failed.");
    }
}

// The sample split, then an extract refused at its first date and one
// stopped at a record it cannot read (its month begun): every file of the
// first split stays byte for byte, the page and the month straddling the
// record too, and nothing is added beside them.
TEST_F(MonthlySplitTest, ARefusedOrStoppedSplitLeavesTheSampleSplitAsItWas) {
    const std::string sample = ReadFile(Sample_Folder() + "collisions/CDE_fatal_sample.csv");
    ASSERT_EQ(Split(sample), kSplitFinished);
    const auto before = FolderFiles(out_);
    ASSERT_EQ(before.size(), 16u);
    ASSERT_EQ(CaseColumn(Book("2011-01")), (std::vector<std::string>{"ACCASE", "10000779", "10000782"}));

    // saved by a spreadsheet that shows dates as day/month/year
    std::string refused = std::regex_replace(sample, std::regex("\n\"(\\d{4})-(\\d{2})-(\\d{2})\""), "\n$3/$2/$1");
    std::erase(refused, '"');
    ASSERT_NE(refused, sample);
    ui_->ExpectMsgBox(ui::vbOK, "does not begin with a collision date yyyy-mm-dd:\r\n05/01/2011,");
    EXPECT_EQ(Split(refused), kSplitBadMonthKey);
    EXPECT_EQ(FolderFiles(out_), before);

    const std::string unreadable = "\"2011-01-05\",\"10000780\",\"0500\",\"0.0\",\"10006\nN\"\r\n";
    const size_t second = sample.find("\"2011-01-05\",\"10000782\"");
    ASSERT_NE(second, std::string::npos);
    ui_->ExpectMsgBox(ui::vbOK, "holds a line break inside a quoted field.");
    EXPECT_EQ(Split(sample.substr(0, second) + unreadable + sample.substr(second)), kSplitLineBreak);
    EXPECT_EQ(FolderFiles(out_), before);
    EXPECT_EQ(StatusLines().back(), "CDE split by month failed.");
}

// A CSV file saved by a spreadsheet quotes no date: the first field holds
// it bare, and it is split as a quoted one is.
TEST_F(MonthlySplitTest, DatesASpreadsheetSavedWithoutQuotesAreSplit) {
    std::string bare = kExtract;
    std::erase(bare, '"');
    const std::string quotedHeading = kHeading + bare.substr(bare.find('\r'));
    for (const std::string& extract :
         {bare, bare + "\r\nTotal collisions: 4\r\n", quotedHeading, quotedHeading + "\r\nTotal collisions: 4\r\n"}) {
        SCOPED_TRACE(extract);
        ASSERT_EQ(Split(extract), kSplitFinished);
        EXPECT_EQ(Links(), (std::vector<std::string>{"fatal_data_2015-01.xlsx", "fatal_data_2015-02.xlsx",
                                                     "fatal_data_2015-04.xlsx"}));
        EXPECT_EQ(CaseColumn(Book("2015-01")), (std::vector<std::string>{"ACCASE", "A0", "A1"}));
        office::ApplicationRef app = office::Application::Start();
        office::WorksheetRef ws = app->WorkbooksOpen(Book("2015-04"))->Worksheets(1);
        EXPECT_EQ(ws->Cells(2, 1).Value().kind, office::CellValue::Date);
        EXPECT_EQ(ws->Cells(2, 3).Value().ToText(), "0010");
        app->Quit();
    }
}

// Dates without quotes sort after quoted ones, and after a quoted heading:
// the split stops naming the record rather than leave it out or misplace it.
TEST_F(MonthlySplitTest, DatesQuotedOnlySomeLinesStopTheSplitNamingTheRecord) {
    ASSERT_EQ(Split(kExtract), kSplitFinished);
    const auto before = FolderFiles(out_);
    const std::string bare = "2015-03-01,B1,0010,1.0";
    const std::string unquotedHeading = "CLSNDATE,ACCASE,SEGNUM,KMMARK" + kExtract.substr(kHeading.size());
    // the quoted heading sorts before it; an unquoted one after it
    for (const std::string& extract : {kExtract, unquotedHeading}) {
        SCOPED_TRACE(extract);
        ui_->ExpectMsgBox(ui::vbOK, "quoted on some lines and not on others, as on this line:\r\n" + bare + "\r\n");
        EXPECT_EQ(Split(extract + "\r\n" + bare + "\r\n"), kSplitDateOrder);
        EXPECT_EQ(FolderFiles(out_), before);
        EXPECT_EQ(StatusLines().back(), "CDE split by month failed.");
    }
}

// The sort parts a record that runs over lines: the split stops at it and
// names it, whatever its line break, and no month holds a piece of it.
TEST_F(MonthlySplitTest, ARecordOverLinesStopsTheSplitNamingIt) {
    struct Case {
        std::string record, message;
    } cases[] = {
        {"\"2015-03-01\",\"A3\rB\",\"0010\",\"1.0\"", " holds a line break inside a quoted field."},
        {"\"2015-03-01\",\"A3\nB\",\"0010\",\"1.0\"", " holds a line break inside a quoted field."},
        {"\"2015-03-01\",\"A3\r\nB\",\"0010\",\"1.0\"", " holds a line break inside a quoted field."},
        {"\"2015-03-01\",\"A3,0010,1.0", ": the quote that opens a field on line 7 is never closed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        // the heading is record 1, the blank line none
        ui_->ExpectMsgBox(ui::vbOK, "Record 6 of " + data_ + "fatals.csv" + c.message);
        EXPECT_EQ(Split(kExtract + "\r\n" + c.record + "\r\n"), kSplitLineBreak);
        EXPECT_TRUE(fs::is_empty(out_));
        EXPECT_EQ(StatusLines().back(), "CDE split by month failed.");
    }
}

// A quote inside a field that is not quoted is a character of that field:
// its record goes into its month like any other.
TEST_F(MonthlySplitTest, AQuoteInsideAnUnquotedFieldIsAPlainCharacter) {
    EXPECT_EQ(Split(kExtract + "\r\n\"2015-03-01\",HIT 12\" PIPE,\"0010\",\"1.0\"\r\n"), kSplitFinished);
    EXPECT_EQ(CaseColumn(Book("2015-03")), (std::vector<std::string>{"ACCASE", "HIT 12\" PIPE"}));
}

// The data end at a quoted CLSNDATE heading or at the sorted file's last
// line, whatever that holds: nothing after them is an error.
TEST_F(MonthlySplitTest, TheDataEndAtTheQuotedHeadingOrAtTheLastLine) {
    const std::string data = kExtract.substr(kHeading.size());
    const std::string cases[] = {
        "CLSNDATE,ACCASE,SEGNUM,KMMARK" + data,             // unquoted heading: the last line
        kExtract + "\r\nTotal collisions: 4\r\n",          // a footer after the quoted heading
        kExtract + "\r\n\"Total collisions\",\"4\"\r\n",  // a quoted one sorts after it too
        kExtract + "\r\n\"SEGNUM\",\"B1\"\r\n",
    };
    for (const std::string& extract : cases) {
        SCOPED_TRACE(extract);
        EXPECT_EQ(Split(extract), kSplitFinished);
        EXPECT_EQ(Links(), (std::vector<std::string>{"fatal_data_2015-01.xlsx", "fatal_data_2015-02.xlsx",
                                                     "fatal_data_2015-04.xlsx"}));
        EXPECT_EQ(CaseColumn(Book("2015-01")), (std::vector<std::string>{"ACCASE", "A0", "A1"}));
        EXPECT_EQ(CaseColumn(Book("2015-04")), (std::vector<std::string>{"ACCASE", "A4"}));
        EXPECT_EQ(StatusLines().back(), "Output folder: " + out_ + " (4 files)");
        fs::remove_all(out_);
        fs::create_directories(out_);
    }
}

TEST_F(MonthlySplitTest, ARerunReplacesTheWorkbooksAndThePage) {
    ASSERT_EQ(Split(kExtract), kSplitFinished);
    ASSERT_EQ(Split(kHeading + "\r\n\"2015-01-09\",\"C1\",\"0010\",\"1.0\"\r\n"), kSplitFinished);
    EXPECT_EQ(CaseColumn(Book("2015-01")), (std::vector<std::string>{"ACCASE", "C1"}));
    EXPECT_EQ(Links(), (std::vector<std::string>{"fatal_data_2015-01.xlsx"}));
}

TEST_F(MonthlySplitTest, AWorkbookOpenElsewhereStopsTheSplitAndStays) {
    ASSERT_EQ(Split(kExtract), kSplitFinished);
    const std::string before = ReadFile(Book("2015-02"));
    WriteFile(out_ + ".~lock.fatal_data_2015-02.xlsx#", "someone");
    ui_->ExpectMsgBox(ui::vbOK, "looks open in another program: its lock file " + out_ +
                                    ".~lock.fatal_data_2015-02.xlsx# lies beside it.");
    const auto files = FolderFiles(out_);
    EXPECT_EQ(Split(kExtract), kSplitWorkbook);
    EXPECT_EQ(ReadFile(Book("2015-02")), before);
    EXPECT_EQ(FolderFiles(out_), files);
}

// More months than are converted at once: each workbook holds its own
// month's rows and the page links them in order.
TEST_F(MonthlySplitTest, MonthsConvertedAtOnceAreLinkedInOrder) {
    std::string extract = kHeading + "\r\n";
    std::vector<std::string> links;
    for (int m = 40; m >= 1; --m) {
        const std::string key = std::to_string(2010 + (m - 1) / 12) + "-" + (((m - 1) % 12 + 1) < 10 ? "0" : "") +
                                std::to_string((m - 1) % 12 + 1);
        extract += "\"" + key + "-02\",\"B" + key + "\",\"0010\",\"1.0\"\r\n\"" + key + "-01\",\"A" + key +
                   "\",\"0010\",\"1.0\"\r\n";
        links.insert(links.begin(), "fatal_data_" + key + ".xlsx");
    }
    ASSERT_EQ(Split(extract), kSplitFinished);
    EXPECT_EQ(Links(), links);
    for (const char* key : {"2010-01", "2011-12", "2013-04"})
        EXPECT_EQ(CaseColumn(Book(key)), (std::vector<std::string>{"ACCASE", std::string("A") + key,
                                                                   std::string("B") + key}));
    EXPECT_EQ(StatusLines().back(), "Output folder: " + out_ + " (41 files)");
}

// A month whose workbook cannot be written stops the split there, whatever
// the later months' workers had done: no file of the run is put in place.
TEST_F(MonthlySplitTest, AMonthThatCannotBeWrittenStopsTheSplitThere) {
    WriteFile(Book("2015-02"), "kept");
    fs::permissions(Book("2015-02"), fs::perms::owner_read);
    ui_->ExpectMsgBox(ui::vbOK, "could not be written");
    EXPECT_EQ(Split(kExtract), kSplitWorkbook);
    EXPECT_EQ(FolderFiles(out_), (std::map<std::string, std::string>{{"fatal_data_2015-02.xlsx", "kept"}}));
    fs::permissions(Book("2015-02"), fs::perms::owner_all);
}

TEST_F(MonthlySplitTest, TheInputIsNeverAnOutput) {
    WriteFile(Page(), kExtract);
    ui_->ExpectMsgBox(ui::vbOK, "is the index page the split writes.");
    int16_t status = -1;
    Monthly_CDE(Page(), out_, status);
    EXPECT_EQ(status, kSplitPageOpen);
    EXPECT_EQ(ReadFile(Page()), kExtract);

    WriteFile(Book("2015-01"), kExtract);
    ui_->ExpectMsgBox(ui::vbOK, "is the workbook of month 2015-01.");
    Monthly_CDE(Book("2015-01"), out_, status);
    EXPECT_EQ(status, kSplitWorkbook);
    EXPECT_EQ(ReadFile(Book("2015-01")), kExtract);
}

TEST_F(MonthlySplitTest, TheButtonWarnsWhenTheFoldersDiffer) {
    MainForm& f = form();
    WriteFile(data_ + "fatals.csv", kExtract);
    f.CDE_folder.SetText(data_);
    f.CDE_file.SetText("fatals.csv");
    f.Out_Folder.SetText(out_);
    ui_->ExpectMsgBox(ui::vbCancel, "The output folder is not the same as the input folder.");
    cmdSplitByMonth_Click(f);
    EXPECT_FALSE(fs::exists(Page()));

    ui_->ExpectMsgBox(ui::vbOK, "The output folder is not the same as the input folder.");
    cmdSplitByMonth_Click(f);
    EXPECT_EQ(Links().size(), 3u);

    // same folder, written with another case and a trailing separator: no question
    f.Out_Folder.SetText(data_.substr(0, data_.size() - 1));
    cmdSplitByMonth_Click(f);
    EXPECT_TRUE(fs::exists(data_ + "FatalDataByMonth.html"));
}

}  // namespace
