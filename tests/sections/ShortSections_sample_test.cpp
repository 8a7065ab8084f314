// The short-sections window on the installed sample data set, with nothing
// configured: runs over every kind of primary section, their outputs and
// log, and the inputs it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "common/FileNumbers.h"
#include "inventory/GeoDBmod.h"
#include "inventory/HMZ_Database.h"
#include "sections/ShortSections.h"
#include "sections/SS_State.h"
#include "sections/ShortSections_Attach.h"
#include "sections/frmShortSections.h"
#include "tests/inventory/inventory_support.h"
#include "tests/support/folder_snapshot.h"

namespace {

namespace S = ShortSections;
namespace fs = std::filesystem;

// Reads in binary and splits with getline, so the last line gives no empty entry after its line
// end, and a missing file gives an empty vector because the stream fails at once.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string l;
    while (std::getline(in, l)) {
        // Dropping a trailing carriage return makes a CRLF output compare line by line with plain
        // strings.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

// Splits a CSV line at the commas outside double quotes and keeps the quote marks in the field
// text: a,"b,c",d gives a, "b,c" and d. This is why a quoted description is compared with its
// quotes.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    bool q = false;
    for (char c : line) {
        // The quote flag flips before the comma test and the quote itself is still appended, so a
        // doubled quote flips twice and stays inside one field.
        if (c == '"') q = !q;
        if (c == ',' && !q) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last field is always pushed, so n unquoted commas give n+1 fields, a trailing comma
    // gives an empty last field, and an empty line gives one empty field.
    out.push_back(cur);
    return out;
}

// Each test starts with the short-sections window open, HMZ version 201807 and an output folder
// under the test's own directory. It then sets the window's controls and calls run(), which clicks
// cmdRun.
class ShortSectionsSample : public invtest::InventoryTest {
protected:
    void SetUp() override {
        InventoryTest::SetUp();
        load_form();
        // Set after load_form, so that the runs read the build's program folder with its sample
        // data rather than whatever the load left.
        AppFolder = PROGRAM_FOLDER;
        ShortSections_Attach(TheMainForm());
        fs::create_directories(out());
        TheMainForm().SDF_HMZversion.SetText("201807");
        TheMainForm().Out_Folder.SetText(out());
        // The main form's button opens the window; a window that did not show fails the test here.
        ui::ClickButton(*TheMainForm().Find<ui::CommandButton>("cmdShortSections"));
        ASSERT_TRUE(w().Visible());
    }
    void TearDown() override {
        // Unloaded only if still loaded, since some tests unload and show it again themselves.
        if (w().Loaded()) w().Unload();
        // Closing the database means the next test opens its inventory afresh.
        HMZ_Close_Database();
        InventoryTest::TearDown();
    }
    static frmShortSections& w() { return TheShortSectionsForm(); }
    // The trailing slash lets file names be appended directly.
    std::string out() const { return file("out") + "/"; }
    // Read with the outputs, so written beside them.
    std::string log() const { return out() + "short_sections_log_test1.txt"; }
    void run() { ui::ClickButton(w().cmdRun); }
    // The output's rows by heading name.
    struct Table {
        std::vector<std::string> heading;
        std::vector<std::vector<std::string>> rows;
        // Missing headings record a failure and fall back to column 0, so a test reports every
        // wrong name instead of crashing on a bad index.
        int col(const std::string& name) const {
            for (std::size_t i = 0; i < heading.size(); ++i)
                if (heading[i] == name) return static_cast<int>(i);
            ADD_FAILURE() << "no column " << name;
            return 0;
        }
        // Looks up a section by its ID in column 1. The pointer stays valid only while the Table
        // lives, and nullptr means no such row.
        const std::vector<std::string>* find(const std::string& sid) const {
            for (const auto& r : rows)
                if (r[1] == sid) return &r;
            return nullptr;
        }
    };
    // The first line becomes the heading and the rest become rows. A missing or empty file gives
    // an empty Table, so the tests check the row count before indexing the heading.
    static Table read(const std::string& path) {
        Table t;
        const auto lines = ReadLines(path);
        if (lines.empty()) return t;
        t.heading = Fields(lines[0]);
        // Only headings lose their leading spaces. An all-space name becomes empty, because
        // find_first_not_of returns npos and erase(0, npos) clears it.
        for (std::string& h : t.heading) h.erase(0, h.find_first_not_of(' '));
        for (std::size_t i = 1; i < lines.size(); ++i) t.rows.push_back(Fields(lines[i]));
        return t;
    }
};

// A geometry that will not open is named, and the run stops: no section is
// written without its place.
TEST_F(ShortSectionsSample, NoGeometryNoSections) {
    // A file of filler bytes under the geometry database's name cannot be opened as a database.
    const std::string damaged = file("geometry") + "/TRgeo_HMZ202004_SegGeometry.mdb";
    write(damaged, std::string(4096, 'x'));
    set_data_folder(DataKind::Geometry, file("geometry"));
    w().chkIncludeLatLons.SetValue(ui::vbChecked);
    // The expected box is one whose prompt contains " opening " and the damaged path, answered OK.
    ui_->ExpectMsgBox(ui::vbOK, " opening " + damaged);
    run();
    GeoDB_Close();
    // Exactly one box: the geometry error, and nothing after it.
    EXPECT_EQ(ui_->shown.size(), 1u);
    EXPECT_TRUE(S::OutputFile.empty());
    EXPECT_FALSE(fs::exists(out() + "Short_MixedSections_test1.csv"));
}

TEST_F(ShortSectionsSample, SegmentsWithEveryBreak) {
    w().chkIncludeLatLons.SetValue(ui::vbChecked);
    w().chkWriteTransformed.SetValue(ui::vbChecked);
    w().txtTransHMZversion.SetText("202004");
    run();
    // A trace number of 0 after the run means the trace file was closed.
    EXPECT_EQ(Trace_FileNo, 0);
    const std::string csv = out() + "Short_MixedSections_test1.csv";
    ASSERT_EQ(S::OutputFile, csv);
    const Table t = read(csv);
    // The status text is printed on failure to show how the run ended.
    ASSERT_GT(t.rows.size(), 40u) << status();
    EXPECT_EQ(t.heading[2], "HMZ_Segment");
    // Every row has the heading's width, so col() indices are safe for every row below.
    for (const auto& r : t.rows) ASSERT_EQ(r.size(), t.heading.size()) << r[1];

    // The first intersection of 0010, Mill Rd at km 3.2.
    const auto* mill = t.find("INT_0010_02");
    ASSERT_NE(mill, nullptr);
    EXPECT_EQ((*mill)[t.col("KmInt")], "3.2");
    EXPECT_EQ((*mill)[t.col("Intersection_ID")], "5001");
    EXPECT_EQ((*mill)[t.col("Legs")], "4");
    EXPECT_EQ((*mill)[t.col("Km1")], "3.0");
    EXPECT_EQ((*mill)[t.col("Km2")], "3.4");
    EXPECT_EQ((*mill)[t.col("Desc1")], "\"Mill Rd\"");
    EXPECT_EQ((*mill)[t.col("LLsrc1")], "-3");
    EXPECT_EQ((*mill)[t.col("Region")], "1");
    EXPECT_EQ((*mill)[t.col("Area")], "11");

    // 0030: the terrain changes at km 7.00, the area at km 5.00, and the
    // segment's last hectometre (14.65 km: hm 147) is in a section.
    bool area_break = false, class_break = false;
    int last_hm = -1;
    for (const auto& r : t.rows) {
        // Column 4 holds the segment number in these outputs.
        if (r[4] != "0030") continue;
        const std::string type = r[t.col("EndBreakType")];
        if (type == "6" && r[t.col("Km2")] == "5.0") area_break = true;
        if (type == "1" && r[t.col("Km2")] == "7.0") class_break = true;
        // Km2 is turned into hectometres: 14.65 × 10 = 146.5, which lround rounds away from zero
        // to 147.
        last_hm = std::max(last_hm, static_cast<int>(std::lround(std::stod(r[t.col("Km2")]) * 10)));
    }
    EXPECT_TRUE(area_break);
    EXPECT_TRUE(class_break);
    EXPECT_EQ(last_hm, 147);

    // The translated copy holds every record; 0510 is 0515 in 202004.
    ASSERT_EQ(S::OutputFileTrans, out() + "Short_MixedSections_test1_HMZ202004.csv");
    const Table tr = read(S::OutputFileTrans);
    // The translated copy must have exactly as many rows as the output it was made from.
    EXPECT_EQ(tr.rows.size(), t.rows.size());
    bool renumbered = false;
    for (const auto& r : tr.rows) renumbered = renumbered || r[4] == "0515";
    EXPECT_TRUE(renumbered);

    // The log, closed, beside the outputs; the status box says where.
    const auto lines = ReadLines(log());
    ASSERT_FALSE(lines.empty());
    // rfind(..., 0) == 0 is a prefix test: the first log line starts with the program's name and
    // version.
    EXPECT_EQ(lines[0].rfind("Tessawin 1.0.0 ", 0), 0u) << lines[0];
    EXPECT_NE(std::find(lines.begin(), lines.end(), "--- Parameters on frmShortSections:"), lines.end());
    bool opened = false;
    // The log must show a file being opened, written either way.
    for (const auto& l : lines) opened = opened || l.rfind("Opening", 0) == 0 || l.find("Opened file") == 0;
    EXPECT_TRUE(opened);
    // The status text begins with the start message naming this log's path.
    EXPECT_EQ(status().rfind("Short sections run test1 started. Log file: " + log(), 0), 0u) << status();
}

// The translated copy needs no lat/lon lookup before it to start the
// translation library.
TEST_F(ShortSectionsSample, ATranslatedCopyWithoutLatLons) {
    w().chkIncludeLatLons.SetValue(ui::vbUnchecked);
    w().chkWriteTransformed.SetValue(ui::vbChecked);
    w().txtTransHMZversion.SetText("202004");
    run();
    // This run had no lat/lon lookup, so the translated copy existing at all shows that the
    // translation started on its own.
    ASSERT_EQ(S::OutputFileTrans, out() + "Short_MixedSections_test1_HMZ202004.csv") << status();
    const Table t = read(S::OutputFile), tr = read(S::OutputFileTrans);
    ASSERT_GT(tr.rows.size(), 40u);
    EXPECT_EQ(tr.rows.size(), t.rows.size());
    bool renumbered = false;
    for (const auto& r : tr.rows) renumbered = renumbered || r[4] == "0515";
    EXPECT_TRUE(renumbered);
}

TEST_F(ShortSectionsSample, SectionsOnlyWithThe50mExtension) {
    w().chkIntersections.SetValue(ui::vbUnchecked);
    w().chkExtend50m.SetValue(ui::vbChecked);
    w().chkOnNumberedHwys.SetValue(ui::vbUnchecked);
    w().chkOnLetteredHwys.SetValue(ui::vbUnchecked);
    w().chkOnUnNumberedHwys.SetValue(ui::vbUnchecked);
    w().chkOnSegments.SetValue(ui::vbChecked);
    // As the expected set below shows, H97A yields rows on both 0971 and 0972.
    w().txtOnSegments.SetText("0030,H97A");
    run();
    const Table t = read(out() + "Short_Sections_test1.csv");
    ASSERT_FALSE(t.rows.empty()) << status();
    // With intersections off, the output has no KmInt column.
    EXPECT_EQ(std::count(t.heading.begin(), t.heading.end(), "KmInt"), 0);
    std::set<std::string> segs;
    for (const auto& r : t.rows) segs.insert(r[4]);
    EXPECT_EQ(segs, (std::set<std::string>{"0030", "0971", "0972"}));
    // Neighbours meet at the half hectometre; the last ends at the segment's end.
    std::string prev_end;
    // Rows of 0030 in file order must be contiguous: each Km1 equals the Km2 of the row before it.
    for (const auto& r : t.rows) {
        if (r[4] != "0030") continue;
        if (!prev_end.empty()) {
            EXPECT_EQ(r[t.col("Km1")], prev_end);
        }
        prev_end = r[t.col("Km2")];
    }
    EXPECT_EQ(prev_end, "14.65");
}

// Lengths typed with a decimal comma, as a comma-decimal desktop types them,
// are read as meant.
TEST_F(ShortSectionsSample, LengthsTypedWithADecimalComma) {
    w().chkIntersections.SetValue(ui::vbUnchecked);
    w().chkOnNumberedHwys.SetValue(ui::vbUnchecked);
    w().chkOnLetteredHwys.SetValue(ui::vbUnchecked);
    w().chkOnUnNumberedHwys.SetValue(ui::vbUnchecked);
    w().chkOnSegments.SetValue(ui::vbChecked);
    w().txtOnSegments.SetText("0030");
    w().txtMinLen.SetText("0,5");
    // Surrounding spaces around a decimal-comma value are accepted too.
    w().txtMaxLen.SetText(" 1,5 ");
    run();
    // The streamed message is evaluated only when the check fails, so front() is read only when a
    // box was shown.
    EXPECT_TRUE(ui_->shown.empty()) << ui_->shown.front().prompt;
    EXPECT_FLOAT_EQ(S::MinLen, 0.5f);
    EXPECT_FLOAT_EQ(S::MaxLen, 1.5f);
    const Table t = read(out() + "Short_Sections_test1.csv");
    ASSERT_FALSE(t.rows.empty()) << status();
    for (const auto& r : t.rows)
        EXPECT_LE(std::stod(r[t.col("Km2")]) - std::stod(r[t.col("Km1")]), 1.5 + 1e-9) << r[1];
}

TEST_F(ShortSectionsSample, IntersectionsOnly) {
    // With sections off, the run writes the intersections-only file.
    w().chkSections.SetValue(ui::vbUnchecked);
    run();
    const Table t = read(out() + "Short_Intersections_test1.csv");
    ASSERT_FALSE(t.rows.empty()) << status();
    std::vector<std::string> on_0010;
    for (const auto& r : t.rows)
        if (r[4] == "0010") on_0010.push_back(r[1] + " " + r[t.col("KmInt")] + " " + r[t.col("EndBreakType")]);
    // Both intersections of 0010, in file order, with their km and end-break type.
    EXPECT_EQ(on_0010, (std::vector<std::string>{"INT_0010_01 3.2 -1", "INT_0010_02 12.4 -4"}));
    EXPECT_EQ(t.rows.front()[0], "20001");
}

TEST_F(ShortSectionsSample, SDFSections) {
    w().optPrimSec_SDF.SetValue(true);
    // The sample SDF comes from the build's program folder.
    w().txtInputSDF.SetText(std::string(PROGRAM_FOLDER) + "sample/SDF_ShortSections_sample.csv");
    run();
    const Table t = read(out() + "Short_MixedSections_test1.csv");
    ASSERT_FALSE(t.rows.empty()) << status();
    EXPECT_EQ(t.heading[2], "SDF_Section");
    std::set<std::string> ids;
    for (const auto& r : t.rows) ids.insert(r[2]);
    EXPECT_EQ(ids, (std::set<std::string>{"S1", "S2", "S3", "S4"}));
    // One section of the sample file spans more than one segment; it is skipped and counted in the
    // status text.
    EXPECT_NE(status().find("1 SDF sections spanning more than one segment were skipped"), std::string::npos);
}

TEST_F(ShortSectionsSample, TrafficVolumeSectionsWithVolumes) {
    w().optPrimSec_UTVS.SetValue(true);
    w().chkIncludeADT.SetValue(ui::vbChecked);
    w().txtADTyear1.SetText("2019");
    // With one year, the average must equal that year's volume, which the loop below checks.
    w().txtADTyear2.SetText("2019");  // one year passes
    run();
    const Table t = read(out() + "Short_MixedSections_test1.csv");
    ASSERT_FALSE(t.rows.empty()) << status();
    EXPECT_EQ(t.heading[2], "UTVS");
    EXPECT_EQ(t.heading.back(), "avgAADT");
    EXPECT_EQ(t.heading[t.heading.size() - 2], "AADT_2019");
    int with_volume = 0;
    for (const auto& r : t.rows)
        if (!r.back().empty()) {
            ++with_volume;
            EXPECT_EQ(r.back(), r[r.size() - 2]) << r[1];
        }
    EXPECT_GT(with_volume, 0);

    w().txtADTyear2.SetText("2030");
    // A range ending after the last year of volumes is refused with a box before any run.
    ui_->ExpectMsgBox(ui::vbOK, "Traffic volume is not available after year 2021");
    run();
}

// Every refused input stops the run before any output, says why, and leaves
// the log closed.
TEST_F(ShortSectionsSample, RefusedInputs) {
    // a run refused at its inputs leaves no file, its log neither
    struct Case {
        std::function<void()> set;
        const char* prompt;
    };
    // Returns a setter that runs later, after the window has been reset for its case.
    auto txt = [](ui::TextBox& b, const char* v) { return [&b, v] { b.SetText(v); }; };
    const std::string sdf_copy = out() + "Short_Sections_test1.csv";
    // An existing file with the sections output's name is used as the input SDF in the last case,
    // where the run would overwrite its own input.
    invtest::InventoryTest::write(sdf_copy, "ID,Seg,Km1,Km2\r\n1,0010,0,1\r\n");
    Case cases[] = {
        {txt(w().txtRunID, "../up"), "The Run ID names the output files"},
        {txt(w().txtMaxLen, "0"), "Enter a maximum length from 0.1 to 3000 (km) in MaxLen"},
        {txt(w().txtMinLen, "12"), "Enter a minimum length from 0 up to the maximum length in MinLen"},
        {txt(w().txtMinLen, ""), "Enter a real value in MinLen"},
        {txt(w().txtMinLen, "1,5,2"), "Enter a real value in MinLen"},
        {txt(w().txtRadius, "2.5"), "Enter a positive integer value in Radius"},
        {txt(w().txtRadius, "-1"), "Enter a positive integer value in Radius"},
        {txt(w().txtRadius, "30000"), "Enter a radius of at most 1000 (hm) in Radius"},
        {txt(w().txtHwyClassCategories, "2,3) OR (1=1"), "Highway Classification Category numbers"},
        {txt(TheMainForm().SDF_HMZversion, "2018';"), "is not a valid HMZ version"},
        {txt(TheMainForm().SDF_HMZversion, ""), "Enter a value in _HMZversion"},
        {[&] {
             w().chkWriteTransformed.SetValue(ui::vbChecked);
             w().txtTransHMZversion.SetText("../../x");
         },
         "is not a valid HMZ version"},
        {[&] {
             w().chkIncludeADT.SetValue(ui::vbChecked);
             w().txtADTyear1.SetText("1980");
         },
         "Enter a start year >= 1987"},
        {[&] {
             w().chkIntersections.SetValue(ui::vbUnchecked);
             w().chkSections.SetValue(ui::vbUnchecked);
         },
         "Select one or both of Create Intersections or Create Sections."},
        {[&] {
             w().chkIntersections.SetValue(ui::vbUnchecked);
             w().optPrimSec_SDF.SetValue(true);
             w().txtInputSDF.SetText(sdf_copy);
         },
         "would replace the input SDF"},
    };
    // Each case starts from a fresh window. Pointing the settings store at an emptied folder stops
    // the previous case's remembered inputs from coming back on Show, because the window restores
    // its inputs, as the last test shows.
    for (const Case& c : cases) {
        w().Unload();
        settings::SetStoreFolder(file("store"));
        fs::remove_all(file("store"));
        fs::create_directories(file("store"));
        TheMainForm().SDF_HMZversion.SetText("201807");
        w().Show();
        std::error_code ec;
        // The error_code overload means a log that is already absent throws nothing.
        fs::remove(log(), ec);
        c.set();
        ui_->ExpectMsgBox(ui::vbOK, c.prompt);
        run();
        // An empty script means the expected box was shown. Clearing it stops a leftover
        // expectation from carrying into the next case.
        EXPECT_TRUE(ui_->script.empty()) << c.prompt;
        ui_->script.clear();
        EXPECT_EQ(Trace_FileNo, 0) << c.prompt;
        EXPECT_FALSE(fs::exists(log())) << c.prompt;
        EXPECT_FALSE(fs::exists(out() + "Short_MixedSections_test1.csv")) << c.prompt;
        // A refused run's result label must not point the user at a log.
        EXPECT_EQ(w().lblResult.Caption().find("see the log"), std::string::npos) << c.prompt;
    }
    // a log of an earlier run of the ID is no run's to drop
    invtest::InventoryTest::write(log(), "an earlier run's log\r\n");
    w().txtMinLen.SetText("");
    ui_->ExpectMsgBox(ui::vbOK, "Enter a real value in MinLen");
    run();
    EXPECT_EQ(ReadLines(log()), std::vector<std::string>{"an earlier run's log"});
    EXPECT_TRUE(fs::exists(sdf_copy));
    // The input SDF still has its heading and single row.
    EXPECT_EQ(ReadLines(sdf_copy).size(), 2u);
}

// An inventory the run cannot read (no SegArea table here) stops it with
// the database's error; the log is closed and the trace number cleared, and
// the last run's output and log are left as they were.
TEST_F(ShortSectionsSample, ADatabaseErrorClosesTheLog) {
    w().chkSections.SetValue(ui::vbUnchecked);
    run();
    const auto before = testsupport::FolderFiles(out());
    // The intersections-only run leaves exactly two files, one of them its output; these are what
    // the failing run must leave untouched.
    ASSERT_EQ(before.size(), 2u);
    ASSERT_TRUE(before.contains("Short_Intersections_test1.csv"));
    const std::string folder = file("inv") + "/";
    // An inventory without the SegArea table: the run can open it but fails when it queries that
    // table.
    write_mdb(folder + "HMZ_Data_201807.mdb",
              "CREATE TABLE Segment (Segment TEXT(4), Length SINGLE);\n"
              "CREATE TABLE Landmark (ID LONG, Segment TEXT(4), Km SINGLE, LMtype TEXT(2), Side TEXT(1));\n"
              "CREATE TABLE [Landmark-Intersection] (Landmark_ID LONG, Intersection_ID LONG, Legs SHORT);\n"
              "CREATE TABLE Intersection (ID LONG);\n"
              "INSERT INTO [Landmark-Intersection] VALUES (1, 1, 4);\n");
    // The run reads its inventory from the program folder, so that folder is pointed here for this
    // run only.
    AppFolder = folder;
    ui_->ExpectMsgBox(ui::vbOK, "Error ");
    run();
    AppFolder = PROGRAM_FOLDER;
    // Both file numbers at 0 show that the trace and the log were closed after the error.
    EXPECT_EQ(Trace_FileNo, 0);
    EXPECT_EQ(S::LogFileNo, 0);
    EXPECT_EQ(testsupport::FolderFiles(out()), before);
    EXPECT_EQ(w().lblResult.Caption(),
              "No output written: the run stopped (see the messages shown), and its log was not kept. The last run's "
              "log stays as it was: " + log());
    // Only the text from the last "stopped" message to the end is compared.
    EXPECT_EQ(status().substr(status().rfind("Short sections run test1 stopped")),
              "Short sections run test1 stopped: no output written, no log kept. The last run's log stays as it was: " +
                  log());
}

// "Make this folder?" answered Yes, with a folder where the translated
// output would go: the run stops at that output.
class MakesFolderBlockingSecondOutput : public ui::HeadlessBackend {
public:
    explicit MakesFolderBlockingSecondOutput(std::string blocked) : blocked_(std::move(blocked)) {}
    // Answers Yes to "Make this folder?" after making a directory at the blocked path; every other
    // prompt goes to the plain headless backend and its script.
    ui::MsgBoxResult MsgBox(const std::string& prompt, int buttons, const std::string& title) override {
        if (prompt.find("Make this folder?") == std::string::npos) return HeadlessBackend::MsgBox(prompt, buttons, title);
        // A directory at the translated output's file name means that output cannot be written as
        // a file.
        fs::create_directories(blocked_);
        return ui::vbYes;
    }

private:
    std::string blocked_;
};

// An output folder typed from the home and made when the run asks: the
// run's outputs wait there until it completes, so a run stopped at its
// second output leaves neither, nor its log.
TEST_F(ShortSectionsSample, AStoppedRunInAFolderTypedFromTheHomeLeavesNothing) {
    // the translation library keeps its data under the home: the folder is
    // named from it
    const std::string folder = file("new") + "/";
    // The output folder is typed as ~/ plus the test folder's path relative to HOME, so the run
    // must expand the home itself.
    TheMainForm().Out_Folder.SetText("~/" + fs::relative(file("new"), std::getenv("HOME")).string());
    w().chkIncludeLatLons.SetValue(ui::vbChecked);
    w().chkWriteTransformed.SetValue(ui::vbChecked);
    w().txtTransHMZversion.SetText("202004");
    auto backend = std::make_shared<MakesFolderBlockingSecondOutput>(folder + "Short_MixedSections_test1_HMZ202004.csv");
    backend->ExpectMsgBox(ui::vbOK, "Short_MixedSections_test1_HMZ202004.csv");
    // This backend handles the run only; the fixture's own backend is restored right after.
    ui::SetBackend(backend);
    run();
    ui::SetBackend(ui_);
    EXPECT_TRUE(backend->script.empty());
    // No files are left in the made folder; the directory at the blocked name is checked on its
    // own just below.
    EXPECT_TRUE(testsupport::FolderFiles(folder).empty()) << status();
    EXPECT_TRUE(fs::is_directory(folder + "Short_MixedSections_test1_HMZ202004.csv"));
    EXPECT_FALSE(fs::exists(w().ShortSectionsLogFileName));
    EXPECT_NE(status().find("stopped: no output written, no log kept."), std::string::npos) << status();
}

// Inputs and the window's position survive Unload and Show through the settings store.
TEST_F(ShortSectionsSample, RemembersItsInputsAndPosition) {
    w().txtRunID.SetText("kept");
    w().chkIncludeLatLons.SetValue(ui::vbChecked);
    w().optPrimSec_UTVS.SetValue(true);
    w().SetLeft(2400);
    w().Unload();
    w().Show();
    EXPECT_EQ(w().txtRunID.Text(), "kept");
    EXPECT_EQ(w().chkIncludeLatLons.Value(), ui::vbChecked);
    EXPECT_TRUE(w().optPrimSec_UTVS.Value());
    EXPECT_EQ(w().Left(), 2400);
    // A box that was never touched keeps its default value of "2".
    EXPECT_EQ(w().txtRadius.Text(), "2");
}

}  // namespace
