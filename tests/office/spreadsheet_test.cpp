/*
 * Tests the office spreadsheet layer: an Application is started, workbooks are opened from .xlsx
 * packages or comma-separated files or created anew, and cells are read and written as CellValue.
 * Workbooks are then saved back as zip packages. Most tests save, quit, start a second Application
 * and reopen the file, so the assertion is on what the file holds rather than on memory.
 * package_parts reads a saved package's parts to compare them byte for byte, and the WorkbookTest
 * fixture supplies scratch copies of a fixture workbook and a recording launcher for the desktop
 * launches that Release makes.
 */
#include "platform/office/spreadsheet.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "platform/office/text_width.h"
#include "platform/shell/shell.h"
#include "tests/support/comma_locale.h"
#include "tests/support/workbook_test.h"
#include "tests/support/xlsx_fixture.h"
#include "tests/tools/small_disk.h"

namespace {

namespace fs = std::filesystem;
using office::CellValue;

// Every entry of a zip package, by name.
std::map<std::string, std::string> package_parts(const std::string& path) {
    // Returns an empty map when the file is not a readable zip. Each entry is read whole into a
    // buffer of its stated size and keyed by name, so a test can compare any one part before and
    // after a save.
    std::map<std::string, std::string> out;
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!z) return out;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        std::string data(static_cast<size_t>(st.size), '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        out[st.name] = data;
    }
    zip_close(z);
    return out;
}

using SpreadsheetTest = testsupport::WorkbookTest<>;

// ---- text assigned to a cell -------------------------------------------------

struct Conversion {
    const char* format;
    const char* text;
    CellValue::Kind kind;
    double number;  // for numbers and dates
};

// What text assigned to a cell becomes under its column's number format. Under @ text stays text.
// Under General only a plain decimal with an optional sign and one point, allowed at either end,
// becomes a number; an exponent, a thousands comma, a leading or trailing blank, a lone point and
// a date stay text, and an empty string empties the cell. Under the date format only yyyy-mm-dd
// with two-digit month and day naming a real day becomes a date, so 2015-02-29 stays text. A plain
// number keeps its value and reads as a date.
const Conversion kConversions[] = {
    {"@", "0550", CellValue::Text, 0},
    {"@", "12.5", CellValue::Text, 0},
    {"General", "0550", CellValue::Number, 550},
    {"General", "-12.5", CellValue::Number, -12.5},
    {"General", "+3", CellValue::Number, 3},
    {"General", "12.", CellValue::Number, 12},
    {"General", ".25", CellValue::Number, 0.25},
    {"General", "1e5", CellValue::Text, 0},
    {"General", "1,000", CellValue::Text, 0},
    {"General", " 12", CellValue::Text, 0},
    {"General", ".", CellValue::Text, 0},
    {"General", "1.2.3", CellValue::Text, 0},
    {"General", "OFF ", CellValue::Text, 0},
    {"General", "2015-01-03", CellValue::Text, 0},
    {"General", "", CellValue::Empty, 0},
    {"0.0", "12.34", CellValue::Number, 12.34},
    {"yyyy-mm-dd;@", "2015-01-03", CellValue::Date, 42007},
    {"yyyy-mm-dd;@", "1900-03-01", CellValue::Date, 61},
    {"yyyy-mm-dd;@", "2016-02-29", CellValue::Date, 42429},
    {"yyyy-mm-dd;@", "2015-02-29", CellValue::Text, 0},
    {"yyyy-mm-dd;@", "2015-1-3", CellValue::Text, 0},
    {"yyyy-mm-dd;@", "44", CellValue::Date, 44},  // a number, shown as a date
};

// Text is compared only for Text results and the number only for Number and Date results; for
// Empty only the kind is checked.
void expect_converted(const CellValue& v, const Conversion& c) {
    EXPECT_EQ(v.kind, c.kind);
    if (c.kind == CellValue::Text) {
        EXPECT_EQ(v.text, c.text);
    }
    if (c.kind == CellValue::Number || c.kind == CellValue::Date) {
        EXPECT_DOUBLE_EQ(v.number, c.number);
    }
}

// Runs once per entry of kConversions.
class TextToCell : public SpreadsheetTest, public ::testing::WithParamInterface<Conversion> {};

// The format is set on column 2 before the text is assigned. The result is checked twice: in
// memory, then in a second Application after SaveAs, so the conversion must also be what the saved
// file holds.
TEST_P(TextToCell, ConvertsAsTheSpreadsheetDoes) {
    const Conversion& c = GetParam();
    auto app = office::Application::Start();
    auto ws = app->WorkbooksAdd()->Worksheets(1);
    ws->SetColumnNumberFormat(2, c.format);
    ws->Cells(3, 2).SetValue(c.text);
    CellValue v = ws->Cells(3, 2).Value();
    expect_converted(v, c);

    // the same after the workbook has been written and opened again
    const std::string path = scratch_.file("conv.xlsx");
    ws->Parent()->SaveAs(path);
    // The first Application is quit before the second opens the saved file.
    app->Quit();
    auto again = office::Application::Start();
    v = again->WorkbooksOpen(path)->Worksheets(1)->Cells(3, 2).Value();
    expect_converted(v, c);
    again->Quit();
}

INSTANTIATE_TEST_SUITE_P(Rules, TextToCell, ::testing::ValuesIn(kConversions));

// In an opened workbook no column format is set: each cell follows the style it already has in the
// file, and a cell in a column without one is treated as General. So the date text in G stays
// text, while 0550 in H loses its leading zero and reads as 550.
TEST_F(SpreadsheetTest, TextInAnOpenedWorkbookFollowsTheCellsOwnFormat) {
    auto app = office::Application::Start();
    auto ws = app->WorkbooksOpen(fixture())->Worksheets(1);
    ws->Cells(3, 1).SetValue("0550");        // style "@"
    ws->Cells(9, 6).SetValue("2015-01-03");  // column F has the date style
    ws->Cells(9, 7).SetValue("2015-01-03");  // column G has none
    ws->Cells(9, 8).SetValue("0550");
    EXPECT_EQ(ws->Cells(3, 1).Value().kind, CellValue::Text);
    EXPECT_EQ(ws->Cells(3, 1).Value().text, "0550");
    EXPECT_EQ(ws->Cells(9, 6).Value().kind, CellValue::Date);
    EXPECT_EQ(ws->Cells(9, 6).Value().ToText(), "2015-01-03");
    EXPECT_EQ(ws->Cells(9, 7).Value().kind, CellValue::Text);
    EXPECT_EQ(ws->Cells(9, 8).Value().kind, CellValue::Number);
    EXPECT_EQ(ws->Cells(9, 8).Value().ToText(), "550");
    app->Quit();
}

// ---- values as text ----------------------------------------------------------

TEST(CellValueText, NumbersDatesAndErrors) {
    // ToText writes numbers with at most 15 significant digits, so 0.1 + 0.2 prints as 0.3 and
    // 1234567890123456 as 1.23456789012346E+15; small numbers take exponent form with two exponent
    // digits, 1E-05. Dates are serial days: 42007 is 2015-01-03, and a fraction adds a time, .5
    // giving 12:00:00. Serial 60 is the 29 February 1900 the serial calendar counts, which is why
    // 1900-03-01 is 61 above. A Boolean 1 reads True, and text keeps its blanks.
    struct Case {
        CellValue value;
        const char* text;
    } cases[] = {
        {{CellValue::Number, 12.43, ""}, "12.43"},
        {{CellValue::Number, 550, ""}, "550"},
        {{CellValue::Number, 0.1 + 0.2, ""}, "0.3"},
        {{CellValue::Number, 0.00001, ""}, "1E-05"},
        {{CellValue::Number, 1234567890123456.0, ""}, "1.23456789012346E+15"},
        {{CellValue::Number, -2, ""}, "-2"},
        {{CellValue::Date, 42007, ""}, "2015-01-03"},
        {{CellValue::Date, 60, ""}, "1900-02-29"},
        {{CellValue::Date, 42007.5, ""}, "2015-01-03 12:00:00"},
        {{CellValue::Boolean, 1, ""}, "True"},
        {{CellValue::Empty, 0, ""}, ""},
        {{CellValue::Text, 0, " padded "}, " padded "},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.ToText(), c.text) << c.text;
    // An error value has no text and non-numeric text no number, both raising office::Error;
    // ToNumber trims blanks, and an Empty value counts as 0.
    EXPECT_THROW(CellValue({CellValue::ErrorValue, 0, "#N/A"}).ToText(), office::Error);
    EXPECT_THROW(CellValue({CellValue::Text, 0, "abc"}).ToNumber(), office::Error);
    EXPECT_DOUBLE_EQ(CellValue({CellValue::Text, 0, " 12.5 "}).ToNumber(), 12.5);
    EXPECT_DOUBLE_EQ(CellValue{}.ToNumber(), 0);
}

// ---- existing workbooks -------------------------------------------------------

