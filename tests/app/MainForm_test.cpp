/*
 * Tests the main window headlessly. The fixture points the settings store, temp folder and state
 * folder into a scratch tree for each test, records launches instead of starting programs, and
 * counts calls of the end step instead of ending the process. Tests show the window, act through
 * its controls and public methods, and check control values, the stored settings and the boxes the
 * headless UI records; each expected box is scripted beforehand with ExpectMsgBox. Close writes
 * the inputs to the store and a later Show reads them back, so several tests close and show again.
 * One test reruns this binary under another name as a child process.
 */
#include "app/MainForm.h"
#include "common/DataFolders.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/SelFile.h"
#include "common/Brellinlib.h"
#include "common/FormSettings.h"
#include "common/TessawinMod.h"
#include "platform/settings/settings.h"
#include "platform/shell/scratch.h"
#include "platform/shell/shell.h"
#include "tests/support/child_test.h"
#include "tests/support/headless.h"
#include "tests/support/scoped_env.h"
#include "tests/support/unwritable.h"
#include "tests/support/utf16_text.h"

namespace fs = std::filesystem;

namespace {

// Separator the status box puts between lines by default; the expected texts are built with it.
const std::string CRLF = "\r\n";

using testsupport::ScopedEnv;

// A window that another subsystem would own, recording its unload.
class OtherWindow : public ui::Form {
public:
    // Holds a reference to the caller's log, so the log must outlive the window.
    OtherWindow(std::string name, std::vector<std::string>& log) : ui::Form(std::move(name)), log_(log) {}

protected:
    // Logs this window's name when it unloads, which lets a test see which windows the main window
    // closed and in what order.
    void Form_Unload(int16_t&) override { log_.push_back(Name()); }

private:
    std::vector<std::string>& log_;
};

class MainFormTest : public testsupport::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // The test's name keeps each test's files apart, and the pid keeps concurrent runs apart.
        dir_ = fs::temp_directory_path() / ("mainform_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "store");
        fs::create_directories(dir_ / "temp");
        fs::create_directories(dir_ / "data" / "sub");
        data_ = (dir_ / "data").string();
        settings::SetStoreFolder((dir_ / "store").string());
        // Each ScopedEnv restores its variable when it is reset. Held in optional so TearDown can
        // restore the variables before the tree is removed.
        temp_.emplace("temp", (dir_ / "temp").string());
        state_.emplace("XDG_STATE_HOME", (dir_ / "state").string());
        launcher_ = std::make_shared<shell::RecordingLauncher>();
        shell::SetLauncher(launcher_);
        // Counts and logs each end instead of ending the process, so a test checks a close through
        // ends_.
        MainForm::SetEndProcess([this] {
            ++ends_;
            end_log_.push_back("end");
        });
        // Cleared so a file filter left by an earlier test does not reach the file dialogs here.
        SelFileFilter.clear();
    }
    void TearDown() override {
        // Unloaded first, while the store and launcher still point at this test's folder and
        // recorder.
        form().Unload();
        MainForm::SetEndProcess(nullptr);
        shell::SetLauncher(nullptr);
        settings::SetStoreFolder("");
        temp_.reset();
        state_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
        HeadlessTest::TearDown();
    }

    static MainForm& form() { return TheMainForm(); }
    // "<missing>" marks a key that was never written.
    static std::string Stored(const std::string& key) {
        return settings::GetSetting("Tessawin", "mainform", key, "<missing>");
    }
    // Writes a small, non-empty file, replacing any content already there.
    void Touch(const std::string& path) { std::ofstream(path) << "data\n"; }

    // Every remembered text box with its key.
    struct Remembered {
        ui::TextBox* box;
        const char* key;
    };
    // Lists each text box whose value Close stores, with its key; the list is rebuilt from the
    // current window on each call.
    static std::vector<Remembered> RememberedBoxes() {
        MainForm& f = form();
        return {
            {&f.SSA_Folder, "LastSSAfolder"},
            {&f.SSA_File, "LastSSAfile"},
            {&f.CDE_folder, "LastCDEfolder"},
            {&f.CDE_file, "LastCDEfile"},
            {&f.CDE_SDF_file, "LastCDE_SDF_file"},
            {&f.CDE_SDF_fields, "LastCDE_SDF_fields"},
            {&f.outCDE_file, "LastoutCDEfile"},
            {&f.CDE_HMZversion, "LastCDE_HMZversion"},
            {&f.txtHMZ_Segment, "LastHMZ_Segment"},
            {&f.txtHMZ_km, "LastHMZ_km"},
            {&f.txtHMZ_date, "LastHMZ_date"},
            {&f.txtHMZ_ShowRange, "LastHMZ_ShowRange"},
            {&f.txtHMZ_Range, "LastHMZ_Range"},
            {&f.txtHMZ_LatLon, "LastHMZ_LatLon"},
            {&f.txtHMZ_HMZversion, "LastHMZ_HMZversion"},
            {&f.SSA_HMZversion, "LastSSA_HMZversion"},
            {&f.SDF_HMZversion, "LastSDF_HMZversion"},
            {&f.SDF_folder, "LastSDFfolder"},
            {&f.SDF_file, "LastSDFfile"},
            {&f.SDF_NDP, "LastSDF_NDP"},
            {&f.SDF_toHMZversion, "LastSDF_toHMZversion"},
            {&f.Detail_Folder, "LastDetailFolder"},
            {&f.Detail_File, "LastDetailFile"},
            {&f.Out_Folder, "LastOutFolder"},
            {&f.txtBatchFolder, "BatchFolder"},
            {&f.CLR_Folder, "LastCLRfolder"},
            {&f.CLR_File, "LastCLRfile"},
            {&f.vol_StartSeg, "LastVOLstartSeg"},
            {&f.vol_EndSeg, "LastVOLendSeg"},
            {&f.vol_StartKm, "LastVOLstartKM"},
            {&f.vol_EndKm, "LastVOLendKM"},
            {&f.vol_StartDate, "LastVOLstartDate"},
            {&f.vol_EndDate, "LastVOLendDate"},
            {&f.vol_HMZversion, "LastVOLhmzver"},
            {&f.vol_StartMonth, "LastVOLstartMonth"},
            {&f.vol_EndMonth, "LastVOLendMonth"},
            {&f.vol_searchFilepath, "LastVOLfp"},
            {&f.vol_outFile, "LastVOLoutfile"},
        };
    }

    // Fills every input with a value of its own, the opposite of the defaults.
    void FillInputs(const std::string& tag) {
        // Each box gets " " + tag + key + " " (tag "a" and key "LastHMZ_km" give " aLastHMZ_km "),
        // so a restore that trims or swaps values shows up. Each option below is set to the
        // opposite of its first-run default.
        MainForm& f = form();
        for (const Remembered& r : RememberedBoxes()) r.box->SetText(" " + tag + r.key + " ");
        f.CDE_chkLatLon.SetValue(ui::vbChecked);
        f.CDE_chkNaltAlbers.SetValue(ui::vbChecked);
        f.optMaps.SetValue(true);
        f.optUseSpecifiedClassVol.SetValue(true);
        f.vol_outputVDE.SetValue(true);
        f.vol_optionVRQ.SetValue(true);
    }
    // Each option pair is checked both ways, so a restore that selects both options or neither is
    // caught.
    void ExpectInputs(const std::string& tag) {
        MainForm& f = form();
        for (const Remembered& r : RememberedBoxes()) EXPECT_EQ(r.box->Text(), " " + tag + r.key + " ") << r.key;
        EXPECT_EQ(f.CDE_chkLatLon.Value(), ui::vbChecked);
        EXPECT_EQ(f.CDE_chkNaltAlbers.Value(), ui::vbChecked);
        EXPECT_TRUE(f.optMaps.Value());
        EXPECT_FALSE(f.optEarth.Value());
        EXPECT_TRUE(f.optUseSpecifiedClassVol.Value());
        EXPECT_FALSE(f.optUseClassRateClassVol.Value());
        EXPECT_TRUE(f.vol_outputVDE.Value());
        EXPECT_FALSE(f.vol_outputDetailed.Value());
        EXPECT_TRUE(f.vol_optionVRQ.Value());
        EXPECT_FALSE(f.vol_optionHMZ.Value());
    }
    // Writes straight into the store, as an earlier run would have, before the window is shown.
    void Store(const std::string& key, const std::string& value) {
        settings::SaveSetting("Tessawin", "mainform", key, value);
    }

