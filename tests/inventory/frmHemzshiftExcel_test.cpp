// The translation window on the sample workbook and the sample data set,
// with nothing configured.
#include "inventory/frmHemzshiftExcel.h"

#include <gtest/gtest.h>

#include "common/DataFolders.h"
#include "common/TessawinMod.h"
#include "platform/office/text_width.h"
#include "platform/settings/settings.h"
#include "tests/inventory/worksheet_window_support.h"
#include "tests/support/xlsx_fixture.h"

namespace {

class HemzshiftExcelWindow : public invtest::WorksheetWindowTest {
protected:
    void SetUp() override {
        WorksheetWindowTest::SetUp();
        TheMainForm().txtHMZ_HMZversion.SetText("");
        book_path_ = sample_copy("HMZ_Transforms_sample.xlsx");
        w().Show();
        w().txtExcelFileName.SetText(book_path_);
        w().txtTarget_ndp.SetText("2");
        w().txtFirstRow.SetText("2");
        w().optDateFromExcel.SetValue(true);
        w().txtDateCol.SetText("C");
        w().txtColSrcSeg1.SetText("A");
        w().txtColSrcKm1.SetText("B");
        w().txtColTgtSeg1.SetText("D");
        w().txtColTgtKm1.SetText("E");
        w().txtColSrcSeg2.SetText("F");
        w().txtColSrcKm2.SetText("G");
        w().txtColTgtSeg2.SetText("H");
        w().txtColTgtKm2.SetText("I");
    }
    void TearDown() override {
        w().Unload();
        WorksheetWindowTest::TearDown();
    }
    static frmHemzshiftExcel& w() { return The_frmHemzshiftExcel(); }
    // Without a target the newest inventory database is opened once the
    // user has confirmed it.
    void confirm_latest() { ui_->ExpectInput(Sample_Folder() + "HMZ_Data_202004.mdb", "Confirm full HMZ_Data"); }
    std::string book_path_;
};

TEST_F(HemzshiftExcelWindow, LoadSetsTheDefaults) {
    w().Unload();
    w().Show();
    // first run: the sample workbook's dates in C, in a copy of the user's own
    EXPECT_TRUE(w().optDateFromExcel.Value());
    EXPECT_EQ(w().txtDateCol.Text(), "C");
    EXPECT_EQ(w().txtExcelFileName.Text(), Sample_Working_Copy_Name("HMZ_Transforms_sample.xlsx"));
    EXPECT_TRUE(w().optExcelFile.Value());
    EXPECT_TRUE(w().txtWorksheet.Enabled());
    w().txtTarget_HMZversion.SetText("latest");
    ui::ClickButton(w().cmdClose);
    EXPECT_EQ(settings::GetSetting("Tessawin", "frmHemzshiftExcel", "txtTarget_HMZversion", ""), "latest");
}

TEST_F(HemzshiftExcelWindow, TransformTheSampleToTheLatestVersion) {
    confirm_latest();
    ui::ClickButton(w().cmdTransform);
    const auto lines = status_lines();
    ASSERT_GE(lines.size(), 2u) << status();
    EXPECT_EQ(lines[lines.size() - 2], "Finished transforming rows 2 to 12 to HMZ version 202004") << status();
    EXPECT_EQ(lines.back(), "Workbook written to " + book_path_);
    // the window says so in place of the last row's progress
    EXPECT_EQ(w().lblRunStatus.Caption(),
              "Finished transforming rows 2 to 12 to HMZ version 202004\r\nWorkbook written to " + book_path_);
    EXPECT_TRUE(shown(book_path_));
    auto ws = read_back(book_path_);
    struct Row {
        int row;
        const char* seg;
        const char* km;
        int colour;
    } rows[] = {
        {2, "0550", "3", 0},      // 550 is 0550, dated 2011-01-01, valid as it stands
        {3, "0020", "5.4", 38},   // the remap of 201404
        {4, "0515", "8.75", 38},  // END of 0510: its length, renumbered
        {5, "0976", "1.7", 38},   // cut in 201807
        {6, "0010", "", 0},       // blank km: the segment only
        {7, "BAD", "", 45},       // a heading row inside the range: no location
        {8, "0010", "12.4", 0},   // 0.03 past the end: at the end
        {9, "BAD", "-2", 45},     // 0.3 past: not valid
        {10, "DEL ", "-3", 38},   // devolved: a step, to no segment
        {11, "BAD", "", 45},      // a split whose direction a blank code does not say
        {12, "BAD", "", 45},      // not a segment code
    };
    for (const Row& r : rows) {
        // segment codes are text, with their leading zeros
        EXPECT_EQ(ws->Cells(r.row, 4).Value().kind, office::CellValue::Text) << "row " << r.row;
        EXPECT_EQ(text(ws, r.row, 4), r.seg) << "row " << r.row;
        EXPECT_EQ(text(ws, r.row, 5), r.km) << "row " << r.row;
        EXPECT_EQ(ws->Cells(r.row, 4).ColorIndex(), r.colour) << "row " << r.row;
    }
    // second locations of rows 2 and 3
    EXPECT_EQ(text(ws, 2, 8), "0515");
    EXPECT_EQ(text(ws, 2, 9), "3");
    EXPECT_EQ(text(ws, 3, 8), "0976");
    EXPECT_EQ(text(ws, 3, 9), "1.7");
    EXPECT_EQ(ws->Cells(10, 5).ColorIndex(), 6);
    EXPECT_EQ(text(ws, 14, 4), "");  // after the end marker
}

// A workbook the run cannot take is explained once, by its cause, and the
// workbook stays as it was.
TEST_F(HemzshiftExcelWindow, AWorkbookThatCannotBeTakenIsExplainedInOneBox) {
    const std::string before = testsupport::read_bytes(book_path_);
    const std::string lock =
        (std::filesystem::path(book_path_).parent_path() / ".~lock.HMZ_Transforms_sample.xlsx#").string();
    struct Case {
        const char* sheet;
        bool locked;
        std::string says;
    } cases[] = {
        {"", true, "lock file " + lock + " lies beside it"},
        {"Feuil1", false, "Worksheet Feuil1 not found in Excel file " + book_path_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        if (c.locked) testsupport::write_bytes(lock, "someone,host,2026");
        w().txtWorksheet.SetText(c.sheet);
        ui_->shown.clear();
        confirm_latest();
        ui_->ExpectMsgBox(ui::vbOK, c.says);
        ui::ClickButton(w().cmdTransform);
        EXPECT_EQ(ui_->shown.size(), 2u);  // the confirmation and the one box
        std::filesystem::remove(lock);
    }
    EXPECT_EQ(testsupport::read_bytes(book_path_), before);
}

// The sample's columns show their values whole: a date needs 10 characters.
TEST_F(HemzshiftExcelWindow, TheSampleWorkbookShowsItsDates) {
    auto ws = read_back(Sample_Folder() + "HMZ_Transforms_sample.xlsx");
    EXPECT_GE(ws->ColumnWidth(3), 10.0);
    EXPECT_GT(ws->ColumnWidth(8), ws->ColumnWidth(20));  // "New Segment 2" wider than an empty column
}

// A workbook of the user's own with a Date column too narrow for its dates:
// after the run the dates show whole, and a column wider than its values
// stays as wide.
TEST_F(HemzshiftExcelWindow, TheRunFitsTheColumnsOfAUsersOwnWorkbook) {
    book_path_ = own_book("own.xlsx",
                          {{"Segment", "Km", "Date", "New Segment of this location"},
                           {"20", "5", "2010-01-01"},
                           {"975", "7.7", "2015-06-01"}},
                          {{3, "yyyy-mm-dd"}}, {4});
    const double heading = read_back(book_path_)->ColumnWidth(4);
    ASSERT_GT(heading, 20.0);
    w().txtExcelFileName.SetText(book_path_);
    w().txtWorksheet.SetText("");
    w().txtColSrcSeg2.SetText("");
    confirm_latest();
    ui::ClickButton(w().cmdTransform);
    EXPECT_EQ(status_lines().back(), "Workbook written to " + book_path_) << status();
    auto ws = read_back(book_path_);
    EXPECT_EQ(text(ws, 3, 4), "0976");
    EXPECT_GE(ws->ColumnWidth(3), office::WorkbookColumnWidth("2010-01-01") - 0.01);
    EXPECT_NEAR(ws->ColumnWidth(4), heading, 0.01);
    EXPECT_DOUBLE_EQ(ws->ColumnWidth(5), 8.43);  // "1.7" fits
}

// A km saved with a decimal comma is named in the run's result.
TEST_F(HemzshiftExcelWindow, AKmThatIsNoNumberIsNamed) {
    book_path_ =
        own_book("own.xlsx", {{"Segment", "Km", "Date"}, {"20", "5", "2010-01-01"}, {"20", "6,1", "2010-01-01"}},
                 {{3, "yyyy-mm-dd"}});
    w().txtExcelFileName.SetText(book_path_);
    w().txtWorksheet.SetText("");
    w().txtColSrcSeg2.SetText("");
    confirm_latest();
    ui::ClickButton(w().cmdTransform);
    EXPECT_NE(status().find(
                  "\r\n1 locations were given no target km: their km is not a number (the first: row 3, "
                  "column B: '6,1' looks like a decimal comma; save the file with a point as decimal separator)\r\n"),
              std::string::npos)
        << status();
    EXPECT_EQ(text(read_back(book_path_), 3, 5), "");
}

TEST_F(HemzshiftExcelWindow, AWorkbookNothingOpenedIsReportedWrittenNotFailed) {
    // xdg-open ran but knew no program for .xlsx: the workbook is saved all
    // the same, and no box says it could not be.
    launcher_->result = shell::RecordingLauncher::Ended(3);
    confirm_latest();
    ui::ClickButton(w().cmdTransform);
    const std::vector<std::string> lines = status_lines();
    ASSERT_GE(lines.size(), 3u) << status();
    EXPECT_EQ(lines[lines.size() - 3], "Workbook written to " + book_path_) << status();
    EXPECT_NE(status().find("No program on this desktop opened it"), std::string::npos) << status();
    EXPECT_EQ(text(read_back(book_path_), 3, 4), "0020");  // the transform was saved
}

TEST_F(HemzshiftExcelWindow, ADateTheRunRefusesEndsIt) {
    struct Case {
        const char* first;
        const char* message;
    } cases[] = {
        {"15", "Date invalid or earlier than 1980-01-01 in cell 15,3. Aborting."},
        {"16", "Invalid date at cell 16,3. Aborting."},
        {"17", "Invalid date at cell 17,3. Aborting."},
    };
    for (const Case& c : cases) {
        book_path_ = sample_copy("HMZ_Transforms_sample.xlsx");
        w().txtFirstRow.SetText(c.first);
        w().txtLastRow.SetText("17");
        confirm_latest();
        ui_->ExpectMsgBox(ui::vbOK, c.message);
        ui::ClickButton(w().cmdTransform);
        EXPECT_EQ(status_lines().back(), std::string("*** Transform aborted at row ") + c.first + " ***");
        EXPECT_EQ(w().lblRunStatus.Caption(), std::string("*** Transform aborted at row ") + c.first + " ***");
        EXPECT_TRUE(SDF_Cancel);
        auto ws = read_back(book_path_);
        EXPECT_EQ(text(ws, std::stoi(c.first), 4), "") << "nothing written for the refused location";
    }
}

TEST_F(HemzshiftExcelWindow, TheUseDateBoxAndATarget) {
    struct Case {
        const char* date;
        const char* message;
    } cases[] = {
        {"2019-02-30", "Invalid date.  Enter a date in yyyy-mm-dd format"},
        {"19-01-01", "Invalid date.  Enter a date in yyyy-mm-dd format"},
        {"1975-01-01", "Date must be >= 1980-01-01"},
    };
    w().optUseDate.SetValue(true);
    for (const Case& c : cases) {
        w().txtOldHMZ_date.SetText(c.date);
        ui_->ExpectMsgBox(ui::vbOK, c.message);
        ui::ClickButton(w().cmdTransform);
        EXPECT_EQ(w().ActiveControl(), &w().txtOldHMZ_date);
    }
    // "/" accepted, passed on as 2010-01-01: 0020 km 5 of then is 5.40 in 201807
    w().txtOldHMZ_date.SetText("2010/01/01");
    w().txtTarget_HMZversion.SetText("201807");
    w().txtLastRow.SetText("3");
    ui::ClickButton(w().cmdTransform);
    const auto lines = status_lines();
    ASSERT_GE(lines.size(), 2u) << status();
    EXPECT_EQ(lines[lines.size() - 2], "Finished transforming rows 2 to 3 to HMZ version 201807") << status();
    EXPECT_EQ(lines.back(), "Workbook written to " + book_path_);
    auto ws = read_back(book_path_);
    EXPECT_EQ(text(ws, 3, 4), "0020");
    EXPECT_EQ(text(ws, 3, 5), "5.4");
    EXPECT_EQ(text(ws, 2, 8), "0510");  // valid in 201807 as it stands
}

// An extract whose second location was left on its direction columns (D:E)
// with its targets on TOTALINJ and TOTALKLD (F:G): asked once, No the
// default; No writes nothing, Yes writes each direction as no location.
TEST_F(HemzshiftExcelWindow, ValuesOfTheUsersOwnAreWrittenOverOnlyWhenTheUserSaysSo) {
    const std::vector<std::vector<std::string>> extract = {
        {"SEG", "KM", "DATE", "DIR1", "DIR2", "TOTALINJ", "TOTALKLD", "New Seg", "New Km"},
        {"0020", "5", "2010-01-01", "S", "W", "1", "0"},
        {"0975", "7.7", "2015-06-01", "", "", "2", "1"},
        {"0010", "3", "", "W", "S", "0"},
    };
    for (const ui::MsgBoxResult answer : {ui::vbNo, ui::vbYes}) {
        SCOPED_TRACE(answer == ui::vbYes ? "Yes" : "No");
        book_path_ = own_book("extract.xlsx", extract, {{1, "@"}, {3, "yyyy-mm-dd"}});
        const std::string before = testsupport::read_bytes(book_path_);
        w().txtExcelFileName.SetText(book_path_);
        w().txtWorksheet.SetText("");
        w().txtColTgtSeg1.SetText("H");
        w().txtColTgtKm1.SetText("I");
        w().txtColSrcSeg2.SetText("D");
        w().txtColSrcKm2.SetText("E");
        w().txtColTgtSeg2.SetText("F");
        w().txtColTgtKm2.SetText("G");
        ui_->shown.clear();
        confirm_latest();
        ui_->ExpectMsgBox(answer,
                          "Columns F and G hold values this window did not write, in 3 rows (the first: "
                          "row 2).\r\n\r\nWrite the translated locations over them?");
        ui::ClickButton(w().cmdTransform);
        ASSERT_EQ(ui_->shown.size(), 2u);
        EXPECT_EQ(ui_->shown[1].buttons, ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2);
        if (answer == ui::vbNo) {
            EXPECT_EQ(status_lines().back(), "Nothing written: columns F and G keep their values.") << status();
            EXPECT_EQ(testsupport::read_bytes(book_path_), before);
            EXPECT_FALSE(std::filesystem::exists(office::BackupName(book_path_)));
            EXPECT_FALSE(shown(book_path_));
            continue;
        }
        EXPECT_EQ(status_lines().back(), "Workbook written to " + book_path_) << status();
        auto ws = read_back(book_path_);
        for (int row : {2, 4}) {
            EXPECT_EQ(text(ws, row, 6), "BAD") << row;
            EXPECT_EQ(text(ws, row, 7), "") << row;
            EXPECT_EQ(ws->Cells(row, 6).ColorIndex(), 45) << row;
            EXPECT_EQ(ws->Cells(row, 7).ColorIndex(), 45) << row;
        }
        EXPECT_EQ(text(ws, 3, 6), "");  // no second location in the row
        EXPECT_EQ(text(ws, 3, 7), "");
        // the first locations, from text codes
        EXPECT_EQ(text(ws, 2, 8), "0020");
        EXPECT_EQ(text(ws, 2, 9), "5.4");
        EXPECT_EQ(text(ws, 3, 8), "0976");
        EXPECT_EQ(ws->Cells(3, 8).Value().kind, office::CellValue::Text);
    }
}

// Two runs, then the user's own save, then a third: the backup holds the
// workbook as the user last had it, and the second run writes over the
// first run's values without asking.
TEST_F(HemzshiftExcelWindow, TheBackupHoldsTheUsersVersionAfterEveryRun) {
    const std::string heading[] = {"Segment", "Km", "Date", "New Segment", "New Km"};
    book_path_ = own_book("own.xlsx", {{heading, heading + 5}, {"20", "5", "2010-01-01"}}, {{3, "yyyy-mm-dd"}});
    const std::string original = testsupport::read_bytes(book_path_);
    const std::string backup = office::BackupName(book_path_);
    w().txtExcelFileName.SetText(book_path_);
    w().txtWorksheet.SetText("");
    w().txtColSrcSeg2.SetText("");
    confirm_latest();
    ui::ClickButton(w().cmdTransform);
    EXPECT_EQ(text(read_back(book_path_), 2, 5), "5.4");
    w().optLatestDate.SetValue(true);  // now read as a location of the latest version
    confirm_latest();
    ui::ClickButton(w().cmdTransform);
    EXPECT_EQ(status_lines().back(), "Workbook written to " + book_path_) << status();
    EXPECT_EQ(text(read_back(book_path_), 2, 5), "5");
    EXPECT_EQ(testsupport::without_backup_mark(testsupport::read_bytes(backup)), original);

    book_path_ = own_book("own.xlsx", {{heading, heading + 5}, {"20", "5", "2010-01-01", "", "", "checked"}},
                          {{3, "yyyy-mm-dd"}});
    const std::string edited = testsupport::read_bytes(book_path_);
    confirm_latest();
    ui::ClickButton(w().cmdTransform);
    EXPECT_EQ(testsupport::without_backup_mark(testsupport::read_bytes(backup)), edited);
}

}  // namespace