TEST_F(SpreadsheetTest, ReadsTheCellsOfAnExistingWorkbook) {
    // The fixture holds two worksheets, Data and Results, and an active chart sheet. Worksheets
    // are numbered from 1 and found by name without regard to case, and a second lookup gives the
    // same worksheet object. The chart sheet is no worksheet by number or by name, and while it is
    // active there is no active worksheet.
    auto app = office::Application::Start();
    auto book = app->WorkbooksOpen(fixture());
    ASSERT_EQ(book->WorksheetCount(), 2);  // the chart sheet is no worksheet
    EXPECT_EQ(book->Worksheets(1)->Name(), "Data");
    EXPECT_EQ(book->Worksheets(2)->Name(), "Results");
    EXPECT_EQ(book->Worksheets(2)->Index(), 2);
    EXPECT_THROW(book->Worksheets(3), office::Error);
    EXPECT_EQ(book->Worksheets("rEsUlTs"), book->Worksheets(2));
    EXPECT_THROW(book->Worksheets("Chart1"), office::Error);
    EXPECT_THROW(book->ActiveWorksheet(), office::Error);  // the chart sheet is active
    EXPECT_THROW(app->ActiveWorksheet(), office::Error);

    // Row 2 of Data holds a number, a decimal, a date cell with its custom format, an error cell
    // and text with blanks; A3 is text under @ and B4 a Boolean.
    auto ws = book->Worksheets(1);
    EXPECT_EQ(ws->Cells(1, 1).Value().text, "Segment");
    EXPECT_EQ(ws->Cells(1, 2).Value().text, "Km");
    EXPECT_EQ(ws->Cells(2, 1).Value().ToText(), "550");
    EXPECT_FLOAT_EQ(static_cast<float>(ws->Cells(2, 2).Value().ToNumber()), 12.43f);
    EXPECT_EQ(ws->Cells(2, 3).Value().kind, CellValue::Date);
    EXPECT_EQ(ws->Cells(2, 3).Value().ToText(), "2015-01-03");
    EXPECT_EQ(ws->Cells(2, 3).NumberFormat(), "yyyy-mm-dd;@");
    EXPECT_EQ(ws->Cells(2, 4).Value().kind, CellValue::ErrorValue);
    EXPECT_THROW(ws->Cells(2, 4).Value().ToText(), office::Error);
    EXPECT_EQ(ws->Cells(2, 5).Value().text, " padded ");
    EXPECT_EQ(ws->Cells(3, 1).Value().text, "0550");
    EXPECT_EQ(ws->Cells(3, 1).NumberFormat(), "@");
    EXPECT_EQ(ws->Cells(4, 2).Value().ToText(), "True");
    // A cell beyond the stored data but within the sheet's range reads as Empty, while row 0 and a
    // column past kMaxColumns are errors.
    EXPECT_EQ(ws->Cells(4, 1).Value().kind, CellValue::Empty);
    EXPECT_EQ(ws->Cells(500, 30).Value().kind, CellValue::Empty);
    EXPECT_THROW(ws->Cells(0, 1).Value(), office::Error);
    EXPECT_THROW(ws->Cells(1, office::kMaxColumns + 1).Value(), office::Error);
    // Reading alone leaves the workbook saved.
    EXPECT_TRUE(book->Saved());
    app->Quit();
}

// A missing file, a file that is not a zip, a zip without the workbook's parts and a package whose
// directory claims an impossible size are each refused with office::Error. None of them is left
// open in the Application.
TEST_F(SpreadsheetTest, FilesThatAreNoWorkbookAreRefused) {
    auto app = office::Application::Start();
    EXPECT_THROW(app->WorkbooksOpen(scratch_.file("missing.xlsx")), office::Error);
    testsupport::write_bytes(scratch_.file("text.xlsx"), "not a zip");
    EXPECT_THROW(app->WorkbooksOpen(scratch_.file("text.xlsx")), office::Error);
    testsupport::write_bytes(scratch_.file("empty.xlsx"), testsupport::make_zip({{"readme.txt", "x"}}));
    EXPECT_THROW(app->WorkbooksOpen(scratch_.file("empty.xlsx")), office::Error);
    // a directory that claims a part of 4 GB
    std::string claims = testsupport::make_zip(testsupport::fixture_workbook_parts());
    // Walks every central directory entry of the zip, each beginning with the signature
    // PK\x01\x02. Where the entry's file name, at offset 46, is xl/workbook.xml, the four bytes at
    // offset 24, the zip format's uncompressed size field, are overwritten. The workbook part then
    // claims far more than the file holds.
    for (size_t at = claims.find("PK\x01\x02"); at != std::string::npos; at = claims.find("PK\x01\x02", at + 4))
        if (claims.compare(at + 46, 15, "xl/workbook.xml") == 0) claims.replace(at + 24, 4, "\xF0\xFF\xFF\xFF");
    testsupport::write_bytes(scratch_.file("claims.xlsx"), claims);
    EXPECT_THROW(app->WorkbooksOpen(scratch_.file("claims.xlsx")), office::Error);
    EXPECT_EQ(app->WorkbookCount(), 0);
    app->Quit();
}

