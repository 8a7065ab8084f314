/*
 * Tests the Class Sets and Volume Ranges window, opened through the main form's button.
 * open_window installs a modal hook that runs a test's checks while the window is shown, then
 * removes it. The window is hidden rather than unloaded on close, so one test walks its states in
 * order: empty slots, the range standard, Save and Close writing the slots' fields to the
 * Tessawin/ClassVol settings, the class-set standard with Cancel, and a fresh instance reading
 * back. A second test makes the store read-only.
 */
#include "sections/frmClassVol.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/Subsystems.h"
#include "tests/sections/volume_support.h"

namespace {

using namespace voltest;

std::string stored(const std::string& key) {
    return settings::GetSetting("Tessawin", "ClassVol", key, "<none>");
}

class ClassVolTest : public invtest::InventoryTest {
protected:
    void SetUp() override {
        InventoryTest::SetUp();
        // Loads the main form and attaches the collisions and sections subsystems to it before any
        // test presses its button.
        load_form();
        Collisions_Attach(TheMainForm());
        Sections_Attach(TheMainForm());
    }
    // Presses the Class Rate tab's button; `in_window` runs while the window is shown.
    void open_window(const std::function<void(frmClassVol&)>& in_window) {
        // The hook checks the window's name before casting it. It captures in_window by reference,
        // so it is cleared once the click returns.
        ui_->on_modal = [&](ui::Form& w) {
            ASSERT_EQ(w.Name(), "frmClassVol");
            in_window(static_cast<frmClassVol&>(w));
        };
        ui::ClickButton(*TheMainForm().Find<ui::CommandButton>("cmdClassVol"));
        ui_->on_modal = nullptr;
    }
};

// The window lives for the whole process, so one test walks its life.
TEST_F(ClassVolTest, TheWindowKeepsItsSetsAndRangesInTheSettings) {
    open_window([](frmClassVol& w) {
        EXPECT_EQ(w.Caption(), "Class Sets and Volume Ranges");
        EXPECT_TRUE(w.Modal());
        // nothing stored yet: every slot empty and cleared
        for (int i = 1; i <= kClassSetCount; ++i) {
            EXPECT_EQ(w.chkCS(i).Value(), 0);
            EXPECT_EQ(w.txtClassSet(i).Text(), "");
        }
        for (int j = 1; j <= kVolumeRangeCount; ++j) {
            EXPECT_EQ(w.chkVR(j).Value(), 0);
            EXPECT_EQ(w.txtMinVol(j).Text(), "");
            EXPECT_EQ(w.txtMaxVol(j).Text(), "");
        }
        // Class sets are shown in a fixed-pitch font.
        EXPECT_TRUE(w.txtClassSet(1).FixedPitch());

        // the volume ranges' standard leaves the class sets alone, and saves nothing
        w.txtClassSet(12).SetText("* R A U 2  ");
        w.chkCS(12).SetValue(1);
        // The range standard fills and ticks six ranges, leaves slot 7 unticked and leaves the
        // class set typed into slot 12.
        ui::ClickButton(w.cmdStandardVR);
        EXPECT_EQ(w.txtClassSet(12).Text(), "* R A U 2  ");
        const std::pair<const char*, const char*> ranges[] = {{"1", "5000"},      {"5001", "10000"},
                                                              {"10001", "15000"}, {"15001", "20000"},
                                                              {"20001", "999999"}, {"1", "999999"}};
        for (int j = 1; j <= 6; ++j) {
            EXPECT_EQ(w.txtMinVol(j).Text(), ranges[j - 1].first);
            EXPECT_EQ(w.txtMaxVol(j).Text(), ranges[j - 1].second);
            EXPECT_EQ(w.chkVR(j).Value(), 1);
        }
        EXPECT_EQ(w.chkVR(7).Value(), 0);
        // Filling in the standard stores nothing until Close.
        EXPECT_EQ(stored("txtMinVol(1)"), "<none>");
        ui::ClickButton(w.cmdClose);
    });
    // Close saved the inputs and hid the form, which stays loaded.
    EXPECT_FALSE(TheClassVolForm().Visible());
    EXPECT_TRUE(TheClassVolForm().Loaded()) << "hidden, not unloaded";
    EXPECT_EQ(stored("txtClassSet(12)"), "* R A U 2  ") << "stored as typed, trailing blanks too";
    EXPECT_EQ(stored("chkCS(12)"), "1");
    EXPECT_EQ(stored("chkCS(1)"), "0");
    EXPECT_EQ(stored("txtMinVol(5)"), "20001");
    EXPECT_EQ(stored("txtMaxVol(8)"), "");
    EXPECT_EQ(stored("chkVR(6)"), "1");

    // the class sets' standard, then Cancel: nothing saved, the edits still shown next time
    open_window([](frmClassVol& w) {
        // The class-set standard fills the slots from 1 and clears slot 12, but touches no range.
        ui::ClickButton(w.cmdStandardCS);
        EXPECT_EQ(w.txtClassSet(1).Text(), "* U A U 2");
        EXPECT_EQ(w.txtClassSet(10).Text(), "* R F D 4");
        EXPECT_EQ(w.txtClassSet(12).Text(), "");
        EXPECT_EQ(w.chkCS(12).Value(), 0);
        EXPECT_EQ(w.chkCS(10).Value(), 1);
        EXPECT_EQ(w.txtMinVol(2).Text(), "5001") << "ranges untouched";
        ui::ClickButton(w.cmdCancel);
    });
    // Cancel left the store as it was, yet the next opening still shows the cancelled edits,
    // because the hidden form keeps them.
    EXPECT_EQ(stored("txtClassSet(12)"), "* R A U 2  ");
    EXPECT_EQ(stored("txtClassSet(1)"), "");
    open_window([](frmClassVol& w) {
        EXPECT_EQ(w.txtClassSet(1).Text(), "* U A U 2");
        ui::ClickButton(w.cmdCancel);
    });

    // a new process's window reads what was saved
    frmClassVol fresh;
    fresh.Load();
    EXPECT_EQ(fresh.txtClassSet(12).Text(), "* R A U 2  ");
    EXPECT_EQ(fresh.chkCS(12).Value(), 1);
    EXPECT_EQ(fresh.txtMaxVol(5).Text(), "999999");
    fresh.Unload();
}

// A read-only store: "Save and Close" says so, naming it, and the window
// stays open; the store keeps the ranges saved before.
TEST_F(ClassVolTest, SaveAndCloseOnAReadOnlyStoreStaysOpenAndSaysWhy) {
    namespace fs = std::filesystem;
    // Saves a known value first, then removes write permission from the store file.
    ASSERT_TRUE(settings::SaveSetting("Tessawin", "ClassVol", "txtMaxVol(1)", "999"));
    const std::string store = settings::StoreFile("Tessawin");
    fs::permissions(store, fs::perms::owner_read | fs::perms::group_read);
    open_window([&](frmClassVol& w) {
        ui::ClickButton(w.cmdStandardVR);
        // The box names the store, and the check below also expects it to say the window stays
        // open.
        ui_->ExpectMsgBox(ui::vbOK, "The inputs could not be saved in " + store + ": it is read-only.");
        ui::ClickButton(w.cmdClose);
        EXPECT_TRUE(w.Visible()) << "closed as if saved";
        EXPECT_NE(ui_->shown.back().prompt.find("The window stays open."), std::string::npos);
        // Cancel closes without saving; the store keeps 999, and write permission is given back
        // afterwards.
        ui::ClickButton(w.cmdCancel);
    });
    EXPECT_FALSE(TheClassVolForm().Visible());
    EXPECT_EQ(stored("txtMaxVol(1)"), "999");
    fs::permissions(store, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
