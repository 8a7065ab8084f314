/*
 * Checks the command that loads a collision extract CSV into a spreadsheet workbook, and the
 * lookup that picks each column's number format from its heading. Each test calls Use to write a
 * CSV into data_ and point the form's input folder, file and output folder at it. It then runs
 * cmdCDEtoExcel_Click and checks the status text, the launcher's recorded calls and the workbook
 * that Shown reads back from out_. SetUp sends new workbooks to out_, and TearDown clears that
 * setting before the base fixture tears down.
 */
#include "collisions/CDEtoExcel.h"

#include <gtest/gtest.h>

#include "app/Subsystems.h"
#include "common/DataFolders.h"
#include "common/TessawinMod.h"
#include "platform/office/spreadsheet.h"
#include "tests/collisions/collisions_support.h"

namespace {

using namespace collisions_test;

class CDEtoExcelTest : public CollisionsTest {
protected:
    void SetUp() override {
        CollisionsTest::SetUp();
        // New workbooks are saved into out_, which is where Shown and the fs::exists checks look
        // for the command's output.
        office::SetNewWorkbookFolder(out_);
    }
    void TearDown() override {
        // This undoes SetUp in reverse order, so the folder setting is cleared before the base
        // fixture's teardown runs.
        office::SetNewWorkbookFolder("");
        CollisionsTest::TearDown();
    }
    void Use(const std::string& name, const std::string& text) {
        // The name is relative to data_, and the workbook takes the same stem in out_: "small.csv"
        // gives out_ + "small.xlsx". Every later click reads the three form fields set here.
        WriteFile(data_ + name, text);
        form().CDE_folder.SetText(data_);
        form().CDE_file.SetText(name);
        form().Out_Folder.SetText(out_);
    }
    // The workbook the command left for the user, read back.
    office::WorksheetRef Shown(const std::string& sheet) {
        // Each call starts a new application and replaces the one held in app_. Loops therefore
        // call Quit or reset on app_ before the next case.
        app_ = office::Application::Start();
        return app_->WorkbooksOpen(out_ + sheet + ".xlsx")->Worksheets(1);
    }
    // Holds the application of the most recent Shown call until the next call, a reset or the end
    // of the test.
    office::ApplicationRef app_;
};

TEST_F(CDEtoExcelTest, ColumnFormatsByHeadingName) {
    struct Case {
        const char* name;
        const char* format;
    };
    // Matching is by exact heading text. "CLSNDATE" and "Collision Date" get the date format but
    // "clsndate" gets text "@"; "Latitude" gets six decimals but "LATITUDE" gets "@"; any heading
    // not listed gets "@".
    const Case cases[] = {
        {"CLSNDATE", "yyyy-mm-dd;@"},  {"Collision Date", "yyyy-mm-dd;@"}, {"clsndate", "@"},
        {"KMMARK", "0.0"},             {"Km Mark", "0.0"},                 {"Latitude", "###0.000000"},
        {"LATITUDE", "@"},             {"DRIVER_WT", "0.00"},              {"Road causal factor weight (%)", "0.00"},
        {"AREA", "0"},                 {"Number of lanes", "0"},           {"Primary Occurence", "0"},
        {"SEGNUM", "@"},               {"ACCASE", "@"},                    {"SOMETHING_ELSE", "@"},
    };
    // Streaming c.name into the expectation labels a failure with the heading that produced it.
    for (const Case& c : cases) EXPECT_EQ(CDE_ColumnFormat(c.name), c.format) << c.name;
}

TEST_F(CDEtoExcelTest, LoadsTheExtractFormattedIntoAWorkbook) {
    // The blank third line and the six-field fourth line are the edge cases. The status counts 3
    // data rows, so the blank line becomes the empty row 3. The fields beyond the four headings
    // are dropped, so cell (4,5) stays empty.
    Use("small.csv",
        "\"CLSNDATE\",\"SEGNUM\",\"KMMARK\",\"Latitude\"\r\n"
        "\"2012-03-14\",\"0030\",\"11.4\",\"49.480551\"\r\n"
        "\r\n"
        "\"2013-01-02\",\"0040\",\"2.0\",\"49.1\",\"extra\",\"more\"\r\n");
    cmdCDEtoExcel_Click(form());
    // The status has three lines joined by CRLF: the row count, the ready message and the workbook
    // path.
    EXPECT_EQ(Status(), "3 data rows loaded.\r\nCSV file ready in Excel\r\nWorkbook written to " + out_ + "small.xlsx");
    office::WorksheetRef sheet = Shown("small");
    EXPECT_EQ(sheet->Name(), "small");
    EXPECT_EQ(sheet->Cells(1, 1).Value().ToText(), "CLSNDATE");
    EXPECT_EQ(sheet->Cells(2, 1).Value().ToText(), "2012-03-14");
    // CLSNDATE is stored as a date value, while SEGNUM's text format "@" keeps "0030" from losing
    // its leading zero.
    EXPECT_EQ(sheet->Cells(2, 1).Value().kind, office::CellValue::Date);
    EXPECT_EQ(sheet->Cells(2, 2).Value().ToText(), "0030");  // text column keeps its zero
    EXPECT_EQ(sheet->Cells(2, 3).Value().kind, office::CellValue::Number);
    EXPECT_EQ(sheet->Cells(3, 1).Value().kind, office::CellValue::Empty);
    // only as many cells as headings
    EXPECT_EQ(sheet->Cells(4, 4).Value().ToText(), "49.1");
    EXPECT_EQ(sheet->Cells(4, 5).Value().kind, office::CellValue::Empty);
    EXPECT_EQ(sheet->Cells(2, 3).NumberFormat(), "0.0");
    // A recorded launcher call is how the test sees that the workbook was handed to the desktop to
    // open.
    ASSERT_FALSE(launcher_->calls.empty());  // shown to the user
}

// A quoted field holding a line break fills one cell of its row.
TEST_F(CDEtoExcelTest, AQuotedFieldHoldingALineBreakFillsOneCell) {
    int k = 0;
    // Each line-break style gets its own file, breaks1 to breaks3, so no run finds an earlier
    // workbook under its name and switches to a " (2)" name.
    for (const std::string brk : {"\r", "\n", "\r\n"}) {
        SCOPED_TRACE(::testing::PrintToString(brk));
        // Clearing the status makes StatusLines().front() refer to this run's first line.
        form().Status.SetText("");
        const std::string name = "breaks" + std::to_string(++k);
        Use(name + ".csv", "\"ACCASE\",\"NOTE\"\r\n\"A1\",\"W" + brk + "X\"\r\n\"A2\",\"y\"\r\n");
        cmdCDEtoExcel_Click(form());
        EXPECT_EQ(StatusLines().front(), "2 data rows loaded.");
        office::WorksheetRef sheet = Shown(name);
        const std::string cell = sheet->Cells(2, 2).Value().ToText();
        // Either a plain LF or the original break inside the cell passes; what matters is that the
        // field stays in one cell.
        EXPECT_TRUE(cell == "W\nX" || cell == "W" + brk + "X") << ::testing::PrintToString(cell);
        EXPECT_EQ(sheet->Cells(3, 1).Value().ToText(), "A2");
        EXPECT_EQ(sheet->Cells(4, 1).Value().kind, office::CellValue::Empty);
        // Quitting before the next iteration matters because Shown starts another application.
        app_->Quit();
    }
}

// A quote inside a field that is not quoted is a character of that field's
// cell: every record fills its own row.
TEST_F(CDEtoExcelTest, AQuoteInsideAnUnquotedFieldIsAPlainCharacter) {
    // A3's note opens a quote that is never closed. If that quote were read as starting a quoted
    // field, it would swallow the A4 line, so row 5 holding A4 proves it was read as a character.
    Use("stray.csv",
        "\"ACCASE\",\"NOTE\"\r\n\"A1\",HIT 12\" PIPE\r\n\"A2\",\"y\"\r\n\"A3\",DRIVER SAID \"NO\r\n\"A4\",\"z\"\r\n");
    cmdCDEtoExcel_Click(form());
    office::WorksheetRef sheet = Shown("stray");
    EXPECT_EQ(sheet->Cells(2, 2).Value().ToText(), "HIT 12\" PIPE");
    EXPECT_EQ(sheet->Cells(3, 1).Value().ToText(), "A2");
    EXPECT_EQ(sheet->Cells(4, 2).Value().ToText(), "DRIVER SAID \"NO");
    EXPECT_EQ(sheet->Cells(5, 1).Value().ToText(), "A4");
    EXPECT_EQ(sheet->Cells(6, 1).Value().kind, office::CellValue::Empty);
}

TEST_F(CDEtoExcelTest, AWorkbookNothingOpenedIsNamedNotCalledReady) {
    Use("small.csv", "\"CLSNDATE\",\"SEGNUM\"\r\n\"2012-03-14\",\"0030\"\r\n");
    // The launcher reports that the opener ended with 3. The status must then name the file as
    // written, not as ready in Excel, and no message box may be shown.
    launcher_->result = shell::RecordingLauncher::Ended(3);
    cmdCDEtoExcel_Click(form());
    EXPECT_EQ(Status(), "1 data rows loaded.\r\nFile written: " + out_ +
                            "small.xlsx\r\nNo program on this desktop opened it (xdg-open knows no program for it).");
    EXPECT_TRUE(fs::exists(out_ + "small.xlsx"));
    EXPECT_TRUE(ui_->shown.empty());
}

// A workbook of the sheet's name may hold the user's edits of an earlier run,
// or be another extract's whose name starts alike: it is never written over.
TEST_F(CDEtoExcelTest, AWorkbookThereAlreadyIsKeptAndTheNextFreeNameTaken) {
    Use("small.csv", "\"CLSNDATE\",\"SEGNUM\"\r\n\"2012-03-14\",\"0030\"\r\n");
    cmdCDEtoExcel_Click(form());
    ASSERT_TRUE(fs::exists(out_ + "small.xlsx"));
    // Replacing the workbook with plain text stands for the user's edits, which the second run
    // must keep byte for byte.
    WriteFile(out_ + "small.xlsx", "the user's edits");
    cmdCDEtoExcel_Click(form());
    EXPECT_EQ(ReadFile(out_ + "small.xlsx"), "the user's edits");
    EXPECT_EQ(Shown("small (2)")->Cells(2, 2).Value().ToText(), "0030");
    EXPECT_EQ(Status(), "1 data rows loaded.\r\nCSV file ready in Excel\r\nWorkbook written to " + out_ +
                            "small (2).xlsx\r\n" + out_ + "small.xlsx was there already and is kept as it was.");

    // the sheet name keeps 31 characters: both extracts' sheets are "a...a"
    const std::string head(31, 'a');
    for (const char* tail : {"_north.csv", "_south.csv"}) {
        // tail + 1 skips the underscore and 5 characters follow, so the files hold "north" and
        // "south". Both names cut to the same 31-character sheet name head, so the second workbook
        // becomes head + " (2)".
        Use(head + tail, "\"SEGNUM\"\r\n\"" + std::string(tail + 1, 5) + "\"\r\n");
        cmdCDEtoExcel_Click(form());
    }
    EXPECT_EQ(Shown(head)->Cells(2, 1).Value().ToText(), "north");
    EXPECT_EQ(Shown(head + " (2)")->Cells(2, 1).Value().ToText(), "south");
}

// Whatever ends the lines, also a CR alone after lines ended by LF (the
// reader's first block all LF), every line is a row.
TEST_F(CDEtoExcelTest, AThousandLinesGiveTheirRowCountWithoutTheHeading) {
    // Each early line carries this 1000-character pad. The 1100 early lines therefore put about a
    // megabyte of LF lines before the CR-ended ones.
    const std::string pad(1000, 'p');
    struct Case {
        const char* name;
        const char *heading_end, *early_end, *late_end;
        int early;  // lines of 1 KB ended by early_end before the thousand
    } cases[] = {
        {"lf", "\n", "", "\n", 0},
        {"crlf", "\r\n", "", "\r\n", 0},
        {"cr", "\r", "", "\r", 0},
        {"lf heading, cr lines", "\n", "", "\r", 0},
        {"a megabyte of lf lines, then cr", "\n", "\n", "\r", 1100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "\"CLSNDATE\",\"ACCASE\"" + std::string(c.heading_end);
        for (int i = 0; i < c.early; ++i) text += "\"2011-01-01\",\"" + pad + "\"" + c.early_end;
        // The case numbers run from 1000000 to 1000999. The last one sits at row 1001 + early,
        // because row 1 is the heading.
        for (int i = 0; i < 1000; ++i) text += "\"2012-03-14\",\"" + std::to_string(1000000 + i) + "\"" + c.late_end;
        Use("big.csv", text);
        cmdCDEtoExcel_Click(form());
        EXPECT_EQ(StatusLines().front(), std::to_string(1000 + c.early) + " data rows loaded.");
        office::WorksheetRef sheet = Shown("big");
        EXPECT_EQ(sheet->Cells(1001 + c.early, 2).Value().ToText(), "1000999");
        EXPECT_EQ(sheet->Cells(1001 + c.early, 1).Value().kind, office::CellValue::Date);
        // The application is released and big.xlsx deleted so the next case writes "big" again
        // instead of taking "big (2)".
        app_.reset();
        fs::remove(out_ + "big.xlsx");
    }
}

// An extract of only a heading is empty, and the tab says the load failed.
TEST_F(CDEtoExcelTest, AnEmptyExtractIsReportedAsAFailure) {
    // There are three empty forms: a heading with its line end, a heading without one, and a file
    // with no bytes at all.
    for (const char* text : {"\"CLSNDATE\",\"ACCASE\"\r\n", "\"CLSNDATE\",\"ACCASE\"", ""}) {
        SCOPED_TRACE(text);
        Use("empty.csv", text);
        // The message box is queued before the click. Each case must show a box containing "is
        // empty.", put "Problems!" in the status and write no workbook.
        ui_->ExpectMsgBox(ui::vbOK, "is empty.");
        cmdCDEtoExcel_Click(form());
        EXPECT_EQ(Status().find("CSV file ready"), std::string::npos);
        EXPECT_NE(Status().find("Problems!"), std::string::npos);
        EXPECT_FALSE(fs::exists(out_ + "empty.xlsx"));
    }
}

// A UTF-8 mark is dropped; UTF-16 files are refused, naming why, and no
// workbook is written.
TEST_F(CDEtoExcelTest, TheFilesEncodingAndLineEndsAreCheckedFirst) {
    const std::string heading = "\"CLSNDATE\",\"ACCASE\"";
    Use("marked.csv", "\xEF\xBB\xBF" + heading + "\r\n\"2012-03-14\",\"A1\"\r\n");
    cmdCDEtoExcel_Click(form());
    // The heading cell reads exactly "CLSNDATE", with nothing of the dropped mark in front of it.
    EXPECT_EQ(Shown("marked")->Cells(1, 1).Value().ToText(), "CLSNDATE");
    EXPECT_EQ(Shown("marked")->Cells(2, 1).Value().kind, office::CellValue::Date);

    struct Case {
        const char* name;
        std::string bytes, cause;
    } cases[] = {
        {"wide", std::string("\xFF\xFE\"\0C\0\"\0\r\0\n\0\"\0", 14), "UTF-16 text (little-endian"},
        {"widebe", std::string("\xFE\xFF\0\"\0C\0\"\0\r\0\n\0\"", 14), "UTF-16 text (big-endian"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use(std::string(c.name) + ".csv", c.bytes);
        ui_->ExpectMsgBox(ui::vbOK, c.cause);
        cmdCDEtoExcel_Click(form());
        // The refusal appears in a message box titled with the command's name.
        EXPECT_EQ(ui_->shown.back().title, "CDE_to_Excel");
        EXPECT_NE(Status().find("Problems!"), std::string::npos);
        EXPECT_FALSE(fs::exists(out_ + c.name + ".xlsx"));
    }
}

TEST_F(CDEtoExcelTest, TheTabHoldsEveryCommand) {
    // attached once: the window keeps its buttons from one test to the next
    Collisions_Attach(form());
    struct Case {
        const char* name;
        const char* caption;
    };
    const Case cases[] = {{"cmdCDErequirements", "View CDE file Requirements for Collision Diagrams"},
                          {"cmdCDEtoExcel", "Open CDE file in Excel"},
                          {"cmdSplitByMonth", "Split by Collision Month"},
                          {"cmdCDEaddGeoFields", "Add Geo Fields"},
                          {"cmdAddSDFfields", "Add SDF Fields"},
                          {"cmdClsnDiagram", "Create Collision Diagram ..."},
                          {"cmdKML", "Create KML File"}};
    for (const Case& c : cases) {
        auto* b = form().Find<ui::CommandButton>(c.name);
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(b->Caption(), c.caption);
        EXPECT_EQ(b->Placement().tab, MainForm::kTabCDE);
    }
    const std::string app_folder = AppFolder;
    // AppFolder is pointed at PROGRAM_FOLDER only for the click and is restored before any
    // assertion, so a failing ASSERT cannot leave it changed for later tests.
    AppFolder = PROGRAM_FOLDER;
    ui::ClickButton(*form().Find<ui::CommandButton>("cmdCDErequirements"));
    AppFolder = app_folder;
    ASSERT_EQ(launcher_->calls.size(), 1u);
    // The requirements button opens CDE_for_CD.txt from the application folder; its path is the
    // launcher's last argument.
    EXPECT_EQ(launcher_->calls[0].argv.back(), std::string(PROGRAM_FOLDER) + "CDE_for_CD.txt");
}

TEST_F(CDEtoExcelTest, GeoFieldsNeedAnOptionTicked) {
    Use("small.csv", "\"CLSNDATE\"\r\n\"2012-03-14\"\r\n");
    // With both geo options off, the command stops at the message box and leaves the status empty.
    form().CDE_chkLatLon.SetValue(0);
    form().CDE_chkNaltAlbers.SetValue(0);
    ui_->ExpectMsgBox(ui::vbOK, "Select LatLon and/or Nalt Albers options.");
    cmdCDEaddGeoFields_Click(form());
    EXPECT_EQ(Status(), "");
}

TEST_F(CDEtoExcelTest, TheSampleExtractLoads) {
    form().CDE_folder.SetText(Sample_Folder() + "collisions/");
    form().CDE_file.SetText("CDE_sample.csv");
    form().Out_Folder.SetText(out_);
    cmdCDEtoExcel_Click(form());
    // every line of the extract is a row, the heading included
    const size_t rows = Lines(ReadFile(Sample_Folder() + "collisions/CDE_sample.csv")).size();
    EXPECT_EQ(rows, 1001u);  // the heading and 1000 collisions
    EXPECT_EQ(Status(), "1000 data rows loaded.\r\nCSV file ready in Excel\r\nWorkbook written to " +
                            out_ + "CDE_sample.xlsx");
    EXPECT_TRUE(fs::exists(out_ + "CDE_sample.xlsx"));
}

}  // namespace