// A save in place rewrites only what the edits touch. Each kind of edit is one case: a number
// replaced by text, a value kept a number, inline text cleared, a new cell between existing ones,
// new rows at the end and in the middle, a formula overwritten, and fills set, with one set and
// then cleared.
TEST_F(SpreadsheetTest, AnEditedWorkbookKeepsEveryPartItDidNotChange) {
    const std::string path = fixture();
    const auto before = package_parts(path);
    const std::string original_bytes = testsupport::read_bytes(path);

    auto app = office::Application::Start();
    auto book = app->WorkbooksOpen(path);
    auto ws = book->Worksheets(1);
    ws->Cells(2, 1).SetValue("BAD");      // number becomes text
    ws->Cells(2, 2).SetValue(-2.0);       // stays a number
    ws->Cells(1, 2).ClearContents();      // inline text cleared
    ws->Cells(1, 3).SetValue("between");  // new cell after B1
    ws->Cells(10, 1).SetValue("12.30");   // new row at the end
    ws->Cells(6, 2).SetValue("6");        // new row between others
    ws->Cells(2, 4).SetValue("OFF ");     // the formula goes
    ws->Cells(2, 1).SetColorIndex(45);
    ws->Cells(2, 2).SetColorIndex(38);
    ws->Cells(6, 2).SetColorIndex(6);
    ws->Cells(2, 3).SetColorIndex(6);  // a date cell keeps its format
    ws->Cells(2, 3).SetColorIndex(0);  // and loses its fill again
    // Any edit marks the workbook unsaved until Save.
    EXPECT_FALSE(book->Saved());
    book->Save();
    EXPECT_TRUE(book->Saved());
    app->Quit();

    // Save first keeps the file that stood as the backup: once the mark the save adds is taken
    // off, its bytes are the original's.
    EXPECT_EQ(testsupport::without_backup_mark(testsupport::read_bytes(office::BackupName(path))), original_bytes);
    const auto after = package_parts(path);
    // Parts no edit reached must come back byte for byte as they were, including custom XML the
    // layer does not itself use.
    for (const char* untouched : {"_rels/.rels", "xl/workbook.xml", "xl/worksheets/sheet2.xml",
                                  "xl/chartsheets/sheet1.xml", "xl/sharedStrings.xml", "customXml/item1.xml"})
        EXPECT_EQ(after.at(untouched), before.at(untouched)) << untouched;
    // the cell that held a formula is no longer in the calculation chain
    EXPECT_EQ(after.count("xl/calcChain.xml"), 0u);
    // With the calculation chain part dropped, the content types list and the workbook relations
    // must no longer name it, or the package would point at a missing part.
    EXPECT_EQ(after.at("[Content_Types].xml").find("calcChain"), std::string::npos);
    EXPECT_EQ(after.at("xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
    // the custom date format and the first fills stay where they were
    EXPECT_NE(after.at("xl/styles.xml").find("<numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd;@\"/>"),
              std::string::npos);
    EXPECT_NE(after.at("xl/styles.xml")
                  .find("<fills count=\"5\"><fill><patternFill patternType=\"none\"/></fill>"
                        "<fill><patternFill patternType=\"gray125\"/></fill>"),
              std::string::npos);
    // rows and cells stay in order
    const std::string& sheet = after.at("xl/worksheets/sheet1.xml");
    // Cells and rows must stay in ascending order in the sheet XML, as the format requires: the
    // new C1 after B1 and the new row 6 between rows 4 and 10. The dimension grows to A1:E10 to
    // cover row 10.
    EXPECT_LT(sheet.find("r=\"B1\""), sheet.find("r=\"C1\""));
    EXPECT_LT(sheet.find("<row r=\"4\""), sheet.find("<row r=\"6\""));
    EXPECT_LT(sheet.find("<row r=\"6\""), sheet.find("<row r=\"10\""));
    EXPECT_NE(sheet.find("<dimension ref=\"A1:E10\"/>"), std::string::npos);
    // Elements after sheetData, such as the page margins, are kept.
    EXPECT_NE(sheet.find("<pageMargins"), std::string::npos);

    // Read back in a fresh Application, the text 12.30 has become the number 12.3 and the fills
    // read as their palette indexes. The date cell whose fill was set and cleared reads fill 0
    // with its date format intact.
    auto again = office::Application::Start();
    auto ws2 = again->WorkbooksOpen(path)->Worksheets(1);
    EXPECT_EQ(ws2->Cells(2, 1).Value().text, "BAD");
    EXPECT_EQ(ws2->Cells(2, 2).Value().ToText(), "-2");
    EXPECT_EQ(ws2->Cells(1, 2).Value().kind, CellValue::Empty);
    EXPECT_EQ(ws2->Cells(1, 3).Value().text, "between");
    EXPECT_EQ(ws2->Cells(10, 1).Value().ToText(), "12.3");
    EXPECT_EQ(ws2->Cells(6, 2).Value().ToText(), "6");
    EXPECT_EQ(ws2->Cells(2, 4).Value().text, "OFF ");
    EXPECT_EQ(ws2->Cells(2, 1).ColorIndex(), 45);
    EXPECT_EQ(ws2->Cells(2, 2).ColorIndex(), 38);
    EXPECT_EQ(ws2->Cells(6, 2).ColorIndex(), 6);
    EXPECT_EQ(ws2->Cells(2, 3).ColorIndex(), 0);
    EXPECT_EQ(ws2->Cells(2, 3).Value().ToText(), "2015-01-03");
    EXPECT_EQ(ws2->Cells(1, 1).ColorIndex(), 0);
    EXPECT_EQ(ws2->Cells(1, 1).Value().text, "Segment");
    // The second worksheet, which no edit reached, still reads its own text.
    EXPECT_EQ(again->WorkbooksOpen(path)->Worksheets(2)->Cells(1, 1).Value().text, "kept");
    again->Quit();
}

// The fixture with its first sheet replaced.
std::string fixture_with_sheet(const std::string& path, const std::string& sheet_xml) {
    auto parts = testsupport::fixture_workbook_parts();
    for (auto& [name, data] : parts)
        if (name == "xl/worksheets/sheet1.xml") data = sheet_xml;
    testsupport::write_bytes(path, testsupport::make_zip(parts));
    return path;
}

// The start of a minimal sheet, up to the opening of sheetData; callers append rows and the
// closing tags.
const char* const kSheetHead =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";

// D2 holds a shared formula whose range D2:D3 makes D3 use it too. Overwriting D2 must remove the
// formula from both cells, since D3's copy carries no formula text of its own. D3 keeps its stored
// value 10 as a plain number, and with no formula left the calculation chain goes.
TEST_F(SpreadsheetTest, OverwritingASharedFormulaLeavesItsOtherCellsTheirValues) {
    const std::string path = fixture_with_sheet(
        scratch_.file("shared.xlsx"),
        std::string(kSheetHead) +
            "<row r=\"2\"><c r=\"B2\"><v>4</v></c><c r=\"D2\"><f t=\"shared\" ref=\"D2:D3\" "
            "si=\"0\">B2*2</f><v>8</v></c></row>"
            "<row r=\"3\"><c r=\"B3\"><v>5</v></c><c r=\"D3\"><f t=\"shared\" si=\"0\"/><v>10</v></c></row>"
            "</sheetData></worksheet>");
    auto app = office::Application::Start();
    auto book = app->WorkbooksOpen(path);
    book->Worksheets(1)->Cells(2, 4).SetValue("BAD");
    book->Save();
    app->Quit();
    const auto parts = package_parts(path);
    EXPECT_EQ(parts.at("xl/worksheets/sheet1.xml").find("<f"), std::string::npos);
    EXPECT_EQ(parts.count("xl/calcChain.xml"), 0u);
    auto again = office::Application::Start();
    auto ws = again->WorkbooksOpen(path)->Worksheets(1);
    EXPECT_EQ(ws->Cells(2, 4).Value().text, "BAD");
    EXPECT_EQ(ws->Cells(3, 4).Value().ToText(), "10");
    again->Quit();
}

TEST_F(SpreadsheetTest, DamagedSheetsAreReadWithoutHarm) {
    // each sheet is read, a cell written and the workbook saved; what cannot
    // be read is an office::Error, never a crash
    const std::string cases[] = {
        "<row r=\"2147483647\"><c><v>1</v></c></row><row><c><v>2</v></c></row>",
        "<row r=\"-4\"><c r=\"A0\"><v>1</v></c><c r=\"XFE1\"><v>2</v></c><c r=\"\"><v>3</v></c></row>",
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>99</v></c><c r=\"B1\" t=\"s\"><v>x</v></c>"
        "<c r=\"C1\" s=\"99999999999\"><v>1</v></c><c r=\"D1\" s=\"-1\"><v>1</v></c></row>",
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>_xD800_</t></is></c><c r=\"B1\" t=\"d\"><v>x</v></c>"
        "<c r=\"C1\" t=\"b\"><v/></c><c r=\"D1\"><v></v></c><c r=\"E1\" t=\"n\"><v>1e999</v></c></row>",
    };
    // The cases: a row at the largest int32 number followed by a row without a number, which would
    // come after it. Then a negative row and references to row 0, to column XFE past the last
    // column, and to nothing. Then a shared string index past the table, one that is no number,
    // and style indexes far too large and negative. Last, an escape naming a lone surrogate, a
    // date and a Boolean without usable values, an empty value and a number past double's range.
    // Each case also carries an empty dimension and a column range from -1 to far past the sheet.
    for (const auto& rows : cases) {
        const std::string path = fixture_with_sheet(
            scratch_.file("damaged.xlsx"),
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
            "<dimension ref=\"\"/><cols><col min=\"-1\" max=\"99999999\" style=\"7\"/></cols><sheetData>" +
                rows + "</sheetData></worksheet>");
        auto app = office::Application::Start();
        auto ws = app->WorkbooksOpen(path)->Worksheets(1);
        // Reading may fail with office::Error on a damaged cell, which is caught; any other
        // exception or a crash fails the test.
        for (int32_t col = 1; col <= 6; ++col) {
            try {
                ws->Cells(1, col).Value().ToText();
                ws->Cells(2, col).Value().ToText();
            } catch (const office::Error&) {
            }
        }
        // Writing, filling and saving must still work on the damaged sheet, and the written value
        // must read back after reopening.
        ws->Cells(1, 1).SetValue("written");
        ws->Cells(1, 2).SetColorIndex(6);
        ws->Parent()->Save();
        app->Quit();
        auto again = office::Application::Start();
        EXPECT_EQ(again->WorkbooksOpen(path)->Worksheets(1)->Cells(1, 1).Value().text, "written") << rows;
        again->Quit();
    }
}

// Most cells carry style 2, the fixture's date style. Values outside the serial calendar stay
// numbers: 1E+300, -5, and 2958466, which is one day past the last, while 2958465.5 is noon on the
// last day, 9999-12-31. Stored text inf or nan is no number at all, and reading it is an
// office::Error.
TEST_F(SpreadsheetTest, StoredNumbersOutsideTheCalendarOrNotFiniteAreNoDates) {
    // column C has the date style; Excel shows such values as numbers
    const std::string path = fixture_with_sheet(
        scratch_.file("odd.xlsx"),
        std::string(kSheetHead) +
            "<row r=\"1\"><c r=\"C1\" s=\"2\"><v>1E+300</v></c><c r=\"D1\" s=\"2\"><v>-5</v></c>"
            "<c r=\"E1\" s=\"2\"><v>2958466</v></c><c r=\"F1\" s=\"2\"><v>2958465.5</v></c>"
            "<c r=\"G1\"><v>inf</v></c><c r=\"H1\" s=\"2\"><v>nan</v></c></row></sheetData></worksheet>");
    auto app = office::Application::Start();
    auto ws = app->WorkbooksOpen(path)->Worksheets(1);
    struct Case {
        int32_t col;
        CellValue::Kind kind;
        const char* text;
    } cases[] = {
        {3, CellValue::Number, "1E+300"},
        {4, CellValue::Number, "-5"},
        {5, CellValue::Number, "2958466"},
        {6, CellValue::Date, "9999-12-31 12:00:00"},
    };
    for (const auto& c : cases) {
        const CellValue v = ws->Cells(1, c.col).Value();
        EXPECT_EQ(v.kind, c.kind) << c.col;
        EXPECT_EQ(v.ToText(), c.text) << c.col;
    }
    EXPECT_THROW(ws->Cells(1, 7).Value(), office::Error);
    EXPECT_THROW(ws->Cells(1, 8).Value(), office::Error);
    // A Date value outside the calendar prints as a number, not as a date.
    EXPECT_EQ(CellValue({CellValue::Date, -1e300, ""}).ToText(), "-1E+300");
    app->Quit();
}

// Infinities and NaN cannot be stored: SetValue refuses them and the cell stays empty.
TEST_F(SpreadsheetTest, ValuesNoWorkbookCanHoldAreRefusedOrCut) {
    auto app = office::Application::Start();
    auto book = app->WorkbooksAdd();
    auto ws = book->Worksheets(1);
    for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(ws->Cells(1, 1).SetValue(bad), office::Error);
    EXPECT_EQ(ws->Cells(1, 1).Value().kind, CellValue::Empty);
    // a cell holds at most 32767 characters, as in the spreadsheet program
    const std::string longest(32767, 'a');
    // The two characters past the limit are cut.
    ws->Cells(1, 1).SetValue(longest + "bc");
    // The limit counts characters, not bytes. 32766 letters and two two-byte é make 32768
    // characters; the cut to 32767 drops the last é whole, so no UTF-8 sequence is split.
    ws->Cells(1, 2).SetValue(std::string(32766, 'a') + "\xC3\xA9\xC3\xA9");
    // Apostrophes are not kept in a sheet name; the name reads back as _quoted_.
    ws->SetName("'quoted'");
    // Fitting a column that holds the longest text must not fail.
    ws->AutoFitColumn(1);
    const std::string path = scratch_.file("limits.xlsx");
    book->SaveAs(path);
    app->Quit();
    auto again = office::Application::Start();
    auto rs = again->WorkbooksOpen(path)->Worksheets(1);
    EXPECT_EQ(rs->Name(), "_quoted_");
    EXPECT_EQ(rs->Cells(1, 1).Value().text, longest);
    EXPECT_EQ(rs->Cells(1, 2).Value().text, std::string(32766, 'a') + "\xC3\xA9");
    // The cut applies also to text written into a workbook opened from a file.
    rs->Cells(2, 1).SetValue(longest + "x");
    rs->Parent()->Save();
    again->Quit();
    auto third = office::Application::Start();
    EXPECT_EQ(third->WorkbooksOpen(path)->Worksheets(1)->Cells(2, 1).Value().text, longest);
    third->Quit();
}

// A field of 40000 characters in a CSV file is cut to the same 32767 when opened.
TEST_F(SpreadsheetTest, ALongFieldOfACommaSeparatedFileIsCut) {
    const std::string csv = scratch_.file("long.csv");
    testsupport::write_bytes(csv, "a," + std::string(40000, 'x') + "\r\n");
    auto app = office::Application::Start();
    auto book = app->WorkbooksOpen(csv);
    const std::string xlsx = scratch_.file("long.xlsx");
    book->SaveAs(xlsx);
    app->Quit();
    auto again = office::Application::Start();
    EXPECT_EQ(again->WorkbooksOpen(xlsx)->Worksheets(1)->Cells(1, 2).Value().text, std::string(32767, 'x'));
    again->Quit();
}

// _x000D_ in stored text is the escape for a carriage return and reads as one. Text that merely
// looks like such an escape, _x0041_, must not be read back as the character it names, so writing
// has to keep it literal.
TEST_F(SpreadsheetTest, EscapedCharactersInCellTextAreReadAndKept) {
    const std::string path = fixture_with_sheet(
        scratch_.file("escapes.xlsx"),
        std::string(kSheetHead) +
            "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a_x000D_b</t></is></c></row></sheetData></worksheet>");
    auto app = office::Application::Start();
    auto book = app->WorkbooksOpen(path);
    auto ws = book->Worksheets(1);
    EXPECT_EQ(ws->Cells(1, 1).Value().text, "a\rb");
    ws->Cells(1, 2).SetValue("_x0041_ stays");
    book->Save();
    app->Quit();
    auto again = office::Application::Start();
    auto rs = again->WorkbooksOpen(path)->Worksheets(1);
    EXPECT_EQ(rs->Cells(1, 1).Value().text, "a\rb");
    EXPECT_EQ(rs->Cells(1, 2).Value().text, "_x0041_ stays");
    again->Quit();
}

// The first workbook's folder is removed after the edit, so its save must fail. Release must still
// save the second workbook before it throws the first failure.
TEST_F(SpreadsheetTest, ReleaseSavesEveryWorkbookBeforeReportingAFailure) {
    fs::create_directory(scratch_.path() / "gone");
    const std::string lost = fixture("gone/lost.xlsx");
    const std::string kept = fixture("kept.xlsx");
    auto app = office::Application::Start();
    app->WorkbooksOpen(lost)->Worksheets(1)->Cells(1, 1).SetValue("x");
    app->WorkbooksOpen(kept)->Worksheets(1)->Cells(1, 1).SetValue("y");
    fs::remove_all(scratch_.path() / "gone");
    EXPECT_THROW(app->Release(), office::Error);
    auto again = office::Application::Start();
    EXPECT_EQ(again->WorkbooksOpen(kept)->Worksheets(1)->Cells(1, 1).Value().text, "y");
    again->Quit();
}

// A workbook that cannot be written says why and names its file; the file
// that stood is kept.
TEST_F(SpreadsheetTest, AWorkbookThatCannotBeWrittenSaysWhy) {
    const std::string edited = fixture("edited.xlsx");
    const std::string made = fixture("made.xlsx");
    // Both files are made read-only, so saving over them fails.
    for (const std::string& p : {edited, made}) ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
    struct Case {
        bool edit;  // edited in its package, else written anew
        std::string path, message;
    };
    // The third path lies in a /proc folder where no file can be created; the message then names
    // the folder rather than the file.
    const Case cases[] = {
        {true, edited, "Cannot write " + edited + ": the file is read-only."},
        {false, made, "Cannot write " + made + ": the file is read-only."},
        {false, "/proc/1/made.xlsx", "Cannot write /proc/1/made.xlsx: the folder /proc/1 cannot be written to."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // For an edited workbook the file's bytes are kept, to show that the failed save left it
        // untouched.
        const std::string before = c.edit ? testsupport::read_bytes(c.path) : "";
        auto app = office::Application::Start();
        auto book = c.edit ? app->WorkbooksOpen(c.path) : app->WorkbooksAdd();
        book->Worksheets(1)->Cells(1, 1).SetValue("new");
        try {
            if (c.edit)
                book->Save();
            else
                book->SaveAs(c.path);
            // Reached only if the save did not throw.
            ADD_FAILURE() << "written";
        } catch (const office::Error& e) {
            EXPECT_EQ(e.description(), c.message);
        }
        app->Quit();
        if (c.edit) {
            EXPECT_EQ(testsupport::read_bytes(c.path), before);
        }
    }
}

// Runs on a small file system mounted for the test, and skips where mounting is not allowed. The
// generator is seeded with 7 so each run writes the same text, 2000 rows of 200 random letters,
// which does not compress well. A new workbook's message says workbook before the path; an edited
// one's does not. Afterwards the folder must hold nothing for the new workbook, and only the
// workbook and its backup for the edited one.
TEST_F(SpreadsheetTest, AWorkbookOnAFullDiskSaysTheDiskIsFull) {
    testfiles::SmallDisk disk(64);
    if (!disk.ok()) GTEST_SKIP() << "no right to mount a small file system";
    std::mt19937 random(7);
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edited" : "new");
        const std::string path = disk.file("book.xlsx");
        if (edit) testsupport::write_fixture_workbook(path);
        auto app = office::Application::Start();
        auto book = edit ? app->WorkbooksOpen(path) : app->WorkbooksAdd();
        auto ws = book->Worksheets(1);
        // text that packs badly, some times the disk's room
        std::string noise(200, ' ');
        for (int32_t r = 1; r <= 2000; ++r) {
            for (char& ch : noise) ch = static_cast<char>('a' + random() % 26);
            ws->Cells(r, 1).SetValue(noise);
        }
        try {
            if (edit)
                book->Save();
            else
                book->SaveAs(path);
            ADD_FAILURE() << "written";
        } catch (const office::Error& e) {
            EXPECT_EQ(e.description(),
                      "Cannot write " + std::string(edit ? "" : "workbook ") + path + ": the disk is full.");
        }
        app->Quit();
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
            names.insert(e.path().filename().string());
        const std::set<std::string> expected =
            edit ? std::set<std::string>{"book.xlsx", "book.bak.xlsx"} : std::set<std::string>{};
        EXPECT_EQ(names, expected) << "no temporary is left";
        // The folder is emptied so the next case starts on a disk with room.
        for (const std::string& n : names) fs::remove(disk.file(n));
    }
}

// Index 57 and a negative index are unknown to the palette and throw; since nothing changed, the
// workbook stays saved.
TEST_F(SpreadsheetTest, OnlyAnUnknownPaletteIndexIsRefused) {
    auto app = office::Application::Start();
    auto ws = app->WorkbooksOpen(fixture())->Worksheets(1);
    EXPECT_THROW(ws->Cells(1, 1).SetColorIndex(57), office::Error);
    EXPECT_THROW(ws->Cells(1, 1).SetColorIndex(-3), office::Error);
    EXPECT_TRUE(ws->Parent()->Saved());
    app->Quit();
}

// Editing a cell that no formula touches keeps the calculation chain. With no fill changed, the
// styles part stays byte for byte the entry at index 7 of the fixture's parts.
TEST_F(SpreadsheetTest, EditsKeepTheFormulaChainWhenNoFormulaIsTouched) {
    const std::string path = fixture();
    auto app = office::Application::Start();
    auto book = app->WorkbooksOpen(path);
    book->Worksheets(1)->Cells(5, 1).SetValue("x");
    book->Save();
    app->Quit();
    const auto parts = package_parts(path);
    EXPECT_EQ(parts.count("xl/calcChain.xml"), 1u);
    EXPECT_EQ(parts.at("xl/styles.xml"), testsupport::fixture_workbook_parts()[7].second);
}

// The colon and slash, which a sheet name cannot hold, read back as underscores.
TEST_F(SpreadsheetTest, RenamedWorksheetIsWrittenToTheWorkbook) {
    const std::string path = fixture();
    auto app = office::Application::Start();
    auto book = app->WorkbooksOpen(path);
    book->Worksheets(2)->SetName("Out: a/b");
    EXPECT_THROW(book->Worksheets(2)->SetName("data"), office::Error);  // names are unique in any case
    book->Save();
    app->Quit();
    auto again = office::Application::Start();
    EXPECT_EQ(again->WorkbooksOpen(path)->Worksheets(2)->Name(), "Out_ a_b");
    again->Quit();
}

TEST(SheetNames, MatchWithoutRegardToCase) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Data", "dATA", true},
        {"Donn\xC3\xA9"
         "es",
         "DONN\xC3\x89"
         "ES",
         true},                                          // e acute
        {"\xC3\x85land", "\xC3\xA5LAND", true},          // A ring
        {"\xC5\x92uvre", "\xC5\x93UVRE", true},          // OE ligature
        {"\xC5\xB8", "\xC3\xBF", true},                  // Y diaeresis
        {"\xC4\xBD", "\xC4\xBE", true},                  // L caron
        {"\xCE\x94", "\xCE\xB4", true},                  // Greek delta
        {"\xD0\x94\xD0\x81", "\xD0\xB4\xD1\x91", true},  // Cyrillic de, yo
        {"\xC3\x97", "\xC3\xB7", false},                 // times is no capital of divide
        {"Donn\xC3\xA9"
         "es",
         "Donnees", false},
        {"\xC4\xB0", "\xC4\xB1", false},  // dotted and dotless I stay apart
    };
    // Each pair is printed on failure.
    for (const auto& c : cases) EXPECT_EQ(office::SheetNamesMatch(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// Lookup by the uppercase accented name finds the renamed sheet, and renaming another sheet to it
// is refused as a duplicate.
TEST_F(SpreadsheetTest, SheetNamesWithAccentsAreFoundAndKeptUnique) {
    auto app = office::Application::Start();
    auto book = app->WorkbooksOpen(fixture());
    book->Worksheets(2)->SetName("R\xC3\xA9sultats");
    EXPECT_EQ(book->Worksheets("R\xC3\x89SULTATS"), book->Worksheets(2));
    EXPECT_THROW(book->Worksheets(1)->SetName("R\xC3\x89SULTATS"), office::Error);
    app->Quit();
}

// ---- new workbooks ------------------------------------------------------------

TEST_F(SpreadsheetTest, NewWorkbookWithColumnFormatsAndFittedWidths) {
    auto app = office::Application::Start();
    auto book = app->WorkbooksAdd();
    auto ws = book->Worksheets(1);
    EXPECT_EQ(ws->Name(), "Sheet1");
    ws->SetName("a_name_longer_than_thirty_one_characters");
    EXPECT_EQ(ws->Name(), "a_name_longer_than_thirty_one_c");
    ws->SetName("extract");
    const std::vector<std::string> formats = {"@", "0", "0.0", "0.00", "###0.000000", "yyyy-mm-dd;@"};
    for (size_t i = 0; i < formats.size(); ++i) ws->SetColumnNumberFormat(static_cast<int32_t>(i + 1), formats[i]);
    ws->SetRow(1, 1, {"ACCASE", "TOTALKLD", "KMMARK", "ROAD_WT", "Latitude", "CLSNDATE"});
    ws->SetRow(2, 1, {"0012", "1", "12.35", "0.5", "49.1", "2015-01-03"});
    ws->SetRow(3, 1, {"A-9", "x", "", "", "-123.4567891", "not a date"});
    for (int32_t c = 5; c <= 6; ++c) ws->AutoFitColumn(c);
    // A column never fitted keeps the default width of 8.43 characters.
    EXPECT_DOUBLE_EQ(ws->ColumnWidth(1), 8.43);  // not fitted
    // the text's width in the workbooks' face, in digit widths, and one to spare
    EXPECT_DOUBLE_EQ(ws->ColumnWidth(5), 11.73);  // "-123.456789"
    EXPECT_DOUBLE_EQ(ws->ColumnWidth(6), 10.79);  // "not a date"

    const std::string path = scratch_.file("new.xlsx");
    book->SaveAs(path);
    // After SaveAs the workbook's full name is the absolute path it was saved to.
    EXPECT_EQ(book->FullName(), fs::absolute(path).string());
    app->Quit();

    auto again = office::Application::Start();
    auto rs = again->WorkbooksOpen(path)->Worksheets(1);
    EXPECT_EQ(rs->Name(), "extract");
    for (size_t i = 0; i < formats.size(); ++i) {
        EXPECT_EQ(rs->Cells(2, static_cast<int32_t>(i + 1)).NumberFormat(), formats[i]);
        // A row with no cells still reads each column's format, so the format is set on the whole
        // column.
        EXPECT_EQ(rs->Cells(50, static_cast<int32_t>(i + 1)).NumberFormat(), formats[i]) << "whole column";
    }
    EXPECT_EQ(rs->Cells(2, 1).Value().text, "0012");
    EXPECT_EQ(rs->Cells(2, 2).Value().kind, CellValue::Number);
    EXPECT_EQ(rs->Cells(2, 3).Value().ToText(), "12.35");
    EXPECT_EQ(rs->Cells(2, 5).Value().ToText(), "49.1");
    EXPECT_EQ(rs->Cells(2, 6).Value().kind, CellValue::Date);
    EXPECT_EQ(rs->Cells(2, 6).Value().ToText(), "2015-01-03");
    EXPECT_EQ(rs->Cells(3, 2).Value().text, "x");
    EXPECT_EQ(rs->Cells(3, 3).Value().kind, CellValue::Empty);
    EXPECT_EQ(rs->Cells(3, 6).Value().text, "not a date");
    const auto parts = package_parts(path);
    EXPECT_NE(parts.at("xl/worksheets/sheet1.xml").find("width=\"12"), std::string::npos);
    // the widths read back as set, in characters
    EXPECT_DOUBLE_EQ(rs->ColumnWidth(1), 8.43);
    // Stored to the pixel, a width may read back slightly off, hence the tolerance of 0.1
    // character.
    EXPECT_NEAR(rs->ColumnWidth(5), 11.73, 0.1);  // stored to the pixel
    EXPECT_NEAR(rs->ColumnWidth(6), 10.79, 0.1);
    again->Quit();
}

// A desktop locale with a decimal comma changes neither the numbers nor the
// column widths a new workbook holds, nor how they read back.
TEST_F(SpreadsheetTest, NewWorkbookUnderACommaLocaleKeepsItsPoints) {
    TW_REQUIRE_COMMA_LOCALE();
    const testsupport::CommaLocaleScope comma;
    ASSERT_TRUE(comma.ok());
    auto app = office::Application::Start();
    auto book = app->WorkbooksAdd();
    auto ws = book->Worksheets(1);
    ws->SetRow(1, 1, {"12.35", "-123.4567891"});
    ws->AutoFitColumn(2);
    const double width = ws->ColumnWidth(2);
    // The fitted width must have a fraction, or a width written with a comma could not be told
    // from one written with a point.
    ASSERT_NE(width, std::floor(width));
    const std::string path = scratch_.file("comma.xlsx");
    book->SaveAs(path);
    app->Quit();

    // Values are written with a decimal point even though the locale uses a comma.
    const std::string sheet = package_parts(path).at("xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<v>12.35</v>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<v>-123.4567891</v>"), std::string::npos) << sheet;
    const std::size_t w = sheet.find("width=\"");
    ASSERT_NE(w, std::string::npos);
    // The width attribute's value, from after its opening quote up to the closing one, must hold
    // no comma.
    EXPECT_EQ(sheet.substr(w, sheet.find('"', w + 7) - w).find(','), std::string::npos) << sheet;

    auto again = office::Application::Start();
    auto rs = again->WorkbooksOpen(path)->Worksheets(1);
    EXPECT_EQ(rs->Cells(1, 1).Value().ToText(), "12.35");
    EXPECT_EQ(rs->Cells(1, 2).Value().ToText(), "-123.4567891");
    // The width read back is the one set, so it was parsed with a point too.
    EXPECT_NEAR(rs->ColumnWidth(2), width, 0.1);
    again->Quit();
}

// A text import with a data format a column, as the monthly split saves its
// months: codes keep their leading zeros, dates become dates, and each column
// can then be fitted to what it shows.
TEST_F(SpreadsheetTest, CommaSeparatedFileOpenedAsTextUnderColumnFormats) {
    const std::string csv = scratch_.file("onemonth.txt");
    testsupport::write_bytes(csv,
                             "\"CLSNDATE\",\"SEGNUM\",\"KMMARK\",\"TOTALKLD\",\"EXTRA\"\r\n"
                             "\"2015-01-03\",\"0020\",\"12.5\",\"1\",\"0012\"\r\n"
                             "\"not a date\",\"two\nlines\",\"x\",\"\",7\r\n");
    auto app = office::Application::Start();
    // column E lies past the formats given: General
    const std::vector<std::string> formats = {"yyyy-mm-dd;@", "@", "0.0", "General"};
    // WorkbooksOpenText applies the formats to the columns in order. Opening the same file again
    // returns the workbook already open, whatever formats are passed.
    auto book = app->WorkbooksOpenText(csv, formats);
    EXPECT_EQ(app->WorkbooksOpenText(csv, {}), book) << "open already";
    auto ws = book->Worksheets(1);
    // The sheet is named after the file's stem.
    EXPECT_EQ(ws->Name(), "onemonth");
    for (int32_t c = 1; c <= 5; ++c) ws->AutoFitColumn(c);
    const std::string xlsx = scratch_.file("fatal_data_2015-01.xlsx");
    book->SaveAs(xlsx);
    app->Quit();

    auto again = office::Application::Start();
    auto rs = again->WorkbooksOpen(xlsx)->Worksheets(1);
    // Each cell is checked for kind, text and format. Dates parse only under the date format,
    // codes keep their zeros under @, text that is no number stays text under 0.0, and an empty
    // field is Empty. Column E, past the formats, is General, so 0012 becomes 12. The heading row
    // takes the formats too but stays text.
    struct Cell {
        int32_t row, col;
        const char* text;
        CellValue::Kind kind;
        const char* format;
    } cells[] = {
        {1, 1, "CLSNDATE", CellValue::Text, "yyyy-mm-dd;@"},
        {2, 1, "2015-01-03", CellValue::Date, "yyyy-mm-dd;@"},
        {3, 1, "not a date", CellValue::Text, "yyyy-mm-dd;@"},
        {2, 2, "0020", CellValue::Text, "@"},
        {3, 2, "two\nlines", CellValue::Text, "@"},
        {2, 3, "12.5", CellValue::Number, "0.0"},
        {3, 3, "x", CellValue::Text, "0.0"},
        {2, 4, "1", CellValue::Number, "General"},
        {3, 4, "", CellValue::Empty, "General"},
        {2, 5, "12", CellValue::Number, "General"},
        {3, 5, "7", CellValue::Number, "General"},
    };
    for (const auto& c : cells) {
        const CellValue v = rs->Cells(c.row, c.col).Value();
        EXPECT_EQ(v.kind, c.kind) << c.row << "," << c.col;
        EXPECT_EQ(v.ToText(), c.text) << c.row << "," << c.col;
        EXPECT_EQ(rs->Cells(c.row, c.col).NumberFormat(), c.format) << c.row << "," << c.col;
    }
    // the widest shown text in the workbooks' face and a digit's width to spare, as stored to the pixel
    const double widths[] = {10.79, 10.29, 9.14, 9.71,
                             6.43};  // "not a date", "two\nlines", "KMMARK", "TOTALKLD", "EXTRA"
    for (int32_t c = 1; c <= 5; ++c) EXPECT_NEAR(rs->ColumnWidth(c), widths[c - 1], 0.1) << c;
    again->Quit();
}

// Staged without an application, a comma-separated file becomes the workbook
// that opening it as text, fitting its formatted columns and saving make;
// it takes the target's place only when committed.
TEST_F(SpreadsheetTest, ACommaSeparatedFileStagedIsTheWorkbookSavedAsAndAppearsOnCommit) {
    const std::string csv = scratch_.file("onemonth.csv");
    testsupport::write_bytes(csv,
                             "\"CLSNDATE\",\"SEGNUM\",\"KMMARK\",\"TOTALKLD\",\"EXTRA\"\r\n"
                             "\"2015-01-03\",\"0020\",\"12.5\",\"1\",\"0012 and more\"\r\n"
                             "\"not a date\",\"two\nlines\",\"1234567.25\",\"\",7\r\n");
    const std::vector<std::string> formats = {"yyyy-mm-dd;@", "@", "0.0", "General"};
    const std::string saved = scratch_.file("saved.xlsx"), staged = scratch_.file("staged.xlsx");
    {
        auto app = office::Application::Start();
        auto book = app->WorkbooksOpenText(csv, formats);
        for (int32_t c = 1; c <= 4; ++c) book->Worksheets(1)->AutoFitColumn(c);
        book->SaveAs(saved);
        app->Quit();
    }
    { office::StagedWorkbook discarded = office::StageCsvAsWorkbook(csv, staged, formats); }
    // A staged workbook dropped without Commit leaves no file in the folder, neither the target
    // nor any temporary.
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(scratch_.path())) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"onemonth.csv", "saved.xlsx"})) << "nothing left of the discarded one";
    // Before Commit the target does not exist and the folder still holds only its two files.
    office::StagedWorkbook book = office::StageCsvAsWorkbook(csv, staged, formats);
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch_.path()), fs::directory_iterator()), 2)
        << "no name until the commit";
    // Commit puts the workbook under the target's name.
    book.Commit();
    ASSERT_TRUE(fs::exists(staged));

    auto app = office::Application::Start();
    auto a = app->WorkbooksOpen(saved)->Worksheets(1), b = app->WorkbooksOpen(staged)->Worksheets(1);
    EXPECT_EQ(b->Name(), "onemonth");
    // Every cell of the first three rows and five columns, and every column width, must equal
    // those of the workbook made through the Application.
    for (int32_t c = 1; c <= 5; ++c) {
        EXPECT_EQ(b->ColumnWidth(c), a->ColumnWidth(c)) << c;
        for (int32_t r = 1; r <= 3; ++r) {
            const CellValue va = a->Cells(r, c).Value(), vb = b->Cells(r, c).Value();
            EXPECT_EQ(vb.kind, va.kind) << r << "," << c;
            EXPECT_EQ(vb.ToText(), va.ToText()) << r << "," << c;
            EXPECT_EQ(b->Cells(r, c).NumberFormat(), a->Cells(r, c).NumberFormat()) << r << "," << c;
        }
    }
    app->Quit();
}

