// A finished diagram rendered by LibreOffice: the texts drawn, and the
// severity colours only where the counts put them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "mapping/CollisionDiagram.h"
#include "mapping/CollisionDiagramDoc.h"
#include "mapping/frmCollisionDiagrams.h"
#include "platform/shell/shell.h"
#include "tests/mapping/diagram_support.h"
#include "tests/support/soffice.h"
#include "tools/cd_template/cd_layout.h"

namespace {

using diagram_test::Clsn;
namespace fs = std::filesystem;

// Pixels per inch, used both to rasterise the page and to scale layout coordinates. Layout
// positions multiplied by it give pixels, so they are in inches, and the two uses must stay equal.
constexpr int kDpi = 50;

// An RGB raster of three bytes per pixel, stored row by row. at(x, y) points at the pixel's red
// byte: with w = 400, at(2, 1) is offset (1*400 + 2)*3 = 1206.
struct Image {
    int w = 0, h = 0;
    std::string px;
    const unsigned char* at(int x, int y) const {
        return reinterpret_cast<const unsigned char*>(px.data()) + (static_cast<size_t>(y) * w + x) * 3;
    }
};

// Reads the text header "magic width height maxval" and then exactly w*h*3 bytes, so it expects
// one byte per sample. The magic is read but not checked.
Image ReadPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    Image img;
    in >> magic >> img.w >> img.h >> maxval;
    // Skips the single whitespace byte that ends the header; without it, every pixel would be
    // shifted by one byte.
    in.get();
    img.px.resize(static_cast<size_t>(img.w) * img.h * 3);
    in.read(img.px.data(), static_cast<std::streamsize>(img.px.size()));
    return img;
}

// Each channel must differ by less than 60 from the target, which absorbs rendering shades. For
// example, (230, 40, 20) counts as red (255, 0, 0), with differences 25, 40 and 20.
bool Near(const unsigned char* p, int r, int g, int b) {
    return std::abs(p[0] - r) < 60 && std::abs(p[1] - g) < 60 && std::abs(p[2] - b) < 60;
}

// The object's rectangle in pixels, widened by margin on every side. With x = 1 and w = 0.5 at 50
// dpi and margin 2, pixel columns 48 through 77 are inside.
bool Inside(const cdlayout::Object& o, int x, int y, int margin = 2) {
    return x >= o.x * kDpi - margin && x <= (o.x + o.w) * kDpi + margin && y >= o.y * kDpi - margin &&
           y <= (o.y + o.h) * kDpi + margin;
}

// SetUp installs a RecordingLauncher for diagram creation. Each test sets the launcher back to
// null before converting and running the PDF tools, the same state TearDown leaves.
class DiagramInterop : public diagram_test::DiagramTest {
protected:
    void SetUp() override {
        DiagramTest::SetUp();
        launcher_ = std::make_shared<shell::RecordingLauncher>();
        shell::SetLauncher(launcher_);
    }
    void TearDown() override {
        // Undoes SetUp in reverse order, launcher first, then the base fixture.
        shell::SetLauncher(nullptr);
        DiagramTest::TearDown();
    }
    std::shared_ptr<shell::RecordingLauncher> launcher_;
};