    fs::path dir_;
    std::optional<ScopedEnv> temp_, state_;
    std::string data_;
    std::shared_ptr<shell::RecordingLauncher> launcher_;
    int ends_ = 0;
    std::vector<std::string> end_log_;
};

TEST_F(MainFormTest, FirstStartOnAnEmptyStoreGivesTheDefaults) {
    MainForm& f = form();
    f.Show();
    // every box on the sample (a blank km is the segment's start or end),
    // the output folder in the user's home, not made yet
    for (const Remembered& r : RememberedBoxes()) {
        const std::string key = r.key;
        // On a first run the two range boxes hold "200", the batch folder is the sample's
        // collisions folder, the output folder is the home default and both km boxes are blank;
        // every other box must hold something.
        if (key == "LastHMZ_ShowRange" || key == "LastHMZ_Range")
            EXPECT_EQ(r.box->Text(), "200") << key;
        else if (key == "BatchFolder")
            EXPECT_EQ(r.box->Text(), Sample_Folder() + "collisions");
        else if (key == "LastOutFolder")
            EXPECT_EQ(r.box->Text(), Default_Out_Folder());
        else if (key == "LastVOLstartKM" || key == "LastVOLendKM")
            EXPECT_EQ(r.box->Text(), "") << key;
        else
            EXPECT_NE(r.box->Text(), "") << key;
    }
    // The default output folder lies outside the sample folder.
    EXPECT_EQ(Default_Out_Folder().find(Sample_Folder()), std::string::npos);
    // Every folder and file pair of a first run names an existing sample file, so each tab works
    // without any input.
    for (auto [folder, file] : {std::pair{&f.CDE_folder, &f.CDE_file}, {&f.Detail_Folder, &f.Detail_File},
                                {&f.CLR_Folder, &f.CLR_File}, {&f.SSA_Folder, &f.SSA_File}, {&f.SDF_folder, &f.SDF_file}})
        EXPECT_TRUE(fs::is_regular_file(folder->Text() + "/" + file->Text())) << file->Name();
    EXPECT_EQ(f.CDE_chkLatLon.Value(), ui::vbChecked);
    EXPECT_EQ(f.CDE_chkNaltAlbers.Value(), ui::vbUnchecked);
    EXPECT_TRUE(f.optEarth.Value());
    EXPECT_FALSE(f.optMaps.Value());
    EXPECT_TRUE(f.optUseClassRateClassVol.Value());
    EXPECT_FALSE(f.optUseSpecifiedClassVol.Value());
    EXPECT_TRUE(f.vol_outputDetailed.Value());
    EXPECT_FALSE(f.vol_outputVDE.Value());
    EXPECT_TRUE(f.vol_optionHMZ.Value());
    EXPECT_FALSE(f.vol_optionVRQ.Value());

    EXPECT_EQ(f.SSTab1.Tab(), 0);
    EXPECT_EQ(f.Status.Text(), "Process Collision Data Extract files.");
    EXPECT_EQ(f.Top(), MainForm::kDesignTop);
    EXPECT_EQ(f.Left(), MainForm::kDesignLeft);
    EXPECT_EQ(f.Caption(), "Tessawin " + VersionText());
    EXPECT_EQ(f.lblLastTarget.Caption(), "");
    EXPECT_FALSE(DevMode);
    EXPECT_EQ(TempFolder, (dir_ / "temp").string() + "/");
    // AppFolder is the running binary's folder with a trailing "/", so file names can be appended
    // to it directly.
    EXPECT_EQ(AppFolder, fs::path(shell::ExecutablePath()).parent_path().string() + "/");
    // Once shown, the main window is at index 0.
    EXPECT_EQ(Form_Index("MainForm"), 0);
    EXPECT_TRUE(ui_->shown.empty());
}

// A run killed outright leaves its scratch folder; the next start removes
// it, and leaves those of running processes.
TEST_F(MainFormTest, TheStartRemovesScratchFoldersOfProcessesGone) {
    // Forks a child that exits at once and reaps it, which yields a process id that is no longer
    // running.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    // A scratch folder named for that dead pid, holding a file and set to owner-only permissions,
    // the way a killed run would leave it.
    const fs::path dead = dir_ / "temp" / ("scratch-" + std::to_string(gone) + "-1234-AbCdEf");
    fs::create_directories(dead / "sub");
    Touch((dead / "sub" / "CDEsorted.csv").string());
    ::chmod(dead.c_str(), 0700);
    // A scratch folder of this live process, made before Show, two levels under the temp folder.
    const std::string live = shell::PrivateTempFolder();
    ASSERT_EQ(fs::path(live).parent_path().parent_path(), dir_ / "temp");
    form().Show();
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::is_directory(live));
}

