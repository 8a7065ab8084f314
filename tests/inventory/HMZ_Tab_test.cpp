/*
 * Tests the HMZ tab's commands against a small all-versions database fixture and translation
 * tables written into the test's data folder. SetUp installs the library in the program folder,
 * points the AllVersions and Translation data folders at that data folder, loads the form,
 * attaches the inventory commands, and fills segment 1000, km 5, no date, two decimals. Tests
 * press buttons or send Enter, queue the message boxes they expect on the fake UI, and then read
 * the status box, the focused control, the date box and the label naming the latest version.
 */
#include "inventory/HMZ_Tab.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/Subsystems.h"
#include "tests/inventory/inventory_support.h"

namespace {

namespace fs = std::filesystem;
using invtest::CRLF;

class HMZTabTest : public invtest::InventoryTest {
protected:
    void SetUp() override {
        InventoryTest::SetUp();
        // A fatal failure while placing the library stops SetUp here, before any data is copied.
        ASSERT_NO_FATAL_FAILURE(library_in_program_folder());
        // The fixture database is copied in under the name segallversions.mdb before the folder
        // setting points at it.
        fs::copy_file(SEGALLVERSIONS_FIXTURE, data() + "/segallversions.mdb");
        set_data_folder(DataKind::AllVersions, data());
        write_translation_data(data());
        set_data_folder(DataKind::Translation, data());
        load_form();
        Inventory_Attach(f());
        set_inputs("1000", "5", "", "2");
    }
    static MainForm& f() { return TheMainForm(); }
    static void set_inputs(const std::string& seg, const std::string& km, const std::string& date,
                           const std::string& ndp) {
        f().txtHMZ_Segment.SetText(seg);
        f().txtHMZ_km.SetText(km);
        f().txtHMZ_date.SetText(date);
        f().txtHMZ_NDP.SetText(ndp);
        // The direction is always blanked, so each call sets all five inputs the commands read.
        f().txtHMZ_Direction.SetText("");
    }
    // Throws instead of returning null, so a misspelled button name fails the test with that name.
    static ui::CommandButton& button(const std::string& name) {
        ui::CommandButton* b = f().Find<ui::CommandButton>(name);
        if (!b) throw std::runtime_error("no button " + name);
        return *b;
    }
    static void click(const std::string& name) { ui::ClickButton(button(name)); }
    // Tests compare this pointer with the address of the control expected to have focus.
    static const ui::Control* focus() { return f().ActiveControl(); }
};

TEST_F(HMZTabTest, ButtonsOnTheHMZTab) {
    // A second attach must not duplicate controls. The count of cmdShowSeg at the end must still
    // be 1.
    Inventory_Attach(f());  // a second attach adds nothing
    struct Case {
        const char* name;
        const char* caption;
        const char* tip;
    } cases[] = {
        {"cmdShowSeg", "Show", "Show all HMZ versions containing this segment number."},
        {"cmdGetSegDate", "Lookup a valid date for Segment",
         "Gets the last Transform  End_Date or if no transform, the segment effective date."},
        {"cmdHMZ_ShowTrans", "Show Transformations", "Transform the location to previous and following HMZ versions."},
        {"cmdHMZhelp", "Help", ""},
    };
    // Starts below any real Top, so the first button passes. The buttons must then appear strictly
    // top to bottom in case order, all on the HMZ tab.
    int top = -1;
    for (const Case& c : cases) {
        ui::CommandButton& b = button(c.name);
        EXPECT_EQ(b.Caption(), c.caption);
        EXPECT_EQ(b.ToolTipText(), c.tip);
        EXPECT_EQ(b.ContainerTab(), MainForm::kTabHMZ);
        EXPECT_GT(b.Top(), top) << c.name << " below the one before";
        top = b.Top();
    }
    int n = 0;
    for (const auto& c : f().Controls()) n += c->Name() == "cmdShowSeg";
    EXPECT_EQ(n, 1);
}

TEST_F(HMZTabTest, ShowListsTheHistory) {
    click("cmdShowSeg");
    const auto lines = status_lines();
    ASSERT_GE(lines.size(), 6u) << status();
    // For the default segment 1000, the header also names the opposite segment, 1001. lines[5] is
    // the 201807 row.
    EXPECT_EQ(lines[0], "Segment 1000 Highway 97  2-way  Dir: N  Opposite 1001");
    EXPECT_EQ(lines[5], " 201807     2018-07-01   11.25");
}

// An all-versions database that cannot be opened (cut short, or with no
// cache folder to copy it into) is named in one box, and the command stops
// there: nothing is said of a segment it could not look up.
TEST_F(HMZTabTest, ADatabaseThatCannotBeOpenedStopsTheCommand) {
    const std::string sav = data() + "/segallversions.mdb";
    const std::string cache_folder = file("cache") + "/Tessawin";
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::string cause;
    } cases[] = {
        {"cut short", [&] { fs::resize_file(sav, fs::file_size(sav) / 2); }, "damaged or incomplete"},
        {"a file where the cache folder goes",
         [&] {
             fs::remove_all(cache_folder);
             write(cache_folder, "not a folder");
         },
         "The cache folder " + cache_folder + " cannot be written to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called before each case's copy is made, so the copy damaged in this case is the one the
        // commands open.
        SAV_Forget_Database();
        fs::copy_file(SEGALLVERSIONS_FIXTURE, sav, fs::copy_options::overwrite_existing);
        c.damage();
        for (const char* cmd : {"cmdShowSeg", "cmdHMZ_ShowTrans"}) {
            SCOPED_TRACE(cmd);
            set_inputs("0010", "1", "", "2");
            f().Status.SetText("before");
            // Clearing the shown list makes the size check count only the boxes from this press.
            ui_->shown.clear();
            ui_->ExpectMsgBox(ui::vbOK, c.cause);
            click(cmd);
            ASSERT_EQ(ui_->shown.size(), 1u);
            EXPECT_EQ(ui_->shown[0].title, "SegAllVersions_Open");
            // The box's text is kept in the status box, and nothing after it.
            EXPECT_TRUE(status().starts_with("before\r\n")) << status();
            EXPECT_TRUE(status().ends_with(ui_->shown[0].prompt)) << status();
            EXPECT_EQ(status().find("no record"), std::string::npos) << status();
        }
        // Removes the cache folder, or the plain file standing in for it, so the next case and
        // later tests start without it.
        fs::remove_all(cache_folder);
    }
}

TEST_F(HMZTabTest, EnterInTheSegmentBoxShows) {
    f().txtHMZ_Segment.SetText("200");
    // Typing "0" makes the segment "2000" but runs nothing.
    f().txtHMZ_Segment.Type("0");
    EXPECT_EQ(status(), "") << "other keys do nothing";
    // 13 is the Enter key code. KeyPress takes the code through a named int16_t variable.
    int16_t enter = 13;
    f().txtHMZ_Segment.KeyPress(enter);
    EXPECT_EQ(status_lines()[0], "Segment 2000 Highway 16  4-way  Dir: E");
}

TEST_F(HMZTabTest, SegmentMustHaveFourCharacters) {
    // 4 texts × 3 commands make 12 presses. Each press refuses with the same message, moves focus
    // from km back to the segment, and adds one status line. Leading and trailing spaces are not
    // trimmed, so " 1000" and "1000 " are refused.
    for (const char* seg : {"100", " 1000", "1000 ", ""}) {
        for (const char* cmd : {"cmdShowSeg", "cmdGetSegDate", "cmdHMZ_ShowTrans"}) {
            f().txtHMZ_Segment.SetText(seg);
            f().txtHMZ_km.SetFocus();
            ui_->ExpectMsgBox(ui::vbOK, "Enter a 4-digit HMZ segment number");
            click(cmd);
            EXPECT_EQ(focus(), &f().txtHMZ_Segment) << cmd << " \"" << seg << "\"";
        }
    }
    // why it stopped, once a press, and nothing else
    EXPECT_EQ(status_lines(), std::vector<std::string>(12, "Enter a 4-digit HMZ segment number"));
}

TEST_F(HMZTabTest, LookupAValidDate) {
    struct Case {
        const char* segment;
        const char* date;
    } cases[] = {
        {"4000", "2018-06-30"},  // the end of its last transformation
        {"3000", "1990-01-01"},  // none: the effective date, which it lacks
        {"2000", "2018-07-01"},
    };
    for (const Case& c : cases) {
        f().txtHMZ_Segment.SetText(c.segment);
        // "x" in the date box proves the lookup overwrote it. For the unknown 9999, an information
        // box is shown and the box is emptied.
        f().txtHMZ_date.SetText("x");
        click("cmdGetSegDate");
        EXPECT_EQ(f().txtHMZ_date.Text(), c.date) << c.segment;
    }
    f().txtHMZ_Segment.SetText("9999");
    f().txtHMZ_date.SetText("2020-01-01");
    ui_->ExpectMsgBox(ui::vbOK, "There is no record of 9999 ever being a valid segment number!");
    click("cmdGetSegDate");
    EXPECT_EQ(ui_->shown.back().buttons, ui::vbInformation);
    EXPECT_EQ(f().txtHMZ_date.Text(), "");
}

TEST_F(HMZTabTest, ShowTransformationsRefusesBadInputs) {
    struct Case {
        const char* seg;
        const char* km;
        const char* date;
        const char* ndp;
        const char* message;
        const char* box;
    } cases[] = {
        {"1000", "5", "2020-02-30", "2", "Invalid date.  Enter a date in yyyy-mm-dd format", "txtHMZ_date"},
        {"1000", "5", "2020/13/01", "2", "Invalid date.", "txtHMZ_date"},
        {"1000", "5", "20200101", "2", "Invalid date.", "txtHMZ_date"},
        {"100", "5", "", "2", "Enter a 4-digit HMZ segment number", "txtHMZ_Segment"},
        {"1000", " ", "", "2", "Enter a Km.", "txtHMZ_km"},
        {"1000", "5 km", "", "2", "Invalid Km.", "txtHMZ_km"},
        {"1000", "-0.1", "", "2", "Km must be non-negative.", "txtHMZ_km"},
        {"1000", "5", "", "3", "Enter # Decimal Places as 1 or 2", "txtHMZ_NDP"},
        {"1000", "5", "", " 1", "Enter # Decimal Places as 1 or 2", "txtHMZ_NDP"},
        {"9999", "5", "", "2", "There is no record of 9999 ever being a valid segment number!", "txtHMZ_Segment"},
        {"2000", "1", "2005-06-01", "2", "There was no segment 2000 in effect on 2005-06-01", "txtHMZ_Segment"},
        {"2000", "1", "2005/06/01", "2", "There was no segment 2000 in effect on 2005-06-01", "txtHMZ_Segment"},
        {"1000", "11.26", "", "2", "Km is greater than the segment length 11.25", "txtHMZ_km"},
        {"1000", "10.6", "2018-06-30", "2", "Km is greater than the segment length 10.5", "txtHMZ_km"},
    };
    for (const Case& c : cases) {
        set_inputs(c.seg, c.km, c.date, c.ndp);
        // Focus starts on the direction box, which no case is wrong in, so the check shows the
        // command moved it.
        f().txtHMZ_Direction.SetFocus();
        f().Status.SetText("");
        ui_->ExpectMsgBox(ui::vbOK, c.message);
        click("cmdHMZ_ShowTrans");
        EXPECT_EQ(focus(), f().FindControl(c.box)) << c.message;
        // why it stopped, and nothing translated
        EXPECT_TRUE(status().starts_with(c.message)) << status();
        EXPECT_EQ(status().find(CRLF), std::string::npos) << status();
    }
}

// A km typed with a decimal comma is the km meant, as on a comma-decimal
// desktop.
TEST_F(HMZTabTest, AKmTypedWithADecimalCommaIsReadAsMeant) {
    std::vector<std::string> shown;
    // "10,5", with or without surrounding spaces, must give exactly the report that "10.5" gives,
    // with no box shown.
    for (const char* km : {"10.5", "10,5", " 10,5 "}) {
        set_inputs("1000", km, "2015/01/01", "2");
        f().ShowStatus("", false);
        click("cmdHMZ_ShowTrans");
        shown.push_back(status());
    }
    // front() is evaluated only when the expectation fails, that is, when the list is not empty.
    EXPECT_TRUE(ui_->shown.empty()) << ui_->shown.front().prompt;
    EXPECT_NE(shown[0], "");
    EXPECT_EQ(shown[1], shown[0]);
    EXPECT_EQ(shown[2], shown[0]);
}

TEST_F(HMZTabTest, ShowTransformationsAppendsTheHistory) {
    // A km at the segment's length passes; a date typed with slashes goes to
    // the library as yyyy-mm-dd.
    set_inputs("1000", "10.5", "2015/01/01", "2");
    f().ShowStatus("before", false);
    click("cmdHMZ_ShowTrans");
    const auto lines = status_lines();
    // Four lines: the kept "before", the column header, the 2015-01-01 row at km 10.50, and a
    // 201807 row at km 11.25.
    ASSERT_EQ(lines.size(), 4u) << status();
    EXPECT_EQ(lines[0], "before");
    EXPECT_EQ(lines[1], "     Version  Eff Date    Seg    Km");
    EXPECT_NE(lines[2].find("2015-01-01  1000  10.50"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("201807"), std::string::npos) << lines[3];
    EXPECT_NE(lines[3].find("11.25"), std::string::npos) << lines[3];
    EXPECT_EQ(f().lblLastTarget.Caption(), "Latest HMZ version in the provided transformation data files: 201807");
}

TEST_F(HMZTabTest, HelpOpensTheTabsText) {
    // The help text is copied from the installed program folder into the test's app folder. The
    // launcher must be handed that copy's path as its last argument.
    fs::copy_file(std::string(PROGRAM_FOLDER) + "HMZhelp.txt", app() + "/HMZhelp.txt");
    click("cmdHMZhelp");
    ASSERT_EQ(launcher_->calls.size(), 1u);
    EXPECT_EQ(launcher_->calls[0].argv.back(), app() + "/HMZhelp.txt");
    EXPECT_TRUE(fs::exists(std::string(PROGRAM_FOLDER) + "HMZhelp.txt")) << "installed beside the program";
}

}  // namespace