// One collision of each severity, on two diagram codes. The text must name only diagrams 1 and 4,
// and each severity colour may appear only in its own symbol, its count boxes and the legend.
TEST_F(DiagramInterop, RendersOnlyWhatTheCountsShow) {
    Clsn fatal;  // from the north, diagram 1
    // With the second direction empty, diagram 1 is plottable; the classification tests show
    // opposite directions on diagram 1 make it unplottable.
    fatal.dir2 = "";
    fatal.kld = "1";
    Clsn injury;  // from the east, diagram 4
    injury.dir1 = "E";
    injury.dir2 = "";
    injury.inj = "1";
    injury.diagram = "4";
    // Copied from injury, so it keeps diagram 4 and the empty second direction; only the approach
    // and the injury count change.
    Clsn pdo = injury;  // from the south, diagram 4
    pdo.dir1 = "S";
    pdo.inj = "0";
    const std::string cde = Write("run1.csv", diagram_test::Extract({fatal, injury, pdo}));
    Read_CDE(cde);
    ASSERT_EQ(CDE_RecordCount, 3);
    // The selection {""} with no keys after the placeholder takes every location, as Count({})
    // does in the unit tests.
    CreateCollisionDiagram(TheCollisionDiagramsForm(), PROGRAM_FOLDER, dir_.string(), cde, {""}, 2, 2, false,
                           "2020-01-01", "2020-12-31");
    const std::string docx = Path("ClsnDiag_run1.docx");
    ASSERT_TRUE(fs::exists(docx));

    shell::SetLauncher(nullptr);
    // The profile directory lives under the test directory, so the conversion does not use a
    // shared user profile.
    testsupport::soffice_convert(docx, "pdf", dir_.string(), (dir_ / "profile").string());
    const std::string pdf = Path("ClsnDiag_run1.pdf");
    ASSERT_TRUE(fs::exists(pdf));
    ASSERT_TRUE(shell::RunAndWait({"pdftotext", "-layout", pdf, Path("d.txt")}).started);
    // Only page 1 is rendered. pdftoppm picks the suffix after "pg", so the file is found below by
    // its prefix.
    ASSERT_TRUE(shell::RunAndWait({"pdftoppm", "-r", std::to_string(kDpi), "-f", "1", "-l", "1", pdf, Path("pg")})
                    .started);

    const std::string text = diagram_test::ReadFile(Path("d.txt"));
    for (const char* shown : {"All Collisions", "run1", "2020-01-01 - 2020-12-31", "3 Collisions", "All Plotted",
                              "Fatal", "Injury", "PDO", "D01", "D04"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown;
    // Diagram codes with no collisions must not be labelled.
    for (const char* hidden : {"D02", "D03", "D17"}) EXPECT_EQ(text.find(hidden), std::string::npos) << hidden;

    std::string page;
    // rfind(..., 0) == 0 is a prefix test. Only one page is rendered, so at most one file matches.
    for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename().string().rfind("pg", 0) == 0) page = e.path().string();
    ASSERT_FALSE(page.empty());
    const Image img = ReadPpm(page);
    ASSERT_GT(img.w, 300);

    // where each colour may appear: its symbol, the count boxes of its
    // severity, and the legend
    const std::vector<std::string> shown_symbols = {"Asym_N_01", "Asym_E_04", "Asym_S_04"};
    // A severity colour, the layout objects where it may appear, and the symbol that must show it.
    // Count boxes end in f, i or p for fatal, injury or PDO.
    struct Colour {
        const char* name;
        int r, g, b;
        std::vector<std::string> allowed;
        std::string symbol;
    } colours[] = {
        {"red", 255, 0, 0, {"Asym_N_01", "Tbox_N_01f", "Tbox_E_04f", "Tbox_S_04f", "Textbox_CountKey"}, "Asym_N_01"},
        {"orange", 255, 128, 0, {"Asym_E_04", "Tbox_N_01i", "Tbox_E_04i", "Tbox_S_04i", "Textbox_CountKey"},
         "Asym_E_04"},
        {"blue", 0, 0, 191, {"Asym_S_04", "Tbox_N_01p", "Tbox_E_04p", "Tbox_S_04p", "Textbox_CountKey"}, "Asym_S_04"},
    };
    // Any matching pixel outside all allowed objects is stray, even inside another colour's
    // symbol. More than five pixels on its own symbol prove the symbol was drawn.
    for (const Colour& c : colours) {
        int stray = 0, on_symbol = 0;
        for (int y = 0; y < img.h; ++y) {
            for (int x = 0; x < img.w; ++x) {
                if (!Near(img.at(x, y), c.r, c.g, c.b)) continue;
                bool ok = false;
                // Find is dereferenced directly, so every name listed must exist in the layout.
                for (const auto& name : c.allowed) ok = ok || Inside(*cdlayout::Find(name), x, y);
                if (!ok) ++stray;
                if (Inside(*cdlayout::Find(c.symbol), x, y)) ++on_symbol;
            }
        }
        EXPECT_EQ(stray, 0) << c.name << " pixels outside their objects";
        EXPECT_GT(on_symbol, 5) << c.name << " symbol not drawn";
    }

    // hidden symbols and boxes away from everything shown draw nothing
    std::vector<const cdlayout::Object*> shown;
    // Everything allowed to draw: all text boxes, objects named from a shown symbol, and count
    // boxes whose characters 5 to 8 give a shown symbol. For example, "Tbox_N_01f".substr(5, 4) is
    // "N_01", which gives "Asym_N_01".
    for (const auto& o : cdlayout::Objects())
        if (o.kind == cdlayout::Kind::TextBox || std::find(shown_symbols.begin(), shown_symbols.end(),
                                                            o.name.substr(0, 9)) != shown_symbols.end() ||
            (o.kind == cdlayout::Kind::CountBox &&
             std::find(shown_symbols.begin(), shown_symbols.end(), "Asym_" + o.name.substr(5, 4)) !=
                 shown_symbols.end()))
            shown.push_back(&o);
    // Counts the hidden objects examined; requiring more than 200 shows the layout scan really
    // ran.
    int checked = 0;
    for (const auto& o : cdlayout::Objects()) {
        if (o.kind != cdlayout::Kind::Symbol && o.kind != cdlayout::Kind::CountBox) continue;
        if (o.letter == 'Z' || std::find(shown.begin(), shown.end(), &o) != shown.end()) continue;
        int dark = 0;
        // The rectangle shrinks by one pixel on each side, so edges shared with neighbours are not
        // sampled.
        for (int y = static_cast<int>(o.y * kDpi) + 1; y < (o.y + o.h) * kDpi - 1; ++y)
            for (int x = static_cast<int>(o.x * kDpi) + 1; x < (o.x + o.w) * kDpi - 1; ++x) {
                bool near_shown = false;
                // A 3-pixel margin around shown objects tolerates their strokes spilling over.
                for (const auto* s : shown) near_shown = near_shown || Inside(*s, x, y, 3);
                const unsigned char* p = img.at(x, y);
                // A pixel is dark if any channel is below 200; blank paper is near white.
                if (!near_shown && (p[0] < 200 || p[1] < 200 || p[2] < 200)) ++dark;
            }
        EXPECT_EQ(dark, 0) << o.name << " draws although hidden";
        ++checked;
    }
    EXPECT_GT(checked, 200);
}

// The data tables as LibreOffice lays them out: every cell on one line, so
// each row reads whole on one line of the page's text.
TEST_F(DiagramInterop, DataTablesKeepEachCellOnOneLine) {
    // Kilometre marks with one, two and three digits before the point, to show that wider values
    // still fit their cell.
    std::vector<Clsn> rows;
    for (const char* km : {"0.3", "12.35", "104.9"}) {
        Clsn c;
        // rows.size() is taken before the push, giving cases 10004321, 10004322 and 10004323.
        c.accase = std::string("1000") + std::to_string(4321 + rows.size());
        c.seg = "0050";
        c.km = km;
        c.node = "10006";
        c.dir2 = "";  // from the north, diagram 1
        c.type2 = "Rollover";
        rows.push_back(c);
    }
    // Without any direction this record cannot be plotted, yet it still has a row in the tables.
    Clsn unplottable = rows.front();  // no direction
    unplottable.accase = "10009999";
    unplottable.dir1 = "";
    unplottable.dir2 = "";
    rows.push_back(unplottable);
    const std::string cde = Write("tables.csv", diagram_test::Extract(rows));
    Read_CDE(cde);
    ASSERT_EQ(CDE_RecordCount, 4);
    // Passes true where the first test passes false; this test expects two table headings.
    CreateCollisionDiagram(TheCollisionDiagramsForm(), PROGRAM_FOLDER, dir_.string(), cde, {""}, 2, 2, true,
                           "2020-01-01", "2020-12-31");
    const std::string docx = Path("ClsnDiag_tables.docx");
    ASSERT_TRUE(fs::exists(docx));

    shell::SetLauncher(nullptr);
    testsupport::soffice_convert(docx, "pdf", dir_.string(), (dir_ / "profile").string());
    const std::string pdf = Path("ClsnDiag_tables.pdf");
    ASSERT_TRUE(fs::exists(pdf));
    ASSERT_TRUE(shell::RunAndWait({"pdftotext", "-layout", pdf, Path("t.txt")}).started);
    std::vector<std::string> lines;
    std::istringstream text(diagram_test::ReadFile(Path("t.txt")));
    for (std::string l; std::getline(text, l);) lines.push_back(l);

    // the cells of a row, left to right, all on one line
    auto on_one_line = [&](const std::vector<std::string>& cells) {
        for (const std::string& l : lines) {
            size_t at = 0;
            bool all = true;
            for (const std::string& c : cells) {
                at = l.find(c, at);
                if (at == std::string::npos) {
                    all = false;
                    break;
                }
                at += c.size();
            }
            if (all) return true;
        }
        return false;
    };
    const std::vector<std::string> heading = {"Case", "Date", "Seg",  "Km",   "Node", "Inj",
                                              "Kld",  "Veh",  "Dir1", "Dir2", "Diag", "Type2nd1"};
    // Exactly two lines hold both the first and the last heading.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) {
                                return l.find("Case") != std::string::npos && l.find("Type2nd1") != std::string::npos;
                            }),
              2)
        << "a heading for each table";
    EXPECT_TRUE(on_one_line(heading));
    // The second direction is empty, so no cell stands between "N" and the diagram code "1".
    EXPECT_TRUE(on_one_line({"10004321", "2020-01-01", "0050", "0.3", "10006", "0", "0", "2", "N", "1", "Rollover"}));
    // Only the leading cells are checked, where the kilometre width differs.
    EXPECT_TRUE(on_one_line({"10004322", "2020-01-01", "0050", "12.35", "10006"}));
    EXPECT_TRUE(on_one_line({"10004323", "2020-01-01", "0050", "104.9", "10006"}));
    // With no first direction, the vehicle count "2" is followed directly by the diagram code "1".
    EXPECT_TRUE(on_one_line({"10009999", "2020-01-01", "0050", "0.3", "10006", "0", "0", "2", "1", "Rollover"}));
}

}  // namespace
