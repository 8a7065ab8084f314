/*
 * Tests the split of a collision detail report into one RTF file per collision, and the date and
 * area HTML index pages built from those files. Report builds a small synthetic report from Page
 * values, Split writes it into data_ and runs SplitDetailReport into out_, and Written and
 * RtfFault check what lands there. The tab tests instead set the form's folder and file fields and
 * click the split button, queueing the message boxes and input answers they expect beforehand. The
 * area table is filled in SetUp and emptied in TearDown, so any test that clears it must get its
 * areas from an inventory database.
 */
#include "collisions/WebRep.h"

#include <gtest/gtest.h>

#include "common/DataFolders.h"
#include "inventory/HMZ_Database.h"
#include "tests/collisions/collisions_support.h"
#include "tests/support/folder_snapshot.h"

namespace {

using namespace collisions_test;

// One page of a synthetic report: an empty caseNo gives a continuation page, and extraLines
// appends that many "line k" lines to the page.
struct Page {
    std::string caseNo;  // "" for a continuation page
    std::string date = "2015-03-04";
    std::string area = "11";
    int extraLines = 0;
};

// One value line: a paragraph group that opens and closes on the same line, with v as its text.
std::string Value(const std::string& v) {
    return "{\\pard \\plain \\f1\\cf1 " + v + "\\par}";
}

// A detail report of these pages in brace style 1 or 2.
std::string Report(const std::vector<Page>& pages, int style = 1, bool oneLineHeader = false) {
    std::vector<std::string> l;
    if (!oneLineHeader) l = {"{\\rtf1\\ansi", "{\\fonttbl{\\f0 Arial;}}"};
    l.push_back(style == 1 ? "{{\\pard \\phpg\\pvpg\\posx0\\posy0" : "{\\pard \\phpg\\pvpg\\posx0\\posy0");
    for (size_t i = 0; i < pages.size(); ++i) {
        const Page& p = pages[i];
        // A style 1 page break is a balanced group; a style 2 break carries no braces at all.
        if (i > 0) l.push_back(style == 1 ? "{\\sect \\sbkpage\\pgw}" : "\\sect \\sbkpage\\pgw");
        if (!p.caseNo.empty()) {
            // A collision page is sixteen lines; the area value gets an extra "}", so that line
            // closes one group more than it opens.
            for (const std::string& s :
                 {std::string("Collision Case No:"), Value(p.caseNo), std::string("Collision Date"), Value(p.date),
                  std::string("Contract Mgmnt. Area"), Value(p.area + "}"), std::string("Highway:"),
                  std::string("a"), std::string("b"), std::string("c"), std::string("d"), std::string("e"),
                  std::string("f"), Value("97"), Value("0975"), Value("12.5")})
                l.push_back(s);
        } else {
            // Having no case number, this page belongs to the collision before it.
            l.push_back("continued");
        }
        for (int k = 0; k < p.extraLines; ++k) l.push_back("line " + std::to_string(k));
    }
    // The "}}" closes the two groups opened by the style 1 marker.
    l.push_back("}}");
    std::string text;
    for (const auto& s : l) text += s + "\r\n";
    return text;
}

// "" when `text` is one RTF group (it opens with "{", no group closes before
// its last "}" and only line ends follow that); else what is wrong.
std::string RtfFault(const std::string& text) {
    // depth is the number of groups open at i; end is where the outermost group closed.
    int depth = 0;
    size_t end = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool eol = c == '\r' || c == '\n';
        // Once the group has closed, only CR and LF may follow.
        if (end != std::string::npos) {
            if (!eol) return "text after the group's end at " + std::to_string(end);
            continue;
        }
        // The character after a backslash is skipped, so "\}", "\{" and "\\" change no depth.
        if (c == '\\') {
            ++i;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0) end = i;
        } else if (depth == 0 && !eol) {
            return "text before the group at " + std::to_string(i);
        }
    }
    // For example, "{{a}" ends at depth 1 and gives "1 group(s) left open".
    if (end == std::string::npos) return depth > 0 ? std::to_string(depth) + " group(s) left open" : "no group";
    return "";
}

