// The program as a new user meets it: nothing remembered, every command
// button of every tab and option window pressed in turn on the first-run
// inputs, every box answered with its affirmative button.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/Subsystems.h"
#include "common/DataFolders.h"
#include "common/TessawinMod.h"
#include "platform/settings/settings.h"
#include "platform/shell/browser_pages.h"
#include "platform/shell/shell.h"
#include "tests/support/headless.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so "\r\n" line ends and binary workbook content compare byte
// for byte between two snapshots.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file under a folder with its content.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    // Keys are paths relative to the folder, so a snapshot taken before a command and one taken
    // after line up by name even though the folder's own path is not stored.
    std::map<std::string, std::string> files;
    // A folder that does not exist yet gives an empty map. A command that creates the output
    // folder on first use then shows every file it wrote as new.
    if (!fs::exists(folder)) return files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = ReadFile(e.path());
    return files;
}

// When each file under a folder was last replaced or written: a workbook
// saved in place with the same content is written all the same.
std::map<std::string, std::pair<uintmax_t, int64_t>> Stamps(const fs::path& folder) {
    // Each file maps to its inode and its modification time in nanoseconds. A file replaced
    // through a new inode, or rewritten in place, changes the pair even when its bytes are the
    // same.
    std::map<std::string, std::pair<uintmax_t, int64_t>> stamps;
    if (!fs::exists(folder)) return stamps;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        // Files whose stat call fails are left out rather than failing the test.
        if (!e.is_regular_file() || ::stat(e.path().c_str(), &st) != 0) continue;
        // Example: tv_sec 2 and tv_nsec 5 give 2000000005, one number that orders and compares
        // both parts at once.
        stamps[fs::relative(e.path(), folder).string()] = {st.st_ino,
                                                           st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
    return stamps;
}

// Splits text at '\n' and drops one '\r' before it, so "a\r\nb\n" gives {"a", "b"}. A final
// newline adds no empty line, and empty text gives no lines at all.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    // When the prefix is longer than s, the compare is against a shorter string and returns
    // non-zero, so the result is false. An empty prefix matches any string.
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The sample's stand-in of the collision records system's validation page,
// open in the user's browser.
struct ValidationPage : shell::BrowserPage {
    // The page the case-number lookups read: its title, one "th" header holding the case number,
    // and one named value holding the latitude and longitude.
    std::string Title() override { return "VRQ860 - Collision Validation"; }
    bool IsHtml() override { return true; }
    std::vector<std::string> TextsOfTag(const std::string& tag) override {
        return tag == "th" ? std::vector<std::string>{"Collision Validation 10004321"} : std::vector<std::string>{};
    }
    // Only "workingLatLong" has a value; any other name gives nullopt, as on a page without that
    // field.
    std::optional<std::string> ValueOfFirstNamed(const std::string& name) override {
        if (name == "workingLatLong") return "49.107129, -122.857581";
        return std::nullopt;
    }
};
struct Browser : shell::BrowserPages {
    // Each call builds a new list holding one page and hands ownership of it to the caller.
    std::vector<std::unique_ptr<shell::BrowserPage>> Pages() override {
        std::vector<std::unique_ptr<shell::BrowserPage>> out;
        out.push_back(std::make_unique<ValidationPage>());
        return out;
    }
};

// What one command is expected to do on the first-run inputs.
struct Expected {
    // Together with button, this is the lookup key press uses to find the row for a clicked
    // command.
    std::string window;  // "MainForm" or the option window's name
    std::string button;
    // The last status line begins with this ("" when the command writes no
    // status); "*" takes any. Lines joined by "\n": the last lines, in order.
    std::string status;
    // Names (or the beginnings of names) of files it writes into the output
    // folder; none for a command that writes no file there.
    std::vector<std::string> writes;
    // Program (or document's file name) handed to the launcher, if any.
    std::string launches;
    // Warnings it may show (an exclamation box); any other is a failure.
    std::vector<std::string> warnings;
    // The sample file to choose through the tab's Browse button first: the
    // tab's one file box holds another kind of file for this command.
    std::string browse, choose;
};

// Allowed warning for commands whose input sits in the installed sample while output goes to the
// temporary home, so the two folders always differ in this test.
const std::string kDiffer = "The output folder is not the same as the input folder.";

// `out`: the output folder, where the combined locations come from.
std::vector<Expected> Commands(const std::string& out) {
    // The table is matched by window and button, not by position. Buttons are pressed in the
    // form's control order, and the end of the test checks that every row was reached. Status
    // texts join out() and a file name, so they carry the exact temporary output path with its
    // trailing "/".
    return {
        {"MainForm", "cmdClearStatus", "", {}, "", {}, "", ""},
        {"MainForm", "cmdReadMe", "", {}, "readme.txt", {}, "", ""},
        {"MainForm", "cmdAbout", "", {}, "", {}, "", ""},
        {"MainForm", "cmdCDEBrowse", "", {}, "", {}, "", ""},
        {"MainForm", "cmdBrowseSDF", "", {}, "", {}, "", ""},
        {"MainForm", "cmdDetailBrowse", "", {}, "", {}, "", ""},
        {"MainForm", "cmdCLRbrowse", "", {}, "", {}, "", ""},
        {"MainForm", "cmdSSAbrowse", "", {}, "", {}, "", ""},
        {"MainForm", "cmdSDFbrowse", "", {}, "", {}, "", ""},
        // HMZ
        {"MainForm", "cmdShowSeg", "0010 : R1/D1/A11 Aldermoor", {}, "", {}, "", ""},
        {"MainForm", "cmdGetSegDate", "", {}, "", {}, "", ""},
        {"MainForm", "cmdHMZ_ShowTrans", "  0:", {}, "", {}, "", ""},
        {"MainForm", "cmdHMZ_LatLon", "   Nalt Albers X,Y:", {}, "", {}, "", ""},
        {"MainForm", "cmdHMZhelp", "", {}, "HMZhelp.txt", {}, "", ""},
        {"MainForm", "cmdFindClosestHMZLocations", "1:    0 metres to 0010", {}, "", {}, "", ""},
        {"MainForm", "cmdSegKmLatLonExcel", "", {}, "", {}, "", ""},
        {"frmHMZLatLon", "cmdBrowse", "", {}, "", {}, "", ""},
        {"frmHMZLatLon", "cmdHMZ_version_help", "", {}, "", {}, "", ""},
        {"frmHMZLatLon", "cmdSegKmtoLatLon",
         "Finished processing rows 2 to 15\n3 locations were left unconverted\n1 locations were left unconverted: "
         "the km is off its segment\nWorkbook written to " + out +
             "HMZ_LatLon_sample.xlsx",
         {"HMZ_LatLon_sample.xlsx"},
         "HMZ_LatLon_sample.xlsx", {}, "", ""},
        // back from C:D into A:B, the sample's latitudes too (to row 16)
        {"frmHMZLatLon", "cmdLatLontoSegKm",
         "Finished processing rows 2 to 16\n3 locations were left unconverted\nWorkbook written to " + out +
             "HMZ_LatLon_sample.xlsx",
         {"HMZ_LatLon_sample.xlsx"}, "HMZ_LatLon_sample.xlsx", {}, "", ""},
        {"frmHMZLatLon", "cmdClose", "", {}, "", {}, "", ""},
        {"MainForm", "cmdHMZTransformsInExcel", "", {}, "", {}, "", ""},
        {"frmHemzshiftExcel", "cmdBrowse", "", {}, "", {}, "", ""},
        {"frmHemzshiftExcel", "cmdTransform", "Finished transforming rows 2 to 12 to HMZ version 202004\nWorkbook written to " + out + "HMZ_Transforms_sample.xlsx",
         {"HMZ_Transforms_sample.xlsx"}, "HMZ_Transforms_sample.xlsx", {}, "", ""},
        {"frmHemzshiftExcel", "cmdClose", "", {}, "", {}, "", ""},
        // CDE Files
        {"MainForm", "cmdCDErequirements", "", {}, "CDE_for_CD.txt", {}, "", ""},
        {"MainForm", "cmdCDEtoExcel", "Workbook written to " + out + "CDE_sample.xlsx", {"CDE_sample.xlsx"}, "CDE_sample.xlsx", {}, "", ""},
        {"MainForm", "cmdSplitByMonth", "Finished CDE split by month.\nOutput folder: " + out + " (",
         {"FatalDataByMonth.html", "fatal_data_2010-01.xlsx"}, "", {kDiffer}, "", ""},
        {"MainForm", "cmdCDEaddGeoFields", "1000 CDE collision records written to", {"CDE_sample_added.csv"}, "", {},
         "", ""},
        {"MainForm", "cmdAddSDFfields", "791 CDE collisions were not in any section.\nOutput file: " + out + "CDE_sample_added.csv", {"CDE_sample_added.csv"}, "", {}, "", ""},
        {"MainForm", "cmdClsnDiagram", "Collision diagram written to " + out + "ClsnDiag_CDE_sample.docx", {"ClsnDiag_"}, "ClsnDiag_", {}, "", ""},
        {"frmCollisionDiagrams", "cmdOK", "Collision diagram written to " + out + "ClsnDiag_CDE_sample.docx", {"ClsnDiag_"}, "ClsnDiag_", {}, "", ""},
        {"frmCollisionDiagrams", "cmdClose", "", {}, "", {}, "", ""},
        {"MainForm", "cmdKML", "420 input records were missing Lat or Lon data\nOutput file: " + out + "CDE_sample.kml", {"CDE_sample.kml"}, "", {kDiffer, "were missing Lat or Lon data"}, "", ""},
        {"MainForm", "cmdCDEsumByGroupAndQuarter", "7 section records written.\nOutput file: " + out + "CDE_sample_byQuarter.csv", {"CDE_sample_byQuarter.csv"}, "", {kDiffer}, "", ""},
        // Class Rate
        {"MainForm", "cmdClassVol", "", {}, "", {}, "", ""},
        {"frmClassVol", "cmdStandardCS", "", {}, "", {}, "", ""},
        {"frmClassVol", "cmdStandardVR", "", {}, "", {}, "", ""},
        {"frmClassVol", "cmdClose", "", {}, "", {}, "", ""},
        {"MainForm", "cmdRateTable", "23 lines written to", {"PubRateTable_from_ClassRate_sample.csv"},
         "PubRateTable_from_ClassRate_sample.csv", {kDiffer}, "", ""},
        // Detail Reports
        {"MainForm", "cmdDetailSplit", "HTML indeces complete.\nOutput folder: " + out + " (10 files)", {"FatalReportsByDate.html", "FatalReportsByArea.html", "10000779_"}, "",
         {kDiffer}, "", ""},
        {"MainForm", "cmdOpenRTFinWord", "RTF file opened in Word.", {}, "Detail_sample.rtf", {}, "", ""},
        // SSA
        {"MainForm", "cmdReformat_Orvel", "Complete. 12 records written to " + out + "SSA_locations_sample_Orvel.csv", {"SSA_locations_sample_Orvel.csv"}, "", {kDiffer}, "", ""},
        {"MainForm", "cmdCombineLocations", "7 combined group data records written.\nOutput file: " + out + "SSA_locations_sample_COMBINED.csv", {"SSA_locations_sample_COMBINED.csv"}, "", {kDiffer}, "", ""},
        {"MainForm", "cmdCombInt2KML", "12 placemarks written.\nOutput file: " + out + "SSA_locations_sample.kml", {"SSA_locations_sample.kml"}, "", {}, "", ""},
        {"MainForm", "cmdSSA_Help1", "", {}, "Process_for_creating_Combined_CPL_Stats.pdf", {}, "", ""},
        {"MainForm", "cmdCDEByMonth", "14 total data records written.\nOutput file: " + out + "INSS_sample_bySecMonSev.csv", {"INSS_sample_bySecMonSev.csv"}, "", {}, "", ""},
        // SDF
        {"MainForm", "cmdOverlaps", "5 overlaps found.", {}, "", {}, "", ""},
        {"MainForm", "cmdSDF_transform", "1 sections transformed (flagged with Ntrans > 0)\nOutput file: " + out + "SDF_overlaps_201807_HMZ202004.csv", {"SDF_overlaps_201807_HMZ202004.csv"}, "", {}, "", ""},
        {"MainForm", "cmdSDF_KML", "", {}, "", {}, "", ""},
        {"frmSDF_KML", "cmdRun", "9 sections written to KML file\nOutput file: " + out + "SDF_overlaps_201807.kml", {"SDF_overlaps_201807.kml"}, "", {}, "", ""},
        {"frmSDF_KML", "cmdHelp", "", {}, "SDF_KML_help.txt", {}, "", ""},
        {"frmSDF_KML", "cmdClose", "", {}, "", {}, "", ""},
        {"MainForm", "cmdSDF1dpSep", "Log file: \nOutput file: " + out + "SDF_overlaps_201807_Sep1DP_opt1.csv", {"SDF_overlaps_201807_Sep1DP_opt1.csv"}, "", {}, "", ""},
        {"MainForm", "cmdShortSections", "", {}, "", {}, "", ""},
        {"frmShortSections", "cmdBrowseSDF", "", {}, "", {}, "", ""},
        {"frmShortSections", "cmdRun", "84 data records written to file " + out + "Short_MixedSections_test1.csv", {"Short_MixedSections_test1.csv"}, "", {}, "", ""},
        {"frmShortSections", "cmdOpenLog", "", {}, "short_sections_log_test1.txt", {}, "", ""},
        {"frmShortSections", "cmdOpenOutput", "", {}, "Short_MixedSections_test1.csv", {}, "", ""},
        {"frmShortSections", "cmdHelp", "", {}, "ShortSections_Help.txt", {}, "", ""},
        {"frmShortSections", "cmdClose", "", {}, "", {}, "", ""},
        // MapCase
        {"MainForm", "cmdMapLatLon", "", {}, "viewer", {}, "", ""},
        {"MainForm", "cmdGetLatLonMap", "Mapped 10004321", {}, "viewer", {}, "", ""},
        {"MainForm", "cmdGetCaseLatlon", "LatLon 49.107129, -122.857581 found for case 10004321.", {}, "", {}, "", ""},
        {"MainForm", "cmdLookupLatLon", "LatLon 49.107129, -122.857581 found for case 10004321.", {}, "", {}, "", ""},
        {"MainForm", "cmdMapCase", "Mapped.", {}, "viewer", {}, "", ""},
        {"MainForm", "cmdGetCaseMap", "Mapped.", {}, "viewer", {}, "", ""},
        // Volume
        {"MainForm", "cmdVOL_Run", out + "Volume_Report.csv", {"Volume_Report.csv"}, "", {}, "", ""},
        {"MainForm", "vol_openInExcel", "File opened in Excel.", {}, "Volume_Report.csv", {}, "", ""},
        {"MainForm", "vol_help", "", {}, "Tessawin_VolumeTab_Help.pdf", {}, "", ""},
    };
}

// Each test gets a fresh temporary tree per process id holding home, temp, viewer and the settings
// store. Launcher, globe-viewer paths and browser pages are all replaced before the main form
// loads.
class FirstRun : public testsupport::HeadlessTest {
protected:
    // Every box answered affirmatively means "make this folder?" and similar questions go on with
    // the command.
    void SetUp() override {
        HeadlessTest::SetUp();
        ui_->affirmative = true;
        dir_ = fs::temp_directory_path() / ("tw_firstrun_" + std::to_string(::getpid()));
        // Removing the folder first keeps files left by an earlier run with the same process id
        // from looking like remembered state.
        fs::remove_all(dir_);
        for (const char* sub : {"home", "temp", "viewer"}) fs::create_directories(dir_ / sub);
        // The converted databases stay where they were, so nothing is converted again.
        if (const char* h = std::getenv("HOME")) {
            // The real cache folder is pinned before HOME is pointed at the temporary home. This
            // only happens when the variable is not already set; otherwise it would follow the new
            // HOME.
            saved_home_ = h;
            if (!std::getenv("XDG_CACHE_HOME")) ::setenv("XDG_CACHE_HOME", (fs::path(h) / ".cache").c_str(), 1);
        }
        ::setenv("HOME", (dir_ / "home").c_str(), 1);
        ::setenv("temp", (dir_ / "temp").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
        // Settings read and written during the test go into the temporary store, so the form
        // starts with nothing remembered.
        settings::SetStoreFolder((dir_ / "store").string());
        // Programs and documents the commands hand over are recorded in launcher_->calls, which
        // the tests search for expected arguments.
        launcher_ = std::make_shared<shell::RecordingLauncher>();
        shell::SetLauncher(launcher_);
        // An executable shell script stands as the only globe-viewer install path. Its path is
        // what a "viewer" row of the table looks for among launcher arguments.
        viewer_ = (dir_ / "viewer" / "google-earth-pro").string();
        std::ofstream(viewer_) << "#!/bin/sh\n";
        ::chmod(viewer_.c_str(), 0755);
        shell::SetGlobeViewerInstallPaths({viewer_});
        shell::SetBrowserPages(std::make_shared<Browser>());
        // TearDown sets this back to nullptr.
        MainForm::SetEndProcess([] {});
        // Compared at the end of the command test to prove no command wrote into the installed
        // sample. An empty snapshot, such as a missing sample folder, fails setup here.
        sample_before_ = Snapshot(Sample_Folder());
        ASSERT_FALSE(sample_before_.empty());

        MainForm& f = TheMainForm();
        // TheMainForm is one object for the whole test program, and this flag lives as long. So
        // the attach calls run in the first test's setup only, while Load runs in every test.
        static bool attached = false;
        if (!attached) {
            Inventory_Attach(f);
            Collisions_Attach(f);
            SDF_Attach(f);
            Mapping_Attach(f);
            Sections_Attach(f);
            attached = true;
        }
        f.Load();
        // Help files, templates and the translation library of the build's
        // program folder, as the installed program finds them beside itself.
        AppFolder = PROGRAM_FOLDER;
    }
    // Option windows are unloaded before the main form. The loop walks a copy of the loaded list,
    // so unloading a form cannot disturb the iteration.
    void TearDown() override {
        for (ui::Form* w : std::vector<ui::Form*>(ui::LoadedForms()))
            if (w != &TheMainForm()) w->Unload();
        if (TheMainForm().Loaded()) TheMainForm().Unload();
        MainForm::SetEndProcess(nullptr);
        shell::SetBrowserPages(nullptr);
        shell::SetGlobeViewerInstallPaths({});
        shell::SetLauncher(nullptr);
        settings::SetStoreFolder("");
        ::unsetenv("temp");
        ::unsetenv("XDG_STATE_HOME");
        // Only HOME is restored. XDG_CACHE_HOME keeps the value set in SetUp.
        if (saved_home_.empty())
            ::unsetenv("HOME");
        else
            ::setenv("HOME", saved_home_.c_str(), 1);
        // The error_code overload keeps a failing removal from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
        HeadlessTest::TearDown();
    }

    // The first-run output folder under the temporary home, with a trailing "/" so out() + name is
    // a full file path, e.g. <tmp>/home/Tessawin/output/CDE_sample.xlsx.
    std::string out() const { return (dir_ / "home" / "Tessawin" / "output").string() + "/"; }

    fs::path dir_;
    std::string saved_home_, viewer_;
    std::shared_ptr<shell::RecordingLauncher> launcher_;
    // Relative path to content for the sample folder, taken in SetUp.
    std::map<std::string, std::string> sample_before_;
};

TEST_F(FirstRun, TheInputsStartOnTheSampleAndAnOutputFolderOfTheUsersOwn) {
    MainForm& f = TheMainForm();
    const std::string collisions = Sample_Folder() + "collisions";
    EXPECT_EQ(f.Out_Folder.Text(), out());
    // Loading alone must not create the output folder.
    EXPECT_FALSE(fs::exists(out())) << "made on first use only";
    EXPECT_EQ(f.CDE_folder.Text(), collisions);
    EXPECT_EQ(f.CDE_file.Text(), "CDE_sample.csv");
    EXPECT_EQ(f.CDE_chkLatLon.Value(), ui::vbChecked);
    EXPECT_EQ(f.SDF_toHMZversion.Text(), "202004");
    EXPECT_EQ(f.txtHMZ_Range.Text(), "200");
    EXPECT_TRUE(f.optEarth.Value());
    for (ui::TextBox* box : {&f.CDE_folder, &f.CDE_file, &f.Detail_Folder, &f.Detail_File, &f.CLR_Folder,
                             &f.CLR_File, &f.SSA_Folder, &f.SSA_File, &f.SDF_folder, &f.SDF_file})
        EXPECT_FALSE(box->Text().empty()) << box->Name();
    EXPECT_TRUE(fs::exists(f.vol_searchFilepath.Text()));

    // remembered inputs win, an empty one too
    settings::SaveSetting("Tessawin", "mainform", "LastCDEfile", "mine.csv");
    settings::SaveSetting("Tessawin", "mainform", "LastOutfolder", "/data/out");
    settings::SaveSetting("Tessawin", "mainform", "LastSDF_toHMZversion", "");
    settings::SaveSetting("Tessawin", "mainform", "LastCDE_chkLatLon", "False");
    settings::SaveSetting("Tessawin", "mainform", "Tab", "2");
    f.Unload();
    f.Load();
    EXPECT_EQ(f.CDE_file.Text(), "mine.csv");
    EXPECT_EQ(f.Out_Folder.Text(), "/data/out");
    EXPECT_EQ(f.SDF_toHMZversion.Text(), "");
    EXPECT_EQ(f.CDE_chkLatLon.Value(), ui::vbUnchecked);
    EXPECT_EQ(f.CDE_folder.Text(), collisions) << "a key not stored yet takes its first-run default";
    // never remembered: their first-run values at every start
    for (auto [box, text] : {std::pair<ui::TextBox*, const char*>{&f.txtHMZ_NDP, "2"},
                             {&f.txtSectionListFile, "Section_List.csv"},
                             {&f.txtYear1, "2010"},
                             {&f.txtYear2, "2015"},
                             {&f.txtAccase, "10004321"},
                             {&f.txtLatLon, "49.107129, -122.857581"}})
        EXPECT_EQ(box->Text(), text) << box->Name();
}

// Presses every visible button of the main form, and of every option window those buttons open, on
// the first-run inputs. Each press is checked against its row in Commands.
TEST_F(FirstRun, EveryCommandRunsOnTheSampleAndWritesIntoTheOutputFolder) {
    MainForm& f = TheMainForm();
    const std::vector<Expected> table = Commands(out());
    std::set<std::string> pressed;

    // One press: find the row, optionally browse a file, record boxes, launches and output files,
    // click, then compare each against the row.
    auto press = [&](ui::Form& w, ui::CommandButton& b) {
        const std::string key = w.Name() + "." + b.Name();
        SCOPED_TRACE(key + " [" + b.Caption() + "]");
        pressed.insert(key);
        const Expected* e = nullptr;
        // The loop does not stop at the first match, so if a window and button appeared twice, the
        // later row would be used.
        for (const Expected& x : table)
            if (x.window == w.Name() && x.button == b.Name()) e = &x;
        if (!e) {
            ADD_FAILURE() << "a command the test does not know";
            return;
        }
        std::string restore;
        ui::TextBox* box = nullptr;
        // The headless UI is told which file the file dialog returns. A name not starting with "/"
        // is taken under the sample folder. The box is restored after the press so later commands
        // see the first-run file again.
        if (!e->browse.empty()) {
            box = e->browse == "cmdCDEBrowse" ? &f.CDE_file : &f.SSA_File;
            restore = box->Text();
            ui_->ExpectFile(StartsWith(e->choose, "/") ? e->choose : Sample_Folder() + e->choose);
            ui::ClickButton(*f.Find<ui::CommandButton>(e->browse));
        }
        // Counts taken before the click, so only boxes shown and programs launched by this press
        // are examined.
        const size_t boxes = ui_->shown.size(), calls = launcher_->calls.size();
        const auto before = Snapshot(out());
        const auto stamps_before = Stamps(out());
        // Cleared so the status lines checked afterwards come from this press alone.
        f.Status.SetText("");
        ui::ClickButton(b);

        std::string report;
        // Every box from this press goes into the report printed with later failures. Only message
        // boxes with an exclamation or critical icon are judged.
        for (size_t i = boxes; i < ui_->shown.size(); ++i) {
            const ui::ShownBox& x = ui_->shown[i];
            report += "\n  box [" + x.title + "] " + x.prompt;
            // The mask keeps only the icon bits of the buttons value, so a box that also carries
            // button-set flags, e.g. 0x31 & 0x70 = 0x30, still compares equal to its icon
            // constant.
            const int icon = x.buttons & 0x70;
            if (x.kind != ui::ShownBox::Message || (icon != ui::vbExclamation && icon != ui::vbCritical)) continue;
            bool allowed = false;
            // A warning passes if its prompt contains any listed text. With an empty list, every
            // warning or error box fails.
            for (const std::string& warning : e->warnings) allowed = allowed || x.prompt.find(warning) != std::string::npos;
            EXPECT_TRUE(allowed) << "a warning or error box: [" << x.title << "] " << x.prompt;
        }
        // Written means new since the press began, or with different content.
        std::set<std::string> written;
        for (const auto& [name, text] : Snapshot(out())) {
            const auto it = before.find(name);
            if (it == before.end() || it->second != text) written.insert(name);
        }
        // Touched adds files whose bytes are unchanged but which were rewritten or replaced, as
        // found by Stamps. So written is always a subset of touched.
        std::set<std::string> touched = written;
        for (const auto& [name, stamp] : Stamps(out())) {
            const auto it = stamps_before.find(name);
            if (it == stamps_before.end() || it->second != stamp) touched.insert(name);
        }
        // Each expected name is a prefix. "ClsnDiag_" accepts any diagram file name, and
        // "10000779_" any of the split detail reports.
        for (const std::string& want : e->writes) {
            bool found = false;
            for (const std::string& name : written) found = found || StartsWith(name, want);
            EXPECT_TRUE(found) << "no " << want << " written into " << out() << report;
        }
        // An empty expectation counts as launched. Otherwise some argument of some new launcher
        // call must contain the expected text, where "viewer" stands for the fake globe viewer's
        // full path.
        bool launched = e->launches.empty();
        for (size_t i = calls; i < launcher_->calls.size(); ++i)
            for (const std::string& arg : launcher_->calls[i].argv)
                launched = launched || arg.find(e->launches == "viewer" ? viewer_ : e->launches) != std::string::npos;
        EXPECT_TRUE(launched) << "nothing handed to " << e->launches;
        const auto lines = Lines(f.Status.Text());
        const std::string last = lines.empty() ? "" : lines.back();
        if (e->status.empty()) {
            EXPECT_EQ(last, "") << f.Status.Text();
        } else if (e->status != "*") {
            const auto want = Lines(e->status);
            EXPECT_GE(lines.size(), want.size()) << f.Status.Text();
            // The size guard stops the index from going below zero when the status has fewer lines
            // than expected; EXPECT_GE above already reports that case.
            for (size_t i = 0; i < want.size() && want.size() <= lines.size(); ++i)
                EXPECT_TRUE(StartsWith(lines[lines.size() - want.size() + i], want[i]))
                    << "want " << want[i] << "\n" << f.Status.Text() << report;
        }
        if (key == "MainForm.cmdVOL_Run") {
            // a real volume, not the -1 of an uncounted month
            const std::string text = f.Status.Text();
            // Six is the length of "\nADT: ", so atol reads the number right after it and stops at
            // the first non-digit. A status of "ADT: -1" gives -1 and fails the check.
            const auto at = text.find("\nADT: ");
            ASSERT_NE(at, std::string::npos) << text;
            EXPECT_GT(std::atol(text.c_str() + at + 6), 0) << text;
            EXPECT_EQ(text.find("Total Volume: -1"), std::string::npos) << text;
        }
        // "rror" catches both "Error" and "error". Only the last status line is searched, so
        // earlier progress lines may contain these words.
        for (const char* failure : {"Problems!", "rror", "not found", "Not found", "could not", "Could not"})
            EXPECT_EQ(last.find(failure), std::string::npos) << f.Status.Text() << report;
        // what it wrote is named last: one of its files, or the folder and how many
        if (!touched.empty()) {
            // If anything in the output folder was touched, the last line must name the output
            // folder plus "(N files)", where N is the count of touched files, or name the full
            // path of one touched file. cmdDetailSplit's "(10 files)" therefore needs exactly 10
            // touched files.
            bool named = last.find(out()) != std::string::npos &&
                         last.find("(" + std::to_string(touched.size()) + " files)") != std::string::npos;
            for (const std::string& name : touched) named = named || last.find(out() + name) != std::string::npos;
            EXPECT_TRUE(named) << "the last status line names no output of " << out() << ":\n"
                               << f.Status.Text();
        }
        if (box) box->SetText(restore);
    };

    // An option window's buttons, its closing button last.
    auto press_window = [&](ui::Form& w) {
        ui::CommandButton* close = nullptr;
        for (const auto& c : w.Controls()) {
            auto* b = dynamic_cast<ui::CommandButton*>(c.get());
            if (!b || !b->Visible() || b->Name() == "cmdCancel") continue;
            if (b->Name() == "cmdClose")
                close = b;
            else
                press(w, *b);
        }
        if (close) press(w, *close);
        if (w.Visible()) w.Hide();
    };
    // Windows that reach the headless UI's on_modal hook get the same presses as windows found
    // open after a main-form press.
    ui_->on_modal = press_window;

    // The list is taken before any press. The main form's own close button is left out and clicked
    // only at the end, where it also stores the settings checked below.
    std::vector<ui::CommandButton*> buttons;
    for (const auto& c : f.Controls())
        if (auto* b = dynamic_cast<ui::CommandButton*>(c.get()); b && b->Visible() && b->Name() != "cmdClose")
            buttons.push_back(b);
    // A window is pressed once, when first seen loaded and visible after a main-form press. It is
    // not pressed again while it stays loaded.
    std::set<ui::Form*> seen{&f};
    for (ui::CommandButton* b : buttons) {
        press(f, *b);
        for (ui::Form* w : std::vector<ui::Form*>(ui::LoadedForms()))
            if (!seen.count(w) && w->Visible()) {
                seen.insert(w);
                press_window(*w);
            }
    }
    // With press failing on any button missing from the table, this makes the table and the
    // visible buttons match both ways.
    for (const Expected& e : table) EXPECT_TRUE(pressed.count(e.window + "." + e.button)) << e.window << "." << e.button;

    // what the first run remembers
    ui::ClickButton(f.cmdClose);
    // Closing the form must have stored the first-run output folder, with its trailing "/".
    EXPECT_EQ(settings::GetSetting("Tessawin", "mainform", "LastOutFolder"), out());
    // A sample file counts as written if it is new, changed or gone.
    const auto sample_after = Snapshot(Sample_Folder());
    std::set<std::string> changed;
    for (const auto& [name, text] : sample_after)
        if (!sample_before_.count(name) || sample_before_.at(name) != text) changed.insert(name);
    for (const auto& [name, text] : sample_before_)
        if (!sample_after.count(name)) changed.insert(name);
    for (const std::string& name : changed) ADD_FAILURE() << "the installed sample's " << name << " was written";
}

// The Output Folder as the README writes it, "~/Tessawin/output", is the
// home's; a relative folder is refused by name, nothing written where the
// program started; a folder typed by hand that is not there is offered to
// be made, and the command goes on in it.
TEST_F(FirstRun, TypedOutputFolders) {
    // One command, the quarterly sums, is run on three hand-typed output folders.
    MainForm& f = TheMainForm();
    ui::CommandButton& sums = *f.Find<ui::CommandButton>("cmdCDEsumByGroupAndQuarter");
    const std::string name = "CDE_sample_byQuarter.csv";

    // "~" stands for HOME, here the temporary home, so the file must land in out().
    f.Out_Folder.SetText("~/Tessawin/output");
    ui::ClickButton(sums);
    EXPECT_TRUE(fs::exists(out() + name));
    EXPECT_NE(f.Status.Text().find("Output file: " + out() + name), std::string::npos) << f.Status.Text();

    const fs::path started = fs::current_path();
    // The working folder moves to the temporary tree for this click only, so a relative folder, if
    // used, would show up there. It is restored before the assertion below, which could return
    // early and leave the process in the wrong folder.
    fs::current_path(dir_);
    f.Out_Folder.SetText("relout/");
    const size_t boxes = ui_->shown.size();
    ui::ClickButton(sums);
    fs::current_path(started);
    ASSERT_GT(ui_->shown.size(), boxes);
    // rfind with position 0 only tests whether the prompt begins with the given text.
    EXPECT_EQ(ui_->shown.back().prompt.rfind("The folder in the box \"Output Folder\" is not a full folder name:" +
                                                 std::string("\r\nrelout/"),
                                             0),
              0u)
        << ui_->shown.back().prompt;
    EXPECT_FALSE(fs::exists(dir_ / "relout"));

    // A folder not yet made; the affirmative answer to the offer creates it, and the command then
    // writes there.
    const std::string typed = (dir_ / "sorties").string() + "/";
    f.Out_Folder.SetText(typed);
    ui::ClickButton(sums);
    bool offered = false;
    for (const ui::ShownBox& b : ui_->shown)
        offered = offered || b.prompt == "Output Folder: " + typed + "\r\nNot found.\r\n\r\nMake this folder?";
    EXPECT_TRUE(offered);
    EXPECT_TRUE(fs::exists(typed + name));
}

// A desktop where nothing opens: xdg-open knows no program for any file and
// the globe viewer ends at once. No command says a file opened; each names
// what it wrote and says that nothing opened it.
TEST_F(FirstRun, WhereNothingOpensNoCommandSaysItOpened) {
    // Each case presses one button that ends by opening a file, a page or the globe viewer, and
    // checks what the status and boxes say when nothing opens.
    MainForm& f = TheMainForm();
    // The recording launcher reports xdg-open ending with code 3 and the fake viewer with code 1
    // instead of starting them.
    launcher_->results_by_program = {{"xdg-open", shell::RecordingLauncher::Ended(3)},
                                     {viewer_, shell::RecordingLauncher::Ended(1)}};
    const std::string nothing = "No program on this desktop opened";
    // status holds the expected last lines, where "" checks nothing. box is text to find among
    // this press's box prompts, where "" skips that check.
    struct Case {
        std::string button;
        bool maps_on_the_web;
        std::string status;  // the last status lines
        std::string box;
    } cases[] = {
        {"cmdOpenRTFinWord", false, "RTF file not opened.", "Detail_sample.rtf (xdg-open knows no program for it)."},
        {"cmdCDEtoExcel", false, "File written: " + out() + "CDE_sample.xlsx\n" + nothing + " it", ""},
        {"cmdClsnDiagram", false, "File written: " + out() + "ClsnDiag_CDE_sample.docx\n" + nothing + " it", ""},
        {"cmdRateTable", false,
         "23 lines written to\nFile written: " + out() + "PubRateTable_from_ClassRate_sample.csv\n" + nothing + " it",
         "File written: " + out() + "PubRateTable_from_ClassRate_sample.csv\r\n" + nothing + " it"},
        {"cmdVOL_Run", false, out() + "Volume_Report.csv", ""},
        {"vol_openInExcel", false, "File written: " + out() + "Volume_Report.csv\n" + nothing + " it", nothing},
        {"vol_help", false, "", nothing + " " + std::string(PROGRAM_FOLDER) + "Tessawin_VolumeTab_Help.pdf"},
        {"cmdSSA_Help1", false, "", nothing},
        {"cmdMapCase", false, "File written: \n" + nothing + " it (google-earth-pro ended with exit code 1 at once).",
         nothing},
        {"cmdGetCaseMap", false, nothing + " it", nothing},
        {"cmdGetLatLonMap", false, nothing + " it", nothing},
        {"cmdMapCase", true, nothing + " https://www.google.com/maps?q=", nothing},
    };
    // the diagram window: one diagram, then closed
    ui_->on_modal = [](ui::Form& w) {
        if (auto* ok = w.Find<ui::CommandButton>("cmdOK")) ui::ClickButton(*ok);
        w.Hide();
    };
    // The case number the mapping commands look up, set once for all cases.
    f.txtAccase.SetText("10004321");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        (c.maps_on_the_web ? f.optMaps : f.optEarth).SetValue(true);
        f.Status.SetText("");
        const size_t boxes = ui_->shown.size();
        ui::ClickButton(*f.Find<ui::CommandButton>(c.button));
        std::string said;
        // All prompts from this press are joined, so the expected box text may sit in any of them.
        for (size_t i = boxes; i < ui_->shown.size(); ++i) said += ui_->shown[i].prompt + "\n";
        if (!c.box.empty()) {
            EXPECT_NE(said.find(c.box), std::string::npos) << said;
        }
        const auto lines = Lines(f.Status.Text());
        const auto want = Lines(c.status);
        // ASSERT stops the whole test here, because indexing the status lines below would go out
        // of range.
        ASSERT_GE(lines.size(), want.size()) << f.Status.Text();
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_TRUE(StartsWith(lines[lines.size() - want.size() + i], want[i])) << f.Status.Text();
        }
        // Phrases of success, or of failure to save, must appear nowhere in the status, not only
        // in its last line.
        for (const char* success : {"opened in Word", "ready in Excel", "opened in Excel", "Mapped", "could not be saved",
                                    "Problems!"}) {
            EXPECT_EQ(f.Status.Text().find(success), std::string::npos) << f.Status.Text();
        }
    }
}

}  // namespace
