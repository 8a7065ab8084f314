// The MapCase tab's commands through the headless backend.
#include "mapping/MapCase_Tab.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/mapping/mapcase_support.h"

namespace {

using namespace mapcase_test;

// Every test starts with a latlon.csv in the batch folder. Case 10004321 has a position, while
// case 1004 has blank latitude and longitude, so 1004 is a case the table knows but cannot place.
class MapCaseTab : public MapCaseTest {
protected:
    void SetUp() override {
        MapCaseTest::SetUp();
        write_table("10004321,2020-06-14,49.107129,-122.857581\n1004,x,,\n");
    }
};

TEST_F(MapCaseTab, ButtonsOnTheTab) {
    const char* names[] = {"cmdMapLatLon", "cmdGetLatLonMap", "cmdGetCaseLatlon",
                           "cmdLookupLatLon", "cmdMapCase", "cmdGetCaseMap"};
    for (const char* n : names) {
        auto* b = form().Find<ui::CommandButton>(n);
        ASSERT_NE(b, nullptr) << n;
    }
    EXPECT_EQ(form().Find<ui::CommandButton>("cmdMapLatLon")->ToolTipText(),
              "Enter LatLon, optional label in Case, Folder ignored.");
}

// The typed text may separate latitude and longitude by a comma or by blanks, with blanks around
// either. Coordinates are written longitude first, then latitude and 0, as KML orders them. An
// empty or blank label gives the file the label NoCase, and the status box, set to old beforehand,
// is cleared by a successful map.
TEST_F(MapCaseTab, MapLatLonAcceptsACommaOrABlank) {
    struct Case {
        const char* typed;
        const char* label;
        const char* file_label;
        const char* coordinates;
    } cases[] = {
        {"49.1 -123.1", "", "NoCase", "-123.1,49.1,0"},
        {" 49.1,  -123.1 ", "C1", "C1", "-123.1,49.1,0"},
        {"49.1  -123.1", "  ", "NoCase", "-123.1,49.1,0"},  // the first blank becomes the comma
    };
    for (const Case& c : cases) {
        form().txtLatLon.SetText(c.typed);
        form().txtAccase.SetText(c.label);
        form().Status.SetText("old");
        click("cmdMapLatLon");
        EXPECT_EQ(status(), "");
        const std::string kml = ReadFile(kml_file(c.file_label));
        EXPECT_NE(kml.find(std::string("<coordinates>") + c.coordinates + "</coordinates>"), std::string::npos)
            << c.typed << "\n" << kml;
        EXPECT_EQ(last_argv().back(), kml_file(c.file_label));
    }
    // With optMaps chosen a map URL is opened instead of a KML file; the comma between the numbers
    // is percent-encoded as %2C.
    form().optMaps.SetValue(true);
    form().txtLatLon.SetText("49.1 -123.1");
    click("cmdMapLatLon");
    EXPECT_EQ(last_argv().back(), "https://www.google.com/maps?q=49.1%2C-123.1");

    // Cleared so that the final check sees only the launches of the refused inputs, of which there
    // must be none.
    launcher_->calls.clear();
    for (const char* bad : {"", "   ", "49.1"}) {
        form().txtLatLon.SetText(bad);
        // An empty or all-blank field asks for a latitude and longitude, and a single number gets
        // the separator message. Either way the box is titled with the click handler and the focus
        // returns to the LatLon field.
        ui_->ExpectMsgBox(ui::vbOK, *bad && bad[0] != ' ' ? "Lat and Lon must be separated by a comma or a space"
                                                          : "Enter a latitude and longitude in the LatLon field.");
        click("cmdMapLatLon");
        EXPECT_EQ(ui_->shown.back().title, "cmdMapLatLon_Click");
        EXPECT_TRUE(form().txtLatLon.HasFocus());
    }
    // numbers that are no place are mapped nowhere
    form().txtAccase.SetText("C1");
    // Each pair parses but is no place: both zero, a latitude of 95, the pair typed longitude
    // first, a longitude of -200. The box names the case label C1 and comes from GoogleMapLatLon
    // rather than the click handler.
    for (const char* nowhere : {"0 0", "95 -123.1", "-123.1, 49.1", "49.1 -200"}) {
        form().txtLatLon.SetText(nowhere);
        ui_->ExpectMsgBox(ui::vbOK, "C1 not mapped: l");
        click("cmdMapLatLon");
        EXPECT_EQ(ui_->shown.back().title, "GoogleMapLatLon");
    }
    EXPECT_TRUE(launcher_->calls.empty());
}

// The case number is trimmed before lookup. The first command loads the table, as its status says,
// and the later lookup has no loading line, so the table stays loaded between commands. Both
// commands fill the LatLon field as latitude, comma, blank, longitude.
TEST_F(MapCaseTab, MapCaseAndLookUp) {
    form().txtAccase.SetText(" 10004321 ");
    click("cmdMapCase");
    EXPECT_EQ(status(), "Case 10004321" + CRLF + "Loading case-latlon table from " + batch() + "/latlon.csv" + CRLF +
                            "Mapped.");
    EXPECT_EQ(form().txtLatLon.Text(), "49.107129, -122.857581");
    EXPECT_EQ(last_argv(), (std::vector<std::string>{viewer_, kml_file("10004321")}));

    form().txtLatLon.SetText("");
    click("cmdLookupLatLon");
    EXPECT_EQ(status(), "Case 10004321" + CRLF + "LatLon 49.107129, -122.857581 found for case 10004321.");
    EXPECT_EQ(form().txtLatLon.Text(), "49.107129, -122.857581");

    // With the clipboard box checked the lookup copies the position instead of reporting it found.
    form().chkClipboard.SetValue(ui::vbChecked);
    click("cmdLookupLatLon");
    EXPECT_EQ(status(), "Case 10004321" + CRLF + "49.107129, -122.857581 copied to clipboard.");
    EXPECT_EQ(ui_->clipboard, "49.107129, -122.857581");

    // Case 1004 is in the table without a position: both commands show the same box and status,
    // and nothing is launched.
    launcher_->calls.clear();
    form().txtAccase.SetText("1004");
    ui_->ExpectMsgBox(ui::vbOK, "No LatLon found for 1004");
    click("cmdMapCase");
    EXPECT_EQ(status(), "Case 1004" + CRLF + "No LatLon found for 1004");
    ui_->ExpectMsgBox(ui::vbOK, "No LatLon found for 1004");
    click("cmdLookupLatLon");
    EXPECT_EQ(status(), "Case 1004" + CRLF + "No LatLon found for 1004");
    EXPECT_TRUE(launcher_->calls.empty());

    // A blank case number is refused by both commands, with the focus sent back to the case field.
    for (const char* cmd : {"cmdMapCase", "cmdLookupLatLon"}) {
        form().txtAccase.SetText("  ");
        ui_->ExpectMsgBox(ui::vbOK, "Enter a collision case number.");
        click(cmd);
        EXPECT_TRUE(form().txtAccase.HasFocus());
    }
    EXPECT_TRUE(launcher_->calls.empty());
}

// The page's second header carries the case number and its workingLatLong value the position.
// Reading the page fills both fields and reports the lookup, without launching anything.
TEST_F(MapCaseTab, CommandsThatReadTheValidationPage) {
    browser_->pages = {ValidationPage("Collision Validation 10004321", "49.107129, -122.857581")};

    click("cmdGetCaseLatlon");
    EXPECT_EQ(form().txtAccase.Text(), "10004321");
    EXPECT_EQ(form().txtLatLon.Text(), "49.107129, -122.857581");
    EXPECT_EQ(status(), "Case 10004321" + CRLF + CRLF + "Loading case-latlon table from " + batch() + "/latlon.csv" +
                            CRLF + "LatLon 49.107129, -122.857581 found for case 10004321.");
    EXPECT_TRUE(launcher_->calls.empty());

    click("cmdGetCaseMap");
    EXPECT_EQ(status(), "Case 10004321" + CRLF + "Mapped.");
    EXPECT_EQ(last_argv().back(), kml_file("10004321"));

    form().txtLatLon.SetText("");
    // With LatLon emptied the map command takes the position from the page again; the URL encodes
    // its comma and blank as %2C%20.
    form().optMaps.SetValue(true);
    click("cmdGetLatLonMap");
    EXPECT_EQ(status(), CRLF + "Mapped 10004321");
    EXPECT_EQ(form().txtLatLon.Text(), "49.107129, -122.857581");
    EXPECT_EQ(last_argv().back(), "https://www.google.com/maps?q=49.107129%2C%20-122.857581");
}

// With no browser pages each command shows the missing-page box, reports its failure and empties
// the case field.
TEST_F(MapCaseTab, WithoutAValidationPage) {
    browser_->pages = {};
    form().txtAccase.SetText("1001");
    for (const char* cmd : {"cmdGetCaseMap", "cmdGetCaseLatlon"}) {
        ui_->ExpectMsgBox(ui::vbOK, "No VRQ860 page was found");
        click(cmd);
        EXPECT_EQ(status(), "Failed to get case from screen VRQ860.");
        EXPECT_EQ(form().txtAccase.Text(), "");
    }

    form().txtLatLon.SetText("49.1,-123.1");
    // one box for one press
    ui_->ExpectMsgBox(ui::vbOK, "No VRQ860 page was found");
    click("cmdGetLatLonMap");
    // Two boxes came from the loop above, so this press showed exactly one.
    EXPECT_EQ(ui_->shown.size(), 3u);
    // The status starts with that box's prompt, followed by the no-LatLon line, and the LatLon
    // typed before is emptied.
    EXPECT_EQ(status(), ui_->shown.back().prompt + CRLF + "No LatLon obtained.");
    EXPECT_EQ(form().txtLatLon.Text(), "");
    EXPECT_TRUE(launcher_->calls.empty());
}

}  // namespace
