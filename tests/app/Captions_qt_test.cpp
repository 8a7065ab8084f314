// Every window of the program built through the Qt backend, offscreen: each
// button, label, check box and option button shows its whole caption in the
// font the backend gives it, and that font is the one scripts/install-deps
// installs (so a fresh machine shows the same).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/Subsystems.h"
#include "inventory/frmHMZLatLon.h"
#include "inventory/frmHemzshiftExcel.h"
#include "mapping/frmCollisionDiagrams.h"
#include "platform/qt/QtProbe.h"
#include "platform/settings/settings.h"
#include "sdf/frmSDF_KML.h"
#include "sections/frmClassVol.h"
#include "sections/frmShortSections.h"
#include "tests/support/qt.h"

namespace fs = std::filesystem;
namespace probe = tw_qt::probe;

namespace {

class CaptionsQt : public testsupport::QtTest {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("captions_qt_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "store");
        fs::create_directories(dir_ / "temp");
        settings::SetStoreFolder((dir_ / "store").string());
        ::setenv("temp", (dir_ / "temp").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
        MainForm::SetEndProcess([] {});
        testsupport::QtTest::SetUp();
    }
    void TearDown() override {
        testsupport::QtTest::TearDown();
        MainForm::SetEndProcess(nullptr);
        settings::SetStoreFolder("");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(CaptionsQt, EveryCaptionOfEveryWindowFits) {
    MainForm& main = TheMainForm();
    Inventory_Attach(main);
    Collisions_Attach(main);
    SDF_Attach(main);
    Mapping_Attach(main);
    Sections_Attach(main);
    main.Show();

    const std::vector<ui::Form*> windows = {&main,
                                            &TheCollisionDiagramsForm(),
                                            &TheSDF_KMLForm(),
                                            &TheShortSectionsForm(),
                                            &TheClassVolForm(),
                                            &The_frmHMZLatLon(),
                                            &The_frmHemzshiftExcel()};
    for (ui::Form* f : windows) {
        if (f != &main) f->Show();
        probe::ProcessEvents();
        ASSERT_TRUE(probe::HasWindow(*f)) << f->Name();
        for (const probe::CutCaption& c : probe::CutCaptions(*f))
            ADD_FAILURE() << f->Name() << "." << c.control << " \"" << c.text << "\" needs " << c.needed << " px of "
                          << (c.height ? "height" : "width") << ", has " << c.available << " (" << c.font << ")";
    }

    EXPECT_EQ(probe::FontOf(main.cmdClose).rfind("Liberation Sans ", 0), 0u)
        << probe::FontOf(main.cmdClose) << ": is fonts-liberation2 installed (scripts/install-deps)?";

    for (auto it = windows.rbegin(); it != windows.rend(); ++it) (*it)->Unload();
}

// A label that reports file names shows them whole: paths as long as an
// analyst's folders make them.
TEST_F(CaptionsQt, LabelsThatNameFilesShowThemWhole) {
    MainForm& main = TheMainForm();
    Sections_Attach(main);
    Mapping_Attach(main);
    main.Show();
    const std::string out = "/home/analyst/Documents/Highway safety studies/2024 corridor review/outputs/";
    const std::string cde =
        "/home/analyst/Documents/Highway safety studies/2024 corridor review/collision extracts/"
        "CDE_2019-2023_all_regions_with_geographic_fields.csv";
    struct Case {
        ui::Form& form;
        ui::Label& label;
        std::string text;
    };
    const Case cases[] = {
        {TheShortSectionsForm(), TheShortSectionsForm().lblResult,
         "123456 records written to " + out + "Short_SectionsAndIntersections_corridor_review.csv\r\nand " + out +
             "Short_SectionsAndIntersections_corridor_review_HMZ202004.csv"},
        {TheCollisionDiagramsForm(), TheCollisionDiagramsForm().lblCDEname, cde},
    };
    for (const Case& c : cases) {
        c.form.Show();
        c.label.SetCaption(c.text);
        probe::ProcessEvents();
        for (const probe::CutCaption& cut : probe::CutCaptions(c.form))
            if (cut.control == c.label.Name())
                ADD_FAILURE() << c.form.Name() << "." << cut.control << " \"" << cut.text << "\" needs " << cut.needed
                              << " px of " << (cut.height ? "height" : "width") << ", has " << cut.available;
        c.form.Unload();
    }
    main.Unload();
}

// The worksheet windows' status lines after a run on a desktop where nothing
// opens the workbook: every line shown whole, none behind the buttons.
TEST_F(CaptionsQt, WorksheetStatusLinesShowWholeAboveTheButtons) {
    MainForm& main = TheMainForm();
    Inventory_Attach(main);
    main.Show();
    const std::string out = "/home/analyst/Documents/Highway safety studies/2024 corridor review/outputs/";
    struct Case {
        WorksheetForm& form;
        std::vector<ui::CommandButton*> buttons;
        std::string result, book;
    };
    frmHMZLatLon& latlon = The_frmHMZLatLon();
    frmHemzshiftExcel& transforms = The_frmHemzshiftExcel();
    const Case cases[] = {
        {latlon, {&latlon.cmdClose, &latlon.cmdCancel}, "Finished processing rows 2 to 15", "HMZ_LatLon_sample.xlsx"},
        {transforms,
         {&transforms.cmdTransform, &transforms.cmdClose, &transforms.cmdCancel},
         "Finished transforming rows 2 to 12 to HMZ version 202004",
         "HMZ_Transforms_sample.xlsx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form.Name());
        c.form.Show();
        c.form.lblRunStatus.SetCaption(c.result + "\r\nWorkbook written to " + out + c.book +
                                       "\r\nFile written: " + out + c.book +
                                       "\r\nNo program on this desktop opened it (xdg-open knows no program for it).");
        probe::ProcessEvents();
        for (const probe::CutCaption& cut : probe::CutCaptions(c.form))
            if (cut.control == c.form.lblRunStatus.Name())
                ADD_FAILURE() << cut.control << " needs " << cut.needed << " px of "
                              << (cut.height ? "height" : "width") << ", has " << cut.available;
        for (const ui::CommandButton* b : c.buttons) EXPECT_FALSE(probe::Overlap(c.form.lblRunStatus, *b)) << b->Name();
        c.form.Unload();
    }
    main.Unload();
}

// The collision diagram window's status after a run on a desktop where
// nothing opens the document: the file written and why no program showed it,
// both lines whole (a long output folder wraps the first).
TEST_F(CaptionsQt, CollisionDiagramStatusShowsTheFileAndWhyNothingOpenedIt) {
    MainForm& main = TheMainForm();
    Mapping_Attach(main);
    main.Show();
    frmCollisionDiagrams& form = TheCollisionDiagramsForm();
    form.Show();
    const std::string out = "/home/analyst/Documents/Highway safety studies/2024 corridor review/outputs/";
    for (const std::string& why :
         {std::string("xdg-open knows no program for it"), std::string("the program xdg-open chose for it failed")}) {
        SCOPED_TRACE(why);
        form.lblStatus.SetCaption("File written: " + out + "ClsnDiag_CDE_2019-2023_all_regions.docx" +
                                  "\r\nNo program on this desktop opened it (" + why + ").");
        probe::ProcessEvents();
        for (const probe::CutCaption& cut : probe::CutCaptions(form))
            if (cut.control == form.lblStatus.Name())
                ADD_FAILURE() << cut.control << " needs " << cut.needed << " px of "
                              << (cut.height ? "height" : "width") << ", has " << cut.available;
        for (const ui::CommandButton* b : {&form.cmdOK, &form.cmdClose})
            EXPECT_FALSE(probe::Overlap(form.lblStatus, *b)) << b->Name();
    }
    form.Unload();
    main.Unload();
}

// The main window opens within its screen: its smallest size fits a screen
// 1,024 x 768 with a title bar, and where the screen is lower than its
// design the status box gives up the height; nothing else moves over another.
TEST_F(CaptionsQt, TheMainWindowOpensWithinItsScreen) {
    constexpr int kTitleBar = 32;
    MainForm& main = TheMainForm();
    Collisions_Attach(main);
    main.Show();
    probe::ProcessEvents();
    const probe::Box room = probe::ScreenRoom(main), win = probe::WindowBox(main), least = probe::WindowMinimum(main);
    EXPECT_LE(least.width, 1024);
    EXPECT_LE(least.height + kTitleBar, 768);
    EXPECT_LE(win.height, std::max(room.height - kTitleBar, least.height));
    EXPECT_GE(win.y, room.y);
    if (room.height >= least.height + kTitleBar) {
        EXPECT_LE(win.y + win.height + kTitleBar, room.y + room.height);
    }
    EXPECT_FALSE(probe::Overlap(main.cmdClose, main.cmdAbout));
    EXPECT_GE(main.Status.Height(), 1500) << "a few lines of status";
    EXPECT_LE(main.cmdClose.Top() + main.cmdClose.Height(), main.Height());
    main.Unload();
}

}  // namespace
