/*
 * Tests CreateCollisionDiagram, which copies cd_base.docx from the program folder into a numbered
 * ClsnDiag_ document, shows or hides its named drawing objects for the intersection type, fills
 * the count boxes and tables, and then opens the file through the shell launcher. DiagramDocTest
 * reads an extract with Read_CDE through Load, and Build passes the selected location keys, the
 * type, the count mode and the tables flag. Results are checked by reopening the saved document as
 * an office::WordDocument. Failures are expected as message boxes, and the folder must then be
 * left as it was.
 */
#include "mapping/CollisionDiagramDoc.h"

#include <gtest/gtest.h>
#include <zip.h>

#include "common/TessawinMod.h"
#include "mapping/CollisionDiagram.h"
#include "mapping/frmCollisionDiagrams.h"
#include "platform/shell/shell.h"
#include "tests/mapping/diagram_support.h"
#include "tests/support/folder_snapshot.h"
#include "tests/tools/small_disk.h"

namespace {

using diagram_test::Clsn;
using diagram_test::Extract;
namespace fs = std::filesystem;

// Rewrites one text in the template's document part (a template of our own
// that lacks something).
void EditTemplate(const std::string& from, const std::string& to, const std::string& find,
                  const std::string& replace) {
    // Copies the template, then rewrites word/document.xml inside the copy, replacing only the
    // first match of find.
    std::string bytes = diagram_test::ReadFile(from);
    diagram_test::WriteFile(to, bytes);
    int err = 0;
    zip_t* z = zip_open(to.c_str(), 0, &err);
    ASSERT_NE(z, nullptr);
    zip_file_t* f = zip_fopen(z, "word/document.xml", 0);
    std::string xml;
    char buf[65536];
    zip_int64_t got;
    while ((got = zip_fread(f, buf, sizeof buf)) > 0) xml.append(buf, static_cast<size_t>(got));
    zip_fclose(f);
    const size_t at = xml.find(find);
    ASSERT_NE(at, std::string::npos);
    xml.replace(at, find.size(), replace);
    // With freep 0 libzip does not own xml, and the buffer is only read at zip_close, so xml must
    // live until then.
    zip_source_t* src = zip_source_buffer(z, xml.data(), xml.size(), 0);
    // ZIP_FL_OVERWRITE replaces the existing entry of the same name instead of failing.
    zip_file_add(z, "word/document.xml", src, ZIP_FL_OVERWRITE);
    ASSERT_EQ(zip_close(z), 0);
}

class DiagramDocTest : public diagram_test::DiagramTest {
protected:
    void SetUp() override {
        DiagramTest::SetUp();
        // The recording launcher takes the place of the real one, so opening the finished document
        // is recorded, not run.
        launcher_ = std::make_shared<shell::RecordingLauncher>();
        shell::SetLauncher(launcher_);
        program_ = PROGRAM_FOLDER;
    }
    void TearDown() override {
        shell::SetLauncher(nullptr);
        DiagramTest::TearDown();
    }
    // Loads rows as run1.csv.
    void Load(const std::vector<Clsn>& rows) {
        // Extract turns the rows into extract CSV text; Read_CDE must read back one record per
        // row.
        cde_ = Write("run1.csv", Extract(rows));
        Read_CDE(cde_);
        ASSERT_EQ(CDE_RecordCount, static_cast<int16_t>(rows.size()));
    }
    void Build(const std::vector<std::string>& keys, int16_t type, int16_t mode, bool tables) {
        // Entry 0 of the selection stays empty; a selection of just {""} means all collisions.
        std::vector<std::string> selected{""};
        selected.insert(selected.end(), keys.begin(), keys.end());
        CreateCollisionDiagram(TheCollisionDiagramsForm(), program_, dir_.string(), cde_, selected, type, mode, tables,
                               "2020-01-01", "2020-12-31");
    }
    std::unique_ptr<office::WordDocument> Open(const std::string& name) {
        return office::WordDocument::Open(Path(name));
    }
    std::string StatusText() { return TheCollisionDiagramsForm().lblStatus.Caption(); }

