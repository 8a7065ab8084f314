/*
 * Checks the buttons that Collisions_Attach places on the main form's tabs, checks that the sample
 * data files agree with one another, and presses the commands on those samples as a user would.
 * CollisionsAttachTest points AppFolder at PROGRAM_FOLDER for each test. Its TearDown closes the
 * geo and segment databases, then restores AppFolder. Fields, Records and Column split the sample
 * CSVs into quote-stripped fields so the consistency checks can index columns by heading.
 * SampleCommandsTest attaches the commands, types out_ as the output folder and drives each button
 * through scripted ui_ answers. Choose queues a file-dialog answer and then presses a Browse
 * button, and PressLeniently lets commands of other subsystems show dialogs nobody scripted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "app/MainForm.h"
#include "app/Subsystems.h"
#include "collisions/CDEbyGroup.h"
#include "collisions/Monthly_CDE.h"
#include "common/DataFolders.h"
#include "inventory/GeoDBmod.h"
#include "inventory/HMZ_Database.h"
#include "inventory/HMZ_SegAllVersions.h"
#include "common/TessawinMod.h"
#include "platform/office/spreadsheet.h"
#include "tests/collisions/collisions_support.h"

namespace {

using namespace collisions_test;

class CollisionsAttachTest : public CollisionsTest {
protected:
    // The geographic fields look locations up through the translation
    // library of the build's program folder.
    void SetUp() override {
        CollisionsTest::SetUp();
        // The saved value is restored in TearDown, after the databases that may have been opened
        // through this folder are closed.
        saved_ = AppFolder;
        AppFolder = PROGRAM_FOLDER;
    }
    void TearDown() override {
        // Both databases are closed and forgotten so nothing a test opened stays open into the
        // next test.
        GeoDB_Close();
        SAV_Forget_Database();
        AppFolder = saved_;
        CollisionsTest::TearDown();
    }
    std::string saved_;
};

TEST_F(CollisionsAttachTest, TheCommandsSitOnTheirTabs) {
    MainForm& f = form();
    Collisions_Attach(f);
    struct Button {
        const char* name;
        int tab;
        const char* caption;
    };
    // The buttons cover three tabs: the CDE tab, the class-rate tab and the section-analysis tab.
    const Button buttons[] = {
        {"cmdSplitByMonth", MainForm::kTabCDE, "Split by Collision Month"},
        {"cmdCDEsumByGroupAndQuarter", MainForm::kTabCDE, "Sum by Group and Quarter"},
        {"cmdClassVol", MainForm::kTabClassRate, "Specify Class Sets and Volume Ranges..."},
        {"cmdRateTable", MainForm::kTabClassRate, "Create Published Format Rate Table CSV file"},
        {"cmdCDEByMonth", MainForm::kTabSSA, "Break IN-SS CDE by Section && Month"},
    };
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.name);
        auto* button = f.Find<ui::CommandButton>(b.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->Caption(), b.caption);
        EXPECT_EQ(button->Placement().tab, b.tab);
        // A bound OnClick shows the button is wired to its command and does more than display a
        // caption.
        EXPECT_TRUE(static_cast<bool>(button->OnClick));
    }

    EXPECT_EQ(f.Find<ui::CommandButton>("cmdClassVol")->ToolTipText(),
              "Opens a form for specifying Class Sets and Volume Ranges.");

    // a press with nothing filled in stops at the first check
    f.CDE_folder.SetText("");
    ui_->ExpectMsgBox(ui::vbOK, "Enter an input folder");
    ui::ClickButton(*f.Find<ui::CommandButton>("cmdCDEsumByGroupAndQuarter"));
    // The first failed check reports its message followed by "Problems!" and runs nothing further.
    EXPECT_EQ(Status(), "Enter an input folder\r\nProblems!");
}

// A workbook given as the extract is named as one, with how to save it as
// CSV, by every command of the tab that reads the extract; nothing is written.
TEST_F(CollisionsAttachTest, AWorkbookGivenAsTheExtractIsNamedAsOne) {
    MainForm& f = form();
    Collisions_Attach(f);
    {
        // A real workbook is built and the application quit inside this block, before any button
        // is pressed.
        auto app = office::Application::Start();
        auto ws = app->WorkbooksAdd()->Worksheets(1);
        ws->SetRow(1, 1, {"CLSNDATE", "ACCASE", "SEGNUM", "KMMARK", "GroupID", "SEVERITY_TYPE"});
        ws->SetRow(2, 1, {"2015-01-02", "1", "0010", "1.0", "7", "3"});
        app->ActiveWorkbook()->SaveAs(data_ + "extract.xlsx");
        app->Quit();
    }
    f.CDE_folder.SetText(data_);
    f.CDE_file.SetText("extract.xlsx");
    f.Out_Folder.SetText(data_);
    f.outCDE_file.SetText("geo");
    f.CDE_HMZversion.SetText("202004");
    f.CDE_chkLatLon.SetValue(ui::vbChecked);
    const std::string why =
        "The file is a spreadsheet workbook (.xlsx or .ods), not a CSV text file. Open it in the spreadsheet "
        "program and save it with File > Save As, file type \"CSV\" (comma-separated text), then give the .csv "
        "file.";
    for (const char* button : {"cmdCDEaddGeoFields", "cmdCDEtoExcel", "cmdSplitByMonth", "cmdCDEsumByGroupAndQuarter"}) {
        SCOPED_TRACE(button);
        const size_t before = ui_->shown.size();
        // Sum by group asks for the first year and the section ID field before it reads the file,
        // so only this button scripts those two inputs.
        if (std::string(button) == "cmdCDEsumByGroupAndQuarter") {
            ui_->ExpectInput("2015", "Enter the first year");
            ui_->ExpectInput("GroupID", "Enter the name of the input section ID field");
        }
        ui_->ExpectMsgBox(ui::vbOK, why);
        ui::ClickButton(*f.Find<ui::CommandButton>(button));
        // Every queued answer must have been used. Clearing the script anyway keeps a failure here
        // from spilling into the next button's expectations.
        EXPECT_TRUE(ui_->script.empty());
        ui_->script.clear();
        // No dialog of this press may mention SEGNUM, so the refusal comes before any check of the
        // workbook's columns.
        for (size_t i = before; i < ui_->shown.size(); ++i)
            EXPECT_EQ(ui_->shown[i].prompt.find("SEGNUM"), std::string::npos) << ui_->shown[i].prompt;
        std::vector<std::string> files;
        // Out_Folder is data_ too, so finding only extract.xlsx there shows no command wrote
        // output.
        for (const auto& e : fs::directory_iterator(data_)) files.push_back(e.path().filename().string());
        EXPECT_EQ(files, std::vector<std::string>{"extract.xlsx"});
    }
}

// Fields of a line of the sample's files, quotes removed (none holds a
// comma inside quotes).
std::vector<std::string> Fields(const std::string& line) {
    // The list starts with one empty field, so a line with no comma gives one field. Each comma
    // opens a new field and quotes are dropped anywhere, so "a","b" gives {a, b} and an empty line
    // gives {""}.
    std::vector<std::string> f{""};
    for (char c : line) {
        if (c == ',')
            f.emplace_back();
        else if (c != '"')
            f.back() += c;
    }
    return f;
}

std::vector<std::vector<std::string>> Records(const std::string& path) {
    std::vector<std::vector<std::string>> out;
    // Each line, the heading included, becomes one record, so index 0 is the heading.
    for (const auto& l : Lines(ReadFile(path))) out.push_back(Fields(l));
    return out;
}

int Column(const std::vector<std::string>& heading, const std::string& name) {
    const auto it = std::find(heading.begin(), heading.end(), name);
    // Returns the 0-based position of name, or -1 when the heading lacks it.
    return it == heading.end() ? -1 : static_cast<int>(it - heading.begin());
}

TEST_F(CollisionsAttachTest, TheSampleExtractLiesOnTheSampleNetwork) {
    const std::string folder = Sample_Folder() + "collisions/";
    const auto cde = Records(folder + "CDE_sample.csv");
    ASSERT_EQ(cde.size(), 1001u);  // the heading and 1000 collisions
    const auto& h = cde[0];
    // the columns the collision, section and mapping tools read
    for (const char* name : {"CLSNDATE", "ACCASE", "SEGNUM", "KMMARK", "NODE", "VEHDIR1", "VEHDIR2", "TOTALINJ",
                             "TOTALKLD", "TOTALVEH", "PREACTN1", "PREACTN2", "DIAGRAM", "TYPE2ND1", "LOCN1ST", "LAT",
                             "LON", "HIGHNUM", "HIGHLET", "GroupID", "SEVERITY_TYPE", "WEEKDAY", "REGION", "DISTRICT",
                             "AREA", "NUMLANES", "DRIVER_WT", "VEH_WT", "ROAD_WT"})
        EXPECT_GE(Column(h, name), 0) << name;
    ASSERT_EQ(Column(h, "CLSNDATE"), 0);
    // The file's first bytes are the quoted heading itself, with nothing before it.
    EXPECT_EQ(ReadFile(folder + "CDE_sample.csv").substr(0, 10), "\"CLSNDATE\"");

    // segment lengths of the greatest version
    std::map<std::string, double> length;
    for (const auto& r : Records(Sample_Folder() + "SegAllVersions.csv"))
        if (r.size() >= 3 && r[0] == "202004") length[r[1]] = std::stod(r[2]);
    const int seg = Column(h, "SEGNUM"), km = Column(h, "KMMARK"), sev = Column(h, "SEVERITY_TYPE"),
              kld = Column(h, "TOTALKLD"), inj = Column(h, "TOTALINJ"), lat = Column(h, "LAT");
    std::set<std::string> severities, years, cases;
    int withCoordinates = 0;
    const auto lines = Lines(ReadFile(folder + "CDE_sample.csv"));
    for (size_t i = 1; i < cde.size(); ++i) {
        const auto& r = cde[i];
        SCOPED_TRACE(lines[i]);
        ASSERT_EQ(r.size(), h.size());
        ASSERT_TRUE(length.count(r[static_cast<size_t>(seg)]));
        const double k = std::stod(r[static_cast<size_t>(km)]);
        // KMMARK must lie between 0 and the length of the record's segment.
        EXPECT_TRUE(k >= 0 && k <= length[r[static_cast<size_t>(seg)]]);
        const int s = std::stoi(r[static_cast<size_t>(sev)]);
        // Severity is 1 when anyone was killed, otherwise 2 when anyone was injured, otherwise 3.
        // For example, 0 killed and 2 injured gives 2.
        EXPECT_EQ(s, std::stoi(r[static_cast<size_t>(kld)]) > 0 ? 1 : std::stoi(r[static_cast<size_t>(inj)]) > 0 ? 2 : 3);
        severities.insert(r[static_cast<size_t>(sev)]);
        years.insert(r[0].substr(0, 4));
        // ACCASE, column 1, must be unique, so insert must report the value as new.
        EXPECT_TRUE(cases.insert(r[1]).second);
        if (i > 1) {
            // Dates compare as strings, which follows date order for yyyy-mm-dd text.
            EXPECT_LE(cde[i - 1][0], r[0]);  // in date order
        }
        withCoordinates += !r[static_cast<size_t>(lat)].empty();
    }
    EXPECT_EQ(severities.size(), 3u);
    EXPECT_GE(years.size(), 5u);
    EXPECT_GT(withCoordinates, 0);
    // At least one record has a latitude and at least one lacks it, so both cases are covered.
    EXPECT_LT(withCoordinates, static_cast<int>(cde.size()) - 1);

    // the in-section subset: every record's section is in the list
    std::set<std::string> listed;
    // The first field of every line, the heading's included, counts as a listed section.
    for (const auto& r : Records(folder + "Section_List.csv")) listed.insert(r[0]);
    const auto inss = Records(folder + "INSS_sample.csv");
    ASSERT_GT(inss.size(), 100u);
    // Field 19 of each in-section record holds its section, which must be in the list.
    for (size_t i = 1; i < inss.size(); ++i) EXPECT_TRUE(listed.count(inss[i][19])) << inss[i][19];

    // the diagram subset: at most 1000 collisions, each location's together,
    // several locations with enough of them for a diagram
    const auto diag = Records(folder + "CDE_intersections_sample.csv");
    ASSERT_LE(diag.size(), 1001u);
    std::vector<std::string> runs;
    std::map<std::string, int> count;
    for (size_t i = 1; i < diag.size(); ++i) {
        // A record with a NODE value is keyed by that node; otherwise it is keyed by segment and
        // km mark. The "N" and "S" prefixes keep the two kinds of key apart.
        const std::string key = diag[i][4].empty() ? "S" + diag[i][2] + diag[i][3] : "N" + diag[i][4];
        if (runs.empty() || runs.back() != key) runs.push_back(key);
        ++count[key];
    }
    // As many runs as distinct keys means each location's records sit in one contiguous block.
    EXPECT_EQ(runs.size(), count.size());
    int busy = 0;
    // A location counts as busy when it has 50 or more collisions.
    for (const auto& [key, n] : count) busy += n >= 50;
    EXPECT_GE(busy, 3);
    EXPECT_GE(count.size(), 4u);

    // the case location table: the validation page's case first, then every
    // case of the extract with its own position
    const auto table = Records(folder + "latlon.csv");
    // The table has no heading line: row 0 is a fixed case, and row i repeats ACCASE, date, LAT
    // and LON of extract record i.
    ASSERT_EQ(table.size(), cde.size());
    EXPECT_EQ(table[0], (std::vector<std::string>{"10004321", "2020-06-14", "49.107129", "-122.857581"}));
    const int lon = Column(h, "LON");
    for (size_t i = 1; i < cde.size(); ++i)
        EXPECT_EQ(table[i], (std::vector<std::string>{cde[i][1], cde[i][0], cde[i][static_cast<size_t>(lat)],
                                                      cde[i][static_cast<size_t>(lon)]}))
            << i;
}

// The commands of the four tabs, pressed as a user would on the sample with
// nothing configured: the files chosen through Browse, the output folder
// typed.
class SampleCommandsTest : public CollisionsAttachTest {
protected:
    void SetUp() override {
        CollisionsAttachTest::SetUp();
        // The commands are attached in every test, and the output folder is typed as out_, which
        // differs from the sample folder.
        Collisions_Attach(form());
        folder_ = Sample_Folder() + "collisions/";
        form().Out_Folder.SetText(out_);
    }
    void Press(const char* name) {
        SCOPED_TRACE(name);
        auto* b = form().Find<ui::CommandButton>(name);
        // An ASSERT here returns only from this helper, and the calling test carries on.
        ASSERT_NE(b, nullptr);
        ui::ClickButton(*b);
    }
    // commands of other subsystems: they run and come back, whatever they show
    void PressLeniently(const char* name) {
        auto saved = ui_->on_unexpected;
        // With the handler cleared, unscripted dialogs do not fail the test. Clearing the script
        // afterwards drops answers the command never asked for.
        ui_->on_unexpected = nullptr;
        Press(name);
        ui_->on_unexpected = saved;
        ui_->script.clear();
    }
    void Choose(const char* button, const std::string& file) {
        // The queued path answers the file dialog that the Browse button opens.
        ui_->ExpectFile(folder_ + file);
        Press(button);
    }
    std::string folder_;
    // Shown whenever the typed output folder differs from the input folder, as out_ does from the
    // sample folder.
    const std::string differ_ = "The output folder is not the same as the input folder.";
};

TEST_F(SampleCommandsTest, TheExtractOpensInExcelAndGetsItsGeoFields) {
    MainForm& f = form();
    Choose("cmdCDEBrowse", "CDE_sample.csv");
    EXPECT_EQ(f.CDE_file.Text(), "CDE_sample.csv");
    // The count includes the heading, so the status reports rows - 1.
    const size_t rows = Lines(ReadFile(folder_ + "CDE_sample.csv")).size();
    Press("cmdCDErequirements");
    EXPECT_FALSE(launcher_->calls.empty());
    Press("cmdCDEtoExcel");
    EXPECT_EQ(Status(), std::to_string(rows - 1) +
                            " data rows loaded.\r\nCSV file ready in Excel\r\nWorkbook written to " + out_ +
                            "CDE_sample.xlsx");

    f.CDE_chkLatLon.SetValue(1);
    f.CDE_chkNaltAlbers.SetValue(1);
    f.outCDE_file.SetText("CDE_sample_geo");
    f.CDE_HMZversion.SetText("202004");
    // The command asks for the segment geometry database, and the answer is the sample's file.
    ui_->ExpectInput(Sample_Folder() + "TRgeo_HMZ202004_SegGeometry.mdb", "Open HMZ Segment geometry database");
    ui_->ExpectMsgBox(ui::vbOK, "Processing complete.");
    Press("cmdCDEaddGeoFields");
    // The geo output keeps every line of the input, heading included.
    EXPECT_EQ(Lines(ReadFile(out_ + "CDE_sample_geo.csv")).size(), rows);
}

TEST_F(SampleCommandsTest, TheExtractSumsByGroupAndQuarter) {
    Choose("cmdCDEBrowse", "CDE_sample.csv");
    const size_t rows = Lines(ReadFile(folder_ + "CDE_sample.csv")).size();
    ui_->ExpectMsgBox(ui::vbOK, differ_);
    ui_->ExpectInput("2010", "first year");
    ui_->ExpectInput("GroupID", "section ID field");  // the field the box proposes
    Press("cmdCDEsumByGroupAndQuarter");
    const auto byQuarter = Lines(ReadFile(out_ + "CDE_sample_byQuarter.csv"));
    std::set<std::string> groups;
    // Field 19 of every line, the heading included, is collected. groups.size() is therefore the
    // group count plus one, which matches a heading plus one line per group.
    for (const auto& r : Records(folder_ + "CDE_sample.csv")) groups.insert(r[19]);
    EXPECT_EQ(byQuarter.size(), groups.size());  // the heading and one line per group
    long all = 0;
    for (size_t i = 1; i < byQuarter.size(); ++i) {
        const auto r = Fields(byQuarter[i]);
        // Starting at field 2, every third field is an "All" count, and together they must sum to
        // the data rows.
        for (size_t k = 2; k < r.size(); k += 3) all += std::stol(r[k]);  // the "All" cells
    }
    EXPECT_EQ(all, static_cast<long>(rows) - 1);
}

// The monthly split of the fatal collisions: a workbook and a link per month.
TEST_F(SampleCommandsTest, TheFatalCollisionsSplitByMonth) {
    Choose("cmdCDEBrowse", "CDE_fatal_sample.csv");
    std::set<std::string> months;
    for (const auto& r : Records(folder_ + "CDE_fatal_sample.csv"))
        if (r[0] != "CLSNDATE") months.insert(r[0].substr(0, 7));
    ui_->ExpectMsgBox(ui::vbOK, differ_);
    Press("cmdSplitByMonth");
    const auto split = StatusLines();
    ASSERT_GE(split.size(), 2u);
    EXPECT_EQ(split[split.size() - 2], "Finished CDE split by month.");
    // The file count is one workbook per month plus the HTML page of links.
    EXPECT_EQ(split.back(), "Output folder: " + out_ + " (" + std::to_string(months.size() + 1) + " files)");
    const std::string page = ReadFile(out_ + "FatalDataByMonth.html");
    for (const auto& m : months) {
        EXPECT_TRUE(fs::exists(out_ + "fatal_data_" + m + ".xlsx")) << m;
        EXPECT_NE(page.find("<A HREF=\"fatal_data_" + m + ".xlsx\">" + m + " "), std::string::npos) << m;
    }
}

TEST_F(SampleCommandsTest, TheIntersectionCommandsOfOtherSubsystemsComeBack) {
    MainForm& f = form();
    Choose("cmdCDEBrowse", "CDE_intersections_sample.csv");
    // These commands only have to return; what they show is not checked.
    PressLeniently("cmdClsnDiagram");
    PressLeniently("cmdKML");
    f.CDE_SDF_fields.SetText("SecID");
    f.outCDE_file.SetText("CDE_sample_sdf");
    PressLeniently("cmdBrowseSDF");
    PressLeniently("cmdAddSDFfields");
}

TEST_F(SampleCommandsTest, TheDetailReportSplitsIntoIndexedPages) {
    Choose("cmdDetailBrowse", "Detail_sample.rtf");
    ui_->ExpectMsgBox(ui::vbOK, differ_);
    ui_->ExpectInput(Sample_Folder() + "HMZ_Data_202004.mdb", "Confirm full HMZ_Data file name");
    Press("cmdDetailSplit");
    // The detail database is closed right after the split so it is not held through the later
    // steps.
    HMZ_Close_Database();
    const auto pages = StatusLines();
    ASSERT_GE(pages.size(), 2u);
    EXPECT_EQ(pages[pages.size() - 2], "HTML indeces complete.");
    // rfind with position 0 succeeds only when the last line starts with the folder text.
    EXPECT_EQ(pages.back().rfind("Output folder: " + out_ + " (", 0), 0u) << pages.back();
    EXPECT_TRUE(fs::exists(out_ + "FatalReportsByDate.html"));
    EXPECT_TRUE(fs::exists(out_ + "FatalReportsByArea.html"));
    const size_t launches = launcher_->calls.size();
    Press("cmdOpenRTFinWord");
    // Opening the RTF in Word adds exactly one launcher call.
    EXPECT_EQ(launcher_->calls.size(), launches + 1);
}

TEST_F(SampleCommandsTest, TheClassRatesMakeARateTable) {
    Choose("cmdCLRbrowse", "ClassRate_sample.csv");
    // The class and volume form is opened leniently, since it shows dialogs of its own.
    PressLeniently("cmdClassVol");
    ui_->ExpectMsgBox(ui::vbOK, differ_);
    ui_->ExpectMsgBox(ui::vbOK, "Class Sets found");
    ui_->ExpectMsgBox(ui::vbOK, "Volume Ranges found");
    // The closing prompt is answered No, and the rate table file must exist all the same.
    ui_->ExpectMsgBox(ui::vbNo, "is ready.");
    Press("cmdRateTable");
    EXPECT_TRUE(fs::exists(out_ + "PubRateTable_from_ClassRate_sample.csv"));
}

TEST_F(SampleCommandsTest, TheSectionAnalysisFilesReformatAndCombine) {
    MainForm& f = form();
    Choose("cmdSSAbrowse", "SSA_sections_sample.csv");
    ui_->ExpectMsgBox(ui::vbOK, differ_);
    Press("cmdReformat_Orvel");
    EXPECT_TRUE(fs::exists(out_ + "SSA_sections_sample_Orvel.csv"));
    Choose("cmdSSAbrowse", "SSA_locations_sample.csv");
    ui_->ExpectMsgBox(ui::vbOK, differ_);
    Press("cmdCombineLocations");
    EXPECT_TRUE(fs::exists(out_ + "SSA_locations_sample_COMBINED.csv"));
    // The version and file fields point the KML command at the combined file just written to out_.
    f.SSA_HMZversion.SetText("202004");
    f.SSA_File.SetText("SSA_locations_sample_COMBINED.csv");
    f.SSA_Folder.SetText(out_);
    PressLeniently("cmdCombInt2KML");
    const size_t before = launcher_->calls.size();
    Press("cmdSSA_Help1");
    EXPECT_EQ(launcher_->calls.size(), before + 1);
}

TEST_F(SampleCommandsTest, TheInSectionExtractBreaksBySectionAndMonth) {
    MainForm& f = form();
    // on the sample's report it reads the extract beside it, and says so in
    // lines short enough to read in the status box
    Choose("cmdSSAbrowse", "SSA_locations_sample.csv");
    f.txtSectionListFile.SetText("Section_List.csv");
    Press("cmdCDEByMonth");
    EXPECT_NE(f.Status.Text().find("SSA_locations_sample.csv is the sample's section-analysis report, not a CDE "
                                   "extract.\r\nReading the sample's in-section CDE extract INSS_sample.csv beside "
                                   "it instead.\r\n"),
              std::string::npos)
        << f.Status.Text();
    EXPECT_TRUE(fs::exists(out_ + "INSS_sample_bySecMonSev.csv"));
    // The first output is removed so the file read afterwards can only come from the second press.
    fs::remove(out_ + "INSS_sample_bySecMonSev.csv");

    Choose("cmdSSAbrowse", "INSS_sample.csv");
    Press("cmdCDEByMonth");
    const auto bySection = Lines(ReadFile(out_ + "INSS_sample_bySecMonSev.csv"));
    const auto list = Lines(ReadFile(folder_ + "Section_List.csv"));
    long total = 0;
    int sums = 0;
    // Two heading lines are skipped. Rows whose first field contains "-SUM" are subtotals and are
    // only counted; every other row adds its field 1 count to the total.
    for (size_t i = 2; i < bySection.size(); ++i) {
        const auto r = Fields(bySection[i]);
        if (r[0].find("-SUM") != std::string::npos)
            ++sums;
        else
            total += std::stol(r[1]);
    }
    // The expected lines are two heading lines, one line per listed section (the list less its
    // heading) and one line per subtotal.
    EXPECT_EQ(bySection.size(), 2u + (list.size() - 1) + static_cast<size_t>(sums));
    EXPECT_EQ(sums, 3);  // groups 1, 3 and 5 have sub-sections
    // The per-section counts must add up to the extract's data lines.
    EXPECT_EQ(total, static_cast<long>(Lines(ReadFile(folder_ + "INSS_sample.csv")).size()) - 1);
}

}  // namespace