// A CSV opened plainly, with no formats, is named after its stem, blank included, and becomes the
// active workbook. Saving it as CSV is refused; SaveAs with the workbook type writes an .xlsx, and
// closing leaves no workbook open.
TEST_F(SpreadsheetTest, CommaSeparatedFileOpenedAndSavedAsWorkbook) {
    const std::string csv = scratch_.file("fatal onemonth.csv");
    testsupport::write_bytes(csv,
                             "\"CLSNDATE\",\"ACCASE\",KM\r\n"
                             "\"2015-01-03\",\"0012\",12.5\r\n"
                             "2015-01-09,\"a, \"\"quoted\"\" one\",\r\n"
                             "\r\n"
                             "\"two\nlines\",x\xE9,-1");
    auto app = office::Application::Start();
    auto book = app->WorkbooksOpen(csv);
    EXPECT_EQ(book->FullName(), csv);
    auto ws = app->ActiveWorksheet();
    EXPECT_EQ(ws->Name(), "fatal onemonth");
    EXPECT_THROW(book->Save(), office::Error);  // a CSV is saved as a workbook only
    const std::string xlsx = scratch_.file("fatal_data_2015-01.xlsx");
    app->ActiveWorkbook()->SaveAs(xlsx, office::xlOpenXMLWorkbook);
    book->Close();
    EXPECT_EQ(app->WorkbookCount(), 0);
    app->Quit();

    auto again = office::Application::Start();
    auto rs = again->WorkbooksOpen(xlsx)->Worksheets(1);
    struct Cell {
        int32_t row, col;
        const char* text;
        CellValue::Kind kind;
    } cells[] = {
        {1, 1, "CLSNDATE", CellValue::Text},
        {2, 1, "2015-01-03", CellValue::Text},
        {2, 2, "12", CellValue::Number},
        {2, 3, "12.5", CellValue::Number},
        {3, 2, "a, \"quoted\" one", CellValue::Text},
        {3, 3, "", CellValue::Empty},
        {4, 1, "", CellValue::Empty},
        {5, 1, "two\nlines", CellValue::Text},
        {5, 2, "x\xC3\xA9", CellValue::Text},
        {5, 3, "-1", CellValue::Number},
    };
    for (const auto& c : cells) {
        const CellValue v = rs->Cells(c.row, c.col).Value();
        EXPECT_EQ(v.kind, c.kind) << c.row << "," << c.col;
        EXPECT_EQ(v.ToText(), c.text) << c.row << "," << c.col;
    }
    again->Quit();
}