class WebRepTest : public CollisionsTest {
protected:
    void SetUp() override {
        CollisionsTest::SetUp();
        // The entry for area 12 has an "&" in its name so the area page's escaping is tested; area
        // 7 is left out on purpose to be an unknown area.
        RDA_Areas() = {{}, {11, 1, "Aldermoor"}, {12, 1, "Bracken & Ridge"}, {41, 4, "Eskerton"}};
    }
    void TearDown() override {
        // Emptied so the next test does not find these areas already loaded.
        RDA_Areas().clear();
        CollisionsTest::TearDown();
    }
    // The tab's split of the sample report into out_, its areas from the
    // sample inventory.
    void SplitTheSampleOnTheTab() {
        // Emptied so the click has to load the areas from the sample inventory named in the input
        // box.
        RDA_Areas().clear();
        form().Detail_Folder.SetText(Sample_Folder() + "collisions/");
        form().Detail_File.SetText("Detail_sample.rtf");
        form().Out_Folder.SetText(out_);
        // Expectations are queued in the order the click shows them: the folder notice first, then
        // the database name prompt.
        ui_->ExpectMsgBox(ui::vbOK, "The output folder is not the same as the input folder.");
        ui_->ExpectInput(Sample_Folder() + "HMZ_Data_201404.mdb", "Confirm full HMZ_Data file name");
        cmdDetailSplit_Click(form());
    }
    int16_t Split(const std::string& text) {
        WriteFile(data_ + "report.rtf", text);
        // Starts at -1 so a split that never sets the status shows up as a failure.
        int16_t status = -1;
        SplitDetailReport(data_ + "report.rtf", out_, status);
        return status;
    }
    std::vector<std::string> Written() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out_)) names.push_back(e.path().filename().string());
        // Sorted so the comparison does not depend on the directory's listing order.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(WebRepTest, AContinuationPageStaysWithItsCollision) {
    // The third page carries area "7", which the index stores zero-padded as "07".
    ASSERT_EQ(Split(Report({{"10000001"}, {""}, {"10000002", "2015-05-06", "7"}})), kDetailDone);
    EXPECT_EQ(Written(), (std::vector<std::string>{"10000001_2015-03-04.rtf", "10000002_2015-05-06.rtf"}));
    const auto first = Lines(ReadFile(out_ + "10000001_2015-03-04.rtf"));
    // That is 3 header lines, 16 collision lines, the page break, "continued" and the closing
    // "}}".
    ASSERT_EQ(first.size(), 3u + 16 + 1 + 1 + 1);
    EXPECT_EQ(first[2], "{{\\pard \\phpg\\pvpg\\posx0\\posy0");
    EXPECT_EQ(first[19], "{\\sect \\sbkpage\\pgw}");  // the document's own page break
    EXPECT_EQ(first[20], "continued");
    EXPECT_EQ(first.back(), "}}");
    ASSERT_EQ(DetailIndex().size(), 2u);
    EXPECT_EQ(DetailIndex()[1].Area, "07");
    // The location is built from the page's last three values: 97, 0975 and 12.5.
    EXPECT_EQ(DetailIndex()[0].Location, "Hwy 97 Seg 0975 Km 12.5");
    EXPECT_EQ(StatusLines().back(), "3 RTF pages read, 2 collision RTF files written.");
}

TEST_F(WebRepTest, BraceStyleTwoWithAOneLineHeader) {
    ASSERT_EQ(Split(Report({{"10000001"}, {""}}, 2, true)), kDetailDone);
    const auto lines = Lines(ReadFile(out_ + "10000001_2015-03-04.rtf"));
    EXPECT_EQ(lines[0], "{\\pard \\phpg\\pvpg\\posx0\\posy0");
    // Index 17 is 1 marker line plus 16 collision lines, so the style 2 break is kept unchanged.
    EXPECT_EQ(lines[17], "\\sect \\sbkpage\\pgw");
}