    std::shared_ptr<shell::RecordingLauncher> launcher_;
    std::string program_;
    std::string cde_;
};

// Northbound... from the north: 1 fatal and 3 PDO on diagram 1; one
// unplottable (opposite directions).
std::vector<Clsn> FourAtOneSymbol() {
    // An empty second direction keeps these rows plottable, and the kld values sort them into
    // fatal and PDO.
    Clsn fatal;
    fatal.dir2 = "";
    fatal.kld = "1";
    Clsn pdo = fatal;
    pdo.kld = "0";
    Clsn bad;  // N and S on diagram 1
    return {fatal, pdo, pdo, pdo, bad};
}

// Type 2 with mode 2 gives separate fatal, injury and PDO counts, and tables adds the lists.
TEST_F(DiagramDocTest, SeparateCountsTitlesAndTables) {
    Load(FourAtOneSymbol());
    Build({}, 2, 2, true);
    EXPECT_TRUE(ui_->shown.empty());
    EXPECT_EQ(StatusText(), "Collision Diagram complete.");
    auto doc = Open("ClsnDiag_run1.docx");

    // no south leg
    for (const char* hidden : {"SWcorner", "SEcorner", "N_Line", "E_Line", "W_Line"})
        EXPECT_FALSE(doc->ShapeVisible(hidden)) << hidden;
    for (const char* shown : {"NWcorner", "NEcorner", "S_Line"}) EXPECT_TRUE(doc->ShapeVisible(shown)) << shown;

    // the one symbol, red, with its three counts
    for (const std::string& name : doc->ShapeNames())
        if (name.rfind("Asym", 0) == 0) {
            EXPECT_EQ(doc->ShapeVisible(name), name == "Asym_N_01") << name;
        }
    // The symbol takes the colour of the worst severity in its group, fatal here.
    EXPECT_EQ(doc->ShapeLineColor("Asym_N_01"), kFatalColour);
    const std::tuple<const char*, const char*, int32_t> boxes[] = {
        {"Tbox_N_01f", "01", kFatalColour}, {"Tbox_N_01i", "00", kInjuryColour}, {"Tbox_N_01p", "03", kPDOColour}};
    for (const auto& [name, text, colour] : boxes) {
        EXPECT_TRUE(doc->ShapeVisible(name)) << name;
        EXPECT_EQ(doc->ShapeText(name), text) << name;
        EXPECT_EQ(doc->ShapeTextColor(name), colour) << name;
    }
    EXPECT_FALSE(doc->ShapeVisible("Tbox_N_02i"));

    // Counts are right-aligned to three places and joined with '\r' inside the shape.
    EXPECT_EQ(doc->ShapeText("Textbox_Unplottable"), "  5 Collisions\r  4 Plotted\r  1 Unplottable");
    EXPECT_EQ(doc->ShapeText("Textbox_SegNode"), "All Collisions");
    EXPECT_EQ(doc->ShapeText("Textbox_CDEname"), "run1");
    EXPECT_EQ(doc->ShapeText("Textbox_Dates"), "2020-01-01 - 2020-12-31");
    for (const char* shown : {"Textbox_CDEname", "Textbox_Dates", "Textbox_CountKey"})
        EXPECT_TRUE(doc->ShapeVisible(shown)) << shown;

    // a table of each group, a row per collision below the heading row
    EXPECT_EQ(doc->TableRowCounts(), (std::vector<int32_t>{5, 2}));
    const auto p = doc->BodyParagraphs();
    EXPECT_NE(std::find(p.begin(), p.end(), "Plotted Collisions"), p.end());
    EXPECT_NE(std::find(p.begin(), p.end(), "Unplottable Collisions"), p.end());

    // shown to the user
    ASSERT_EQ(launcher_->calls.size(), 1u);
    // The last argument passed to the launcher is the saved document.
    EXPECT_EQ(launcher_->calls[0].argv.back(), Path("ClsnDiag_run1.docx"));
}

// Mode 1 puts the total, 04, in the middle box coloured by the worst severity and hides the
// others; type 1 hides all four leg lines.
TEST_F(DiagramDocTest, TotalAndNoCounts) {
    Load(FourAtOneSymbol());
    Build({}, 1, 1, false);
    auto total = Open("ClsnDiag_run1.docx");
    EXPECT_EQ(total->ShapeText("Tbox_N_01i"), "04");
    EXPECT_EQ(total->ShapeTextColor("Tbox_N_01i"), kFatalColour);
    EXPECT_FALSE(total->ShapeVisible("Tbox_N_01f"));
    EXPECT_FALSE(total->ShapeVisible("Tbox_N_01p"));
    EXPECT_FALSE(total->ShapeVisible("Textbox_CountKey"));
    EXPECT_TRUE(total->TableRowCounts().empty());
    for (const char* line : {"N_Line", "S_Line", "E_Line", "W_Line"}) EXPECT_FALSE(total->ShapeVisible(line));

    // Mode 0 hides every count box but keeps the symbol; the name takes #1 because the first file
    // exists.
    Build({}, 1, 0, false);
    auto none = Open("ClsnDiag_run1#1.docx");
    for (const char* box : {"Tbox_N_01f", "Tbox_N_01i", "Tbox_N_01p"}) EXPECT_FALSE(none->ShapeVisible(box));
    EXPECT_FALSE(none->ShapeVisible("Textbox_CountKey"));
    EXPECT_TRUE(none->ShapeVisible("Asym_N_01"));
}

TEST_F(DiagramDocTest, NamesAreNumberedAndNeverOverwritten) {
    Clsn a;
    a.dir2 = "";
    Load({a});
    // The first key after entry 0 becomes the name suffix; '.' and '/' in it become '_'.
    EXPECT_EQ(ClsnDiag_FileName(dir_.string(), cde_, {""}), Path("ClsnDiag_run1.docx"));
    EXPECT_EQ(ClsnDiag_FileName(dir_.string(), cde_, {"", "S01230123", "N1"}), Path("ClsnDiag_run1_S01230123.docx"));
    // a key that would leave the folder stays in it
    EXPECT_EQ(ClsnDiag_FileName(dir_.string(), cde_, {"", "N../x"}), Path("ClsnDiag_run1_N___x.docx"));
    Write("ClsnDiag_run1.docx", "earlier");
    EXPECT_EQ(ClsnDiag_FileName(dir_.string(), cde_, {""}), Path("ClsnDiag_run1#1.docx"));
    for (int n = 1; n <= 99; ++n) Write("ClsnDiag_run1#" + std::to_string(n) + ".docx", "earlier");
    // When #1 to #99 all exist, no name is left and the build stops with a box, writing and
    // opening nothing.
    EXPECT_EQ(ClsnDiag_FileName(dir_.string(), cde_, {""}), "");

    ui_->ExpectMsgBox(ui::vbOK, "and #1 to #99 of it exist already");
    Build({}, 1, 2, false);
    EXPECT_EQ(diagram_test::ReadFile(Path("ClsnDiag_run1#99.docx")), "earlier");
    EXPECT_TRUE(launcher_->calls.empty());
}

TEST_F(DiagramDocTest, SelectedLocationsLabelTheDiagramAndAreListed) {
    std::vector<Clsn> rows;
    // Seven rows at different distances give seven location keys; entry 0 of CDE_LocationKeys is
    // skipped, as in a selection.
    for (int i = 0; i < 7; ++i) {
        Clsn r;
        r.dir2 = "";
        r.km = std::to_string(i) + ".5";
        rows.push_back(r);
    }
    Load(rows);
    std::vector<std::string> keys;
    for (size_t i = 1; i < CDE_LocationKeys.size(); ++i) keys.push_back(CDE_LocationKeys[i]);
    EXPECT_EQ(DiagramLocationLabel({"", keys[0]}), "Seg 0123  0.5 km");
    // More than one key adds " +" to the label of the first.
    EXPECT_EQ(DiagramLocationLabel({"", "N10002000", "S01230005"}), "Node 1000  2000 +");

    Build({keys.begin(), keys.begin() + 6}, 1, 2, false);
    auto six = Open("ClsnDiag_run1_S01230005.docx");
    EXPECT_EQ(six->ShapeText("Textbox_SegNode"), "Seg 0123  0.5 km +");
    std::vector<std::string> p = six->BodyParagraphs();
    // Paragraphs of the six-location build: the drawing's, the heading, then one line per
    // location.
    ASSERT_EQ(p.size(), 8u);  // the drawing's paragraph, the heading, six locations
    EXPECT_EQ(p[1], "Collisions were counted at the following locations in the Collision Data Extract:");
    EXPECT_EQ(p[2], "Seg  0123   0.5");
    EXPECT_EQ(six->ShapeText("Textbox_Unplottable"), "6 Collisions\rAll Plotted");

    Build(keys, 1, 2, false);
    p = Open("ClsnDiag_run1_S01230005#1.docx")->BodyParagraphs();
    // Seven locations put a page break after the drawing, so ten paragraphs.
    ASSERT_EQ(p.size(), 10u);
    EXPECT_EQ(p[1], "\f");  // seven locations start a new page
}

TEST_F(DiagramDocTest, WhatTheTemplateLacksIsNamedBeforeAnythingIsWritten) {
    Load(FourAtOneSymbol());
    program_ = Path("prog");
    // The edited template lives in a program folder of its own, so the shared one is not touched.
    fs::create_directories(program_);
    EditTemplate(std::string(PROGRAM_FOLDER) + "cd_base.docx", program_ + "/cd_base.docx", "name=\"Tbox_N_01p\"",
                 "name=\"Tbox_N_01q\"");
    ui_->ExpectMsgBox(ui::vbOK, "drawing object \"Tbox_N_01p\"");
    // Separate counts need Tbox_N_01p, so its absence is reported before the copy is written.
    Build({}, 1, 2, false);
    EXPECT_FALSE(fs::exists(Path("ClsnDiag_run1.docx")));

    // total counts do not need it
    Build({}, 1, 1, false);
    EXPECT_TRUE(fs::exists(Path("ClsnDiag_run1.docx")));
}

TEST_F(DiagramDocTest, CopyFailuresStopTheBuild) {
    Load(FourAtOneSymbol());
    // the target open in another program
    Write(".~lock.ClsnDiag_run1.docx#", "user");
    ui_->ExpectMsgBox(ui::vbOK, "\r\n\r\nThe document is open in another program.");
    Build({}, 1, 2, false);
    EXPECT_FALSE(fs::exists(Path("ClsnDiag_run1.docx")));
    fs::remove(Path(".~lock.ClsnDiag_run1.docx#"));
    // no template
    program_ = Path("empty");
    ui_->ExpectMsgBox(ui::vbOK, "cd_base.docx\r\nTo " + Path("ClsnDiag_run1.docx") +
                                    "\r\n\r\nThe template is not in the program folder.");
    Build({}, 1, 2, false);
    EXPECT_FALSE(fs::exists(Path("ClsnDiag_run1.docx")));
    EXPECT_TRUE(launcher_->calls.empty());
}

// After a diagram, builds that stop leave it and add nothing beside it.
TEST_F(DiagramDocTest, ABuildThatStopsLeavesTheFolderAsItWas) {
    Load(FourAtOneSymbol());
    Build({}, 1, 2, false);
    ASSERT_TRUE(fs::exists(Path("ClsnDiag_run1.docx")));
    // The next build would be #1, and its lock file stops it.
    Write(".~lock.ClsnDiag_run1#1.docx#", "user");
    const auto before = testsupport::FolderFiles(dir_.string());
    ui_->ExpectMsgBox(ui::vbOK, "The document is open in another program.");
    Build({}, 1, 2, false);
    EXPECT_EQ(testsupport::FolderFiles(dir_.string()), before);
    fs::remove(Path(".~lock.ClsnDiag_run1#1.docx#"));
    program_ = Path("empty");
    ui_->ExpectMsgBox(ui::vbOK, "The template is not in the program folder.");
    Build({}, 1, 2, false);
    auto after = testsupport::FolderFiles(dir_.string());
    // The lock file was removed before the second build, so it is put back into the snapshot for
    // the comparison.
    after[".~lock.ClsnDiag_run1#1.docx#"] = "user";
    EXPECT_EQ(after, before);
}

// A diagram that cannot be saved once made (the disk holds the template's
// copy, not a second file beside it) leaves no copy of the template.
TEST_F(DiagramDocTest, ADiagramNotSavedLeavesNoFile) {
    testfiles::SmallDisk disk(20);
    // The mounted file system is too small to hold both the template's copy and the saved diagram.
    if (!disk.ok()) GTEST_SKIP() << "no right to mount a small file system";
    Load(FourAtOneSymbol());
    const std::string folder = disk.file("");
    ui_->ExpectMsgBox(ui::vbOK, "Error while making the collision diagram " + folder);
    CreateCollisionDiagram(TheCollisionDiagramsForm(), program_, folder, cde_, {""}, 1, 2, false, "2020-01-01",
                           "2020-12-31");
    // Every queued box was shown, and the copy left by the failed save was removed.
    EXPECT_TRUE(ui_->script.empty());
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(DiagramDocTest, NothingPlottableMakesNoFile) {
    Clsn bad;
    // The only row is unplottable, so there is nothing to draw.
    Load({bad});
    ui_->ExpectMsgBox(ui::vbOK, "but none were plottable.");
    Build({}, 1, 2, false);
    EXPECT_FALSE(fs::exists(Path("ClsnDiag_run1.docx")));
}

TEST_F(DiagramDocTest, TypeOutsideTheSevenKeepsTheRoadAsDrawn) {
    Load(FourAtOneSymbol());
    // Type 8 is reported, but the build still finishes with every road shape left visible.
    ui_->ExpectMsgBox(ui::vbOK, "Incorrect Intersection Type\r\n Must Be Types 1 - 7 Only");
    Build({}, 8, 2, false);
    auto doc = Open("ClsnDiag_run1.docx");
    for (const char* o : {"N_Line", "S_Line", "NWcorner", "SEcorner"}) EXPECT_TRUE(doc->ShapeVisible(o)) << o;
}

TEST(DiagramColourTest, WorstSeverityAndHexValues) {
    // The first nonzero count among fatal, injury and PDO picks the colour.
    EXPECT_EQ(WorstSeverityColour(1, 5, 5), 255);
    EXPECT_EQ(WorstSeverityColour(0, 1, 5), 33023);
    EXPECT_EQ(WorstSeverityColour(0, 0, 1), 12517376);
    // Colours keep red in the low byte: 33023 is 0x0080FF, written as FF8000.
    EXPECT_EQ(office::WordColorHex(255), "FF0000");
    EXPECT_EQ(office::WordColorHex(33023), "FF8000");
    EXPECT_EQ(office::WordColorHex(12517376), "0000BF");
    // Without unplottables the text is just the total and "All Plotted"; otherwise numbers are
    // right-aligned to three places, so the four-digit 1000 gets no padding.
    EXPECT_EQ(UnplottableText(5, 0), "5 Collisions\r\nAll Plotted");
    EXPECT_EQ(UnplottableText(5, 2), "  7 Collisions\r\n  5 Plotted\r\n  2 Unplottable");
    EXPECT_EQ(UnplottableText(995, 5), "1000 Collisions\r\n995 Plotted\r\n  5 Unplottable");
}

}  // namespace