// A UTF-8 byte order mark before the first quote is dropped, so the heading reads as CLSNDATE.
TEST_F(SpreadsheetTest, AByteOrderMarkIsNoPartOfTheFirstField) {
    const std::string csv = scratch_.file("marked.csv");
    testsupport::write_bytes(csv, "\xEF\xBB\xBF\"CLSNDATE\",KM\r\n2015-01-03,12.5\r\n");
    auto app = office::Application::Start();
    auto ws = app->WorkbooksOpen(csv)->Worksheets(1);
    EXPECT_EQ(ws->Cells(1, 1).Value().text, "CLSNDATE");
    EXPECT_EQ(ws->Cells(2, 2).Value().ToText(), "12.5");
    app->Quit();
}

// The cells of a CSV file are the fields the program's CSV reader cuts.
TEST_F(SpreadsheetTest, ACsvFilesCellsFollowTheQuoteRule) {
    const std::string csv = scratch_.file("quotes.csv");
    testsupport::write_bytes(csv,
                             "\"2015-03-01\", \"A,B\",HIT 12\" PIPE,\"X\"Y\" Z,\"a \"\"q\"\"\"\r\n"
                             "DRIVER SAID \"NO,2\r\n");
    auto app = office::Application::Start();
    auto ws = app->WorkbooksOpen(csv)->Worksheets(1);
    // A field is quoted only when a quote opens it after any leading blanks, so a blank then a
    // quoted A,B gives A,B. A quote inside an unquoted field is kept as is. After a closing quote
    // the rest of the field is taken literally, so X in quotes followed by Y" Z gives XY" Z, and
    // doubled quotes inside a quoted field give one. In row 2 the unquoted quote does not hide the
    // comma that follows it.
    const std::vector<std::string> row1 = {"2015-03-01", "A,B", "HIT 12\" PIPE", "XY\" Z", "a \"q\""};
    for (size_t c = 0; c < row1.size(); ++c)
        EXPECT_EQ(ws->Cells(1, static_cast<int32_t>(c + 1)).Value().ToText(), row1[c]) << c + 1;
    EXPECT_EQ(ws->Cells(2, 1).Value().ToText(), "DRIVER SAID \"NO");
    EXPECT_EQ(ws->Cells(2, 2).Value().ToText(), "2");
    app->Quit();
}