// Whatever the document's braces, each file written is one well-formed
// group: LibreOffice refuses a file that ends inside a group and drops what
// follows a group closed too early.
TEST_F(WebRepTest, EveryFileWrittenIsOneWellFormedGroup) {
    auto with = [](std::string text, const std::string& from, const std::string& to) {
        // Each search resumes after the replacement, so a "to" that contains "from" is never
        // replaced again.
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    const std::string twoPages = Report({{"10000001"}, {""}});
    const struct {
        const char* what;
        std::string report;
        std::string line;     // written as it stands
        std::string closing;  // the file's last line
    } cases[] = {
        {"a page break that opens a group no page closes",
         with(twoPages, "{\\sect \\sbkpage\\pgw}", "{\\sect \\sbkpage"), "{\\sect \\sbkpage", "}}}"},
        {"a page that closes more groups than it opens", with(twoPages, "continued", "continued}}}"), "continued}",
         "}"},
        {"escaped braces are text", with(twoPages, "continued", "continued \\} \\{ \\\\"), "continued \\} \\{ \\\\",
         "}}"},
        {"brace style 2, the marker the whole header", Report({{"10000001"}, {""}}, 2, true), "\\sect \\sbkpage\\pgw",
         "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with an empty out_, so the file read back comes from this case.
        fs::remove_all(out_);
        fs::create_directories(out_);
        ASSERT_EQ(Split(c.report), kDetailDone);
        const std::string text = ReadFile(out_ + "10000001_2015-03-04.rtf");
        EXPECT_EQ(RtfFault(text), "") << text;
        const auto lines = Lines(text);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << text;
        EXPECT_EQ(lines.back(), c.closing);
        // Each file holds the label lines of exactly one collision.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Collision Case No:"), 1);
    }
}

TEST_F(WebRepTest, WithoutAPageMarkerNothingIsWritten) {
    std::string text;
    // Twenty-five RTF lines and no page marker among them.
    for (int i = 0; i < 25; ++i) text += "{\\rtf1 line}\r\n";
    ui_->ExpectMsgBox(ui::vbOK, "records read before finding the first Collision Detail page.");
    EXPECT_EQ(Split(text), kDetailNoMarker);
    EXPECT_TRUE(Written().empty());
}

// Case numbers and dates come from the document: only letters, digits and
// "-" go into the name, so no file lands outside the output folder.
TEST_F(WebRepTest, FileNamesFromTheReportAreMadeSafe) {
    // "../../x1" becomes "x1" and "2015/03/0" becomes "2015030"; "A1 B2*:?" becomes "A1B2".
    ASSERT_EQ(Split(Report({{"../../x1", "2015/03/0"}, {"A1 B2*:?", "2015-03-04"}})), kDetailDone);
    EXPECT_EQ(Written(), (std::vector<std::string>{"A1B2_2015-03-04.rtf", "x1_2015030.rtf"}));
    // dir_ is the folder that holds out_, where a name left with its "../" part could have landed.
    EXPECT_FALSE(fs::exists(dir_ / "x1_2015030.rtf"));
}

TEST_F(WebRepTest, APageOverAThousandLinesEndsTheSplitKeepingTheFilesWritten) {
    ui_->ExpectMsgBox(ui::vbOK, "no end-of-page found after 1000 rtf records");
    // The second page is 16 + 1000 lines, so the split stops there; only the first collision's
    // file, written before it, remains.
    EXPECT_EQ(Split(Report({{"10000001"}, {"10000002", "2015-03-05", "11", 1000}, {"10000003"}})),
              kDetailPageTooLong);
    EXPECT_EQ(Written(), (std::vector<std::string>{"10000001_2015-03-04.rtf"}));
    // a page of exactly 1000 lines is whole
    fs::remove_all(out_);
    fs::create_directories(out_);
    // 16 collision lines plus 984 extra lines come to exactly 1000.
    EXPECT_EQ(Split(Report({{"10000001", "2015-03-04", "11", 1000 - 16}})), kDetailDone);
}

TEST_F(WebRepTest, TheDateIndexSpansTheYearsAndMonthsFound) {
    // Month 13 of the third date cannot be read.
    ASSERT_EQ(Split(Report({{"10000001", "2015-03-04"}, {"10000002", "2016-05-09"}, {"10000003", "2015-13-45"}})),
              kDetailDone);
    MakeHTMLIndeces(out_);
    const std::string page = ReadFile(out_ + "FatalReportsByDate.html");
    const auto l = Lines(page);
    // at gives l.size() when the line is missing, so the assert below then fails.
    auto at = [&](const std::string& s) { return std::find(l.begin(), l.end(), s) - l.begin(); };
    const auto grid = at("<TABLE>");
    ASSERT_LT(grid + 20, static_cast<long>(l.size()));
    const std::vector<std::string> expected = {
        "<TABLE>", "<TR>", "<TH>", "<TH> 2015", "<TH> 2016",
        "<TR>", "<TD>03", "<TD><A HREF=\"#month201503\">March</A>", "<TD>",
        "<TR>", "<TD>04", "<TD>", "<TD>",
        "<TR>", "<TD>05", "<TD>", "<TD><A HREF=\"#month201605\">May</A>",
        "</TABLE>"};
    // The grid has one column per year found and one row per month from the lowest month to the
    // highest, so month 04 is an empty row.
    EXPECT_EQ(std::vector<std::string>(l.begin() + grid, l.begin() + grid + 18), expected);
    EXPECT_NE(page.find("<p><A NAME=\"month201503\">2015-03 March</A>\r\n<p>\r\n<UL>\r\n<LI><A "
                        "HREF=\"10000001_2015-03-04.rtf\">2015-03-04 10000001 Area 11 Hwy 97 Seg 0975 Km 12.5</A><BR>"),
              std::string::npos);
    // a date that cannot be read stays out of the grid, listed apart
    const auto apart = page.find("Collisions without a readable date");
    ASSERT_NE(apart, std::string::npos);
    // The unreadable date still gets its file listed, below the "apart" heading.
    EXPECT_NE(page.find("10000003_2015-13-45.rtf", apart), std::string::npos);
}

TEST_F(WebRepTest, TheAreaIndexGoesOnPastAnAreaNotInTheTable) {
    ASSERT_EQ(Split(Report({{"10000001", "2015-03-04", "11"},
                            {"10000002", "2015-03-05", "7"},
                            {"10000003", "2015-03-06", "41"},
                            {"10000004", "2015-03-07", "<b"}})),
              kDetailDone);
    MakeHTMLIndeces(out_);
    const std::string page = ReadFile(out_ + "FatalReportsByArea.html");
    // With three known areas, 11 and 41 share the first row and 12 sits alone on the second.
    EXPECT_NE(page.find("<TR>\r\n<TD><A HREF=\"#area11\">11 - Aldermoor</A>\r\n<TD><A HREF=\"#area41\">41 - "
                        "Eskerton</A>\r\n<TR>\r\n<TD><A HREF=\"#area12\">12 - Bracken &amp; Ridge</A>\r\n</TABLE>"),
              std::string::npos);
    const auto a12 = page.find("<A NAME=\"area12\">");
    const auto a41 = page.find("<A NAME=\"area41\">");
    ASSERT_NE(a41, std::string::npos);
    // Area 12 has no collision, so it is listed with "(none)".
    EXPECT_NE(page.find("    (none)", a12), std::string::npos);
    EXPECT_NE(page.find("10000003_2015-03-06.rtf", a41), std::string::npos);
    const auto unknown = page.find("Collisions in an area not in the Area table");
    ASSERT_NE(unknown, std::string::npos);
    // The unknown areas come after the last known area.
    EXPECT_GT(unknown, a41);
    EXPECT_NE(page.find("10000002_2015-03-05.rtf", unknown), std::string::npos);
    EXPECT_NE(page.find("&lt;b 2015-03-07", unknown), std::string::npos);  // escaped
    EXPECT_EQ(page.find("<b 2015"), std::string::npos);
    // four collision files and the two pages
    const auto st = StatusLines();
    ASSERT_GE(st.size(), 2u);
    EXPECT_EQ(st[st.size() - 2], "HTML indeces complete.");
    // Six files: the four collision files plus the two index pages.
    EXPECT_EQ(st.back(), "Output folder: " + out_ + " (6 files)");
}

// No area table, no area index: with no inventory database (cut short, or
// none named) the collisions are not all listed as of unknown areas.
TEST_F(WebRepTest, NoAreaTableNoAreaIndex) {
    ASSERT_EQ(Split(Report({{"10000001", "2015-03-04", "11"}})), kDetailDone);
    const std::string whole = ReadFile(Sample_Folder() + "HMZ_Data_201404.mdb");
    // The sample must be large enough that keeping only its first half leaves a damaged file.
    ASSERT_GT(whole.size(), 8192u);
    WriteFile(data_ + "HMZ_Data_201404.mdb", whole.substr(0, whole.size() / 2));
    struct Case {
        const char* name;
        std::string answer;
        const char* box;  // "" for none
    } cases[] = {{"cut short", data_ + "HMZ_Data_201404.mdb", "damaged or incomplete"}, {"none named", "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied again for each case, so each one has to read the database it names.
        RDA_Areas().clear();
        ui_->shown.clear();
        ui_->ExpectInput(c.answer, "Confirm full HMZ_Data file name");
        if (*c.box) ui_->ExpectMsgBox(ui::vbOK, c.box);
        MakeHTMLIndeces(out_);
        HMZ_Close_Database();
        // When the database is cut short, the damage box follows the name prompt; when no name is
        // given, only the prompt appears.
        EXPECT_EQ(ui_->shown.size(), *c.box ? 2u : 1u);
        EXPECT_EQ(StatusLines().back(), "MakeHTMLIndeces failed.");
        EXPECT_TRUE(fs::exists(out_ + "FatalReportsByDate.html"));
        // The date page needs no areas and is still written; the area page is not written.
        EXPECT_FALSE(fs::exists(out_ + "FatalReportsByArea.html"));
    }
}

TEST_F(WebRepTest, NoCollisionNoIndex) {
    // An empty page list still splits cleanly; it just writes no files.
    ASSERT_EQ(Split(Report({})), kDetailDone);
    ui_->ExpectMsgBox(ui::vbOK, "Error: Naklist = 0");
    MakeHTMLIndeces(out_);
    EXPECT_EQ(StatusLines().back(), "MakeHTMLIndeces failed.");
    EXPECT_FALSE(fs::exists(out_ + "FatalReportsByDate.html"));
}

TEST_F(WebRepTest, TheInputIsNeverOverwritten) {
    const std::string text = Report({{"10000001"}});
    // The input is given the very name its own collision would be written under.
    WriteFile(out_ + "10000001_2015-03-04.rtf", text);
    int16_t status = -1;
    ui_->ExpectMsgBox(ui::vbOK, "is the file of collision 10000001");
    SplitDetailReport(out_ + "10000001_2015-03-04.rtf", out_, status);
    EXPECT_EQ(status, kDetailOutputOpen);
    EXPECT_EQ(ReadFile(out_ + "10000001_2015-03-04.rtf"), text);
}

TEST_F(WebRepTest, TheTabSplitsTheSampleReport) {
    SplitTheSampleOnTheTab();
    HMZ_Close_Database();
    // eight collisions on nine pages: one runs over two
    EXPECT_NE(Status().find("9 RTF pages read, 8 collision RTF files written."), std::string::npos) << Status();
    const auto st = StatusLines();
    ASSERT_GE(st.size(), 2u);
    EXPECT_EQ(st[st.size() - 2], "HTML indeces complete.");
    EXPECT_EQ(st.back(), "Output folder: " + out_ + " (10 files)");
    const std::string byArea = ReadFile(out_ + "FatalReportsByArea.html");
    const std::string byDate = ReadFile(out_ + "FatalReportsByDate.html");
    int files = 0, twoPages = 0;
    for (const auto& e : fs::directory_iterator(out_)) {
        if (e.path().extension() != ".rtf") continue;
        ++files;
        const auto lines = Lines(ReadFile(e.path().string()));
        // A file counts as two pages when exactly one of its lines starts with a style 1 page
        // break.
        twoPages += std::count_if(lines.begin(), lines.end(),
                                  [](const std::string& l) { return l.rfind("{\\sect \\sbkpage", 0) == 0; }) == 1;
        EXPECT_EQ(lines.back(), "}}");
        EXPECT_EQ(RtfFault(ReadFile(e.path().string())), "") << e.path().filename();
        // listed on both pages, under the area of its report
        const std::string name = e.path().filename().string();
        EXPECT_NE(byDate.find("<LI><A HREF=\"" + name + "\">"), std::string::npos) << name;
        const size_t at = byArea.find("<LI><A HREF=\"" + name + "\">");
        ASSERT_NE(at, std::string::npos) << name;
        // This skips the 13 characters of "<LI><A HREF=\"", the name and "\">", then takes the
        // link text's first two characters as the area.
        const std::string area = byArea.substr(at + 13 + name.size() + 2, 2);
        // The anchor of that area must appear before the link, so the link is listed under its own
        // area.
        EXPECT_LT(byArea.find("<A NAME=\"area" + area + "\">"), at) << name;
    }
    EXPECT_EQ(files, 8);
    EXPECT_EQ(twoPages, 1);
    // Every area in the sample is found in the sample inventory.
    EXPECT_EQ(byArea.find("not in the Area table"), std::string::npos);
}

// The tab's split puts the collision files and both pages in place
// together or not at all: after the sample's split, a report refused for
// want of a page marker and one stopped at an overlong page leave every
// file as it was.
TEST_F(WebRepTest, ARefusedOrStoppedSplitLeavesTheLastSplitAsItWas) {
    SplitTheSampleOnTheTab();
    const auto before = testsupport::FolderFiles(out_);
    // Eight collision files plus the two index pages.
    ASSERT_EQ(before.size(), 10u);

    std::string noMarker;
    for (int i = 0; i < 25; ++i) noMarker += "{\\rtf1 line}\r\n";
    struct Case {
        std::string report, box;
    } cases[] = {
        {noMarker, "records read before finding the first Collision Detail page."},
        {Report({{"10000001"}, {"10000002", "2015-03-05", "11"}, {"10000003", "2015-03-06", "11", 1000}}),
         "no end-of-page found after 1000 rtf records"},
    };
    form().Detail_Folder.SetText(data_);
    form().Detail_File.SetText("report.rtf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        WriteFile(data_ + "report.rtf", c.report);
        ui_->ExpectMsgBox(ui::vbOK, "The output folder is not the same as the input folder.");
        ui_->ExpectMsgBox(ui::vbOK, c.box);
        cmdDetailSplit_Click(form());
        // Neither a refused split nor a stopped split changes out_, not even with the collisions
        // read before the stop.
        EXPECT_EQ(testsupport::FolderFiles(out_), before);
        EXPECT_EQ(StatusLines().back(), "Nothing was written: the files in " + out_ + " are as they were.");
    }
    // Closes the database that the first split opened.
    HMZ_Close_Database();
}

}  // namespace