TEST_F(MainFormTest, HasEightTabsAndTheFrameControls) {
    // Only design-time properties are checked here, so the window is not shown.
    MainForm& f = form();
    const char* captions[] = {"CDE Files", "Detail Reports", "MapCase", "Class Rate", "SSA", "HMZ", "SDF", "Volume"};
    ASSERT_EQ(f.SSTab1.Tabs(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(f.SSTab1.TabCaption(i), captions[i]);
    EXPECT_TRUE(f.Status.MultiLine());
    EXPECT_TRUE(f.Status.FixedPitch());
    EXPECT_EQ(f.Status.FontName(), "Courier New");
    EXPECT_EQ(f.fraStatus.Caption(), "Status / Notes");
    EXPECT_EQ(f.Out_Folder.ToolTipText(), "Path of output folder.");
    EXPECT_FALSE(f.cmdTest.Visible());
    for (ui::CommandButton* b : {&f.cmdClearStatus, &f.cmdReadMe, &f.cmdAbout, &f.cmdClose}) EXPECT_TRUE(b->Visible());
    EXPECT_EQ(f.cmdClearStatus.Caption(), "Clear Status");
    EXPECT_EQ(f.cmdReadMe.Caption(), "ReadMe");
    EXPECT_EQ(f.cmdAbout.Caption(), "About");
    EXPECT_EQ(f.cmdClose.Caption(), "Close");
    // Each label sits inside a tab page rather than on the frame.
    EXPECT_EQ(f.lblSDFprogress.ContainerTab(), MainForm::kTabSDF);
    EXPECT_EQ(f.lblLastTarget.ContainerTab(), MainForm::kTabHMZ);
}

// A larger window gives its room to the tab panel, the path boxes and the
// status box; back at the design size (or below it) the layout is the design.
TEST_F(MainFormTest, AGrownWindowWidensThePathsAndTheStatusBox) {
    MainForm& f = form();
    // Loaded but not resized, so every control starts at its design box.
    f.Load();
    struct Box {
        int left, top, width, height;
        bool operator==(const Box&) const = default;
    };
    auto box = [](const ui::Control& c) { return Box{c.Left(), c.Top(), c.Width(), c.Height()}; };
    // Design boxes are kept in Controls() order, and design_of finds a control's box by its
    // position in that list.
    std::vector<Box> design;
    for (const auto& c : f.Controls()) design.push_back(box(*c));
    // The minimum width equals the design width, and the minimum height is kStatusGive below the
    // design height.
    EXPECT_EQ(f.MinWidth(), f.Width());
    // lower than its design by what the status box gives up
    EXPECT_EQ(f.MinHeight(), f.Height() - MainForm::kStatusGive);
    const int w = f.Width(), h = f.Height();

    auto design_of = [&](const ui::Control* c) {
        for (size_t i = 0; i < design.size(); ++i)
            if (f.Controls()[i].get() == c) return design[i];
        // Gives an empty Box for a control not in the list, which then fails its comparison.
        return Box{};
    };
    struct Case {
        ui::Control* c;
        int dx, dy, dw, dh;
    };
    // Each case gives the change after growing by 3000 wide and 1500 high. The tab panel and the
    // path boxes widen, the status frame and box widen and grow, the buttons on the right move
    // right, Close also moves down, and the HMZ version box and output-folder label stay put.
    const Case cases[] = {
        {&f.SSTab1, 0, 0, 3000, 0},          {&f.Out_Folder, 0, 0, 3000, 0},     {&f.fraStatus, 0, 0, 3000, 1500},
        {&f.Status, 0, 0, 3000, 1500},       {&f.cmdClearStatus, 3000, 0, 0, 0}, {&f.cmdClose, 3000, 1500, 0, 0},
        {&f.CDE_folder, 0, 0, 3000, 0},      {&f.CDE_file, 0, 0, 3000, 0},       {&f.cmdCDEBrowse, 3000, 0, 0, 0},
        {&f.SDF_folder, 0, 0, 3000, 0},      {&f.vol_searchFilepath, 0, 0, 3000, 0},
        {&f.CDE_HMZversion, 0, 0, 0, 0},     {&f.lblOutFolder, 0, 0, 0, 0},
    };
    // Two steps must end where a single growth of 3000 by 1500 would, so the stretch is measured
    // from the design and does not build on the previous size.
    f.UserResized(w + 1000, h + 500);
    f.UserResized(w + 3000, h + 1500);  // grown in two steps
    for (const Case& k : cases) {
        const Box d = design_of(k.c);
        EXPECT_EQ(box(*k.c), (Box{d.left + k.dx, d.top + k.dy, d.width + k.dw, d.height + k.dh})) << k.c->Name();
    }
    // never narrower than its design; lower, the status box gives the
    // height (at most kStatusGive) and the Close button under it moves up
    for (int shrink : {0, 600, MainForm::kStatusGive, MainForm::kStatusGive + 600}) {
        // Width and height shrink by the same amount, but the width never goes below the design,
        // so only the height change shows.
        f.UserResized(w - shrink, h - shrink);
        // A shrink of kStatusGive + 600 gives only kStatusGive. The frame and status box lose that
        // much height, Close moves up by it, and every other control keeps its design box.
        const int given = std::min(shrink, MainForm::kStatusGive);
        for (size_t i = 0; i < design.size(); ++i) {
            const ui::Control* c = f.Controls()[i].get();
            Box want = design[i];
            if (c == &f.fraStatus || c == &f.Status) want.height -= given;
            if (c == &f.cmdClose) want.top -= given;
            EXPECT_EQ(box(*c), want) << c->Name() << " at -" << shrink;
        }
    }
    // Even at the lowest height, Close stays below the About button.
    EXPECT_GT(f.cmdClose.Top(), f.cmdAbout.Top() + f.cmdAbout.Height());
}

TEST_F(MainFormTest, CloseThenANewStartRestoresEveryInput) {
    MainForm& f = form();
    f.Show();
    FillInputs("a");
    f.SSTab1.SetTab(MainForm::kTabHMZ);
    // Moved off the design position, so the stored Top and Left show that the position is kept.
    f.Move(2400, 1800, f.Width(), f.Height());
    ui::ClickButton(f.cmdClose);

    EXPECT_FALSE(f.Loaded());
    EXPECT_EQ(ends_, 1);
    // "LastOutfolder" differs in case from the box's key "LastOutFolder" yet reads its value, so
    // keys are matched without regard to case.
    EXPECT_EQ(Stored("LastOutfolder"), " aLastOutFolder ");
    EXPECT_EQ(Stored("LastSSA_HMZversion"), " aLastSSA_HMZversion ");
    // Option pairs are stored as one word naming the selected option, except the class-volume
    // pair, which is stored as "True" or "False".
    EXPECT_EQ(Stored("MapApp"), "Maps");
    EXPECT_EQ(Stored("optUseClassRateClassVol"), "False");
    EXPECT_EQ(Stored("VolOut"), "VDE");
    EXPECT_EQ(Stored("VolOpt"), "VRQ");
    EXPECT_EQ(Stored("LastCDE_chkLatLon"), "True");
    // The tab is stored as its index; kTabHMZ is 5.
    EXPECT_EQ(Stored("Tab"), "5");
    EXPECT_EQ(Stored("Top"), "1800");
    EXPECT_EQ(Stored("Left"), "2400");

    f.Show();
    ExpectInputs("a");
    EXPECT_EQ(f.SSTab1.Tab(), MainForm::kTabHMZ);
    // Empty because the HMZ tab has no description.
    EXPECT_EQ(f.Status.Text(), "");
    EXPECT_EQ(f.Top(), 1800);
    EXPECT_EQ(f.Left(), 2400);
}

TEST_F(MainFormTest, ClosingAnotherWayKeepsTheInputsOfTheLastClose) {
    MainForm& f = form();
    f.Show();
    FillInputs("a");
    ui::ClickButton(f.cmdClose);

    f.Show();
    FillInputs("b");
    // Closing the window directly ends the process but stores nothing, so the Show below gets the
    // "a" values saved by the earlier Close.
    f.UserClosed();
    EXPECT_FALSE(f.Loaded());
    EXPECT_EQ(ends_, 2);

    f.Show();
    ExpectInputs("a");
}

TEST_F(MainFormTest, CloseAsksWhenTheInputsCannotBeSaved) {
    MainForm& f = form();
    f.Show();
    // A file where the store's folder should be: nothing can be written.
    const std::string blocker = (dir_ / "blocker").string();
    Touch(blocker);
    settings::SetStoreFolder(blocker);
    // Cancel keeps the window open and nothing ends; the box offers OK and Cancel.
    ui_->ExpectMsgBox(ui::vbCancel, "The inputs could not be saved in " + blocker + "/Tessawin.ini: the folder " +
                                        blocker + " cannot be made.");
    ui::ClickButton(f.cmdClose);
    EXPECT_TRUE(f.Loaded());
    EXPECT_EQ(ends_, 0);
    EXPECT_EQ(ui_->shown.back().buttons, ui::vbOKCancel + ui::vbExclamation);

    // OK on the same question closes without saving.
    ui_->ExpectMsgBox(ui::vbOK, "OK closes without saving them");
    ui::ClickButton(f.cmdClose);
    EXPECT_FALSE(f.Loaded());
    EXPECT_EQ(ends_, 1);
}

// A store without a write bit is not replaced on Close, and the one box
// says so, naming it.
TEST_F(MainFormTest, CloseLeavesAReadOnlyStoreAndSaysSoOnce) {
    MainForm& f = form();
    f.Show();
    FillInputs("a");
    const std::string store = settings::StoreFile("Tessawin");
    // An existing store with one key, made read-only below; Close must leave it exactly as it is.
    std::ofstream(store, std::ios::binary) << "[mainform]\nTop=1\n";
    fs::permissions(store, fs::perms::owner_read | fs::perms::group_read);
    const size_t before = ui_->shown.size();
    ui_->ExpectMsgBox(ui::vbOK, "The inputs could not be saved in " + store + ": it is read-only.");
    ui::ClickButton(f.cmdClose);
    // Exactly one box is shown.
    EXPECT_EQ(ui_->shown.size(), before + 1);
    EXPECT_FALSE(f.Loaded());
    // Permissions and content are unchanged, so Close did not replace the file.
    EXPECT_EQ(fs::status(store).permissions(), fs::perms::owner_read | fs::perms::group_read);
    std::ifstream in(store, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[mainform]\nTop=1\n");
}

// A value a UTF-16 store cannot hold: the box names the input that holds it.
TEST_F(MainFormTest, CloseOnAUtf16StoreNamesTheInputItCannotHold) {
    MainForm& f = form();
    f.Show();
    const std::string store = settings::StoreFile("Tessawin");
    // A UTF-16 store, the kind the expected box below names.
    std::ofstream(store, std::ios::binary) << "\xFF\xFE" + testsupport::Utf16("[mainform]\r\nTop=1\r\n", false);
    // A folder name holding a byte that the expected box reports as not UTF-8 text.
    f.CDE_folder.SetText("/srv/Donn\xE9"
                         "es");  // 8-bit, from a Windows file
    ui_->ExpectMsgBox(ui::vbCancel, "The inputs could not be saved in " + store +
                                        ": it is UTF-16, and the value of \"LastCDEfolder\" in section \"mainform\" "
                                        "is not UTF-8 text");
    ui::ClickButton(f.cmdClose);
    // Cancel keeps the window open.
    EXPECT_TRUE(f.Loaded());
}

// A store that cannot be read: the window opens on the first-run defaults
// and says so once, naming the file and why.
TEST_F(MainFormTest, OpeningOnAStoreThatCannotBeReadSaysSoOnce) {
    const std::string store = settings::StoreFile("Tessawin");
    // A readable key followed by 4096 control bytes; the whole file is refused, not just the bad
    // part.
    std::ofstream(store, std::ios::binary) << "[mainform]\nLastCDEfile=mine.csv\n" << std::string(4096, '\x01');
    const std::string notice = "The settings file " + store + " cannot be read: it holds control bytes, so it is not text.";
    const size_t before = ui_->shown.size();
    ui_->ExpectMsgBox(ui::vbOK, notice);
    MainForm& f = form();
    f.Show();
    ASSERT_EQ(ui_->shown.size(), before + 1);
    EXPECT_NE(ui_->shown.back().prompt.find("first-run defaults"), std::string::npos) << ui_->shown.back().prompt;
    EXPECT_EQ(ui_->shown.back().buttons, ui::vbExclamation | ui::vbOKOnly);
    // "mine.csv" from the unreadable store is ignored, and the sample name of a first run is used.
    EXPECT_EQ(f.CDE_file.Text(), "CDE_sample.csv");
    // The notice is kept in the status box as well as being shown in the box.
    EXPECT_NE(f.Status.Text().find(notice), std::string::npos) << f.Status.Text();
}

// A store linked to a file not made yet is saved on Close, through the link.
TEST_F(MainFormTest, CloseSavesThroughALinkToAStoreNotMadeYet) {
    MainForm& f = form();
    f.Show();
    FillInputs("a");
    fs::create_directories(dir_ / "dotfiles");
    // A dangling link to a file in a folder that exists. Close must create the target and leave
    // the link in place.
    fs::create_symlink("../dotfiles/Tessawin.ini", settings::StoreFile("Tessawin"));
    ui::ClickButton(f.cmdClose);
    EXPECT_FALSE(f.Loaded());
    EXPECT_TRUE(fs::is_symlink(settings::StoreFile("Tessawin")));
    EXPECT_TRUE(fs::is_regular_file(dir_ / "dotfiles" / "Tessawin.ini"));
    EXPECT_EQ(Stored("LastOutfolder"), " aLastOutFolder ");
}

// Each case gives the stored Top, Left and Tab texts and what Show must use. "1500.4" becomes
// 1500, and " 900 ", " 7 " and "07" are accepted. "abc", "12x", "1e40", "" and " " fall back to
// the design position. Tabs "9" and "-1" are outside 0 to 7, and "2.5", "1e1" and "x" are not
// whole numbers, so they all give tab 0.
TEST_F(MainFormTest, RememberedValuesThatCannotBeUsedFallBackToTheirDefaults) {
    struct Case {
        std::string top, left, tab;
        int want_top, want_left, want_tab;
    } cases[] = {
        {"abc", "12x", "x", MainForm::kDesignTop, MainForm::kDesignLeft, 0},
        {"1e40", "-1e40", "9", MainForm::kDesignTop, MainForm::kDesignLeft, 0},
        {"", " ", "-1", MainForm::kDesignTop, MainForm::kDesignLeft, 0},
        {"900", "1500.4", "3", 900, 1500, 3},
        {" 900 ", "0", " 7 ", 900, 0, 7},
        {"300", "450", "07", 300, 450, 7},
        {"0", "0", "2.5", 0, 0, 0},
        {"0", "0", "1e1", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top + " | " + c.left + " | " + c.tab);
        Store("Top", c.top);
        Store("Left", c.left);
        Store("Tab", c.tab);
        form().Show();
        EXPECT_EQ(form().Top(), c.want_top);
        EXPECT_EQ(form().Left(), c.want_left);
        EXPECT_EQ(form().SSTab1.Tab(), c.want_tab);
        EXPECT_EQ(form().Status.Text(), MainForm::TabDescription(c.want_tab));
        // Unloaded between cases so that each Show reads the store again.
        form().Unload();
    }
}

TEST_F(MainFormTest, StoredTextsAreReadExactly) {
    // Values are compared exactly: "true" is not "True", so the box stays unchecked. "earth"
    // matches neither map option and "detailed" matches no output option, so Maps and VDE are
    // selected, and "0" selects the specified class volume. The key "LastCDE_chkNaltalbers"
    // differs in case from its box's key and still applies.
    Store("LastCDE_chkLatLon", "true");
    Store("LastCDE_chkNaltalbers", "True");
    Store("MapApp", "earth");
    Store("VolOut", "detailed");
    Store("VolOpt", "HMZ");
    Store("optUseClassRateClassVol", "0");
    form().Show();
    EXPECT_EQ(form().CDE_chkLatLon.Value(), ui::vbUnchecked);
    EXPECT_EQ(form().CDE_chkNaltAlbers.Value(), ui::vbChecked);
    EXPECT_TRUE(form().optMaps.Value());
    EXPECT_TRUE(form().vol_outputVDE.Value());
    EXPECT_TRUE(form().vol_optionHMZ.Value());
    EXPECT_TRUE(form().optUseSpecifiedClassVol.Value());
}

TEST_F(MainFormTest, APositionFromALargerScreenIsCentred) {
    // A screen of 19200 by 12000, which the stored Top of 20000 lies beyond, so the window is
    // centred: Top = (12000 - Height) / 2.
    ui_->screen_width_twips = 1280 * 15;
    ui_->screen_height_twips = 800 * 15;
    Store("Top", "20000");
    Store("Left", "30000");
    form().Show();
    EXPECT_EQ(form().Top(), (800 * 15 - form().Height()) / 2);
    EXPECT_EQ(form().Left(), (1280 * 15 - form().Width()) / 2);
}

TEST_F(MainFormTest, ATempFolderThatDoesNotExistLeavesTempFolderEmpty) {
    // Points the temp variable at a folder that does not exist; Show must then leave TempFolder
    // empty.
    temp_->Set((dir_ / "no such folder").string());
    form().Show();
    EXPECT_EQ(TempFolder, "");
}

TEST_F(MainFormTest, ShowStatusReplacesOrAppendsAndCutsAboveTheLimit) {
    MainForm& f = form();
    f.Show();
    f.ShowStatus("one", false, CRLF);
    EXPECT_EQ(f.Status.Text(), "one");
    // Empties the box; the append below still puts the separator first, giving CRLF + "first".
    f.ShowStatus("", false, CRLF);
    f.ShowStatus("first", true, CRLF);
    EXPECT_EQ(f.Status.Text(), CRLF + "first");
    // A caller-given separator glues "50" onto the current line.
    f.ShowStatus("50", true, ",");
    EXPECT_EQ(f.Status.Text(), CRLF + "first,50");
    EXPECT_EQ(f.Status.SelStart(), static_cast<int>(f.Status.Text().size()));

    struct Case {
        size_t length;
        bool cut;
    } cases[] = {{59999, false}, {60000, false}, {60001, true}, {70000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text;
        // The letters cycle from a to z, so the kept tail is checked by its content as well as its
        // length.
        for (size_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
        f.ShowStatus(text, false, CRLF);
        f.ShowStatus("new", true, CRLF);
        const std::string kept = c.cut ? text.substr(text.size() - 1000) : text;
        EXPECT_EQ(f.Status.Text(), kept + CRLF + "new");
        EXPECT_EQ(f.Status.SelStart(), static_cast<int>(f.Status.Text().size()));
    }
}

// A line is never added right after itself; blank lines and pieces added
// to a line are not lines.
// A stop box's text is kept in the status box once, whether the command
// wrote the line before the box or after it; two like lines of two events
// are two lines. Pieces added to a line are no lines.
TEST_F(MainFormTest, AStopBoxAddsItsLineOnceAndLikeLinesOfTwoEventsStay) {
    MainForm& f = form();
    f.Show();
    // line(mes) is a step that appends mes as a status line. box(mes) is a step that scripts an OK
    // answer and raises an exclamation box with mes.
    const auto line = [&f](const std::string& mes) { return [&f, mes] { f.ShowStatus(mes, true); }; };
    const auto box = [this](const std::string& mes) {
        return [this, mes] {
            ui_->ExpectMsgBox(ui::vbOK, mes);
            ui::MsgBox(mes, ui::vbExclamation);
        };
    };
    const struct {
        const char* name;
        std::vector<std::function<void()>> steps;
        std::string after;
    } cases[] = {
        {"a line, then its box", {line("bad"), box("bad")}, "start" + CRLF + "bad"},
        {"a box, then its line", {box("bad"), line("bad")}, "start" + CRLF + "bad"},
        {"two like errors, each written and boxed",
         {line("bad"), box("bad"), line("bad"), box("bad")},
         "start" + CRLF + "bad" + CRLF + "bad"},
        {"two like lines", {line("done"), line("done")}, "start" + CRLF + "done" + CRLF + "done"},
        {"two like boxes", {box("bad"), box("bad")}, "start" + CRLF + "bad" + CRLF + "bad"},
        {"a box after another line", {line("bad"), line("x"), box("bad")}, "start" + CRLF + "bad" + CRLF + "x" + CRLF + "bad"},
        {"a box after the box was cleared", {line("bad"), [&f] { f.Status.SetText("start"); }, box("bad")},
         "start" + CRLF + "bad"},
        {"pieces of a line", {[&f] { f.ShowStatus("1,50", true, ""); }, [&f] { f.ShowStatus("50", true, ","); }},
         "start1,50,50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from "start" alone.
        f.ShowStatus("start", false);
        {
            // While clicks are refused, as inside a running command; the guard ends at the closing
            // brace.
            ui::CommandClicksRefused running;  // as while a command runs
            for (const auto& step : c.steps) step();
        }
        EXPECT_EQ(f.Status.Text(), c.after);
        // Every scripted box was used.
        EXPECT_TRUE(ui_->script.empty());
    }
}

TEST_F(MainFormTest, TheCutNeverSplitsACharacter) {
    MainForm& f = form();
    f.Show();
    // 60001 bytes, the kept tail would start on the second byte of "é".
    std::string text(60001 - 1001, 'x');
    text += "\xC3\xA9";
    text += std::string(999, 'y');
    f.ShowStatus(text, false, CRLF);
    f.ShowStatus("z", true, CRLF);
    EXPECT_EQ(f.Status.Text(), std::string(999, 'y') + CRLF + "z");
}

TEST_F(MainFormTest, SelectingATabShowsItsDescriptionAndEmptiesTheProgressLabel) {
    MainForm& f = form();
    f.Show();
    struct Case {
        int tab;
        std::string status;
    } cases[] = {
        {1, "Process Detail Reports in RTF format."},
        {2, "Collision location validation utilities."},
        {3, "Generate a Rate Table in Published Format from a VRQ Class-Rate CSV report file."},
        {4, "Modify a Specified Sections Analysis CSV file." + CRLF + "or Analyse an SSA output subset CDE file."},
        {5, ""},
        {6, "Process Section Definition Files."},
        {7, ""},
        {0, "Process Collision Data Extract files."},
    };
    // Each case first leaves text in the box and a progress caption. Selecting the tab replaces
    // the text with the tab's description, which is empty for HMZ and Volume, and clears the
    // label. The cases are ordered so that every SetTab changes the tab.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        f.ShowStatus("left over", false, CRLF);
        f.lblSDFprogress.SetCaption("123 of 456");
        f.SSTab1.SetTab(c.tab);
        EXPECT_EQ(f.Status.Text(), c.status);
        EXPECT_EQ(f.lblSDFprogress.Caption(), "");
    }
}

TEST_F(MainFormTest, FrameButtons) {
    MainForm& f = form();
    f.Show();
    f.ShowStatus("something", false, CRLF);
    ui::ClickButton(f.cmdClearStatus);
    EXPECT_EQ(f.Status.Text(), "");

    // A folder holding a readme.txt, so the ReadMe click finds its file.
    AppFolder = data_ + "/";
    std::ofstream(AppFolder + "readme.txt") << "Tessawin - read me\n";
    ui::ClickButton(f.cmdReadMe);
    ASSERT_EQ(launcher_->calls.size(), 1u);
    EXPECT_EQ(launcher_->calls[0].argv.back(), AppFolder + "readme.txt");
    // The read-me is launched without being waited on.
    EXPECT_FALSE(launcher_->calls[0].wait);

    // The About box holds the version line followed by two line breaks.
    ui_->ExpectMsgBox(ui::vbOK, "Tessawin Version " + VersionText() + CRLF + CRLF);
    ui::ClickButton(f.cmdAbout);
    ASSERT_EQ(ui_->shown.size(), 1u);
    EXPECT_EQ(ui_->shown[0].title, "Tessawin");
    EXPECT_EQ(ui_->shown[0].buttons, ui::vbOKOnly);

    int tests_run = 0;
    // cmdTest_Click runs the developer_test hook; below, it is clicked again with no hook set.
    f.developer_test = [&] { ++tests_run; };
    f.cmdTest_Click();
    EXPECT_EQ(tests_run, 1);
    f.developer_test = nullptr;
    f.cmdTest_Click();
}

// Opening the read-me watches the start for a moment. Meanwhile the window's
// events run (it keeps painting) and a click on another command is refused,
// as in any long command. The desktop's opener is stood in for by a program
// that ends once the events have run five times.
TEST_F(MainFormTest, AWatchedStartLetsTheWindowPaintAndRefusesOtherCommands) {
    struct Opener : shell::ProcessLauncher {
        std::string flag;
        shell::LaunchResult seen;
        // Replaces the launched command with a shell that polls for the flag file every 0.01 s, up
        // to 2000 times, so it ends once the flag exists or after about 20 seconds. The second
        // "sh" is $0 and the flag path is $1.
        shell::LaunchResult Watch(const std::vector<std::string>&, std::chrono::milliseconds watch) override {
            const char* wait_for_flag = "i=0; while [ ! -e \"$1\" ] && [ $((i += 1)) -le 2000 ]; do sleep 0.01; done";
            seen = ProcessLauncher::Watch({"sh", "-c", wait_for_flag, "sh", flag}, watch);
            return seen;
        }
    };
    auto opener = std::make_shared<Opener>();
    opener->flag = (dir_ / "painted").string();
    shell::SetLauncher(opener);
    MainForm& f = form();
    f.Show();
    AppFolder = data_ + "/";
    std::ofstream(AppFolder + "readme.txt") << "Tessawin - read me\n";
    // About is clicked on each event pass; no box is scripted for it, so a box would fail the
    // test, which shows the click is refused. On the fifth pass the flag is made, letting the
    // watched program end.
    ui_->on_do_events = [&] {
        ui::ClickButton(f.cmdAbout);  // its box would be unexpected
        if (ui_->do_events_calls == 5) std::ofstream{opener->flag};
    };
    ui::ClickButton(f.cmdReadMe);
    ui_->on_do_events = nullptr;
    EXPECT_GE(ui_->do_events_calls, 5);
    // The watched program had ended, with status 0, by the time Watch returned.
    EXPECT_FALSE(opener->seen.running);
    EXPECT_EQ(opener->seen.exit_code, 0);
    EXPECT_TRUE(ui_->shown.empty());
}

TEST_F(MainFormTest, UntestLeavesTheApostropheAsQuote) {
    form().Show();
    form().untest();
    EXPECT_EQ(Scan_Settings.ScanQuote, "'");
    EXPECT_EQ(Scan_Settings.ScanSeparator, ",");
    EXPECT_TRUE(ui_->shown.empty());
}

TEST_F(MainFormTest, UnloadClosesTheSectionWindowsThenEndsTheProcess) {
    std::vector<std::string> log;
    // Shown in an order different from the unload order expected below, so that order comes from
    // the main window, not from the order of showing.
    OtherWindow shorts("frmShortSections", log), kml("frmSDF_KML", log), sheet("frmHMZLatLon", log);
    form().Show();
    kml.Show();
    sheet.Show();
    shorts.Show();
    MainForm::SetEndProcess([&] { log.push_back("end"); });
    form().UserClosed();
    // frmShortSections is unloaded, then frmSDF_KML, then the process ends; frmHMZLatLon is not
    // closed by the main window.
    EXPECT_EQ(log, (std::vector<std::string>{"frmShortSections", "frmSDF_KML", "end"}));
    EXPECT_TRUE(sheet.Loaded());
    // Form_Index gives -99 for a window that is no longer loaded.
    EXPECT_EQ(Form_Index("frmShortSections"), -99);
    // Closed by the test, since the main window left it open.
    sheet.Unload();
}

TEST_F(MainFormTest, InDevelopmentModeUnloadDoesNotEndTheProcess) {
    form().Show();
    DevMode = true;
    form().UserClosed();
    EXPECT_EQ(ends_, 0);
    // Reset so that later tests start outside development mode.
    DevMode = false;
}

// Run by the test below from a copy of this program named like the
// development host.
TEST_F(MainFormTest, DevModeChildWritesWhatItSaw) {
    const char* out = std::getenv("TW_DEVMODE_OUT");
    // Runs only when the parent test has set the variable naming the output file.
    if (!out) GTEST_SKIP() << "run by InTheDevelopmentHostTheCaptionSaysSo";
    form().Show();
    const std::string caption = form().Caption();
    const bool dev = DevMode;
    form().UserClosed();
    // Writes the caption, DevMode as 0 or 1, and the end count, one per line, for the parent to
    // read.
    std::ofstream(out) << caption << "\n" << dev << "\n" << ends_ << "\n";
}

TEST_F(MainFormTest, InTheDevelopmentHostTheCaptionSaysSo) {
    // A copy of this test binary whose name ends with kDevHostExe; only the name differs, so the
    // development mode the child reports comes from the name.
    const fs::path copy = dir_ / ("app_mainform_" + std::string(MainForm::kDevHostExe));
    // /proc/self/exe is the binary now running.
    fs::copy_file(fs::read_symlink("/proc/self/exe"), copy);
    const fs::path out = dir_ / "devmode.txt";
    ASSERT_NO_FATAL_FAILURE(
        testsupport::RunChildTest(copy, "MainFormTest.DevModeChildWritesWhatItSaw", "TW_DEVMODE_OUT", out));
    std::ifstream in(out);
    std::string caption, dev, ends;
    std::getline(in, caption);
    std::getline(in, dev);
    std::getline(in, ends);
    EXPECT_EQ(caption, "Tessawin " + VersionText() + " - Development");
    EXPECT_EQ(dev, "1");
    EXPECT_EQ(ends, "0");  // unloading did not end the process
}

TEST_F(MainFormTest, ModulesReachTheStatusBoxOnlyWhileTheWindowIsLoaded) {
    form().Show();
    tessawin::WriteStatus("from a module", true);
    EXPECT_EQ(form().Status.Text(), "Process Collision Data Extract files." + CRLF + "from a module");
    form().Unload();
    // After Unload, no status writer is registered, so module writes no longer reach the box.
    EXPECT_FALSE(tessawin::HasStatusWriter());
}

TEST_F(MainFormTest, GetFileNameMessagesAndFocus) {
    Touch(data_ + "/a.csv");
    Touch(data_ + "/sub/c.csv");
    const std::string missing = data_ + "/nowhere";
    struct Case {
        std::string folder_text, file_text;
        bool ok;
        std::string message;   // "" when none
        bool focus_on_folder;  // where the focus goes after a message
        std::string folder, file;
        std::string fullname;  // after the check ("?" = left unchanged)
    } cases[] = {
        {"  ", "  ", false, "Enter an input folder", true, "", "", "?"},
        {"", "a.csv", false, "Enter an input folder", true, "", "a.csv", "?"},
        {missing, "", false, "Enter an input file", false, missing, "", "?"},
        {missing, "a.csv", false, "Folder: " + missing + CRLF + "Not found.", true, missing, "a.csv", "?"},
        {data_ + "/a.csv", "b.csv", false, "Folder: " + data_ + "/a.csv" + CRLF + "Is a file, not a folder.", true,
         data_ + "/a.csv", "b.csv", "?"},
        {data_, "b.csv", false, "File: " + data_ + "/b.csv" + CRLF + "Not found.", false, data_, "b.csv",
         data_ + "/b.csv"},
        {data_, "sub", false, "File: " + data_ + "/sub" + CRLF + "Is a folder, not a file.", false, data_, "sub",
         data_ + "/sub"},
        {" " + data_ + " ", " a.csv ", true, "", false, data_, "a.csv", data_ + "/a.csv"},
        {data_ + "/", "a.csv", true, "", false, data_ + "/", "a.csv", data_ + "/a.csv"},
        {data_, "*.CSV", true, "", false, data_, "*.CSV", data_ + "/*.CSV"},
        {data_, "sub/c.csv", true, "", false, data_, "sub/c.csv", data_ + "/sub/c.csv"},
        // "~/" is the home's (HOME is the test's folder below); a name that
        // is not full would be looked for wherever the program started
        {" ~/data ", "a.csv", true, "", false, data_, "a.csv", data_ + "/a.csv"},
        {"data/", "a.csv", false,
         "The folder in the box \"SSA Folder\" is not a full folder name:" + CRLF + "data/" + CRLF + CRLF +
             "Type its full name, starting with \"/\" (or with \"~/\" for your home folder); the program never "
             "reads or writes in the folder it was started from.",
         true, "data/", "a.csv", "?"},
    };
    // With HOME set to the test folder, "~/data" resolves to data_.
    const ScopedEnv home("HOME", dir_.string());
    MainForm& f = form();
    f.Show();
    // A missing folder with an empty file name asks for the file, so the file box is checked for
    // text before the folder is looked up. A file that is not found still fills fullname. "*.CSV"
    // and "sub/c.csv" are accepted unchecked. A trailing "/" stays in folder but is not doubled in
    // fullname. "?" marks outputs left untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder_text + " | " + c.file_text);
        f.SSA_Folder.SetText(c.folder_text);
        f.SSA_File.SetText(c.file_text);
        // The focus is put elsewhere, so the test sees where GetFileName moves it; with no
        // message, the focus stays where it was.
        f.Out_Folder.SetFocus();
        if (!c.message.empty()) ui_->ExpectMsgBox(ui::vbOK, c.message);
        // Cleared so that shown holds only this call's box.
        ui_->shown.clear();
        std::string folder = "?", file = "?", fullname = "?";
        EXPECT_EQ(f.GetFileName(f.SSA_Folder, f.SSA_File, folder, file, fullname), c.ok);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(fullname, c.fullname);
        if (c.message.empty()) {
            EXPECT_TRUE(ui_->shown.empty());
            EXPECT_TRUE(f.Out_Folder.HasFocus());
        } else {
            ASSERT_EQ(ui_->shown.size(), 1u);
            EXPECT_EQ(ui_->shown[0].prompt, c.message);
            EXPECT_EQ(ui_->shown[0].title, "Tessawin");
            EXPECT_EQ(ui_->shown[0].buttons, ui::vbExclamation);
            EXPECT_TRUE((c.focus_on_folder ? f.SSA_Folder : f.SSA_File).HasFocus());
        }
    }
}

TEST_F(MainFormTest, GetCDEfilenameFillsTheWindowsCDEState) {
    Touch(data_ + "/x.csv");
    MainForm& f = form();
    f.Show();
    f.CDE_folder.SetText(data_);
    f.CDE_file.SetText("x.csv");
    // The CDE boxes are checked, and the results fill the window's cde_folder, cde_file and
    // cde_fullname.
    EXPECT_TRUE(f.GetCDEfilename());
    EXPECT_EQ(f.cde_folder, data_);
    EXPECT_EQ(f.cde_file, "x.csv");
    EXPECT_EQ(f.cde_fullname, data_ + "/x.csv");
}

TEST_F(MainFormTest, CheckOutFolderMessagesAndFocus) {
    Touch(data_ + "/a.csv");
    // A named pipe: the path exists but is neither a file nor a folder.
    ASSERT_EQ(::mkfifo((data_ + "/pipe").c_str(), 0600), 0);
    const ScopedEnv home("HOME", dir_.string());
    struct Case {
        std::string text;
        bool ok;
        std::string message, out;
    } cases[] = {
        {"   ", false, "Enter an output folder", ""},
        {data_ + "/a.csv/", false, "Output Folder: " + data_ + "/a.csv/" + CRLF + "Is a file, not a folder.",
         data_ + "/a.csv/"},
        {data_ + "/pipe", false, "Output Folder: " + data_ + "/pipe" + CRLF + "Is a named pipe, not a folder.",
         data_ + "/pipe"},
        {"relout/", false,
         "The folder in the box \"Output Folder\" is not a full folder name:" + CRLF + "relout/" + CRLF + CRLF +
             "Type its full name, starting with \"/\" (or with \"~/\" for your home folder); the program never "
             "reads or writes in the folder it was started from.",
         "relout/"},
        {"  " + data_ + "  ", true, "", data_},
        {"~/data/", true, "", data_ + "/"},
        {"~", true, "", dir_.string() + "/"},
    };
    MainForm& f = form();
    f.Show();
    // Blank text gives "". Surrounding spaces are trimmed without adding "/". "~/data/" keeps its
    // trailing "/", and "~" alone becomes the home folder plus "/". On a failure the raw text is
    // returned.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        f.Out_Folder.SetText(c.text);
        f.CDE_folder.SetFocus();
        ui_->shown.clear();
        if (!c.message.empty()) ui_->ExpectMsgBox(ui::vbOK, c.message);
        std::string out = "?";
        EXPECT_EQ(f.Check_OutFolder(out), c.ok);
        EXPECT_EQ(out, c.out);
        // The output box gets the focus only when the check fails.
        EXPECT_EQ(f.Out_Folder.HasFocus(), !c.ok);
        if (!c.message.empty()) {
            ASSERT_EQ(ui_->shown.size(), 1u);
            EXPECT_EQ(ui_->shown[0].prompt, c.message);
        }
    }
    // The relative name was refused without being made in the working folder.
    EXPECT_FALSE(fs::exists(fs::current_path() / "relout"));
}

// An output folder typed by hand that is not there yet is offered to be
// made: No leaves it missing, Yes makes it (with its parents) and goes on.
TEST_F(MainFormTest, AMissingOutputFolderIsOfferedToBeMade) {
    const std::string typed = data_ + "/sorties/2026/";
    const std::string question =
        "Output Folder: " + typed + CRLF + "Not found." + CRLF + CRLF + "Make this folder?";
    MainForm& f = form();
    f.Show();
    f.Out_Folder.SetText(typed);
    std::string out;
    // No makes nothing and puts the focus back in the box.
    ui_->ExpectMsgBox(ui::vbNo, question);
    EXPECT_FALSE(f.Check_OutFolder(out));
    EXPECT_TRUE(f.Out_Folder.HasFocus());
    EXPECT_FALSE(fs::exists(data_ + "/sorties"));
    ASSERT_FALSE(ui_->shown.empty());
    EXPECT_EQ(ui_->shown.back().prompt, question);
    EXPECT_EQ(ui_->shown.back().buttons, ui::vbYesNo + ui::vbQuestion);

    // Yes makes the folder with all its parents and returns the typed text unchanged.
    ui_->ExpectMsgBox(ui::vbYes, question);
    EXPECT_TRUE(f.Check_OutFolder(out));
    EXPECT_EQ(out, typed);
    EXPECT_TRUE(fs::is_directory(typed));

    // a folder that cannot be made says why
    const testsupport::Unwritable locked = testsupport::UnwritableFolder(dir_);
    ASSERT_FALSE(locked.folder.empty());
    f.Out_Folder.SetText(locked.folder + "out");
    ui_->ExpectMsgBox(ui::vbYes, "Make this folder?");
    ui_->ExpectMsgBox(ui::vbOK, "Output Folder: " + locked.folder + "out" + CRLF + "The folder could not be made: ");
    EXPECT_FALSE(f.Check_OutFolder(out));
    EXPECT_TRUE(f.Out_Folder.HasFocus());
    testsupport::RestoreUnwritable(dir_);
}

// The first-run output folder is made when a command first uses it; any
// other missing folder stays missing.
TEST_F(MainFormTest, TheDefaultOutputFolderIsMadeOnFirstUse) {
    // HOME points at a folder not made yet; the first check makes the whole default path and shows
    // no box.
    const ScopedEnv home("HOME", (dir_ / "home").string());
    MainForm& f = form();
    f.Out_Folder.SetText(Default_Out_Folder());
    EXPECT_EQ(Default_Out_Folder(), (dir_ / "home").string() + "/Tessawin/output/");
    std::string out;
    EXPECT_TRUE(f.Check_OutFolder(out));
    EXPECT_TRUE(fs::is_directory(dir_ / "home" / "Tessawin" / "output"));
    EXPECT_TRUE(ui_->shown.empty());
    // a HOME that is unset or not a full name is the password file's, never
    // the folder the program was started from nor a fixed name in /tmp
    const passwd* pw = ::getpwuid(::geteuid());
    // The user's home from the password database, used only when it starts with "/"; with none,
    // the loop below is skipped.
    const std::string own = pw && pw->pw_dir && pw->pw_dir[0] == '/' ? pw->pw_dir : "";
    for (const char* h : {static_cast<const char*>(nullptr), "relative/home", ""}) {
        if (own.empty()) break;
        // For an unset, relative or empty HOME, the default uses the password home; a home of "/"
        // gives "/Tessawin/output/", not "//Tessawin/output/".
        home.Set(h ? std::optional<std::string>(h) : std::nullopt);
        EXPECT_EQ(Default_Out_Folder(), (own == "/" ? "" : own) + "/Tessawin/output/") << (h ? h : "(unset)");
    }
}

TEST_F(MainFormTest, ConfirmDeleteFile) {
    MainForm& f = form();
    f.Show();
    const std::string file = data_ + "/out.csv";
    // A file that does not exist gives true without asking.
    EXPECT_TRUE(f.Confirm_Delete_File(file, true));  // nothing to delete, nothing asked

    Touch(file);
    ui_->ExpectMsgBox(ui::vbCancel, "File " + file + CRLF + "already exists." + CRLF + CRLF + "OK to delete it?");
    // Cancel keeps the file and returns false.
    EXPECT_FALSE(f.Confirm_Delete_File(file, true));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(ui_->shown.back().title, "Delete/Replace File?");
    EXPECT_EQ(ui_->shown.back().buttons, ui::vbOKCancel + ui::vbExclamation);

    ui_->ExpectMsgBox(ui::vbOK, "OK to delete it?");
    f.ShowStatus("", false, CRLF);
    // OK deletes the file and appends a "Deleted file" line to the cleared status box.
    EXPECT_TRUE(f.Confirm_Delete_File(file, true));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(f.Status.Text(), CRLF + "Deleted file " + file);

    Touch(file);
    // No box is scripted here and the file still goes, so with false the file is deleted without
    // asking.
    EXPECT_TRUE(f.Confirm_Delete_File(file, false));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(MainFormTest, ConfirmDeleteFileReportsAFileThatStays) {
    // A file the system will not let anyone delete.
    const std::string file = "/proc/self/status";
    if (!FileExists(file)) GTEST_SKIP() << "no undeletable file here";
    MainForm& f = form();
    f.Show();
    ui_->ExpectMsgBox(ui::vbOK, "occurred when trying to delete file" + CRLF + CRLF + file + CRLF + CRLF);
    EXPECT_FALSE(f.Confirm_Delete_File(file, false));
    EXPECT_EQ(ui_->shown.back().title, "Delete Error");
    EXPECT_NE(ui_->shown.back().prompt.find("The file may be in use by another process" + CRLF +
                                            "If so, close it, then retry the Dravnor operation."),
              std::string::npos);
}

TEST_F(MainFormTest, ConfirmDeleteFileKeepsAReadOnlyOrBusyFile) {
    MainForm& f = form();
    f.Show();
    const std::string file = data_ + "/out.xlsx";
    struct Case {
        const char* what;
        std::function<void()> hold;  // makes the file one that may not go
        std::string error;           // number and description in the box
    };
    int fd = -1;
    const Case cases[] = {
        {"read-only", [&] { fs::permissions(file, fs::perms::owner_read | fs::perms::group_read); },
         "Error 75 occurred when trying to delete file" + CRLF + CRLF + file + CRLF + CRLF + "Path/File access error"},
        {"LibreOffice lock file beside it", [&] { Touch(data_ + "/.~lock.out.xlsx#"); },
         "Error 70 occurred when trying to delete file" + CRLF + CRLF + file + CRLF + CRLF + "Permission denied"},
        {"Excel owner file beside it", [&] { Touch(data_ + "/~$out.xlsx"); }, "Error 70 occurred"},
        {"locked by another holder",
         [&] {
             // An open-file-description write lock, which conflicts with other open descriptions
             // even in the same process; the zeroed l_len covers the whole file.
             fd = ::open(file.c_str(), O_RDWR);
             struct flock fl {};
             fl.l_type = F_WRLCK;
             fl.l_whence = SEEK_SET;
             ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
         },
         "Error 70 occurred"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every regular file in the folder is removed, including lock files left by the previous
        // case, before the file is made again and held.
        for (const auto& e : fs::directory_iterator(data_))
            if (e.is_regular_file()) fs::remove(e.path());
        Touch(file);
        c.hold();
        ui_->shown.clear();
        ui_->ExpectMsgBox(ui::vbOK, "OK to delete it?");
        ui_->ExpectMsgBox(ui::vbOK, c.error);
        EXPECT_FALSE(f.Confirm_Delete_File(file, true));
        EXPECT_TRUE(fs::exists(file));
        ASSERT_EQ(ui_->shown.size(), 2u);
        EXPECT_EQ(ui_->shown[1].title, "Delete Error");
        EXPECT_EQ(ui_->shown[1].buttons, ui::vbExclamation);
        // The lock is released and the write permission given back, so the next case can remove
        // the file.
        if (fd >= 0) ::close(fd);
        fd = -1;
        fs::permissions(file, fs::perms::owner_all);
    }
    // Freed again, it goes.
    EXPECT_TRUE(f.Confirm_Delete_File(file, false));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(MainFormTest, BrowseButtonsFillTheirBoxes) {
    MainForm& f = form();
    f.Show();
    struct Case {
        ui::CommandButton* button;
        ui::TextBox* folder;
        ui::TextBox* file;
        std::string title, filter;
    } cases[] = {
        {&f.cmdCDEBrowse, &f.CDE_folder, &f.CDE_file, "Specify the Collision Data Extract csv file", "CSV files|*.csv"},
        {&f.cmdDetailBrowse, &f.Detail_Folder, &f.Detail_File, "Specify the Detail Report RTF file", "RTF files|*.rtf"},
        {&f.cmdCLRbrowse, &f.CLR_Folder, &f.CLR_File, "Specify the Class-Rate csv file", "CSV files|*.csv"},
        {&f.cmdSSAbrowse, &f.SSA_Folder, &f.SSA_File, "Specify the Specified Section Analysis csv file",
         "CSV files|*.csv"},
        {&f.cmdSDFbrowse, &f.SDF_folder, &f.SDF_file, "Specify the Section Definition csv file", "CSV files|*.csv"},
    };
    // Each browse starts with a folder ending in "/" and an old file name. The scripted dialog
    // returns a file in a subfolder, and the result is split into that folder with a trailing "/"
    // and the bare name, with the focus on the file box.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        c.folder->SetText(data_ + "/");
        c.file->SetText("old.csv");
        ui::FileDialogRequest req;
        ui_->ExpectFile(data_ + "/sub/new.csv", &req);
        ui::ClickButton(*c.button);
        EXPECT_EQ(req.title, c.title);
        EXPECT_EQ(req.filter, c.filter);
        EXPECT_EQ(req.flags, 2060 + 4096);
        EXPECT_FALSE(req.save);
        EXPECT_EQ(req.initial_folder, data_ + "/");
        EXPECT_EQ(req.initial_file, "old.csv");
        EXPECT_EQ(c.folder->Text(), data_ + "/sub/");
        EXPECT_EQ(c.file->Text(), "new.csv");
        EXPECT_TRUE(c.file->HasFocus());
    }
}

TEST_F(MainFormTest, SdfBrowseOfTheCdeTabKeepsABareNameForTheCdeFolder) {
    MainForm& f = form();
    f.Show();
    f.CDE_folder.SetText(data_);
    f.CDE_SDF_file.SetText("old.csv");

    ui::FileDialogRequest req;
    // A cancelled dialog keeps the old name; the dialog starts in the CDE folder exactly as typed.
    ui_->ExpectFileCancel(&req);
    ui::ClickButton(f.cmdBrowseSDF);
    EXPECT_EQ(f.CDE_SDF_file.Text(), "old.csv");
    EXPECT_EQ(req.title, "Specify the Section Definition File");
    EXPECT_EQ(req.filter, "All Files (*.*)|*.*");
    EXPECT_EQ(req.initial_folder, data_);
    EXPECT_EQ(req.initial_file, "old.csv");
    EXPECT_EQ(req.flags, 2060 + 4096);

    // A pick inside the CDE folder is kept as a bare name, and a pick anywhere else as its full
    // path.
    ui_->ExpectFile(data_ + "/sdf.csv");
    ui::ClickButton(f.cmdBrowseSDF);
    EXPECT_EQ(f.CDE_SDF_file.Text(), "sdf.csv");

    ui_->ExpectFile(data_ + "/sub/sdf.csv");
    ui::ClickButton(f.cmdBrowseSDF);
    EXPECT_EQ(f.CDE_SDF_file.Text(), data_ + "/sub/sdf.csv");
}

}  // namespace