// Row i of column A gets fill i, for the palette indexes 45, 38 and 6; A1, never filled, reads 0.
TEST_F(SpreadsheetTest, FillsOfANewWorkbookReadBackAsTheirPaletteIndex) {
    auto app = office::Application::Start();
    auto book = app->WorkbooksAdd();
    auto ws = book->Worksheets(1);
    for (int16_t i : {45, 38, 6}) ws->Cells(i, 1).SetColorIndex(i);
    const std::string path = scratch_.file("fills.xlsx");
    book->SaveAs(path);
    app->Quit();
    auto again = office::Application::Start();
    auto rs = again->WorkbooksOpen(path)->Worksheets(1);
    for (int16_t i : {45, 38, 6}) EXPECT_EQ(rs->Cells(i, 1).ColorIndex(), i);
    EXPECT_EQ(rs->Cells(1, 1).ColorIndex(), 0);
    again->Quit();
}

// Column formats and fitting are refused on a workbook opened from a file; there WidenColumnToFit
// is used instead.
TEST_F(SpreadsheetTest, ColumnFormatsAreOnlyForWorkbooksWrittenAnew) {
    auto app = office::Application::Start();
    auto ws = app->WorkbooksOpen(fixture())->Worksheets(1);
    EXPECT_THROW(ws->SetColumnNumberFormat(1, "@"), office::Error);
    EXPECT_THROW(ws->AutoFitColumn(1), office::Error);
    app->Quit();
}

