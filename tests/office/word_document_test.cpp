// The word-processor stand-in on the collision-diagram template the build
// generates.
#include "platform/office/word_document.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/office/text_width.h"
#include "platform/shell/shell.h"

namespace {

namespace fs = std::filesystem;

// Reads every entry of a zip archive into a map from entry name to its whole contents, pulling 8
// KiB at a time until zip_fread returns zero or less; if the archive cannot be opened the map
// comes back empty.
std::map<std::string, std::string> Entries(const std::string& path) {
    std::map<std::string, std::string> out;
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!z) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        std::string data;
        char buf[8192];
        zip_int64_t got;
        while ((got = zip_fread(f, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(got));
        zip_fclose(f);
        out[name] = data;
    }
    zip_close(z);
    return out;
}

// Each test gets its own temporary folder, named from the process id and the test name, holding a
// fresh copy of the build's template as d.docx; TearDown deletes the folder.
class WordDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("wd_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clearing the folder first matters because fs::copy_file fails when the destination
        // already exists, which a leftover from an earlier run with the same name would cause.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "d.docx").string();
        fs::copy_file(CD_TEMPLATE, path_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    std::string path_;
};

// Edits to shapes, text and body are read back after Save and reopen, and every archive entry
// except word/document.xml must stay byte-for-byte as in the template.
TEST_F(WordDocumentTest, ObjectsShownHiddenColouredAndFilled) {
    auto doc = office::WordDocument::Open(path_);
    EXPECT_TRUE(doc->HasShape("Asym_N_01"));
    EXPECT_FALSE(doc->HasShape("Asym_X_01"));
    EXPECT_FALSE(doc->ShapeVisible("Tbox_N_01i"));
    EXPECT_TRUE(doc->ShapeVisible("N_Line"));

    doc->SetShapeVisible("Tbox_N_01i", true);
    // WordColor(255, 128, 0) is read back at the check below as 33023, which is 255 + 128 * 256 +
    // 0 * 65536: red sits in the low byte.
    doc->SetShapeText("Tbox_N_01i", "04", office::WordColor(255, 128, 0));
    doc->SetShapeVisible("Asym_N_01", true);
    // 12517376 is 191 * 65536, so blue is in the high byte; it appears in the XML as srgbClr
    // 0000BF, written red, green, blue.
    doc->SetShapeLineColor("Asym_N_01", 12517376);
    doc->SetShapeVisible("N_Line", false);
    // The CR LF line breaks come back as a lone CR each, as the read-back check expects.
    doc->SetShapeText("Textbox_Unplottable", "  7 Collisions\r\n  5 Plotted\r\n  2 Unplottable");
    doc->AppendParagraph("Plotted Collisions", "Heading 1");
    doc->AppendTable({{"Case      ", "Km"}, {"A1", "12.3"}});
    // Saved turns false after any edit and true again only once Save has written the file.
    EXPECT_FALSE(doc->Saved());
    doc->Save();
    EXPECT_TRUE(doc->Saved());

    auto back = office::WordDocument::Open(path_);
    EXPECT_TRUE(back->ShapeVisible("Tbox_N_01i"));
    EXPECT_EQ(back->ShapeText("Tbox_N_01i"), "04");
    EXPECT_EQ(back->ShapeTextColor("Tbox_N_01i"), 33023);
    EXPECT_EQ(back->ShapeLineColor("Asym_N_01"), 12517376);
    EXPECT_FALSE(back->ShapeVisible("N_Line"));
    EXPECT_EQ(back->ShapeText("Textbox_Unplottable"), "  7 Collisions\r  5 Plotted\r  2 Unplottable");
    const auto paragraphs = back->BodyParagraphs();
    ASSERT_GE(paragraphs.size(), 2u);
    // Index 1 holds the heading, so the template's body must already contain a paragraph ahead of
    // the appended one.
    EXPECT_EQ(paragraphs[1], "Plotted Collisions");

    const auto before = Entries(CD_TEMPLATE);
    const auto after = Entries(path_);
    // Equal entry counts together with the loop below mean no entry was added, dropped or
    // rewritten outside document.xml.
    ASSERT_EQ(before.size(), after.size());
    for (const auto& [name, data] : before)
        if (name != "word/document.xml") {
            EXPECT_EQ(after.at(name), data) << name;
        }
    const std::string& xml = after.at("word/document.xml");
    // appended before the section properties, the heading in its style
    EXPECT_LT(xml.find("Plotted Collisions"), xml.rfind("<w:sectPr"));
    // The display name "Heading 1" is written as the style id Heading1, without the space.
    EXPECT_NE(xml.find("<w:pStyle w:val=\"Heading1\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<a:srgbClr val=\"0000BF\"/>"), std::string::npos);
}

// Widths are in twips, 20 to the point. For Arial Node at 22 half-points, 11 points is 220 twips,
// and 2390 / 1000 * 220 = 525.8, which rounds to 526.
TEST(TextWidth, MeasuredInTheFontsOwnWidths) {
    const struct {
        const char* text;
        const char* font;
        int half_points;
        long twips;
    } cases[] = {
        {"Node", "Arial", 22, 526},  // (722 + 3 * 556) / 1000 em of 11 points
        {"Node", "liberation sans", 22, 526},
        {"005", "Arial", 22, 367},
        {"Node", "Times New Roman", 22, 477},
        {"Node", "Courier New", 20, 480},  // 4 * 0.6 em of 10 points
        {"", "Arial", 22, 0},
        {"\xC3\xA9", "Arial", 20, 200},  // one character beyond ASCII: an em
    };
    // Each case names its text and font, so a failing row can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(office::TextWidthTwips(c.text, c.font, c.half_points), c.twips) << c.text << " in " << c.font;
    // a face not known is given at least the room of the known ones
    for (const char* t : {"Node", "Veh", "W", "il"})
        EXPECT_GT(office::TextWidthTwips(t, "Verdana", 22),
                  std::max(office::TextWidthTwips(t, "Arial", 22), office::TextWidthTwips(t, "Times New Roman", 22)))
            << t;
}

// Each column holds its widest text on one line, set in the font of the
// document's default paragraphs, with the cell margins the table declares.
TEST_F(WordDocumentTest, TableColumnsFitTheirTextInTheDocumentsFont) {
    // Collects every gridCol w:w value in document order, and adds the left and right widths found
    // after the first tblCellMar into margins.
    auto column_widths = [](const std::string& xml, long& margins) {
        std::vector<long> out;
        for (size_t at = xml.find("<w:gridCol "); at != std::string::npos; at = xml.find("<w:gridCol ", at + 1))
            out.push_back(std::stol(xml.substr(xml.find("w:w=\"", at) + 5)));
        margins = 0;
        const size_t mar = xml.find("<w:tblCellMar>");
        for (const char* side : {"<w:left ", "<w:right "})
            margins += std::stol(xml.substr(xml.find("w:w=\"", xml.find(side, mar)) + 5));
        return out;
    };
    const std::vector<std::vector<std::string>> rows = {
        {"Case      ", "Seg", "Node", "Veh", "Type2nd1"}, {"10004321", "0050", "10006", "2"}, {"10009999"}};
    const struct {
        const char* what;
        std::string styles_from, styles_to;  // a change to the template's styles
        const char* font;
        int half_points;
    } cases[] = {
        {"the template's defaults", "", "", "Arial", 22},
        {"the default paragraph style's own font and size", "<w:name w:val=\"Normal\"/><w:qFormat/>",
         "<w:name w:val=\"Normal\"/><w:qFormat/><w:rPr><w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier New\"/>"
         "<w:sz w:val=\"28\"/></w:rPr>",
         "Courier New", 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh template copy, because the previous case saved a table
        // into path_.
        fs::remove(path_);
        fs::copy_file(CD_TEMPLATE, path_);
        // Swaps the Normal style's definition in styles.xml for one carrying its own font and
        // size. The buffer passed with freep 0 is not taken over, so styles must stay alive until
        // zip_close writes the entry.
        if (!c.styles_from.empty()) {
            std::string styles = Entries(path_).at("word/styles.xml");
            const size_t at = styles.find(c.styles_from);
            ASSERT_NE(at, std::string::npos) << styles;
            styles.replace(at, c.styles_from.size(), c.styles_to);
            int err = 0;
            zip_t* z = zip_open(path_.c_str(), 0, &err);
            ASSERT_NE(z, nullptr);
            zip_source_t* src = zip_source_buffer(z, styles.data(), styles.size(), 0);
            ASSERT_GE(zip_file_add(z, "word/styles.xml", src, ZIP_FL_OVERWRITE), 0);
            ASSERT_EQ(zip_close(z), 0);
        }
        auto doc = office::WordDocument::Open(path_);
        doc->AppendTable(rows);
        doc->Save();
        long margins = 0;
        const auto widths = column_widths(Entries(path_).at("word/document.xml"), margins);
        ASSERT_EQ(widths.size(), 5u);
        for (size_t col = 0; col < widths.size(); ++col) {
            long widest = 0;
            for (const auto& row : rows)
                if (col < row.size())
                    widest = std::max(widest, office::TextWidthTwips(row[col], c.font, c.half_points));
            // For example, a widest text of 526 twips needs at least 526 + margins + 20.
            EXPECT_GE(widths[col], widest + margins + 20) << "column " << col;  // the grid lines: 2 x 1/2 point
            // The same 526 allows at most 578 + margins + 200, so a column is not padded far past
            // its text.
            EXPECT_LE(widths[col], widest * 11 / 10 + margins + 200) << "column " << col;  // and not much more
        }
    }
}

// Hiding a text box must also mark the run holding its text with w:vanish, and showing the box
// again must remove that mark.
TEST_F(WordDocumentTest, HiddenTextBoxHidesItsText) {
    auto doc = office::WordDocument::Open(path_);
    doc->SetShapeText("Textbox_CountKey", "legend");
    doc->SetShapeVisible("Textbox_CountKey", false);
    doc->Save();
    std::string xml = Entries(path_).at("word/document.xml");
    const size_t at = xml.find("name=\"Textbox_CountKey\"");
    ASSERT_NE(at, std::string::npos);
    const size_t text = xml.find(">legend<", at);
    // Searches back from the text to the start of its run, so only that run's properties are
    // checked for w:vanish.
    const size_t run = xml.rfind("<w:r>", text);
    EXPECT_NE(xml.substr(run, text - run).find("<w:vanish/>"), std::string::npos);

    doc->SetShapeVisible("Textbox_CountKey", true);
    doc->Save();
    xml = Entries(path_).at("word/document.xml");
    const size_t run2 = xml.rfind("<w:r>", xml.find(">legend<"));
    EXPECT_EQ(xml.substr(run2, xml.find(">legend<") - run2).find("<w:vanish/>"), std::string::npos);
}

// An unknown style name makes AppendParagraph throw office::Error, and an unknown shape name makes
// SetShapeVisible throw.
TEST_F(WordDocumentTest, StylesByNameWithoutCase) {
    auto doc = office::WordDocument::Open(path_);
    EXPECT_TRUE(doc->HasParagraphStyle("Heading 1"));
    EXPECT_TRUE(doc->HasParagraphStyle("Normal"));
    EXPECT_FALSE(doc->HasParagraphStyle("Heading 7"));
    EXPECT_THROW(doc->AppendParagraph("x", "Heading 7"), office::Error);
    EXPECT_THROW(doc->SetShapeVisible("Nothing", true), office::Error);
}

// A failed SaveAs must throw, leave the folder in the way untouched, leave no temporary file, and
// keep the document's path and unsaved state.
TEST_F(WordDocumentTest, FailedWriteLeavesNothingBehind) {
    auto doc = office::WordDocument::Open(path_);
    doc->SetShapeVisible("N_Line", false);
    // a folder where the file should go: the rename into place fails
    const fs::path in_the_way = dir_ / "taken.docx";
    fs::create_directories(in_the_way / "x");
    EXPECT_THROW(doc->SaveAs(in_the_way.string()), office::Error);
    EXPECT_TRUE(fs::is_directory(in_the_way / "x"));
    // The listing must hold exactly these two names, so any leftover temporary file in dir_ would
    // fail the test.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"d.docx", "taken.docx"}));
    EXPECT_EQ(doc->FullName(), path_);
    EXPECT_FALSE(doc->Saved());
}

// Releasing the application writes the edited document, closes its documents, and launches the
// file through the shell exactly once with the path as the last argument.
TEST_F(WordDocumentTest, ReleaseWritesAndShowsTheDocument) {
    auto launcher = std::make_shared<shell::RecordingLauncher>();
    shell::SetLauncher(launcher);
    auto app = office::WordApplication::Start();
    app->DocumentsOpen(path_).SetShapeVisible("N_Line", false);
    app->SetVisible(true);
    app->Release();
    // The recording launcher is uninstalled before any ASSERT can end the test early.
    shell::SetLauncher(nullptr);
    EXPECT_EQ(app->DocumentCount(), 0);
    EXPECT_FALSE(office::WordDocument::Open(path_)->ShapeVisible("N_Line"));
    ASSERT_EQ(launcher->calls.size(), 1u);
    EXPECT_EQ(launcher->calls[0].argv.back(), path_);
}

}  // namespace
