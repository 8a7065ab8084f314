// A converted and a transformed sample workbook read back by a real
// spreadsheet program (LibreOffice, headless).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "inventory/frmHMZLatLon.h"
#include "inventory/frmHemzshiftExcel.h"
#include "tests/inventory/worksheet_window_support.h"
#include "tests/support/soffice.h"

namespace {

namespace fs = std::filesystem;

// Runs each window on a copied sample workbook, then has LibreOffice read the result back.
class WorksheetWindowsInterop : public invtest::WorksheetWindowTest {
protected:
    void SetUp() override {
        WorksheetWindowTest::SetUp();
        fs::create_directories(file("profile"));
        fs::create_directories(file("converted"));
        // Main-form HMZ version 202004 and 2 decimals for the lat/lon window.
        TheMainForm().txtHMZ_HMZversion.SetText("202004");
        TheMainForm().txtHMZ_NDP.SetText("2");
    }
    void TearDown() override {
        // Both windows are unloaded so the next test starts them afresh.
        The_frmHMZLatLon().Unload();
        The_frmHemzshiftExcel().Unload();
        WorksheetWindowTest::TearDown();
    }
    // The workbook as LibreOffice reads it, one comma-separated line a row.
    std::vector<std::string> as_csv(const std::string& book) {
        // Resets the launcher before LibreOffice is run for the conversion.
        shell::SetLauncher(nullptr);
        testsupport::soffice_convert(book, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false",
                                     file("converted"), file("profile"));
        // LibreOffice names the output after the workbook's stem, with a .csv extension.
        std::ifstream in(file("converted") + "/" + fs::path(book).stem().string() + ".csv", std::ios::binary);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) {
            // Strips a trailing carriage return so rows compare the same whatever the line ends.
            if (!l.empty() && l.back() == '\r') l.pop_back();
            lines.push_back(l);
        }
        return lines;
    }
};

TEST_F(WorksheetWindowsInterop, ConvertedAndTransformedWorkbooksReadBack) {
    const std::string latlon = sample_copy("HMZ_LatLon_sample.xlsx");
    frmHMZLatLon& a = The_frmHMZLatLon();
    a.Show();
    a.txtExcelFileName.SetText(latlon);
    a.txtFirstRow.SetText("2");
    a.txtColSeg1.SetText("A");
    a.txtColKm1.SetText("B");
    a.txtColLat1.SetText("C");
    a.txtColLon1.SetText("D");
    // Segment and km in A and B, with latitude and longitude written to C and D from row 2 on.
    ui::ClickButton(a.cmdSegKmtoLatLon);
    // the sample's "kept" cells and its heading row inside the range are
    // named, and its km off the segment
    ASSERT_EQ(status(),
              "Finished processing rows 2 to 15\r\n3 locations were left unconverted: a cell that should "
              "hold a number does not (the first: row 11, column B: 'kept' is not a number)\r\n1 locations were "
              "left unconverted: the km is off its segment (the first: row 13, column B: segment 0010 km '20', the "
              "segment is 12.40 km long)\r\nWorkbook written to " +
                  latlon);

    const std::string trans = sample_copy("HMZ_Transforms_sample.xlsx");
    frmHemzshiftExcel& b = The_frmHemzshiftExcel();
    b.Show();
    b.txtExcelFileName.SetText(trans);
    b.txtTarget_HMZversion.SetText("latest");
    b.txtTarget_ndp.SetText("2");
    b.txtFirstRow.SetText("2");
    b.optDateFromExcel.SetValue(true);
    b.txtDateCol.SetText("C");
    b.txtColSrcSeg1.SetText("A");
    b.txtColSrcKm1.SetText("B");
    b.txtColTgtSeg1.SetText("D");
    b.txtColTgtKm1.SetText("E");
    // The prompt is answered with the sample's 202004 inventory.
    ui_->ExpectInput(Sample_Folder() + "HMZ_Data_202004.mdb", "Confirm full HMZ_Data");
    ui::ClickButton(b.cmdTransform);
    const auto lines = status_lines();
    ASSERT_GE(lines.size(), 2u);
    // "latest" is resolved to version 202004 in the finished line.
    ASSERT_EQ(lines[lines.size() - 2], "Finished transforming rows 2 to 12 to HMZ version 202004");
    ASSERT_EQ(lines.back(), "Workbook written to " + trans);

    const auto l = as_csv(latlon);
    ASSERT_GE(l.size(), 12u);
    // Index 1 is sheet row 2: the header row is index 0.
    EXPECT_EQ(l[1].substr(0, 33), "10,3.2,49.107129,-122.857581,0601") << l[1];  // E is a text column
    // Sheet row 10 keeps its "kept" cells untouched and leaves B empty.
    EXPECT_EQ(l[9].substr(0, 13), "10,,kept,kept") << l[9];
    const auto t = as_csv(trans);
    ASSERT_GE(t.size(), 9u);
    // The date in C is read back as a date, and the target segment and km land in D and E.
    EXPECT_EQ(t[2].substr(0, 24), "20,5,2010-01-01,0020,5.4") << t[2];
    EXPECT_EQ(t[3].substr(0, 25), "510,END,2019-01-01,0515,8") << t[3];
    EXPECT_EQ(t[8].substr(0, 14), "10,12.7,,BAD,-") << t[8];
}