// A workbook edited in place: columns too narrow for the values of the rows
// asked about are widened to the widest of them, no column is narrowed, a
// hidden one stays hidden, and a range of columns keeps its other members.
TEST_F(SpreadsheetTest, ColumnsOfAWorkbookEditedInPlaceAreWidenedToTheirValues) {
    const std::string path = fixture_with_sheet(
        scratch_.file("narrow.xlsx"),
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<cols><col min=\"1\" max=\"3\" width=\"5.7109375\" style=\"2\" customWidth=\"1\"/>"
        "<col min=\"4\" max=\"4\" width=\"30.7109375\" customWidth=\"1\"/>"
        "<col min=\"5\" max=\"5\" width=\"3\" hidden=\"1\" customWidth=\"1\"/></cols><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Date</t></is></c></row>"
        "<row r=\"2\"><c r=\"A2\" s=\"2\"><v>42007</v></c><c r=\"C2\"><v>1</v></c>"
        "<c r=\"D2\" s=\"2\"><v>42007</v></c><c r=\"E2\" s=\"2\"><v>42007</v></c>"
        "<c r=\"F2\"><v>-122.857581</v></c><c r=\"G2\" t=\"inlineStr\"><is><t>0550</t></is></c></row>"
        "<row r=\"9\"><c r=\"B9\" t=\"inlineStr\"><is><t>a long text below the rows</t></is></c></row>"
        "</sheetData></worksheet>");
    // The width a date's text needs, expected for column 1.
    const double date = office::WorkbookColumnWidth("2015-01-03");
    struct Case {
        int32_t column;
        double width;  // after
    } cases[] = {
        {1, date},                                        // a date in a narrow range
        {2, 5},                                           // its long text lies outside the rows
        {3, 5},                                           // "1" fits: not narrowed
        {4, 30},                                          // a wide column stays
        {5, 2.29},                                        // hidden
        {6, office::WorkbookColumnWidth("-122.857581")},  // no width of its own
        {7, 8.43},                                        // "0550" fits the default
    };
    auto app = office::Application::Start();
    auto book = app->WorkbooksOpen(path);
    auto ws = book->Worksheets(1);
    // Each column is widened to the widest value of rows 2 to 4, and B9's long text lies below
    // them. Column 1 is in the A:C range stored at 5.71, so it is split off and widened for its
    // date, while B and C keep the range's width and style. The hidden E, stored at 3, stays
    // hidden and reads 2.29; F has no stored width and is fitted; G's 0550 fits the default 8.43.
    for (const Case& c : cases) ws->WidenColumnToFit(c.column, 2, 4);
    book->Save();
    app->Quit();

    auto again = office::Application::Start();
    auto rs = again->WorkbooksOpen(path)->Worksheets(1);
    for (const Case& c : cases) {
        // No narrower than expected, less 0.01 for rounding, and less than 0.2 wider, since widths
        // are stored to the pixel.
        EXPECT_GE(rs->ColumnWidth(c.column), c.width - 0.01) << c.column;
        EXPECT_LT(rs->ColumnWidth(c.column), c.width + 0.2) << c.column;
    }
    // the range's other columns keep their style
    EXPECT_EQ(rs->Cells(5, 2).NumberFormat(), "yyyy-mm-dd;@");
    EXPECT_EQ(rs->Cells(5, 3).NumberFormat(), "yyyy-mm-dd;@");
    again->Quit();
}

// With no cols element and the default width, the date in C2 does not fit, so widening must insert
// a cols element before sheetData, the order the sheet schema requires. A default column width of
// 20.71 or a base width of 16 fits it already, so nothing is written and the workbook stays saved.
TEST_F(SpreadsheetTest, ASheetWithoutColumnWidthsGetsThemBeforeItsCells) {
    struct Case {
        const char* format_pr;  // the sheet's default width
        bool widened;
    } cases[] = {
        {"", true},
        {"<sheetFormatPr defaultColWidth=\"20.7109375\" defaultRowHeight=\"15\"/>", false},
        {"<sheetFormatPr baseColWidth=\"16\" defaultRowHeight=\"15\"/>", false},
    };
    for (const Case& c : cases) {
        const std::string path = fixture_with_sheet(
            scratch_.file("plain.xlsx"),
            std::string("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">") +
                c.format_pr +
                "<sheetData><row r=\"2\"><c r=\"C2\" s=\"2\"><v>42007</v></c></row>"
                "</sheetData></worksheet>");
        auto app = office::Application::Start();
        auto book = app->WorkbooksOpen(path);
        book->Worksheets(1)->WidenColumnToFit(3, 1, 2);
        // Saved turns false only when a width actually changed.
        EXPECT_EQ(book->Saved(), !c.widened) << c.format_pr;
        book->Save();
        app->Quit();
        const std::string sheet = package_parts(path).at("xl/worksheets/sheet1.xml");
        if (c.widened) {
            const size_t cols = sheet.find("<cols><col min=\"3\" max=\"3\" width=\"");
            ASSERT_NE(cols, std::string::npos) << sheet;
            EXPECT_LT(cols, sheet.find("<sheetData"));
        } else {
            EXPECT_EQ(sheet.find("<cols"), std::string::npos) << sheet;
        }
    }
}

// ---- the application ----------------------------------------------------------

TEST_F(SpreadsheetTest, NoRunningApplicationIsEverFound) {
    // No application is ever found running: GetRunning returns null.
    EXPECT_EQ(office::Application::GetRunning(), nullptr);
}

// Release saves a changed workbook in place and keeps the prior file as its backup. Window state
// and interactivity settings are accepted, but nothing is launched for a workbook not made
// visible. After Release the worksheet and the Application refuse any further use.
TEST_F(SpreadsheetTest, ReleaseSavesAChangedWorkbookInPlaceWithABackup) {
    const std::string path = fixture();
    const std::string original = testsupport::read_bytes(path);
    auto app = office::Application::Start();
    app->SetWindowState(office::xlNormal);
    app->SetInteractive(false);
    auto ws = app->WorkbooksOpen(path)->Worksheets(1);
    ws->Cells(2, 7).SetValue("0550");
    app->SetInteractive(true);
    app->Release();
    EXPECT_TRUE(launcher_->calls.empty());  // not visible: nothing shown
    EXPECT_EQ(testsupport::without_backup_mark(testsupport::read_bytes(office::BackupName(path))), original);
    EXPECT_THROW(ws->Cells(2, 7).Value(), office::Error);  // let go of
    EXPECT_THROW(app->WorkbooksAdd(), office::Error);

    auto again = office::Application::Start();
    // The text 0550 in an opened workbook's General column became the number 550.
    EXPECT_EQ(again->WorkbooksOpen(path)->Worksheets(1)->Cells(2, 7).Value().ToText(), "550");
    again->Quit();
    // no temporary files are left beside it
    int files = 0;
    for (const auto& e : fs::directory_iterator(scratch_.path())) files += e.is_regular_file();
    // Only the workbook and its backup remain in the scratch folder.
    EXPECT_EQ(files, 2);
}

// A file the user keeps under the backup's name is not ours to replace: the
// backup takes the next free name, and a second save in the run reuses it.
TEST_F(SpreadsheetTest, TheBackupNeverReplacesTheUsersFileOfItsName) {
    const std::string path = fixture();
    const std::string original = testsupport::read_bytes(path);
    const std::string users = office::BackupName(path);
    { std::ofstream(users, std::ios::binary) << "the user's own"; }
    // The name the backup must take instead: the stem, .bak (2), then .xlsx.
    const std::string second =
        (fs::path(path).parent_path() / (fs::path(path).stem().string() + ".bak (2).xlsx")).string();
    auto app = office::Application::Start();
    auto book = app->WorkbooksOpen(path);
    book->Worksheets(1)->Cells(2, 7).SetValue("1");
    // A second save in the same run must reuse .bak (2) rather than go on to (3).
    book->Save();
    book->Worksheets(1)->Cells(2, 7).SetValue("2");
    book->Save();
    app->Quit();
    EXPECT_EQ(testsupport::read_bytes(users), "the user's own");
    ASSERT_TRUE(fs::exists(second));
    EXPECT_FALSE(fs::exists(fs::path(path).parent_path() / (fs::path(path).stem().string() + ".bak (3).xlsx")));
}

// Runs of the program are processes of their own. While the workbook is
// still exactly what a run saved, the backup keeps the version the user had
// before the first of them; a version saved by anything else becomes the
// backup at the next run. One backup, under one name, a workbook that opens.
TEST_F(SpreadsheetTest, TheBackupHoldsTheWorkbookAsTheUserLastHadIt) {
    const std::string path = fixture();
    const std::string original = testsupport::read_bytes(path);
    // Each save happens in a child process of its own, as separate runs of the program would. The
    // child ends with _exit so that it runs no exit handlers or teardown of its copy of the test
    // process. The parent waits for it and requires a clean exit.
    const auto save_in_a_run = [&](const char* value) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            auto app = office::Application::Start();
            auto book = app->WorkbooksOpen(path);
            book->Worksheets(1)->Cells(2, 7).SetValue(value);
            book->Save();
            app->Quit();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    };
    save_in_a_run("1");
    save_in_a_run("2");
    save_in_a_run("3");
    const std::string backup = office::BackupName(path);
    // After three runs the backup still holds the file as it was before the first, since each run
    // finds the workbook exactly as a run saved it.
    EXPECT_EQ(testsupport::without_backup_mark(testsupport::read_bytes(backup)), original);

    // the user's spreadsheet program saves an edited version
    {
        // A new workbook saved over the file plays the user's own edit, which no run saved.
        auto app = office::Application::Start();
        auto book = app->WorkbooksAdd();
        book->Worksheets(1)->Cells(2, 7).SetValue("edited");
        book->SaveAs(path);
        app->Quit();
    }
    const std::string edited = testsupport::read_bytes(path);
    save_in_a_run("4");
    save_in_a_run("5");
    // That edited version became the backup at the next run, and run 5 did not replace it.
    EXPECT_EQ(testsupport::without_backup_mark(testsupport::read_bytes(backup)), edited);

    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
        names.insert(e.path().filename().string());
    const std::string stem = fs::path(path).stem().string();
    // One backup name only, with no numbered backups beside it.
    EXPECT_EQ(names, (std::set<std::string>{stem + ".xlsx", stem + ".bak.xlsx"}));
    auto app = office::Application::Start();
    EXPECT_EQ(app->WorkbooksOpen(backup)->Worksheets(1)->Cells(2, 7).Value().ToText(), "edited");
    EXPECT_EQ(app->WorkbooksOpen(path)->Worksheets(1)->Cells(2, 7).Value().ToText(), "5");
    app->Quit();
}

