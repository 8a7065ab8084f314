// The HMZ tab's commands on the installed sample data set, with nothing
// configured: the program folder is the build's, which holds the library
// and the sample beside it.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/Subsystems.h"
#include "common/FileNumbers.h"
#include "inventory/GeoDBmod.h"
#include "inventory/HMZ_Database.h"
#include "inventory/HMZ_Tab.h"
#include "inventory/Locn_LatLon.h"
#include "inventory/frmHMZLatLon.h"
#include "inventory/frmHemzshiftExcel.h"
#include "tests/inventory/inventory_support.h"

namespace {

using invtest::CRLF;

class HMZTabSample : public invtest::InventoryTest {
protected:
    void SetUp() override {
        InventoryTest::SetUp();
        load_form();
        // The program folder is the build's own, so the library and the sample data are found
        // there and no data folder setting is needed.
        AppFolder = PROGRAM_FOLDER;
        Inventory_Attach(f());
        // Every test here starts from these values: a blank direction and two decimal places.
        // Expected texts such as "5.40" and "3.20" depend on the two decimals.
        f().txtHMZ_Direction.SetText("");
        f().txtHMZ_NDP.SetText("2");
    }
    // This is the one main form that the fixture loads. Every helper and test reaches it through
    // this call.
    static MainForm& f() { return TheMainForm(); }
    // Finds the named CommandButton on the form and presses it through ui::ClickButton, as a user
    // would.
    static void click(const char* name) { ui::ClickButton(*f().Find<ui::CommandButton>(name)); }
    // Fills the three inputs that the HMZ commands read. An empty string leaves that box blank, as
    // Show and the date lookup expect.
    static void location(const std::string& seg, const std::string& km, const std::string& date) {
        f().txtHMZ_Segment.SetText(seg);
        f().txtHMZ_km.SetText(km);
        f().txtHMZ_date.SetText(date);
    }
    // Returns true when any status line contains part. Tests use it where only a fragment of a
    // report row is pinned down, not its exact layout.
    static bool has_line(const std::string& part) {
        for (const std::string& l : status_lines())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

// A geometry that will not open is named, and nothing is said of the
// location for want of it.
TEST_F(HMZTabSample, LatLonStopsWithoutTheGeometry) {
    // 4096 bytes of 'x' saved under the geometry's expected file name make a file that cannot open
    // as a database.
    const std::string damaged = data() + "/TRgeo_HMZ202004_SegGeometry.mdb";
    write(damaged, std::string(4096, 'x'));
    location("0010", "1", "");
    // The geometry's name is asked for first, with the damaged path as the answer. Its failure is
    // then shown in one OK box whose text contains " opening " and that path.
    ui_->ExpectInput(damaged, "Open HMZ Segment geometry database");
    ui_->ExpectMsgBox(ui::vbOK, " opening " + damaged);
    click("cmdHMZ_LatLon");
    // A third box would mean the command went on to report on location 0010 after the open failed.
    EXPECT_EQ(ui_->shown.size(), 2u);  // the name confirmed, then its error
    // The geometry's state lives in globals. Closing it here keeps this failed attempt from
    // reaching later tests.
    GeoDB_Close();
}

// Show needs only the segment, so km and date stay blank. The first two lines are the segment and
// its description, then a column header. After that comes one row per HMZ version holding the
// segment: version, effective date, length.
TEST_F(HMZTabSample, ShowTheHistoryOfASegment) {
    location("0020", "", "");
    click("cmdShowSeg");
    const auto lines = status_lines();
    ASSERT_GE(lines.size(), 7u) << status();
    EXPECT_EQ(lines[0], "Segment 0020 Highway 1  2-way  Dir: E");
    EXPECT_EQ(lines[1], "Hwy 1: Jct Hwy 905 to Lakeview");
    EXPECT_EQ(lines[2], "HMZ Version  Eff. Date   Length");
    EXPECT_EQ(lines[3], " 200704     2003-05-01   11.20");
    EXPECT_EQ(lines[4], " 201404     2014-04-01   12.00");
    // lines[5] is left unchecked. The 202004 row repeats the 201404 date and length.
    EXPECT_EQ(lines[6], " 202004     2014-04-01   12.00");
}

// 9060 appears only in version 200704, and that row has no effective date, so the date column is
// left as spaces before the 2.45 length. The whole status is compared, so no later version row may
// follow.
TEST_F(HMZTabSample, ShowOfASegmentLastSeenBefore200806) {
    location("9060", "", "");
    click("cmdShowSeg");
    EXPECT_EQ(status(), "Segment 9060 Highway 905  2-way  Dir: S" + CRLF + "Border Rd: Church St to the old crossing" +
                            CRLF + "HMZ Version  Eff. Date   Length" + CRLF + " 200704                   2.45");
}

// The rules in the case comments: devolved and renumbered segments take the end of their last
// transformation group; a segment in no group takes its effective date; 0010, in no group and
// undated, comes back as 1990-01-01.
TEST_F(HMZTabSample, LookupAValidDate) {
    struct Case {
        const char* segment;
        const char* date;
    } cases[] = {
        {"9060", "2014-03-31"},  // devolved: the end of its last group
        {"0510", "2020-03-31"},  // renumbered
        {"0530", "2014-04-01"},  // in no group: its effective date
        {"0010", "1990-01-01"},  // in no group and never dated
    };
    for (const Case& c : cases) {
        location(c.segment, "", "");
        click("cmdGetSegDate");
        EXPECT_EQ(f().txtHMZ_date.Text(), c.date) << c.segment;
    }
    // The lookup also leaves the label naming the newest version found in the transformation data,
    // 202004 for the sample.
    EXPECT_EQ(f().lblLastTarget.Caption(), "Latest HMZ version in the provided transformation data files: 202004");
}

// Translates 0020 km 5 as of 2010-01-01 across versions. The report must contain a 201404 row and
// 0020 at km 5.40, with the row layout left open.
TEST_F(HMZTabSample, ShowTransformations) {
    location("0020", "5", "2010-01-01");
    click("cmdHMZ_ShowTrans");
    EXPECT_TRUE(has_line("201404")) << status();
    EXPECT_TRUE(has_line("0020   5.40")) << status();

    // Empties the status box so the next report's last line is judged alone.
    f().ShowStatus("", false);
    // A date typed with slashes is accepted. For 9060 the translation ends in devolution, and the
    // explanation closes the report.
    location("9060", "1", "2010/01/01");
    click("cmdHMZ_ShowTrans");
    EXPECT_EQ(status_lines().back(), "The segment was devolved.") << status();

    // 0050 was not in effect on 2005-01-01, so the command refuses with an OK box, which is queued
    // before the click.
    location("0050", "1", "2005-01-01");
    ui_->ExpectMsgBox(ui::vbOK, "There was no segment 0050 in effect on 2005-01-01");
    click("cmdHMZ_ShowTrans");
    // With a blank date, km 9.6 is checked against 0975's length of 6 and refused.
    location("0975", "9.6", "");
    ui_->ExpectMsgBox(ui::vbOK, "Km is greater than the segment length 6");
    click("cmdHMZ_ShowTrans");
}

// The latitude/longitude commands, with the geometry database open (opened
// here with a log, so nothing asks to confirm the file).
class HMZTabGeoSample : public HMZTabSample {
protected:
    void SetUp() override {
        HMZTabSample::SetUp();
        // Any geometry left open and its remembered data source are dropped first, so GeoDB_Init
        // opens the sample's "TRgeo" geometry afresh.
        GeoDB_Close();
        GeoDB_DataSource.clear();
        // Takes a free file number and opens run.log on it. GeoDB_Init receives this number, which
        // is why no confirmation prompt is queued in these tests.
        log_ = FreeFile();
        ASSERT_TRUE(Open_FileNo(log_, file("run.log")));
        GeoDB_Init("TRgeo", log_);
        ASSERT_TRUE(GeoDB_db.is_open());
        // These are the defaults the finder tests start from: target version 202004, a 200 m
        // search range and a 100 m range for listing.
        f().txtHMZ_HMZversion.SetText("202004");
        f().txtHMZ_Range.SetText("200");
        f().txtHMZ_ShowRange.SetText("100");
    }
    void TearDown() override {
        // Undoes SetUp's global state (geometry, its source, the HMZ database and the log) before
        // the base teardown, so none of it reaches the next test.
        GeoDB_Close();
        GeoDB_DataSource.clear();
        hmz_DB.close();
        Close_FileNo(log_);
        HMZTabSample::TearDown();
    }
    // Stays 0 until SetUp takes a free number from FreeFile.
    int16_t log_ = 0;
};

// The same point is asked for with two and with one decimal. The decimals change only how the km
// is echoed ("3.20" against "3.2"), not the position. The status holds exactly three lines, the
// location with its lat,lon at index 1 and the Albers X,Y at index 2.
TEST_F(HMZTabGeoSample, GetLatLonOfALocation) {
    struct Case {
        const char* ndp;
        const char* km;
        const char* line;
    } cases[] = {{"2", "3.2", "0010 3.20 LatLon: "}, {"1", "3.2", "0010 3.2 LatLon: "}};
    for (const Case& c : cases) {
        f().ShowStatus("", false);
        location("0010", c.km, "");
        f().txtHMZ_NDP.SetText(c.ndp);
        click("cmdHMZ_LatLon");
        const auto lines = status_lines();
        ASSERT_EQ(lines.size(), 3u) << status();
        // An rfind at position 0 that returns 0 is a starts-with test.
        ASSERT_EQ(lines[1].rfind(c.line, 0), 0u) << lines[1];
        // the geometry puts the landmark Mill Rd within 2 m
        const std::string latlon = lines[1].substr(std::string(c.line).size());
        double lat = 0, lon = 0;
        ASSERT_EQ(std::sscanf(latlon.c_str(), "%lf,%lf", &lat, &lon), 2) << latlon;
        EXPECT_NEAR(lat, 49.107129, 0.00002);
        EXPECT_NEAR(lon, -122.857581, 0.00003);
        // The clipboard must hold the exact lat,lon text shown after "LatLon: ".
        EXPECT_EQ(ui_->clipboard, latlon);
        int32_t Y = 0, X = 0;
        // The expected X,Y is recomputed from the printed, rounded lat/lon with the same
        // projection routine, then compared as integers.
        Naltalbers_XY(lat, lon, Y, X);
        EXPECT_EQ(lines[2], "   Nalt Albers X,Y: " + std::to_string(X) + "," + std::to_string(Y));
    }
}

// The fake clipboard fails Clear or SetText a set number of times. Each failure shows a
// Retry/Cancel box, answered from the queue. Case one: one Clear failure, then Retry copies the
// text. Case two: two SetText failures, Retry then Cancel, leaving the cleared clipboard empty.
// Case three: Cancel at the first Clear failure, so "old" stays.
TEST_F(HMZTabGeoSample, GetLatLonClipboardRetries) {
    location("0010", "3.2", "");
    struct Case {
        int clear_failures, set_failures;
        std::vector<ui::MsgBoxResult> answers;
        const char* box;
        const char* clipboard;
    } cases[] = {
        {1, 0, {ui::vbRetry}, "Clipboard Clear Failed", "copied"},
        {0, 2, {ui::vbRetry, ui::vbCancel}, "Clipboard SetText Failed", ""},
        {3, 0, {ui::vbCancel}, "Clipboard Clear Failed", "old"},
    };
    for (const Case& c : cases) {
        ui_->clipboard = "old";
        ui_->clipboard_clear_failures = c.clear_failures;
        ui_->clipboard_set_failures = c.set_failures;
        for (auto a : c.answers) ui_->ExpectMsgBox(a, c.box);
        // Counting the boxes already shown lets each case check only the boxes its own click
        // raised.
        const std::size_t before = ui_->shown.size();
        f().ShowStatus("", false);
        click("cmdHMZ_LatLon");
        // Exactly one box per queued answer: after a successful retry, no further box appears.
        ASSERT_EQ(ui_->shown.size(), before + c.answers.size()) << c.box;
        EXPECT_EQ(ui_->shown.back().prompt, c.box);
        EXPECT_EQ(ui_->shown.back().buttons, ui::vbRetryCancel + ui::vbExclamation);
        const std::string line = status_lines().at(1);
        const std::string latlon = line.substr(line.find("LatLon: ") + 8);
        // "copied" is the case's marker for "the clipboard holds the shown lat,lon".
        EXPECT_EQ(ui_->clipboard, std::string(c.clipboard) == "copied" ? latlon : c.clipboard) << c.box;
    }
    // Case three cancels after one of its three Clear failures, so the remainder is zeroed here.
    // The SetText failures of case two were used up by its retry.
    ui_->clipboard_clear_failures = 0;
}

// Each failure is shown in one OK box, and the status ends with the message's last line. 9060 was
// devolved. Case three's km 14.66 is 0.01 past 0030's 14.65 km length, yet gets only the plain
// wording. In the last case, 5000 with one decimal is echoed as "5000".
TEST_F(HMZTabGeoSample, GetLatLonWithoutAnAnswer) {
    struct Case {
        const char* seg;
        const char* km;
        const char* ndp;
        std::string message;
    } cases[] = {
        {"9060", "1", "2",
         "Location 9060 km 1.00 is not a valid location in HMZ version 202004." + CRLF +
             "Nor does it transform to a valid location in that version."},
        // with no version of its own a location is checked in the geometry's,
        // and a km off its segment there is named with the segment's length
        {"0030", "15.0", "2",
         "Location 0030 km 15.00 is not a valid location in HMZ version 202004: the km is off its segment, which "
         "is 14.65 km long there." +
             CRLF + "Nor does it transform to a valid location in that version."},
        {"0030", "14.66", "2",
         "Location 0030 km 14.66 is not a valid location in HMZ version 202004." + CRLF +
             "Nor does it transform to a valid location in that version."},
        // more hectometres than the lookup counts: no position, no abandoned command
        {"0010", "5000", "1",
         "Latitude & longitude not available for segment 0010 km 5000: the km is off its segment, which is 12.40 "
         "km long in HMZ version 202004"},
    };
    for (const Case& c : cases) {
        f().ShowStatus("", false);
        location(c.seg, c.km, "");
        f().txtHMZ_NDP.SetText(c.ndp);
        ui_->ExpectMsgBox(ui::vbOK, c.message);
        click("cmdHMZ_LatLon");
        // The expected status line is the text after the message's last CRLF (+2 skips "\r\n"). A
        // one-line message, such as the 0010 case, is compared whole.
        EXPECT_EQ(status_lines().back(), c.message.substr(c.message.rfind(CRLF) == std::string::npos
                                                              ? 0
                                                              : c.message.rfind(CRLF) + 2))
            << c.seg;
    }
}

// The inputs are reset to valid values each time, so only the named box is wrong. Each refusal
// shows its box and leaves focus on that control. 1e39 is beyond a float's range, " 1" with a
// leading space is refused, and three numbers are not a lat/lon pair.
TEST_F(HMZTabGeoSample, RefusedInputs) {
    struct Case {
        const char* box;
        const char* text;
        const char* button;
        const char* message;
    } cases[] = {
        {"txtHMZ_km", "1e39", "cmdHMZ_LatLon", "Invalid Km."},
        {"txtHMZ_NDP", " 1", "cmdHMZ_LatLon", "Enter # Decimal Places as 1 or 2"},
        {"txtHMZ_LatLon", "49.1 -122.9 3", "cmdFindClosestHMZLocations", "Enter latitude and longitude"},
        {"txtHMZ_LatLon", "91 -122.9", "cmdFindClosestHMZLocations", "Not a place: latitude '91' is outside -90 to 90"},
        {"txtHMZ_LatLon", "49.1 -180.5", "cmdFindClosestHMZLocations", "Not a place: longitude '-180.5' is outside"},
        {"txtHMZ_LatLon", "0 0", "cmdFindClosestHMZLocations", "Not a place: latitude '0', longitude '0' is the value"},
        {"txtHMZ_LatLon", "49.1 abc", "cmdFindClosestHMZLocations", "Invalid Longitude: abc"},
        {"txtHMZ_ShowRange", "40000", "cmdFindClosestHMZLocations", "Enter the maximum distance"},
        {"txtHMZ_Range", "x", "cmdFindClosestHMZLocations", "Enter the search range in metres."},
        {"txtHMZ_Range", "0", "cmdFindClosestHMZLocations", "Enter a positive number of metres."},
    };
    for (const Case& c : cases) {
        location("0010", "3.2", "");
        f().txtHMZ_NDP.SetText("2");
        f().txtHMZ_LatLon.SetText("49.1 -122.9");
        f().txtHMZ_Range.SetText("200");
        f().txtHMZ_ShowRange.SetText("100");
        auto* box = f().Find<ui::TextBox>(c.box);
        box->SetText(c.text);
        ui_->ExpectMsgBox(ui::vbOK, c.message);
        click(c.button);
        // Focus is compared by address with the very box that was given the bad text.
        EXPECT_EQ(f().ActiveControl(), box) << c.text;
    }
}

// The point of landmark Mill Rd, written in every way the box reads.
TEST_F(HMZTabGeoSample, FindTheClosestLocations) {
    // first holds the status from the first spelling, and every later spelling must produce it
    // exactly. The spellings are comma, comma-space, extra spaces, and a degree sign after each
    // number in two encodings.
    std::string first;
    for (const char* text : {"49.107129,-122.857581", "49.107129, -122.857581", " 49.107129   -122.857581",
                             "49.107129\xC2\xB0, -122.857581\xC2\xB0", "49.107129\xB0 -122.857581\xB0"}) {
        f().ShowStatus("", false);
        f().txtHMZ_LatLon.SetText(text);
        click("cmdFindClosestHMZLocations");
        if (first.empty()) first = status();
        EXPECT_EQ(status(), first) << text;
    }
    const auto lines = status_lines();
    ASSERT_GE(lines.size(), 3u) << first;
    EXPECT_EQ(lines[1], "1 HMZ segment found.");
    // The first 31 characters fix the rank, a 0 metre distance, segment 0010 and km 3.199 with
    // three decimals. Of the rest, only a latitude starting 49.1071 is checked.
    EXPECT_EQ(lines[2].substr(0, 31), "1:    0 metres to 0010   3.199 ") << lines[2];
    EXPECT_NE(lines[2].find(" at 49.1071"), std::string::npos) << lines[2];
}

TEST_F(HMZTabGeoSample, FindInAnotherVersionAndWithinAShowRange) {
    // Cedar Rd on 0515 km 3.00, which is 0510 before 202004
    f().txtHMZ_LatLon.SetText("49.377282 -122.126556");
    f().txtHMZ_HMZversion.SetText("201807");
    // Searched in version 201807, the point is reported on 0510 at km 3.000 and marked "(trans)".
    click("cmdFindClosestHMZLocations");
    auto lines = status_lines();
    ASSERT_GE(lines.size(), 3u) << status();
    EXPECT_EQ(lines[2].substr(0, 38), "1:    0 metres to 0510   3.000 (trans)") << lines[2];

    // 0601 and 0602 run 12 m apart: both found, only the one within 0 m listed
    f().ShowStatus("", false);
    f().txtHMZ_HMZversion.SetText("202004");
    f().txtHMZ_LatLon.SetText("49.716128 -123.150530");
    // Both segments lie inside the 200 m search range, so the count line says 2. A 5 m listing
    // range keeps only 0601 at 0 m, leaving exactly three lines.
    f().txtHMZ_ShowRange.SetText("5");
    click("cmdFindClosestHMZLocations");
    lines = status_lines();
    ASSERT_EQ(lines.size(), 3u) << status();
    EXPECT_EQ(lines[1], "2 HMZ segments found.");
    EXPECT_EQ(lines[2].substr(0, 30), "1:    0 metres to 0601   1.799") << lines[2];

    f().ShowStatus("", false);
    // Nothing in the sample geometry lies within 200 m of 45,-126, so the last line reports no
    // inflection points.
    f().txtHMZ_LatLon.SetText("45 -126");
    click("cmdFindClosestHMZLocations");
    EXPECT_EQ(status_lines().back(), "No HMZ geometry inflection points found within 200 metres.");
}

TEST_F(HMZTabGeoSample, TheWindowButtonsAndTheTestButton) {
    // Each Excel button opens its window with the caption shown. Both windows are unloaded so they
    // are not left visible for later tests.
    click("cmdSegKmLatLonExcel");
    EXPECT_TRUE(The_frmHMZLatLon().Visible());
    EXPECT_EQ(The_frmHMZLatLon().Caption(), "HMZ to/from LatLon in Excel");
    click("cmdHMZTransformsInExcel");
    EXPECT_TRUE(The_frmHemzshiftExcel().Visible());
    EXPECT_EQ(The_frmHemzshiftExcel().Caption(), "HMZ Version Transforms in Excel");
    The_frmHMZLatLon().Unload();
    The_frmHemzshiftExcel().Unload();
    // developer_test must be set once the tab is attached. It is run only to see it returns
    // without failing the test.
    ASSERT_TRUE(f().developer_test);
    f().developer_test();
}

}  // namespace
