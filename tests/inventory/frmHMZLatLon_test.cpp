// The segment/km and latitude/longitude window on the sample workbook and
// the sample data set, with nothing configured.
#include "inventory/frmHMZLatLon.h"

#include <gtest/gtest.h>

#include "platform/office/text_width.h"
#include "platform/settings/settings.h"
#include "tests/inventory/worksheet_window_support.h"

namespace {

namespace fs = std::filesystem;

class HMZLatLonWindow : public invtest::WorksheetWindowTest {
protected:
    void SetUp() override {
        WorksheetWindowTest::SetUp();
        TheMainForm().txtHMZ_HMZversion.SetText("202004");
        TheMainForm().txtHMZ_NDP.SetText("2");
        book_path_ = sample_copy("HMZ_LatLon_sample.xlsx");
        w().Show();
        w().txtExcelFileName.SetText(book_path_);
        w().txtFirstRow.SetText("2");
        w().txtLL_Range.SetText("200");
    }
    void TearDown() override {
        w().Unload();
        WorksheetWindowTest::TearDown();
    }
    static frmHMZLatLon& w() { return The_frmHMZLatLon(); }
    static void columns(const char* seg1, const char* km1, const char* lat1, const char* lon1, const char* seg2 = "",
                        const char* km2 = "", const char* lat2 = "", const char* lon2 = "") {
        w().txtColSeg1.SetText(seg1);
        w().txtColKm1.SetText(km1);
        w().txtColLat1.SetText(lat1);
        w().txtColLon1.SetText(lon1);
        w().txtColSeg2.SetText(seg2);
        w().txtColKm2.SetText(km2);
        w().txtColLat2.SetText(lat2);
        w().txtColLon2.SetText(lon2);
    }
    std::string book_path_;
};

TEST_F(HMZLatLonWindow, LoadTakesTheTabsVersionAndTheFileOption) {
    EXPECT_EQ(w().txtLL_HMZversion.Text(), "202004");
    EXPECT_EQ(w().txtLL_ndp.Text(), "2");
    EXPECT_TRUE(w().optExcelFile.Value());
    EXPECT_TRUE(w().txtExcelFileName.Enabled());
    w().optActiveSheet.Click();
    EXPECT_FALSE(w().txtWorksheet.Enabled());
    w().txtLL_ndp.SetText("1");
    ui::ClickButton(w().cmdClose);
    EXPECT_FALSE(w().Visible());
    EXPECT_EQ(settings::GetSetting("Tessawin", "HMZ_LatLon", "txtLL_ndp", ""), "1");
    EXPECT_EQ(settings::GetSetting("Tessawin", "HMZ_LatLon", "optActiveSheet", ""), "True");
}

// The coordinates written into a user's own workbook at the default width
// show all their digits.
TEST_F(HMZLatLonWindow, TheRunFitsTheColumnsItWrites) {
    book_path_ = own_book("own.xlsx", {{"Segment", "Km", "Lat", "Lon"}, {"10", "3.2"}});
    w().txtExcelFileName.SetText(book_path_);
    w().txtWorksheet.SetText("");
    columns("A", "B", "C", "D");
    ui::ClickButton(w().cmdSegKmtoLatLon);
    EXPECT_EQ(status(), "Finished processing rows 2 to 2\r\nWorkbook written to " + book_path_);
    auto ws = read_back(book_path_);
    EXPECT_EQ(text(ws, 2, 4), "-122.857581");
    EXPECT_GE(ws->ColumnWidth(3), office::WorkbookColumnWidth("49.107129") - 0.01);
    EXPECT_GE(ws->ColumnWidth(4), office::WorkbookColumnWidth("-122.857581") - 0.01);
    EXPECT_DOUBLE_EQ(ws->ColumnWidth(1), 8.43);  // read only: left
}

// A km or coordinate cell holding text that is no number is counted and the
// first named in the run's result; the other rows are converted.
TEST_F(HMZLatLonWindow, CellsThatAreNoNumbersAreNamed) {
    book_path_ = own_book("own.xlsx", {{"Segment", "Km", "Lat", "Lon"}, {"10", "3.2"}, {"10", "6,1"}, {"10", "x"}});
    w().txtExcelFileName.SetText(book_path_);
    w().txtWorksheet.SetText("");
    columns("A", "B", "C", "D");
    ui::ClickButton(w().cmdSegKmtoLatLon);
    EXPECT_EQ(status(),
              "Finished processing rows 2 to 4\r\n2 locations were left unconverted: a cell that should "
              "hold a number does not (the first: row 3, column B: '6,1' looks like a decimal comma; save the file "
              "with a point as decimal separator)\r\nWorkbook written to " +
                  book_path_);
    auto ws = read_back(book_path_);
    EXPECT_EQ(text(ws, 2, 4), "-122.857581");
    EXPECT_EQ(text(ws, 3, 4), "");

    book_path_ = own_book("back.xlsx", {{"Segment", "Km", "Lat", "Lon"}, {"", "", "49.107129", "-122,857581"}});
    w().txtExcelFileName.SetText(book_path_);
    ui::ClickButton(w().cmdLatLontoSegKm);
    EXPECT_NE(status().find("1 locations were left unconverted: a cell that should hold a number does not (the "
                            "first: row 2, column D: '-122,857581' looks like a decimal comma; save the file with a "
                            "point as decimal separator)"),
              std::string::npos)
        << status();
}

// A km off its segment (0030 is 14.65 km long), even one of more hectometres
// than a landmark key holds, and coordinates that are no place are left
// unconverted, counted and the first of each named.
TEST_F(HMZLatLonWindow, KmsOffTheirSegmentAndCoordinatesThatAreNoPlaceAreNamed) {
    book_path_ = own_book("off.xlsx", {{"Segment", "Km", "Lat", "Lon"},
                                       {"0030", "15"},
                                       {"0030", "-1"},
                                       {"0030", "14.66"},
                                       {"0030", "99.9"},
                                       {"0030", "1"},
                                       {"0030", "5000"}});
    w().txtExcelFileName.SetText(book_path_);
    w().txtWorksheet.SetText("");
    columns("A", "B", "C", "D");
    w().txtLL_ndp.SetText("1");
    ui::ClickButton(w().cmdSegKmtoLatLon);
    EXPECT_NE(status().find("4 locations were left unconverted: the km is off its segment (the first: row 2, column "
                            "B: segment 0030 km '15', the segment is 14.65 km long)"),
              std::string::npos)
        << status();
    auto ws = read_back(book_path_);
    for (int row : {2, 3, 5, 7}) EXPECT_EQ(text(ws, row, 3), "") << row;
    for (int row : {4, 6}) EXPECT_NE(text(ws, row, 3), "") << row;

    book_path_ = own_book("back.xlsx", {{"Segment", "Km", "Lat", "Lon"},
                                        {"", "", "49.107129", "-122.857581"},
                                        {"", "", "-122.857581", "49.107129"},
                                        {"", "", "0", "0"},
                                        {"", "", "49.107129", "-222.857581"}});
    w().txtExcelFileName.SetText(book_path_);
    ui::ClickButton(w().cmdLatLontoSegKm);
    EXPECT_NE(status().find("3 locations were left unconverted: the Lat and Lon are no place (the first: row 3: "
                            "latitude '-122.857581' is outside -90 to 90)"),
              std::string::npos)
        << status();
    ws = read_back(book_path_);
    EXPECT_NE(text(ws, 2, 1), "");
    for (int row : {3, 4, 5}) EXPECT_EQ(text(ws, row, 1), "") << row;
}

TEST_F(HMZLatLonWindow, SegKmToLatLon) {
    columns("A", "B", "C", "D", "E", "F", "G", "H");
    ui::ClickButton(w().cmdSegKmtoLatLon);
    // the last segment is in row 15, the last latitude in 16; the "kept" kms
    // and the heading row inside the range are named, and km 20 off its segment
    const std::string result =
        "Finished processing rows 2 to 15\r\n3 locations were left unconverted: a cell that "
        "should hold a number does not (the first: row 11, column B: 'kept' is not a "
        "number)\r\n1 locations were left unconverted: the km is off its segment (the first: row 13, column B: "
        "segment 0010 km '20', the segment is 12.40 km long)\r\nWorkbook written to " +
        book_path_;
    EXPECT_EQ(status(), result);
    // the window, in front of the main one, says so too
    EXPECT_EQ(w().lblRunStatus.Caption(), result);
    EXPECT_TRUE(fs::exists(office::BackupName(book_path_)));
    EXPECT_TRUE(shown(book_path_));

    auto ws = read_back(book_path_);
    // landmarks of 202004: Mill Rd, Alpine Way on 0601 and on 0602
    EXPECT_EQ(text(ws, 2, 3), "49.107129");
    EXPECT_EQ(text(ws, 2, 4), "-122.857581");
    EXPECT_EQ(text(ws, 2, 7), "49.716128");
    EXPECT_EQ(text(ws, 4, 7), "49.716126");
    EXPECT_EQ(text(ws, 4, 8), "-123.150697");
    EXPECT_EQ(text(ws, 8, 7), "49.1");  // 0010 km 0, its node
    // 550 is 0550; 0515 km 3 is Cedar Rd
    EXPECT_EQ(ws->Cells(4, 3).Value().kind, office::CellValue::Number);
    EXPECT_EQ(text(ws, 8, 3), "49.377282");
    // unchanged: the rows of the other direction, a blank km, the heading row
    // inside the range, km 20 off the segment, the row after the end marker
    EXPECT_EQ(text(ws, 3, 3), "49.377282");
    EXPECT_EQ(text(ws, 3, 1), "");
    EXPECT_EQ(text(ws, 10, 3), "kept");
    EXPECT_EQ(text(ws, 12, 3), "Latitude");
    EXPECT_EQ(text(ws, 13, 3), "kept");
    EXPECT_EQ(text(ws, 18, 3), "49.1");
    EXPECT_EQ(text(ws, 2, 1), "10");  // the input cells are left as they were
}

// The first-run columns convert back: the latitude/longitude rows of the
// sample, and after ">>>>" every row it filled.
TEST_F(HMZLatLonWindow, LatLonToSegKmInTheGeometrysVersionAndAnother) {
    ui::ClickButton(w().cmdLatLontoSegKm);
    EXPECT_EQ(status(),
              "Finished processing rows 2 to 16\r\n3 locations were left unconverted: a cell that should "
              "hold a number does not (the first: row 10, column C: 'kept' is not a number)\r\nWorkbook "
              "written to " +
                  book_path_);
    auto ws = read_back(book_path_);
    struct Cell {
        int row;
        const char* seg;
        const char* km;
    } cells[] = {{2, "10", "3.2"},      {3, "0515", "3"},     {4, "550", "2.2"},  {5, "0976", "1.7"},
                 {7, "0601", "1.8"},    {9, "0010", "3.2"},   {10, "10", ""},     {11, "kept", "kept"},
                 {12, "Segment", "Km"}, {14, "kept", "kept"}, {16, "0010", "0"},  {18, "20", "1"}};
    for (const Cell& c : cells) {
        EXPECT_EQ(text(ws, c.row, 1), c.seg) << c.row;
        EXPECT_EQ(text(ws, c.row, 2), c.km) << c.row;
    }
    // a segment code is written as text, leading zeros kept; the sample's
    // own numbers in rows 2 and 4 are left as they were
    EXPECT_EQ(ws->Cells(3, 1).Value().kind, office::CellValue::Text);
    EXPECT_EQ(text(ws, 3, 5), "0602");  // the second location, a text column
    EXPECT_EQ(text(ws, 3, 6), "5.67");

    // in 201807 Cedar Rd is 0510
    book_path_ = sample_copy("HMZ_LatLon_sample.xlsx");
    w().txtLL_HMZversion.SetText("201807");
    w().txtLL_ndp.SetText("1");
    ui::ClickButton(w().cmdLatLontoSegKm);
    ws = read_back(book_path_);
    EXPECT_EQ(text(ws, 3, 1), "0510");
    EXPECT_EQ(text(ws, 3, 2), "3");
    EXPECT_EQ(text(ws, 9, 1), "0010");

    // back after forth: the rows ">>>>" filled give their segment and km again
    book_path_ = sample_copy("HMZ_LatLon_sample.xlsx");
    w().txtLL_HMZversion.SetText("202004");
    w().txtLL_ndp.SetText("2");
    ui::ClickButton(w().cmdSegKmtoLatLon);
    ui::ClickButton(w().cmdLatLontoSegKm);
    ws = read_back(book_path_);
    EXPECT_EQ(text(ws, 6, 1), "0020");
    EXPECT_EQ(text(ws, 6, 2), "5.4");
    EXPECT_EQ(text(ws, 6, 5), "0976");
    EXPECT_EQ(text(ws, 6, 6), "1.7");
}

// Each run reads every input again: a second location given once is not
// remembered once its column is blank.
TEST_F(HMZLatLonWindow, ColumnsAreReadAgainOnEveryRun) {
    columns("A", "B", "C", "D", "E", "F", "G", "H");
    w().txtLastRow.SetText("2");
    ui::ClickButton(w().cmdSegKmtoLatLon);
    book_path_ = sample_copy("HMZ_LatLon_sample.xlsx");
    columns("A", "B", "C", "D", "", "F", "G", "H");
    w().txtLastRow.SetText("4");
    ui::ClickButton(w().cmdSegKmtoLatLon);
    EXPECT_EQ(status(), "Finished processing rows 2 to 4\r\nWorkbook written to " + book_path_);
    auto ws = read_back(book_path_);
    EXPECT_EQ(text(ws, 2, 3), "49.107129");
    EXPECT_EQ(text(ws, 2, 7), "");
    EXPECT_EQ(text(ws, 4, 7), "");
}

TEST_F(HMZLatLonWindow, RefusedInputs) {
    struct Case {
        const char* box;
        const char* text;
        const char* message;
        const char* first_box = nullptr;  // a box of its own before
    } cases[] = {
        {"txtExcelFileName", "", "Enter the full Excel file name."},
        {"txtExcelFileName", "/no/such.xlsx", "File /no/such.xlsx NOT FOUND."},
        {"txtLL_ndp", "3", "Number of km decimal places must be 1 or 2."},
        {"txtFirstRow", "", "Enter the first row to process."},
        {"txtFirstRow", "0", "Invalid first row.  Enter a positive integer."},
        {"txtFirstRow", "abc", "Invalid first row.  Enter a positive integer."},
        {"txtLastRow", "x", "Invalid last row.  Enter an integer or blank for last data row."},
        {"txtColKm1", "", "Enter the number or letter of a column in the Excel worksheet."},
        {"txtColLat1", "AAA", "Enter a valid Excel column number or letter.", "Error converting <AAA>"},
        {"txtLL_Range", "0", "Enter a range in metres to define how far"},
    };
    for (const Case& c : cases) {
        columns("A", "B", "C", "D");
        w().txtExcelFileName.SetText(book_path_);
        w().txtLL_ndp.SetText("2");
        w().txtFirstRow.SetText("2");
        w().txtLastRow.SetText("");
        w().txtLL_Range.SetText("200");
        auto* box = w().Find<ui::TextBox>(c.box);
        box->SetText(c.text);
        if (c.first_box) ui_->ExpectMsgBox(ui::vbOK, c.first_box);
        ui_->ExpectMsgBox(ui::vbOK, c.message);
        ui::ClickButton(w().cmdLatLontoSegKm);
        EXPECT_EQ(w().ActiveControl(), box) << c.box << " " << c.text;
    }
    EXPECT_FALSE(fs::exists(office::BackupName(book_path_)));
}

TEST_F(HMZLatLonWindow, AWorkbookThatCannotBeRead) {
    const std::string bad = file("broken.xlsx");
    write(bad, "not a workbook");
    w().txtExcelFileName.SetText(bad);
    columns("A", "B", "C", "D");
    ui_->ExpectMsgBox(ui::vbOK, "Cannot read the Excel file " + bad);
    ui::ClickButton(w().cmdSegKmtoLatLon);
    EXPECT_TRUE(status().starts_with("Cannot read the Excel file " + bad)) << status();
}

// The column A reads as the 27th with "AA": a column beyond the data leaves
// every row as it was, and nothing is saved.
TEST_F(HMZLatLonWindow, NothingToConvertSavesNothing) {
    columns("AA", "B", "C", "D");
    ui_->ExpectMsgBox(ui::vbOK, "Last row not found!");
    ui::ClickButton(w().cmdSegKmtoLatLon);
    EXPECT_FALSE(fs::exists(office::BackupName(book_path_)));
    EXPECT_FALSE(shown(book_path_));
}

}  // namespace