// The program's note reads back only from the file exactly as it saved it.
TEST_F(SpreadsheetTest, AWorkbooksNoteLastsAsLongAsTheProgramsSave) {
    const std::string path = fixture();
    auto app = office::Application::Start();
    auto book = app->WorkbooksOpen(path);
    EXPECT_EQ(book->ProgramNote(), "");
    // Setting a note makes the workbook unsaved, so Save writes it.
    book->SetProgramNote("1 4 2 12\n");
    EXPECT_FALSE(book->Saved());
    book->Save();
    app->Quit();
    const auto note_now = [&] {
        auto again = office::Application::Start();
        const std::string note = again->WorkbooksOpen(path)->ProgramNote();
        again->Quit();
        return note;
    };
    EXPECT_EQ(note_now(), "1 4 2 12\n");
    // the same package without the comment, or with its note altered
    const std::string ours = testsupport::read_bytes(path);
    // without_backup_mark takes the note's comment off the package, and a package whose note text
    // changes by one digit no longer gives the note either.
    testsupport::write_bytes(path, testsupport::without_backup_mark(ours));
    EXPECT_EQ(note_now(), "");
    std::string changed = ours;
    changed.replace(changed.rfind("1 4 2 12"), 8, "1 4 2 13");
    testsupport::write_bytes(path, changed);
    EXPECT_EQ(note_now(), "");
    // A note of 60001 characters is refused.
    EXPECT_THROW(office::Application::Start()->WorkbooksAdd()->SetProgramNote(std::string(60001, 'x')), office::Error);
}

// Text set as text stays text under any format: a code keeps its leading
// zeros in a workbook edited in place and in one written anew.
TEST_F(SpreadsheetTest, TextSetAsTextKeepsItsLeadingZeros) {
    const std::string edited = fixture();
    const std::string fresh = scratch_.file("fresh.xlsx");
    auto app = office::Application::Start();
    auto ws = app->WorkbooksOpen(edited)->Worksheets(1);
    // SetText keeps 0970 as text even in the General column where SetValue made 0550 a number, and
    // SetText of an empty string empties the cell.
    ws->Cells(2, 7).SetText("0970");
    ws->Cells(2, 1).SetText("");
    auto nws = app->WorkbooksAdd()->Worksheets(1);
    nws->Cells(1, 1).SetText("0050");
    nws->Parent()->SaveAs(fresh);
    // Release saves both: the edited file in place, and the new one under the path SaveAs gave it.
    app->Release();
    auto again = office::Application::Start();
    const CellValue a = again->WorkbooksOpen(edited)->Worksheets(1)->Cells(2, 7).Value();
    EXPECT_EQ(a.kind, CellValue::Text);
    EXPECT_EQ(a.text, "0970");
    EXPECT_EQ(again->WorkbooksOpen(edited)->Worksheets(1)->Cells(2, 1).Value().kind, CellValue::Empty);
    const CellValue b = again->WorkbooksOpen(fresh)->Worksheets(1)->Cells(1, 1).Value();
    EXPECT_EQ(b.kind, CellValue::Text);
    EXPECT_EQ(b.text, "0050");
    again->Quit();
}

// Reading a cell changes nothing, so Release writes no file and no backup; the unchanged
// modification time shows the file was not rewritten.
TEST_F(SpreadsheetTest, ReleaseOfAnUnchangedWorkbookWritesNothing) {
    const std::string path = fixture();
    const auto stamp = fs::last_write_time(path);
    auto app = office::Application::Start();
    app->WorkbooksOpen(path)->Worksheets(1)->Cells(1, 1).Value();
    app->Release();
    EXPECT_EQ(fs::last_write_time(path), stamp);
    EXPECT_FALSE(fs::exists(office::BackupName(path)));
}

// On Release a visible Application hands each workbook to xdg-open, in the order they were opened.
// The unchanged opened workbook is shown without a save, and the new one is first saved into the
// scratch folder under its sheet's name.
TEST_F(SpreadsheetTest, VisibleWorkbooksAreShownInTheDesktopProgramWhenReleased) {
    const std::string path = fixture();
    auto app = office::Application::Start();
    app->WorkbooksOpen(path);
    auto fresh = app->WorkbooksAdd();
    fresh->Worksheets(1)->SetName("cde_extract");
    fresh->Worksheets(1)->Cells(1, 1).SetValue("ACCASE");
    app->SetVisible(true);
    EXPECT_TRUE(launcher_->calls.empty());
    app->Release();

    const std::string saved = (scratch_.path() / "cde_extract.xlsx").string();
    ASSERT_EQ(launcher_->calls.size(), 2u);
    EXPECT_EQ(launcher_->calls[0].argv, (std::vector<std::string>{"xdg-open", fs::absolute(path).string()}));
    EXPECT_EQ(launcher_->calls[1].argv, (std::vector<std::string>{"xdg-open", saved}));
    EXPECT_FALSE(fs::exists(office::BackupName(path)));  // unchanged: not saved
    auto again = office::Application::Start();
    EXPECT_EQ(again->WorkbooksOpen(saved)->Worksheets(1)->Cells(1, 1).Value().text, "ACCASE");
    again->Quit();
}

// A lock file beside the earlier result marks it as open elsewhere, so neither new workbook may
// take its name. They take cde_extract (2) and (3), in order, and the earlier file keeps its
// bytes.
TEST_F(SpreadsheetTest, ANewWorkbookTakesNoFileStillInUse) {
    // an earlier result is still open in the desktop program
    const std::string earlier = scratch_.file("cde_extract.xlsx");
    testsupport::write_bytes(earlier, "earlier result");
    testsupport::write_bytes(scratch_.file(".~lock.cde_extract.xlsx#"), "user");
    auto app = office::Application::Start();
    for (const char* text : {"first", "second"}) {
        auto book = app->WorkbooksAdd();
        book->Worksheets(1)->SetName("cde_extract");
        book->Worksheets(1)->Cells(1, 1).SetValue(text);
    }
    app->SetVisible(true);
    app->Release();
    EXPECT_EQ(testsupport::read_bytes(earlier), "earlier result");
    const std::string second = scratch_.file("cde_extract (2).xlsx"), third = scratch_.file("cde_extract (3).xlsx");
    ASSERT_EQ(launcher_->calls.size(), 2u);
    EXPECT_EQ(launcher_->calls[0].argv, (std::vector<std::string>{"xdg-open", second}));
    EXPECT_EQ(launcher_->calls[1].argv, (std::vector<std::string>{"xdg-open", third}));
    auto again = office::Application::Start();
    EXPECT_EQ(again->WorkbooksOpen(second)->Worksheets(1)->Cells(1, 1).Value().text, "first");
    EXPECT_EQ(again->WorkbooksOpen(third)->Worksheets(1)->Cells(1, 1).Value().text, "second");
    again->Quit();
}

// A launcher that could not start xdg-open makes Release throw office::Error.
TEST_F(SpreadsheetTest, AProgramThatCannotBeStartedIsReported) {
    launcher_->result = shell::LaunchResult{false, 2, "No such file or directory", -1};
    auto app = office::Application::Start();
    app->WorkbooksOpen(fixture());
    app->SetVisible(true);
    EXPECT_THROW(app->Release(), office::Error);

    // xdg-open ran but knew no program: the saved file is named
    launcher_->result = shell::RecordingLauncher::Ended(3);
    // An xdg-open that ran and ended with status 3 gives NotShown, which names the saved file and
    // says no program opened it.
    auto shown = office::Application::Start();
    shown->WorkbooksOpen(fixture());
    shown->SetVisible(true);
    try {
        shown->Release();
        ADD_FAILURE() << "a workbook nothing opened is not shown";
    } catch (const office::NotShown& e) {
        EXPECT_EQ(e.file(), fixture());
        EXPECT_NE(e.description().find("No program on this desktop opened it"), std::string::npos);
    }
}

// Quit saves nothing and shows nothing even when visible, and the workbooks it held refuse further
// use.
TEST_F(SpreadsheetTest, QuitDiscardsChanges) {
    const std::string path = fixture();
    const std::string original = testsupport::read_bytes(path);
    auto app = office::Application::Start();
    auto book = app->WorkbooksOpen(path);
    book->Worksheets(1)->Cells(1, 1).SetValue("changed");
    app->SetVisible(true);
    app->Quit();
    EXPECT_EQ(testsupport::read_bytes(path), original);
    EXPECT_TRUE(launcher_->calls.empty());
    EXPECT_THROW(book->Worksheets(1), office::Error);
}

// A second open of the same path gives the same workbook object and does not add one.
TEST_F(SpreadsheetTest, SecondOpenOfTheSameFileGivesTheSameWorkbook) {
    const std::string path = fixture();
    auto app = office::Application::Start();
    auto a = app->WorkbooksOpen(path);
    auto b = app->WorkbooksOpen(path);
    EXPECT_EQ(a, b);
    EXPECT_EQ(app->WorkbookCount(), 1);
    app->Quit();
}

// A lock file is found by either of two naming patterns around the workbook's own name. Lock files
// for another workbook do not count, and each case removes its lock before the next.
TEST_F(SpreadsheetTest, LockFileOfAnotherProgramMeansInUse) {
    const std::string path = fixture("Book One.xlsx");
    struct Case {
        const char* lock;
        bool in_use;
    } cases[] = {
        {nullptr, false},          {".~lock.Book One.xlsx#", true},
        {"~$Book One.xlsx", true}, {".~lock.Other.xlsx#", false},
        {"~$Other.xlsx", false},
    };
    for (const auto& c : cases) {
        const std::string lock = c.lock ? scratch_.file(c.lock) : "";
        if (c.lock) testsupport::write_bytes(lock, "user");
        EXPECT_EQ(office::WorkbookInUse(path), c.in_use) << (c.lock ? c.lock : "no lock");
        if (c.lock) fs::remove(lock);
    }
}

// The backup sits beside the workbook with .bak before the last extension only, so a name with
// more dots keeps them.
TEST(BackupNames, SitBesideTheWorkbook) {
    EXPECT_EQ(office::BackupName("/d/Book.xlsx"), "/d/Book.bak.xlsx");
    EXPECT_EQ(office::BackupName("/d/a.b.xlsx"), "/d/a.b.bak.xlsx");
}

}  // namespace
