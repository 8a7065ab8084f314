// Every command of every tab and option window when it cannot succeed: an
// output folder that cannot be written, an output folder that names a
// regular file, inputs that are not there. Boxes are answered with their
// affirmative button, so each command goes as far as it can; its last status
// line must then say what went wrong, never that it succeeded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/Subsystems.h"
#include "common/Brellinlib.h"
#include "common/DataFolders.h"
#include "common/TessawinMod.h"
#include "inventory/GeoDBmod.h"
#include "inventory/HMZ_Database.h"
#include "inventory/HMZ_SegAllVersions.h"
#include "inventory/Hemzshifts8.h"
#include "inventory/frmHMZLatLon.h"
#include "inventory/frmHemzshiftExcel.h"
#include "platform/settings/settings.h"
#include "platform/shell/browser_pages.h"
#include "platform/shell/shell.h"
#include "sections/frmShortSections.h"
#include "sections/vol_Database.h"
#include "sdf/frmSDF_KML.h"
#include "tests/support/headless.h"
#include "tests/support/unwritable.h"
#include "tests/support/utf16_text.h"

namespace {

namespace fs = std::filesystem;

std::string testfiles_read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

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
    return s.compare(0, prefix.size(), prefix) == 0;
}

struct ValidationPage : shell::BrowserPage {
    std::string Title() override { return "VRQ860 - Collision Validation"; }
    bool IsHtml() override { return true; }
    std::vector<std::string> TextsOfTag(const std::string& tag) override {
        return tag == "th" ? std::vector<std::string>{"Collision Validation 10004321"} : std::vector<std::string>{};
    }
    std::optional<std::string> ValueOfFirstNamed(const std::string& name) override {
        if (name == "workingLatLong") return "49.107129, -122.857581";
        return std::nullopt;
    }
};
struct Browser : shell::BrowserPages {
    std::vector<std::unique_ptr<shell::BrowserPage>> Pages() override {
        std::vector<std::unique_ptr<shell::BrowserPage>> out;
        out.push_back(std::make_unique<ValidationPage>());
        return out;
    }
};

// The headless backend answering affirmatively, with a stop for a box that
// keeps coming back.
struct Backend : ui::HeadlessBackend {
    int limit = 40;
    int count = 0;
    // A user who gives up looking for a file: Cancel where a box about it
    // offers it, no name where one is asked for.
    bool give_up = false;
    static bool about_a_missing_file(const std::string& prompt) {
        for (const char* t : {"File does not exist:", "Cannot find a", "Enter full", "Enter fule"})
            if (prompt.find(t) != std::string::npos) return true;
        return false;
    }
    ui::MsgBoxResult MsgBox(const std::string& prompt, int buttons, const std::string& title) override {
        if (give_up && (buttons & 7) == ui::vbOKCancel && about_a_missing_file(prompt)) {
            shown.push_back({ui::ShownBox::Message, prompt, title, buttons, ""});
            return ui::vbCancel;
        }
        if (++count > limit) {
            if (count == limit + 1) ADD_FAILURE() << "the same boxes again and again: [" << title << "] " << prompt;
            return (buttons & 7) == ui::vbYesNo || (buttons & 7) == ui::vbYesNoCancel ? ui::vbNo : ui::vbCancel;
        }
        return HeadlessBackend::MsgBox(prompt, buttons, title);
    }
    std::string InputBox(const std::string& prompt, const std::string& title, const std::string& text) override {
        if (++count > limit) return "";
        if (give_up && about_a_missing_file(prompt)) {
            shown.push_back({ui::ShownBox::Input, prompt, title, 0, text});
            return "";
        }
        return HeadlessBackend::InputBox(prompt, title, text);
    }
};

// How each command is met.
enum class Case {
    Unwritable,    // the output folder exists but takes no file
    NotAFolder,    // the output folder names a regular file
    MissingInput,  // every input names a file or folder that is not there
};

const char* Name(Case c) {
    switch (c) {
        case Case::Unwritable: return "unwritable output folder";
        case Case::NotAFolder: return "output folder that is a file";
        case Case::MissingInput: return "missing input";
    }
    return "";
}

// What the last status line of one command begins with in each case ("":
// the status box stays empty; "-": not met, its window does not open).
struct Expected {
    std::string window, button;
    std::string unwritable, not_a_folder, missing;
};