// A user's own workbook with a Date column too narrow for its dates, as
// LibreOffice prints it after a run: every date and result whole, no "###".
TEST_F(WorksheetWindowsInterop, AUsersOwnWorkbookPrintsItsDatesAfterARun) {
    // A fresh workbook with a header and two data rows, where column 3 has the yyyy-mm-dd date
    // format.
    const std::string own = own_book("own.xlsx",
                                     {{"Segment", "Km", "Date", "New", "New Km"},
                                      {"20", "5", "2010-01-01"},
                                      {"975", "7.7", "2015-06-01"}},
                                     {{3, "yyyy-mm-dd"}});
    frmHemzshiftExcel& b = The_frmHemzshiftExcel();
    b.Show();
    b.txtExcelFileName.SetText(own);
    // An empty worksheet name.
    b.txtWorksheet.SetText("");
    b.txtTarget_HMZversion.SetText("latest");
    b.txtTarget_ndp.SetText("2");
    b.txtFirstRow.SetText("2");
    b.optDateFromExcel.SetValue(true);
    b.txtDateCol.SetText("C");
    b.txtColSrcSeg1.SetText("A");
    b.txtColSrcKm1.SetText("B");
    b.txtColTgtSeg1.SetText("D");
    b.txtColTgtKm1.SetText("E");
    // Clears the second source-segment column so only one column pair is transformed.
    b.txtColSrcSeg2.SetText("");
    ui_->ExpectInput(Sample_Folder() + "HMZ_Data_202004.mdb", "Confirm full HMZ_Data");
    ui::ClickButton(b.cmdTransform);
    ASSERT_EQ(status_lines().back(), "Workbook written to " + own) << status();

    // Reset the same way as in as_csv before LibreOffice prints the workbook to PDF.
    shell::SetLauncher(nullptr);
    testsupport::soffice_convert(own, "pdf", file("converted"), file("profile"));
    const std::string txt = file("converted") + "/own.txt";
    // pdftotext with -layout keeps the printed columns apart, so each value can be found as text.
    ASSERT_TRUE(shell::RunAndWait({"pdftotext", "-layout", file("converted") + "/own.pdf", txt}).started);
    std::ifstream in(txt, std::ios::binary);
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Both dates and the results of 975 at km 7.7 (976 and 1.7) must print in full.
    for (const char* shown : {"2010-01-01", "2015-06-01", "976", "1.7"})
        EXPECT_NE(printed.find(shown), std::string::npos) << shown << " in:\n" << printed;
    // "###" would mean a column printed too narrow for its value.
    EXPECT_EQ(printed.find("###"), std::string::npos) << printed;
}

}  // namespace
