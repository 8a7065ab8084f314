// The help and read-me buttons of every window open files of the program
// folder, and each of those files is installed there; a help file that is
// missing anyway gets a box that names it, and nothing is started.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/Subsystems.h"
#include "common/DataFolders.h"
#include "common/TessawinMod.h"
#include "platform/settings/settings.h"
#include "platform/shell/shell.h"
#include "sdf/frmSDF_KML.h"
#include "sections/frmShortSections.h"
#include "tests/support/headless.h"

namespace fs = std::filesystem;

namespace {

// Pairs a label, used only in trace and failure messages, with the file the button must open and a
// lookup that fetches the button each time it is called. The lookup therefore finds the window
// that SetUp has shown, not whatever existed when the table was built.
struct HelpButton {
    const char* button;  // the window and the button, for the messages
    const char* file;    // what it opens, in the program folder
    std::function<ui::CommandButton&()> find;
};

// A button that cannot be found throws with its name, so a renamed button fails the test by name
// instead of being dereferenced as null.
ui::CommandButton& MainButton(const char* name) {
    auto* b = TheMainForm().Find<ui::CommandButton>(name);
    if (!b) throw std::runtime_error(std::string("no button ") + name);
    return *b;
}

// Built on the first call and shared by all three tests. Three entries read a field of their
// window and four look the button up by name. The lambdas only run when a test invokes them, so
// the table can be built before any window is loaded.
const std::vector<HelpButton>& Buttons() {
    static const std::vector<HelpButton> buttons = {
        {"MainForm.cmdReadMe", "readme.txt", []() -> ui::CommandButton& { return TheMainForm().cmdReadMe; }},
        {"MainForm.cmdCDErequirements", "CDE_for_CD.txt",
         []() -> ui::CommandButton& { return MainButton("cmdCDErequirements"); }},
        {"MainForm.cmdSSA_Help1", "Process_for_creating_Combined_CPL_Stats.pdf",
         []() -> ui::CommandButton& { return MainButton("cmdSSA_Help1"); }},
        {"MainForm.cmdHMZhelp", "HMZhelp.txt", []() -> ui::CommandButton& { return MainButton("cmdHMZhelp"); }},
        {"MainForm.vol_help", "Tessawin_VolumeTab_Help.pdf",
         []() -> ui::CommandButton& { return MainButton("vol_help"); }},
        {"frmSDF_KML.cmdHelp", "SDF_KML_help.txt", []() -> ui::CommandButton& { return TheSDF_KMLForm().cmdHelp; }},
        {"frmShortSections.cmdHelp", "ShortSections_Help.txt",
         []() -> ui::CommandButton& { return TheShortSectionsForm().cmdHelp; }},
    };
    return buttons;
}

class HelpFilesTest : public testsupport::HeadlessTest {
protected:
    // Runs once, before the suite's first test, so every window the tests show already has these
    // subsystems attached.
    static void SetUpTestSuite() {
        MainForm& f = TheMainForm();
        Inventory_Attach(f);
        Collisions_Attach(f);
        SDF_Attach(f);
        Mapping_Attach(f);
        Sections_Attach(f);
    }
    void SetUp() override {
        HeadlessTest::SetUp();
        // The process id in the name keeps concurrent runs of this binary from sharing a scratch
        // tree, which TearDown removes whole.
        dir_ = fs::temp_directory_path() / ("helpfiles_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "store");
        fs::create_directories(dir_ / "temp");
        fs::create_directories(dir_ / "empty");
        // The store, temp and state locations all point into the scratch tree, so showing and
        // unloading the windows touches none of the user's files.
        settings::SetStoreFolder((dir_ / "store").string());
        ::setenv("temp", (dir_ / "temp").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
        // A no-op end step, so the unloads in TearDown leave the test binary running.
        MainForm::SetEndProcess([] {});
        // Every launch goes to a recorder, which keeps each call's arguments in calls and returns
        // whatever result is set on it.
        launcher_ = std::make_shared<shell::RecordingLauncher>();
        shell::SetLauncher(launcher_);
        // Both section windows are loaded as well, so their own help buttons exist and answer
        // clicks.
        TheMainForm().Show();
        TheSDF_KMLForm().Load();
        TheShortSectionsForm().Load();
    }
    // Unloads in the reverse of the SetUp order, then resets the launcher, end step and store so
    // nothing leaks into the next test.
    void TearDown() override {
        TheShortSectionsForm().Unload();
        TheSDF_KMLForm().Unload();
        TheMainForm().Unload();
        shell::SetLauncher(nullptr);
        MainForm::SetEndProcess(nullptr);
        settings::SetStoreFolder("");
        ::unsetenv("temp");
        ::unsetenv("XDG_STATE_HOME");
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(dir_, ec);
        HeadlessTest::TearDown();
    }
    fs::path dir_;
    std::shared_ptr<shell::RecordingLauncher> launcher_;
};

TEST_F(HelpFilesTest, EveryHelpButtonOpensAFileOfTheProgramFolder) {
    // Installed help files are expected in the built program folder; the other tests change
    // AppFolder, so each test sets it first.
    AppFolder = PROGRAM_FOLDER;
    for (const HelpButton& b : Buttons()) {
        SCOPED_TRACE(b.button);
        // Cleared for each button, so calls[0] is this button's launch and the size check counts
        // only that launch.
        launcher_->calls.clear();
        ui::ClickButton(b.find());
        ASSERT_EQ(launcher_->calls.size(), 1u);
        // The opened path is the launch's last argument, whatever opener command precedes it.
        const std::string opened = launcher_->calls[0].argv.back();
        EXPECT_EQ(opened, std::string(PROGRAM_FOLDER) + b.file);
        EXPECT_TRUE(fs::is_regular_file(opened)) << opened << " is not installed";
        // The file must be over 500 bytes, so an empty or stub file does not pass as installed.
        EXPECT_GT(fs::file_size(opened), 500u) << opened;
    }
    // None of the seven clicks raised a box.
    EXPECT_TRUE(ui_->shown.empty());
}

TEST_F(HelpFilesTest, AHelpFileNothingOpenedIsNamedInABox) {
    AppFolder = PROGRAM_FOLDER;
    launcher_->result = shell::RecordingLauncher::Ended(3);  // xdg-open: "no method available"
    for (const HelpButton& b : Buttons()) {
        SCOPED_TRACE(b.button);
        // Scripted before the click: a box whose prompt contains this text is answered OK, and a
        // box that is not scripted fails the test.
        ui_->ExpectMsgBox(ui::vbOK, "No program on this desktop opened " + std::string(PROGRAM_FOLDER) + b.file +
                                        " (xdg-open knows no program for it).");
        ui::ClickButton(b.find());
    }
}

TEST_F(HelpFilesTest, AMissingHelpFileIsNamedInABox) {
    // An existing, empty folder with a trailing "/", so AppFolder + file is a well-formed path to
    // a file that is not there.
    AppFolder = (dir_ / "empty").string() + "/";
    for (const HelpButton& b : Buttons()) {
        SCOPED_TRACE(b.button);
        launcher_->calls.clear();
        const std::string missing = AppFolder + b.file;
        ui_->ExpectMsgBox(ui::vbOK, missing + " not found.");
        ui::ClickButton(b.find());
        // The file is checked before anything is launched, so a missing help file never reaches
        // the launcher.
        EXPECT_TRUE(launcher_->calls.empty()) << "nothing is started";
    }
}

// The section-analysis help is written at build time from its text source: a
// PDF that a reader takes, with the steps of the combine in it.
TEST(HelpDocuments, TheCombineProcessPdfReads) {
    const std::string pdf = std::string(PROGRAM_FOLDER) + "Process_for_creating_Combined_CPL_Stats.pdf";
    const fs::path txt = fs::temp_directory_path() / ("cpl_help_" + std::to_string(::getpid()) + ".txt");
    // Converts the PDF, with its layout kept, into a temporary text file. A converter missing from
    // the machine fails at started, not at the exit code.
    const shell::LaunchResult r = shell::RunAndWait({"pdftotext", "-layout", pdf, txt.string()});
    ASSERT_TRUE(r.started) << r.error_text;
    EXPECT_EQ(r.exit_code, 0);
    std::stringstream text;
    // The converted text is read whole, and the file is removed before the checks so a failed
    // expectation does not leave it behind.
    text << std::ifstream(txt).rdbuf();
    fs::remove(txt);
    // Each phrase only has to appear somewhere in the text; the two page footers show that the
    // document has both of its pages.
    for (const char* shown : {"Process for creating Combined CPL Stats", "1. Prepare the SSA report",
                              "Press \"Combine Intersection Locations\".", "_COMBINED.csv",
                              "\"Create KML from CPL or Combined Int. Locns\"", "Page 1 of 2", "Page 2 of 2"})
        EXPECT_NE(text.str().find(shown), std::string::npos) << shown;
}

// Reads the file whole in binary, so line endings are compared as they are stored. A file that
// cannot be opened gives "", which the callers assert against.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The read-mes say what the program does: the output folder a new user's
// commands write into, and which tabs describe themselves when selected.
TEST(ReadMes, NameTheFirstOutputFolderAndTheTabsWithoutADescription) {
    // An unset HOME becomes "", which the assertion below turns into a failure instead of a null
    // string.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    std::string folder = Default_Out_Folder();
    ASSERT_FALSE(home.empty());
    // The default output folder must start with HOME plus "/" so HOME can be replaced by "~". For
    // example, HOME /home/u and /home/u/Tessawin/output/ give ~/Tessawin/output/.
    ASSERT_EQ(folder.rfind(home + "/", 0), 0u) << folder;
    folder = "~" + folder.substr(home.size());
    const std::string readme = ReadText(std::string(PROGRAM_FOLDER) + "readme.txt");
    const std::string README = ReadText(std::string(SOURCE_FOLDER) + "README.md");
    ASSERT_FALSE(readme.empty());
    ASSERT_FALSE(README.empty());
    EXPECT_NE(readme.find(folder), std::string::npos) << folder;
    // In README.md the folder must appear as inline code, inside backticks; readme.txt may show it
    // anywhere.
    EXPECT_NE(README.find("`" + folder + "`"), std::string::npos) << folder;

    // Collects the captions of the tabs that have no description; the read-me must name exactly
    // two of them, in the phrase checked below.
    std::vector<std::string> none;
    for (int i = 0; i < MainForm::kTabCount; ++i)
        if (MainForm::TabDescription(i).empty()) none.push_back(MainForm::TabCaptionOf(i));
    ASSERT_EQ(none.size(), 2u);
    EXPECT_NE(readme.find("the " + none[0] + " and " + none[1] + " tabs have none"), std::string::npos);
    EXPECT_EQ(readme.find("one-line description"), std::string::npos);
}

// The texts beside the program name the folders it keeps its own files in as
// the README's table does: the read-me each of them, the HMZ help the one the
// translation library's log is in.
TEST(ReadMes, NameTheProgramsOwnFoldersAsTheReadmeDoes) {
    const std::string README = ReadText(std::string(SOURCE_FOLDER) + "README.md");
    const std::string readme = ReadText(std::string(PROGRAM_FOLDER) + "readme.txt");
    const std::string hmz_help = ReadText(std::string(PROGRAM_FOLDER) + "HMZhelp.txt");
    // The table section runs from this heading to the next "## " heading. With no later heading,
    // find gives npos and substr takes the rest of the file.
    const size_t table = README.find("## Where the program keeps its own files");
    ASSERT_NE(table, std::string::npos);
    std::istringstream lines(README.substr(table, README.find("\n## ", table + 1) - table));
    std::string line, log_folder;
    int folders = 0;
    while (std::getline(lines, line)) {
        // Only table rows count: the line must start with "| " and hold a cell that begins with a
        // backticked "~/" path, so header and separator rows are skipped.
        const size_t where = line.find("| `~/");
        if (line.rfind("| ", 0) != 0 || where == std::string::npos) continue;
        // Skips "| `", so the folder starts at "~/" and runs to the closing backtick; "| `~/a/b` |
        // x" gives "~/a/b".
        const size_t start = where + 3;
        const std::string folder = line.substr(start, line.find('`', start) - start);
        ++folders;
        EXPECT_NE(readme.find(folder), std::string::npos) << folder << " is not in readme.txt";
        if (line.find("Hemzshift8_mod_log.txt") != std::string::npos) log_folder = folder;
    }
    // Requiring at least three rows makes a table the parser no longer reads fail here, instead of
    // passing with nothing checked.
    EXPECT_GE(folders, 3);
    ASSERT_FALSE(log_folder.empty()) << "no folder of the library's log in README.md";
    EXPECT_NE(hmz_help.find(log_folder), std::string::npos) << log_folder << " is not in HMZhelp.txt";
}

}  // namespace