// Presses every command button of the main window and, as each option
// window opens, every button of that window (its closing button last), as
// the first-run test does; `prepare` sees each option window first.
void PressEveryCommand(ui::HeadlessBackend& ui, const std::function<void(ui::Form&, ui::CommandButton&)>& press,
                       const std::function<void(ui::Form&)>& prepare) {
    MainForm& f = TheMainForm();
    auto press_window = [&](ui::Form& w) {
        if (prepare) prepare(w);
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
    ui.on_modal = press_window;
    std::vector<ui::CommandButton*> buttons;
    for (const auto& c : f.Controls())
        if (auto* b = dynamic_cast<ui::CommandButton*>(c.get()); b && b->Visible() && b->Name() != "cmdClose")
            buttons.push_back(b);
    std::set<ui::Form*> seen{&f};
    for (ui::CommandButton* b : buttons) {
        press(f, *b);
        for (ui::Form* w : std::vector<ui::Form*>(ui::LoadedForms()))
            if (!seen.count(w) && w->Visible()) {
                seen.insert(w);
                press_window(*w);
            }
    }
    ui.on_modal = nullptr;
}

class Failures : public ::testing::Test {
protected:
    void SetUp() override {
        ui_ = std::make_shared<Backend>();
        ui_->on_unexpected = [](const ui::ShownBox& box) {
            ADD_FAILURE() << "unexpected box: [" << box.title << "] " << box.prompt;
        };
        ui_->affirmative = true;
        ui::SetBackend(ui_);
        dir_ = fs::temp_directory_path() / ("tw_failures_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        for (const char* sub : {"home", "temp", "viewer", "made"}) fs::create_directories(dir_ / sub);
        if (const char* h = std::getenv("HOME")) {
            saved_home_ = h;
            if (!std::getenv("XDG_CACHE_HOME")) ::setenv("XDG_CACHE_HOME", (fs::path(h) / ".cache").c_str(), 1);
        }
        ::setenv("HOME", (dir_ / "home").c_str(), 1);
        ::setenv("temp", (dir_ / "temp").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
        settings::SetStoreFolder((dir_ / "store").string());
        launcher_ = std::make_shared<shell::RecordingLauncher>();
        shell::SetLauncher(launcher_);
        viewer_ = (dir_ / "viewer" / "google-earth-pro").string();
        std::ofstream(viewer_) << "#!/bin/sh\n";
        ::chmod(viewer_.c_str(), 0755);
        shell::SetGlobeViewerInstallPaths({viewer_});
        shell::SetBrowserPages(std::make_shared<Browser>());
        MainForm::SetEndProcess([] {});

        MainForm& f = TheMainForm();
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
        AppFolder = PROGRAM_FOLDER;
    }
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
        if (saved_home_.empty())
            ::unsetenv("HOME");
        else
            ::setenv("HOME", saved_home_.c_str(), 1);
        testsupport::RestoreUnwritable(dir_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
        EXPECT_TRUE(ui_->script.empty()) << ui_->script.size() << " scripted answers left unused";
        EXPECT_EQ(ui_->busy_depth, 0) << "hourglass not restored";
        ui::SetBackend(nullptr);
    }

    // Presses every command button of every tab and option window, as the
    // first-run test does, and checks how each ends.
    void PressEverything(Case how, const std::string& out, const std::vector<Expected>& table);

    // The boxes shown from the first'th on, one to a line, for a failure's
    // message.
    std::string BoxesSince(size_t first) const {
        std::string report;
        for (size_t i = first; i < ui_->shown.size(); ++i)
            report += "\n  box [" + ui_->shown[i].title + "] " + ui_->shown[i].prompt;
        return report;
    }

    fs::path dir_;
    std::string saved_home_, viewer_;
    std::shared_ptr<Backend> ui_;
    std::shared_ptr<shell::RecordingLauncher> launcher_;
};

void Failures::PressEverything(Case how, const std::string& out, const std::vector<Expected>& table) {
    MainForm& f = TheMainForm();
    const bool output_case = how != Case::MissingInput;
    const std::string nowhere = (dir_ / "nowhere").string() + "/";
    f.Out_Folder.SetText(out);
    if (how == Case::MissingInput) {
        for (ui::TextBox* box : {&f.CDE_file, &f.Detail_File, &f.CLR_File, &f.SSA_File, &f.SDF_file,
                                 &f.CDE_SDF_file, &f.txtSectionListFile})
            box->SetText("missing_" + box->Text());
        f.txtBatchFolder.SetText(nowhere);
        f.vol_optionVRQ.SetValue(true);
        f.vol_searchFilepath.SetText(nowhere + "path.csv");
    }
    std::set<std::string> pressed;
    auto press = [&](ui::Form& w, ui::CommandButton& b) {
        const std::string key = w.Name() + "." + b.Name();
        SCOPED_TRACE(std::string(Name(how)) + ": " + key + " [" + b.Caption() + "]");
        pressed.insert(key);
        const Expected* e = nullptr;
        for (const Expected& x : table)
            if (x.window == w.Name() && x.button == b.Name()) e = &x;
        if (!e) {
            ADD_FAILURE() << "a command the test does not know";
            return;
        }
        const size_t boxes = ui_->shown.size(), calls = launcher_->calls.size();
        ui_->count = 0;
        f.Status.SetText("");
        ui::ClickButton(b);

        std::string report;
        for (size_t i = boxes; i < ui_->shown.size(); ++i) {
            const ui::ShownBox& x = ui_->shown[i];
            report += "\n  box [" + x.title + "] " + x.prompt;
            EXPECT_EQ(x.prompt.find("Do you have it open"), std::string::npos) << "no file here is held open";
            EXPECT_EQ(x.prompt.find("Unexpected error"), std::string::npos) << x.prompt;
        }
        // Nothing is handed to another program that names the failed output
        // or a missing input.
        for (size_t i = calls; i < launcher_->calls.size(); ++i)
            for (const std::string& arg : launcher_->calls[i].argv) {
                EXPECT_FALSE(output_case && StartsWith(arg, out)) << arg << report;
                EXPECT_FALSE(!output_case && (arg.find("missing_") != std::string::npos || StartsWith(arg, nowhere)))
                    << arg << report;
            }
        const auto lines = Lines(f.Status.Text());
        const std::string last = lines.empty() ? "" : lines.back();
        const std::string& want =
            how == Case::Unwritable ? e->unwritable : how == Case::NotAFolder ? e->not_a_folder : e->missing;
        // the last line of the last box that told why the command stopped
        std::string why;
        for (size_t i = boxes; i < ui_->shown.size(); ++i) {
            const ui::ShownBox& x = ui_->shown[i];
            if (x.kind == ui::ShownBox::Message && ui::IsStopBox(x.buttons)) {
                const auto box_lines = Lines(x.prompt);
                why = box_lines.empty() ? "" : box_lines.back();
            }
        }
        if (want.empty()) {
            // a command that writes no status of its own keeps why it stopped
            EXPECT_EQ(last, why) << f.Status.Text() << report;
        } else {
            // its own last word, or why it stopped told after it
            EXPECT_TRUE(StartsWith(last, want) || (!why.empty() && last == why))
                << "last status line: " << last << report;
        }
        if (auto* result = w.Find<ui::Label>("lblResult")) {
            EXPECT_EQ(result->Caption().find("records written"), std::string::npos) << result->Caption() << report;
        }
    };
    PressEveryCommand(*ui_, press, [&](ui::Form& w) {
        // The worksheet windows write into the workbook they read, which is
        // not in the output folder.
        if (auto* book = w.Find<ui::TextBox>("txtExcelFileName"); book && !output_case)
            book->SetText(nowhere + "missing.xlsx");
        if (auto* sdf = w.Find<ui::TextBox>("txtInputSDF"); sdf && !output_case) {
            sdf->SetText(nowhere + "missing.csv");
            w.Find<ui::OptionButton>("optPrimSec_SDF")->SetValue(true);
        }
    });
    for (const Expected& e : table) {
        const std::string& want =
            how == Case::Unwritable ? e.unwritable : how == Case::NotAFolder ? e.not_a_folder : e.missing;
        EXPECT_EQ(pressed.count(e.window + "." + e.button), want == "-" ? 0u : 1u) << e.window << "." << e.button;
    }
}

// The inventory, map-case and worksheet commands write nothing into the
// output folder: an output folder that fails leaves them as they are.
std::vector<Expected> Commands() {
    const std::string seg = "0010 : R1/D1/A11 Aldermoor", trans = "  0:          1990-01-01  0010   3.20",
                      albers = "   Nalt Albers X,Y: 1229628,459631", closest = "1:    0 metres to 0010   3.199";
    // the worksheet windows save into their own workbook and name it last
    const std::string latlon = "Workbook written to ", transform = "Workbook written to ";
    const std::string no_table = "LoadLatLon failed.",
                      stopped = "Short sections run test1 stopped: no output written, no log kept.";
    const std::string found = "LatLon 49.107129, -122.857581 found for case 10004321.";
    return {
        {"MainForm", "cmdClearStatus", "", "", ""},
        {"MainForm", "cmdReadMe", "", "", ""},
        {"MainForm", "cmdAbout", "", "", ""},
        {"MainForm", "cmdCDEBrowse", "", "", ""},
        {"MainForm", "cmdBrowseSDF", "", "", ""},
        {"MainForm", "cmdDetailBrowse", "", "", ""},
        {"MainForm", "cmdCLRbrowse", "", "", ""},
        {"MainForm", "cmdSSAbrowse", "", "", ""},
        {"MainForm", "cmdSDFbrowse", "", "", ""},
        // HMZ
        {"MainForm", "cmdShowSeg", seg, seg, seg},
        {"MainForm", "cmdGetSegDate", "", "", ""},
        {"MainForm", "cmdHMZ_ShowTrans", trans, trans, trans},
        {"MainForm", "cmdHMZ_LatLon", albers, albers, albers},
        {"MainForm", "cmdHMZhelp", "", "", ""},
        {"MainForm", "cmdFindClosestHMZLocations", closest, closest, closest},
        {"MainForm", "cmdSegKmLatLonExcel", "", "", ""},
        {"frmHMZLatLon", "cmdBrowse", "", "", ""},
        {"frmHMZLatLon", "cmdHMZ_version_help", "", "", ""},
        {"frmHMZLatLon", "cmdSegKmtoLatLon", latlon, latlon, ""},
        {"frmHMZLatLon", "cmdLatLontoSegKm", latlon, latlon, ""},
        {"frmHMZLatLon", "cmdClose", "", "", ""},
        {"MainForm", "cmdHMZTransformsInExcel", "", "", ""},
        {"frmHemzshiftExcel", "cmdBrowse", "", "", ""},
        {"frmHemzshiftExcel", "cmdTransform", transform, transform, ""},
        {"frmHemzshiftExcel", "cmdClose", "", "", ""},
        // CDE Files
        {"MainForm", "cmdCDErequirements", "", "", ""},
        {"MainForm", "cmdCDEtoExcel", "Problems!", "", ""},
        {"MainForm", "cmdSplitByMonth", "CDE split by month failed.", "", ""},
        {"MainForm", "cmdCDEaddGeoFields", "*** Failed ***", "", ""},
        {"MainForm", "cmdAddSDFfields", "Permission denied", "", ""},
        {"MainForm", "cmdClsnDiagram", "", "", ""},
        {"frmCollisionDiagrams", "cmdOK", "", "", "-"},
        {"frmCollisionDiagrams", "cmdClose", "", "", "-"},
        {"MainForm", "cmdKML", "Problems!", "Problems!", "Problems!"},
        {"MainForm", "cmdCDEsumByGroupAndQuarter", "1000 input data records read.", "Problems!", "Problems!"},
        // Class Rate
        {"MainForm", "cmdClassVol", "", "", ""},
        {"frmClassVol", "cmdStandardCS", "", "", ""},
        {"frmClassVol", "cmdStandardVR", "", "", ""},
        {"frmClassVol", "cmdClose", "", "", ""},
        {"MainForm", "cmdRateTable", "No rate table written.", "", ""},
        // Detail Reports: the RTF opened is the input
        {"MainForm", "cmdDetailSplit", "Nothing was written: the files in ", "", ""},
        {"MainForm", "cmdOpenRTFinWord", "RTF file opened in Word.", "RTF file opened in Word.", ""},
        // SSA
        {"MainForm", "cmdReformat_Orvel", "", "", ""},
        {"MainForm", "cmdCombineLocations", "", "", ""},
        {"MainForm", "cmdCombInt2KML", "Analysing header record.", "", ""},
        {"MainForm", "cmdSSA_Help1", "", "", ""},
        {"MainForm", "cmdCDEByMonth", "772 input data records read.", "", ""},
        // SDF: the overlaps are listed in the status box
        {"MainForm", "cmdOverlaps", "5 overlaps found.", "", ""},
        {"MainForm", "cmdSDF_transform", "Opening output file ", "", ""},
        {"MainForm", "cmdSDF_KML", "", "", ""},
        {"frmSDF_KML", "cmdRun", "Opening KML file ", "-", "-"},
        {"frmSDF_KML", "cmdHelp", "", "-", "-"},
        {"frmSDF_KML", "cmdClose", "", "-", "-"},
        {"MainForm", "cmdSDF1dpSep", "Log file: ", "", ""},
        {"MainForm", "cmdShortSections", "", "", ""},
        {"frmShortSections", "cmdBrowseSDF", "", "", ""},
        {"frmShortSections", "cmdRun", stopped, stopped, stopped},
        {"frmShortSections", "cmdOpenLog", "", "", ""},
        {"frmShortSections", "cmdOpenOutput", "", "", ""},
        {"frmShortSections", "cmdHelp", "", "", ""},
        {"frmShortSections", "cmdClose", "", "", ""},
        // MapCase
        {"MainForm", "cmdMapLatLon", "", "", ""},
        {"MainForm", "cmdGetLatLonMap", "Mapped 10004321", "Mapped 10004321", "Mapped 10004321"},
        {"MainForm", "cmdGetCaseLatlon", found, found, no_table},
        {"MainForm", "cmdLookupLatLon", found, found, no_table},
        {"MainForm", "cmdMapCase", "Mapped.", "Mapped.", no_table},
        {"MainForm", "cmdGetCaseMap", "Mapped.", "Mapped.", no_table},
        // Volume
        {"MainForm", "cmdVOL_Run", "No report written.", "", "Default End KM used. Set to segment length."},
        {"MainForm", "vol_openInExcel", "Loading file ", "Loading file ", "Loading file "},
        {"MainForm", "vol_help", "", "", ""},
    };
}

// An output folder that exists but takes no file: one of our own without
// write permission, or sysfs's root for the superuser (see unwritable.h).
TEST_F(Failures, AnOutputFolderThatTakesNoFile) {
    const testsupport::Unwritable ro = testsupport::UnwritableFolder(dir_);
    if (ro.folder.empty()) GTEST_SKIP() << "no folder here refuses a new file";
    PressEverything(Case::Unwritable, ro.folder, Commands());
}

// An output folder under a regular file: no one can make it.
TEST_F(Failures, AnOutputFolderThatIsAFile) {
    std::ofstream(dir_ / "file.txt") << "x\n";
    PressEverything(Case::NotAFolder, (dir_ / "file.txt").string() + "/out/", Commands());
}

TEST_F(Failures, InputsThatAreNotThere) {
    PressEverything(Case::MissingInput, Default_Out_Folder(), Commands());
}

// Every database is looked for again at the next command.
void ForgetDatabases() {
    SAV_Forget_Database();
    HMZ_Close_Database();
    GeoDB_Close();
    GeoDB_DataSource.clear();
    Close_Volume_DB();
    Hemzshift_LastTarget.clear();
}

// A data-folder setting that points at a folder without the file: the box
// names the setting and the folder, and the user who gives up there meets
// nothing more of that command, no segment, version or location blamed.
TEST_F(Failures, ADataFolderSettingThatPointsAtAFolderWithoutTheFile) {
    fs::create_directories(dir_ / "empty");
    ui_->give_up = true;
    // commands that need each kind, among all those pressed
    const struct {
        DataKind kind;
        std::vector<std::string> commands;
    } kinds[] = {
        {DataKind::Inventory, {"MainForm.cmdShowSeg", "frmShortSections.cmdRun", "frmSDF_KML.cmdRun"}},
        {DataKind::AllVersions,
         {"MainForm.cmdShowSeg", "MainForm.cmdHMZ_ShowTrans", "MainForm.cmdVOL_Run", "MainForm.cmdSDF_transform",
          "frmHMZLatLon.cmdSegKmtoLatLon", "frmShortSections.cmdRun"}},
        {DataKind::Geometry, {"MainForm.cmdHMZ_LatLon", "MainForm.cmdCDEaddGeoFields", "frmHMZLatLon.cmdSegKmtoLatLon"}},
        {DataKind::Translation, {"MainForm.cmdHMZ_ShowTrans", "MainForm.cmdSDF_transform", "frmHemzshiftExcel.cmdTransform"}},
        {DataKind::Volume, {"MainForm.cmdVOL_Run"}},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(DataFolderKey(k.kind));
        ForgetDatabases();
        ASSERT_TRUE(settings::SaveSetting("Tessawin", "DataFolders", DataFolderKey(k.kind), (dir_ / "empty").string()));
        const std::string where = "section \"DataFolders\", key \"" + std::string(DataFolderKey(k.kind)) + "\":\r\n" +
                                  (dir_ / "empty").string() + "/";
        std::set<std::string> named;
        PressEveryCommand(
            *ui_,
            [&](ui::Form& w, ui::CommandButton& b) {
                const std::string key = w.Name() + "." + b.Name();
                const size_t first = ui_->shown.size();
                ui_->count = 0;
                ui::ClickButton(b);
                const std::string report = BoxesSince(first);
                size_t at = 0;
                for (size_t i = first; i < ui_->shown.size() && !at; ++i)
                    if (ui_->shown[i].prompt.find(where) != std::string::npos) at = i + 1;
                if (!at) return;
                named.insert(key);
                EXPECT_EQ(at, ui_->shown.size()) << key << ": boxes after the one that names the setting" << report;
            },
            nullptr);
        for (const std::string& c : k.commands) EXPECT_TRUE(named.count(c)) << c << " named no setting";
        ASSERT_TRUE(settings::DeleteSetting("Tessawin", "DataFolders", DataFolderKey(k.kind)));
    }
}

using testsupport::Utf16;

// A settings store naming data folders that are not there, as people write
// it, as it cannot be read, or there in name only: "Show Seg" either meets
// the folders it names or stops on a box naming the file and why. It never
// answers from the sample.
TEST_F(Failures, ShowSegAnswersFromTheStoreOrStops) {
    ui_->give_up = true;
    const std::string nowhere = (dir_ / "nowhere").string();
    const std::string store = settings::StoreFile("Tessawin");
    const std::string keys = "Inventory=" + nowhere + "\r\nAllVersions=" + nowhere + "\r\n";
    const std::string crlf = "[DataFolders]\r\n" + keys;
    const struct {
        const char* name;
        std::string bytes;  // "" for a folder at the store's name
        const char* refusal;  // "" when the store is read
    } cases[] = {
        {"UTF-16LE with its mark", "\xFF\xFE" + Utf16(crlf, false), ""},
        {"UTF-16BE with its mark", "\xFE\xFF" + Utf16(crlf, true), ""},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + crlf, ""},
        {"CR-only line ends", "[DataFolders]\rInventory=" + nowhere + "\rAllVersions=" + nowhere + "\r", ""},
        {"comment after the section name", "[DataFolders] ; moved 2024 [was /srv]\r\n" + keys, ""},
        {"UTF-16 without a mark", Utf16(crlf, false), "it is UTF-16 without a byte-order mark"},
        {"a folder", "", "it is a folder"},
        {"mode 000", crlf, "permission denied"},
        {"4 KiB of control bytes", std::string(4096, '\x01'), "it holds control bytes, so it is not text"},
        {"a link into a folder that is not there", "", "it is a link to "},
        {"a config folder that is a link to nowhere", "", "its folder "},
    };
    MainForm& f = TheMainForm();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetDatabases();
        fs::remove_all(dir_ / "store");
        const std::string name = c.name;
        if (name == "a config folder that is a link to nowhere") {
            fs::create_directory_symlink(dir_ / "unmounted", dir_ / "store");
        } else {
            fs::create_directories(dir_ / "store");
            if (name == "a link into a folder that is not there")
                fs::create_symlink("../unmounted/Tessawin.ini", store);
            else if (c.bytes.empty())
                fs::create_directories(store);
            else
                std::ofstream(store, std::ios::binary) << c.bytes;
        }
        if (std::string(c.name) == "mode 000") {
            fs::permissions(store, fs::perms::none);
            if (::access(store.c_str(), R_OK) == 0) continue;  // the superuser; the folder stands for it
        }
        const std::string want = *c.refusal ? "The settings file " + store + " cannot be read: " + c.refusal
                                            : "section \"DataFolders\", key \"";
        const size_t first = ui_->shown.size();
        ui_->count = 0;
        f.Status.SetText("");
        ui::ClickButton(*f.Find<ui::CommandButton>("cmdShowSeg"));
        const std::string report = BoxesSince(first);
        size_t at = 0;
        for (size_t i = first; i < ui_->shown.size() && !at; ++i)
            if (ui_->shown[i].prompt.find(want) != std::string::npos &&
                (*c.refusal || ui_->shown[i].prompt.find(nowhere) != std::string::npos))
                at = i + 1;
        EXPECT_NE(at, 0u) << "no box says " << want << report;
        EXPECT_EQ(at, ui_->shown.size()) << "boxes after the one that says why" << report;
        EXPECT_EQ(f.Status.Text().find("Aldermoor"), std::string::npos) << f.Status.Text();
    }
    fs::remove_all(dir_ / "store");
}

// With a read-only store no window closes as if its inputs were saved: a
// Close that saves them keeps the window open and says why; a window that
// saves them as it closes asks first, and Cancel keeps it open, the main
// window with it.
TEST_F(Failures, AWindowWhoseInputsCannotBeSavedDoesNotCloseAsIfTheyWere) {
    const std::string store = settings::StoreFile("Tessawin");
    fs::create_directories(dir_ / "store");
    std::ofstream(store) << "[mainform]\nTop=1\n";
    fs::permissions(store, fs::perms::owner_read | fs::perms::group_read);
    const std::string box = "The inputs could not be saved in " + store + ": it is read-only.";
    const struct {
        ui::Form* window;
        bool asks;
    } windows[] = {{&The_frmHemzshiftExcel(), false},
                   {&The_frmHMZLatLon(), false},
                   {&TheShortSectionsForm(), true},
                   {&TheSDF_KMLForm(), true}};
    MainForm& f = TheMainForm();
    for (const auto& [w, asks] : windows) {
        SCOPED_TRACE(w->Name());
        w->Show();
        if (!asks) {
            ui_->ExpectMsgBox(ui::vbOK, box);
            ui::ClickButton(*w->Find<ui::CommandButton>("cmdClose"));
            EXPECT_TRUE(w->Visible()) << "closed as if saved";
            EXPECT_NE(ui_->shown.back().prompt.find("The window stays open"), std::string::npos);
            w->Hide();
            continue;
        }
        ui_->ExpectMsgBox(ui::vbCancel, box);
        EXPECT_FALSE(w->Unload());
        EXPECT_TRUE(w->Visible());
        EXPECT_EQ(ui_->shown.back().buttons, ui::vbOKCancel + ui::vbExclamation);
        // closing the main window meets the same question
        ui_->ExpectMsgBox(ui::vbOK, box);
        ui_->ExpectMsgBox(ui::vbCancel, box);
        ui::ClickButton(f.cmdClose);
        EXPECT_TRUE(f.Loaded());
        EXPECT_TRUE(w->Loaded());
        ui_->ExpectMsgBox(ui::vbOK, box);
        EXPECT_TRUE(w->Unload());
    }
    fs::permissions(store, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(testfiles_read(store), "[mainform]\nTop=1\n");
}

// With the store unreadable, every command that looks up a data folder
// stops on the one box that names the file, and nothing answers from the
// sample.
TEST_F(Failures, AStoreThatCannotBeReadStopsEveryCommandThatNeedsData) {
    ui_->give_up = true;
    ForgetDatabases();
    const std::string store = settings::StoreFile("Tessawin");
    fs::create_directories(store);
    const std::string box = "The settings file " + store + " cannot be read: it is a folder.";
    const std::set<std::string> need_data = {
        "MainForm.cmdShowSeg",           "MainForm.cmdHMZ_ShowTrans",       "MainForm.cmdHMZ_LatLon",
        "MainForm.cmdCDEaddGeoFields",   "MainForm.cmdVOL_Run",             "MainForm.cmdSDF_transform",
        "frmHMZLatLon.cmdSegKmtoLatLon", "frmHemzshiftExcel.cmdTransform", "frmShortSections.cmdRun",
        "MainForm.cmdSDF_KML"};
    std::set<std::string> stopped;
    PressEveryCommand(
        *ui_,
        [&](ui::Form& w, ui::CommandButton& b) {
            const std::string key = w.Name() + "." + b.Name();
            const size_t first = ui_->shown.size();
            ui_->count = 0;
            TheMainForm().Status.SetText("");
            ui::ClickButton(b);
            const std::string report = BoxesSince(first);
            size_t at = 0, named = 0;
            for (size_t i = first; i < ui_->shown.size(); ++i) {
                if (ui_->shown[i].prompt.find(box) != std::string::npos) {
                    ++named;
                    if (!at) at = i + 1;
                }
            }
            EXPECT_EQ(TheMainForm().Status.Text().find("Aldermoor"), std::string::npos) << key;
            if (!at) return;
            stopped.insert(key);
            EXPECT_EQ(named, 1u) << key << ": said once per command" << report;
            EXPECT_EQ(at, ui_->shown.size()) << key << ": boxes after the one that names the store" << report;
        },
        nullptr);
    for (const std::string& c : need_data) EXPECT_TRUE(stopped.count(c)) << c << " did not stop on the store";
    fs::remove_all(store);
}

// Every input a named pipe nobody writes to: each command stops, naming it,
// and none waits for it.
TEST_F(Failures, InputsThatAreNamedPipes) {
    ui_->give_up = true;
    MainForm& f = TheMainForm();
    const fs::path pipes = dir_ / "pipes";
    fs::create_directories(pipes);
    const std::pair<ui::TextBox*, ui::TextBox*> inputs[] = {{&f.CDE_folder, &f.CDE_file},
                                                            {&f.Detail_Folder, &f.Detail_File},
                                                            {&f.CLR_Folder, &f.CLR_File},
                                                            {&f.SSA_Folder, &f.SSA_File},
                                                            {&f.SDF_folder, &f.SDF_file}};
    for (const auto& [folder, file] : inputs) {
        folder->SetText(pipes.string());
        ::mkfifo((pipes / file->Text()).c_str(), 0644);
    }
    for (ui::TextBox* file : {&f.CDE_SDF_file, &f.txtSectionListFile}) ::mkfifo((pipes / file->Text()).c_str(), 0644);
    ::alarm(120);  // a command waiting on a pipe ends the test here
    std::set<std::string> named;
    PressEveryCommand(
        *ui_,
        [&](ui::Form& w, ui::CommandButton& b) {
            const std::string key = w.Name() + "." + b.Name();
            const size_t first = ui_->shown.size();
            ui_->count = 0;
            f.Status.SetText("");
            ui::ClickButton(b);
            for (size_t i = first; i < ui_->shown.size(); ++i) {
                const std::string& prompt = ui_->shown[i].prompt;
                if (prompt.find(pipes.string()) == std::string::npos) continue;
                EXPECT_NE(prompt.find("named pipe"), std::string::npos) << key << ": " << prompt;
                named.insert(key);
                EXPECT_EQ(i + 1, ui_->shown.size()) << key << ": boxes after the one that names the pipe";
            }
        },
        nullptr);
    ::alarm(0);
    for (const char* key :
         {"MainForm.cmdCDEtoExcel", "MainForm.cmdSplitByMonth", "MainForm.cmdKML", "MainForm.cmdRateTable",
          "MainForm.cmdDetailSplit", "MainForm.cmdCombInt2KML", "MainForm.cmdSDF_transform", "MainForm.cmdSDF1dpSep"})
        EXPECT_TRUE(named.count(key)) << key;
}

// Every output name a link to the command's input: the inputs stay as they
// were.
TEST_F(Failures, OutputsThatAreLinksToTheInputsLeaveThemAsTheyWere) {
    MainForm& f = TheMainForm();
    const fs::path in = dir_ / "in", out = dir_ / "out";
    fs::copy(Sample_Folder(), in, fs::copy_options::recursive);
    fs::create_directories(out);
    const std::string sample = Sample_Folder();
    for (ui::TextBox* folder : {&f.CDE_folder, &f.Detail_Folder, &f.CLR_Folder, &f.SSA_Folder, &f.SDF_folder})
        if (StartsWith(folder->Text(), sample))
            folder->SetText(in.string() + "/" + folder->Text().substr(sample.size()));
    f.Out_Folder.SetText(out.string());
    const auto press = [&](ui::Form&, ui::CommandButton& b) {
        ui_->count = 0;
        ui::ClickButton(b);
    };
    PressEveryCommand(*ui_, press, nullptr);
    std::vector<fs::path> names;
    for (const auto& e : fs::recursive_directory_iterator(out))
        if (e.is_regular_file()) names.push_back(fs::relative(e.path(), out));
    fs::remove_all(out);
    const std::pair<ui::TextBox*, ui::TextBox*> inputs[] = {{&f.CDE_folder, &f.CDE_file},
                                                            {&f.Detail_Folder, &f.Detail_File},
                                                            {&f.CLR_Folder, &f.CLR_File},
                                                            {&f.SSA_Folder, &f.SSA_File},
                                                            {&f.SDF_folder, &f.SDF_file}};
    std::map<fs::path, std::string> before;
    for (const auto& e : fs::recursive_directory_iterator(in))
        if (e.is_regular_file()) before[e.path()] = testfiles_read(e.path());
    // each output named after an input a link to that input
    std::vector<fs::path> links;
    for (const fs::path& name : names) {
        for (const auto& [folder, file] : inputs) {
            const fs::path input = fs::path(folder->Text()) / file->Text();
            if (!StartsWith(name.filename().string(), input.stem().string())) continue;
            fs::create_directories((out / name).parent_path());
            fs::create_symlink(input, out / name);
            links.push_back(out / name);
            break;
        }
    }
    EXPECT_GE(links.size(), 10u);
    PressEveryCommand(*ui_, press, nullptr);
    for (const auto& [path, text] : before) EXPECT_TRUE(testfiles_read(path) == text) << path << " was replaced";
    for (const fs::path& link : links) EXPECT_TRUE(fs::is_symlink(link)) << link;
}

}  // namespace
