// The case location table, the map display and the validation-page rules.
#include "mapping/Case_LatLon.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/mapping/mapcase_support.h"
#include "tests/support/kml_check.h"

namespace {

using namespace mapcase_test;

// Exercises the case-position lookup, the map launch and the reading of the validation page
// through the MapCaseTest fixture, which provides a batch folder, a scripted ui_ for message
// boxes, a recording launcher_ and a browser_ holding pages. Each test writes latlon.csv with
// write_table and queues the boxes it expects before the call. It then checks the Status
// out-parameter, the form's txtLatLon and Status texts, and the argv the launcher last received.
// LookupCaseLatLon reads the table once per batch folder, and MapCase goes on to the map only
// after a position was found.
class CaseLatLon : public MapCaseTest {};

TEST_F(CaseLatLon, LookupTakesTheFirstExactEntry) {
    // Each line tests one rule: CRLF endings, a line of spaces that is skipped, a second 1001 that
    // loses to the first, a key "1002 " whose trailing space keeps it from matching "1002", a key
    // with a leading space and a fifth field, 1004 with empty fields, and 1005 with no longitude.
    std::string table = "Case,Date,Lat,Lon\r\n"
                        "1001,2020-01-01,49.1,-123.1\r\n"
                        "   \r\n"
                        "1001,2020-01-02,50.0,-120.0\r\n"
                        "1002 ,x,49.2,-123.2\r\n"
                        " 1003,x, 49.3 ,  -123.3,extra\r\n"
                        "1004,x,,\r\n"
                        "1005,x,49.5\r\n";
    // Adds 3500 LF-ended lines so the table runs past 3000 entries; i = 3499 gives key 203499 with
    // latitude "49.3499".
    for (int i = 0; i < 3500; ++i) table += std::to_string(200000 + i) + ",d,49." + std::to_string(i) + ",-122\n";
    write_table(table);
    struct Case {
        const char* Case;
        const char* Lat;
        const char* Lon;
    } cases[] = {
        {"1001", "49.1", "-123.1"},     // the first of two
        {"1003", "49.3 ", "-123.3"},    // fields are only left-trimmed
        {"203499", "49.3499", "-122"},  // beyond the 3000th line
    };
    for (const Case& c : cases) {
        std::string Lat, Lon, Status;
        // On success Status stays empty and txtLatLon shows the pair joined by a comma and a
        // space; for 1003 the kept trailing space gives "49.3 , -123.3".
        LookupCaseLatLon(c.Case, Lat, Lon, Status);
        EXPECT_EQ(Lat, c.Lat) << c.Case;
        EXPECT_EQ(Lon, c.Lon) << c.Case;
        EXPECT_EQ(Status, "") << c.Case;
        EXPECT_EQ(form().txtLatLon.Text(), std::string(c.Lat) + ", " + c.Lon);
    }
    // 3507 is the seven nonblank lines of the block above, heading included, plus the 3500
    // generated lines; the line of spaces is not counted.
    EXPECT_EQ(CaseLatLon_Count(), 3507);

    // Not there, or there without a position.
    for (const char* missing : {"1002", "9999", "1004", "1005", ""}) {
        // The box is filled first to show that a failed lookup empties it rather than leaving the
        // old text.
        form().txtLatLon.SetText("old");
        ui_->ExpectMsgBox(ui::vbOK, std::string("No LatLon found for ") + missing);
        // Lat starts as "x" so the check below proves a failed lookup clears it.
        std::string Lat = "x", Lon = "x", Status;
        LookupCaseLatLon(missing, Lat, Lon, Status);
        EXPECT_EQ(Status, std::string("No LatLon found for ") + missing);
        EXPECT_EQ(Lat, "");
        EXPECT_EQ(form().txtLatLon.Text(), "");
        EXPECT_EQ(ui_->shown.back().title, "Tessawin");
    }
    // Only one loading line after eight lookups: the table was read on the first call only.
    EXPECT_EQ(status(), CRLF + "Loading case-latlon table from " + batch() + "/latlon.csv");
}

// A position the table holds in words, or saved with a decimal comma, or
// one that is no place, is named rather than handed to the map.
TEST_F(CaseLatLon, ACoordinateThatIsNoNumberOrNoPlaceIsNamed) {
    // The decimal commas are quoted so the CSV field stays whole; 0,0 and the swapped pair in 1005
    // are numbers that still name no usable place.
    write_table(
        "Case,Date,Lat,Lon\r\n"
        "1001,x,\"49,5\",-123.1\r\n"
        "1002,x,49.5,\"-123,1\"\r\n"
        "1003,x,95,-123.1\r\n"
        "1004,x,0,0\r\n"
        "1005,x,-123.1,49.5\r\n"
        "1006,x,49.5,-223.1\r\n");
    struct Case {
        const char* Case;
        const char* Status;
    } cases[] = {
        {"1001",
         "No LatLon found for 1001: latitude '49,5' looks like a decimal comma; save the file with a point "
         "as decimal separator"},
        {"1002",
         "No LatLon found for 1002: longitude '-123,1' looks like a decimal comma; save the file with a "
         "point as decimal separator"},
        {"Case", "No LatLon found for Case: latitude 'Lat' is not a number"},  // the heading is an entry
        {"1003", "No LatLon found for 1003: latitude '95' is outside -90 to 90"},
        {"1004", "No LatLon found for 1004: latitude '0', longitude '0' is the value of a location never geocoded"},
        {"1005", "No LatLon found for 1005: latitude '-123.1' is outside -90 to 90"},  // swapped
        {"1006", "No LatLon found for 1006: longitude '-223.1' is outside -180 to 180"},
    };
    for (const Case& c : cases) {
        ui_->ExpectMsgBox(ui::vbOK, c.Status);
        std::string Status;
        // MapCase checks the position before any map is made, so each of these stops with the
        // reason in both the box and Status.
        MapCase(c.Case, Status);
        EXPECT_EQ(Status, c.Status);
        EXPECT_EQ(form().txtLatLon.Text(), "");
    }
    // None of the bad positions reached the launcher.
    EXPECT_TRUE(last_argv().empty());
}

TEST_F(CaseLatLon, TableIsKeptUntilTheBatchFolderChanges) {
    write_table("1001,x,49.1,-123.1\n");
    std::string Lat, Lon, Status;
    LookupCaseLatLon("1001", Lat, Lon, Status);
    // The rewritten file is not reread while the batch folder text is unchanged, so the first
    // value stays.
    write_table("1001,x,50.5,-121.5\n");
    LookupCaseLatLon("1001", Lat, Lon, Status);
    EXPECT_EQ(Lat, "49.1");
    // A change of the folder text, even only a trailing slash, makes the next lookup load the
    // table again.
    form().txtBatchFolder.SetText(batch() + "/");
    LookupCaseLatLon("1001", Lat, Lon, Status);
    EXPECT_EQ(Lat, "50.5");
}

// No table is written here; the box, titled LoadLatLon, names the file, while Status carries only
// the general failure.
TEST_F(CaseLatLon, MissingTableIsReportedAndTheLookupFails) {
    const std::string mes = "File " + batch() + "/latlon.csv not found.";
    ui_->ExpectMsgBox(ui::vbOK, mes);
    std::string Lat, Lon, Status;
    LookupCaseLatLon("1001", Lat, Lon, Status);
    EXPECT_EQ(Status, "LoadLatLon failed.");
    EXPECT_EQ(ui_->shown.back().title, "LoadLatLon");
    EXPECT_EQ(status(), CRLF + mes);

    // A file holding only blank lines fails the lookup in the same way as a missing one.
    write_table("\r\n  \r\n");  // nothing but blank lines
    LookupCaseLatLon("1001", Lat, Lon, Status);
    EXPECT_EQ(Status, "LoadLatLon failed.");
}

TEST_F(CaseLatLon, AFolderInThePlaceOfTheTableIsSaidToBeOne) {
    // A directory takes the table's path, so opening it as a file is refused with its own message.
    std::filesystem::create_directories(batch() + "/latlon.csv");
    const std::string mes = "File " + batch() + "/latlon.csv is a folder, not a file.";
    ui_->ExpectMsgBox(ui::vbOK, mes);
    std::string Lat, Lon, Status;
    LookupCaseLatLon("1001", Lat, Lon, Status);
    EXPECT_EQ(Status, "LoadLatLon failed.");
    EXPECT_EQ(status(), CRLF + mes);
}

TEST_F(CaseLatLon, ClipboardCopyWithItsRetries) {
    write_table("1001,x,49.1,-123.1\n");
    // With the check box set, a successful lookup also copies "lat, lon" to the clipboard and logs
    // it.
    form().chkClipboard.SetValue(ui::vbChecked);
    std::string Lat, Lon, Status;
    LookupCaseLatLon("1001", Lat, Lon, Status);
    EXPECT_EQ(ui_->clipboard, "49.1, -123.1");
    EXPECT_EQ(Status, "");
    EXPECT_NE(status().find(CRLF + "49.1, -123.1 copied to clipboard."), std::string::npos);

    // A clear that fails once, retried; then a setting that fails and is cancelled.
    struct Case {
        // How many attempts to clear or set the clipboard fail before one works; answers are the
        // replies to the Retry/Cancel boxes, in order.
        int clear_failures, set_failures;
        std::vector<ui::MsgBoxResult> answers;
        const char* status;
        const char* line;
        const char* clipboard;
    } cases[] = {
        {1, 0, {ui::vbRetry}, "Clipboard Clear Failed", "49.1, -123.1 copied to clipboard.", "49.1, -123.1"},
        {0, 2, {ui::vbRetry, ui::vbCancel}, "Clipboard SetText Failed", "49.1, -123.1 NOT copied to clipboard.", ""},
        {3, 0, {ui::vbCancel}, "Clipboard Clear Failed", "49.1, -123.1 NOT copied to clipboard.", "old"},
    };
    // Case 2 traces as: clear works, set fails, Retry, set fails again, Cancel, so the clipboard
    // is left cleared. Case 3: clear fails and Cancel comes at once, so "old" stays.
    for (const Case& c : cases) {
        // "old" shows whether a clear actually happened.
        ui_->clipboard = "old";
        ui_->clipboard_clear_failures = c.clear_failures;
        ui_->clipboard_set_failures = c.set_failures;
        for (auto a : c.answers) ui_->ExpectMsgBox(a, c.status);
        // Emptied so status() holds exactly the one line this lookup adds.
        form().Status.SetText("");
        LookupCaseLatLon("1001", Lat, Lon, Status);
        EXPECT_EQ(Status, c.status);
        EXPECT_EQ(status(), CRLF + c.line);
        EXPECT_EQ(ui_->clipboard, c.clipboard);
        EXPECT_EQ(ui_->shown.back().buttons, ui::vbRetryCancel + ui::vbExclamation);
    }
    // Case 3 used only one of its three clear failures; the rest would leak into later tests.
    ui_->clipboard_clear_failures = 0;
}

TEST_F(CaseLatLon, GlobeViewerGetsAOnePlacemarkFile) {
    std::string Status;
    // With no option set, the position goes into a one-placemark KML file opened by the viewer at
    // viewer_.
    GoogleMapLatLon("1001", "49.1, -123.1", Status);
    EXPECT_EQ(Status, "");
    const std::string file = kml_file("1001");
    // Lines end in CRLF, coordinates put longitude before latitude with an altitude of 0, and the
    // view range is fixed at 1000.
    EXPECT_EQ(ReadFile(file),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\r\n"
              "<Placemark>\r\n<name>1001</name>\r\n<LookAt>\r\n   <longitude>-123.1</longitude>\r\n"
              "   <latitude>49.1</latitude>\r\n   <range>1000</range>\r\n</LookAt>\r\n<Point>\r\n"
              "   <coordinates>-123.1,49.1,0</coordinates>\r\n"
              "</Point>\r\n</Placemark>\r\n</kml>\r\n");
    EXPECT_EQ(last_argv(), (std::vector<std::string>{viewer_, file}));

    // Labels and positions from data: escaped, carried into UTF-8, and the
    // file stays in its folder.
    GoogleMapLatLon("../A&B <\xE9>", "49.1&,<-1>", Status);
    // In the file name '/', '<' and '>' become '_', while '.', '&', the space and the raw byte are
    // kept.
    const std::string odd = kml_file(".._A&B _\xE9_");
    const std::string text = ReadFile(odd);
    // In the contents, markup is escaped and the raw 0xE9 byte is rewritten as its UTF-8 pair C3
    // A9.
    EXPECT_NE(text.find("<name>../A&amp;B &lt;\xC3\xA9&gt;</name>"), std::string::npos) << text;
    // The position is split at the comma: "49.1&" is the latitude and "<-1>" the longitude,
    // written longitude first.
    EXPECT_NE(text.find("<coordinates>&lt;-1&gt;,49.1&amp;,0</coordinates>"), std::string::npos) << text;
    EXPECT_EQ(last_argv().back(), odd);
    // Parsing the file back shows it is well-formed, with one placemark whose name unescapes to
    // the UTF-8 label.
    const auto pms = kmlcheck::ReadKml(odd);
    ASSERT_EQ(pms.size(), 1u);
    EXPECT_EQ(pms[0].name, "../A&B <\xC3\xA9>");

    // With no comma the whole text is the latitude and the longitude is left empty.
    GoogleMapLatLon("", "49.1", Status);  // no comma: no longitude
    EXPECT_NE(ReadFile(kml_file("")).find("<coordinates>,49.1,0</coordinates>"), std::string::npos);
}

// Google Earth Pro first, then Marble (told the position), then the
// desktop's own program for KML files; the box only when nothing opened it.
TEST_F(CaseLatLon, GlobeViewerIsGoogleEarthThenMarbleThenTheDesktops) {
    // Three PATH folders: one with a google-earth-pro stub, one with a marble stub, and an empty
    // one; the stubs are made executable so a PATH search finds them.
    for (const char* sub : {"path/earth", "path/marble", "path/none"}) fs::create_directories(dir_.path() / sub);
    for (const char* stub : {"path/earth/google-earth-pro", "path/marble/marble"}) {
        std::ofstream(dir_.file(stub)) << "#!/bin/sh\n";
        ::chmod(dir_.file(stub).c_str(), 0755);
    }
    // PATH is saved here and put back after the loop.
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path ? old_path : "";
    const std::string kml = kml_file("1001");
    using Argv = std::vector<std::string>;
    const struct {
        const char* what;
        bool installed;                 // Google Earth Pro at its install path
        std::vector<const char*> path;  // the PATH's folders, in order
        int xdg_open_exit;              // what xdg-open answers
        Argv started;
        std::string status;
    } cases[] = {
        {"installed", true, {"path/marble", "path/earth"}, 0, {viewer_, kml}, ""},
        {"Google Earth Pro on the PATH", false, {"path/marble", "path/earth"}, 0,
         {dir_.file("path/earth/google-earth-pro"), kml}, ""},
        {"Marble", false, {"path/none", "path/marble"}, 0,
         {dir_.file("path/marble/marble"), "--latlon=49.1,-123.1", "--distance=5", kml}, ""},
        {"the desktop's", false, {"path/none"}, 0, {"xdg-open", kml}, ""},
        {"none", false, {"path/none"}, 3, {"xdg-open", kml},
         "File written: " + kml + "\r\nNo program on this desktop opened it (xdg-open knows no program for it)."},
    };
    // Order traced by the cases: the install path wins even though marble comes first on the PATH;
    // then google-earth-pro on the PATH beats an earlier marble; marble is given the position and
    // a distance of 5 ahead of the file; last comes xdg-open, whose exit code 3 means no program
    // took the file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The install path list points either at viewer_ or at a file that does not exist.
        shell::SetGlobeViewerInstallPaths({c.installed ? viewer_ : dir_.file("none")});
        std::string path;
        for (const char* d : c.path) path += (path.empty() ? "" : ":") + dir_.file(d);
        ::setenv("PATH", path.c_str(), 1);
        launcher_->calls.clear();
        // Only xdg-open gets a set outcome; the other launches use the launcher's default result.
        launcher_->results_by_program = {{"xdg-open", shell::RecordingLauncher::Ended(c.xdg_open_exit)}};
        ui_->shown.clear();
        if (!c.status.empty()) ui_->ExpectMsgBox(ui::vbOK, "Cannot find Google Earth executable");
        std::string Status;
        GoogleMapLatLon("1001", "49.1,-123.1", Status);
        EXPECT_EQ(Status, c.status);
        EXPECT_EQ(last_argv(), c.started);
        // Each launch is watched, so an early exit of the viewer can be seen.
        EXPECT_TRUE(launcher_->calls.back().watched);
        if (!c.status.empty()) {
            ASSERT_EQ(ui_->shown.size(), 1u);
            EXPECT_EQ(ui_->shown.back().title, "GoogleMapLatLon");
            // The prompt is a heading line, the explanation in parentheses, a blank line, then the
            // same text as Status.
            EXPECT_EQ(ui_->shown.back().prompt,
                      "Cannot find Google Earth executable\r\n(Neither Google Earth Pro nor Marble is installed, and no "
                      "program on this desktop opens KML files. The \"Google Maps\" option shows the location in the "
                      "web browser and needs no viewer.)\r\n\r\n" +
                          c.status);
        } else {
            EXPECT_TRUE(ui_->shown.empty());
        }
    }
    ::setenv("PATH", saved.c_str(), 1);
    launcher_->results_by_program.clear();
}

// A viewer that cannot start, or dies at once, opened nothing: the file is
// named and the case is not called mapped.
TEST_F(CaseLatLon, AViewerThatDidNotStartIsSaid) {
    // A launch that fails outright and one that ends at once with code 1 are both told as the file
    // written but not opened, with the reason in parentheses.
    const struct {
        shell::LaunchResult result;
        std::string why;
    } cases[] = {
        {{false, 13, "Permission denied", -1}, "google-earth-pro: Permission denied"},
        {shell::RecordingLauncher::Ended(1), "google-earth-pro ended with exit code 1 at once"},
    };
    for (const auto& c : cases) {
        launcher_->result = c.result;
        const std::string said =
            "File written: " + kml_file("1001") + "\r\nNo program on this desktop opened it (" + c.why + ").";
        ui_->ExpectMsgBox(ui::vbOK, said);
        std::string Status;
        GoogleMapLatLon("1001", "49.1,-123.1", Status);
        EXPECT_EQ(Status, said);
        EXPECT_EQ(ui_->shown.back().title, "GoogleMapLatLon");
    }
}

TEST_F(CaseLatLon, WebMapAddressIsOneEncodedArgument) {
    // The option sends the position to a web address through xdg-open instead of writing a KML
    // file.
    form().optMaps.SetValue(true);
    std::string Status;
    GoogleMapLatLon("1001", "49.1, -123.1", Status);
    EXPECT_EQ(last_argv(), (std::vector<std::string>{"xdg-open", "https://www.google.com/maps?q=49.1%2C%20-123.1"}));
    // Percent-encoding (',' as %2C, ' ' as %20, '&' as %26, '=' as %3D) keeps "&q=" and "--x"
    // inside the q value and the address in one argument.
    GoogleMapLatLon("x", "49&q=evil --x", Status);
    EXPECT_EQ(last_argv(), (std::vector<std::string>{"xdg-open", "https://www.google.com/maps?q=49%26q%3Devil%20--x"}));
    EXPECT_EQ(Status, "");

    // A launch failure gives "Error <code>", then the program and its message.
    launcher_->result = {false, 2, "No such file or directory", -1};
    ui_->ExpectMsgBox(ui::vbOK, "Error 2\r\nxdg-open: No such file or directory");
    GoogleMapLatLon("1001", "49.1,-123.1", Status);
    EXPECT_EQ(Status, "Error 2\r\nxdg-open: No such file or directory");

    // xdg-open ending with code 3 means no program on the desktop took the address.
    launcher_->result = shell::RecordingLauncher::Ended(3);
    const std::string said = "No program on this desktop opened https://www.google.com/maps?q=49.1%2C-123.1 "
                             "(xdg-open knows no program for it).";
    ui_->ExpectMsgBox(ui::vbOK, said);
    GoogleMapLatLon("1001", "49.1,-123.1", Status);
    EXPECT_EQ(Status, said);
}

TEST_F(CaseLatLon, MapCaseMapsOnlyAFoundPosition) {
    // 1004 has empty latitude and longitude fields.
    write_table("1001,x,49.1,-123.1\n1004,x,,\n");
    std::string Status;
    MapCase("1001", Status);
    EXPECT_EQ(Status, "");
    EXPECT_EQ(last_argv(), (std::vector<std::string>{viewer_, kml_file("1001")}));
    launcher_->calls.clear();
    ui_->ExpectMsgBox(ui::vbOK, "No LatLon found for 1004");
    MapCase("1004", Status);
    EXPECT_EQ(Status, "No LatLon found for 1004");
    // After the failed lookup the launcher was never called.
    EXPECT_TRUE(launcher_->calls.empty());
}

TEST_F(CaseLatLon, CaseFromTheValidationPage) {
    // The lower-case title keeps this page out even though its heading would qualify, and text_doc
    // is skipped for not being HTML.
    FixturePage other;
    other.title = "vrq860 lower case";
    other.th = {"Collision Validation 11111111"};
    FixturePage text_doc = ValidationPage("Collision Validation 22222222", std::nullopt);
    text_doc.html = false;
    struct Case {
        std::vector<FixturePage> pages;
        const char* result;
    } cases[] = {
        {{other, text_doc, ValidationPage("Date", std::nullopt), ValidationPage("Collision Validation 12345678", {})},
         "12345678"},
        {{ValidationPage("Collision Validation for 87654321  ", {})}, "654321  "},
        {{ValidationPage("Collision Validation \xC3\xA9\xC3\xA9" "1234567", {})}, "\xC3\xA9" "1234567"},
        {{ValidationPage("Collision validation 12345678", {})}, ""},
    };
    // Traced: the case is the last eight characters of the heading, so "for 87654321  " yields
    // "654321  ", and the é characters are counted as characters, not as bytes. A heading starting
    // with lower-case "validation" gives nothing.
    for (const Case& c : cases) {
        browser_->pages = c.pages;
        EXPECT_EQ(GetCaseFromVRQ860(), c.result);
    }
    // Neither page counts, so the no-page box names the debugging port.
    browser_->pages = {other, text_doc};
    ui_->ExpectMsgBox(ui::vbOK,
                      "No VRQ860 page was found: no web browser with remote debugging on port 9222 shows a page "
                      "titled VRQ860.");
    EXPECT_EQ(GetCaseFromVRQ860(), "");
    EXPECT_EQ(ui_->shown.back().title, "GetCaseFromVRQ860");
}

TEST_F(CaseLatLon, WorkingPositionFromTheValidationPage) {
    // The first page lacks the workingLatLong field and is passed over; the second page's value
    // comes back as it stands.
    browser_->pages = {ValidationPage("Date", std::nullopt), ValidationPage("x", " 49.1, -123.1 ")};
    EXPECT_EQ(GetLatLonFromVRQ860(), " 49.1, -123.1 ");  // untrimmed

    // Blank, empty and null values count as no position, and the search stops at the first page
    // that has the field, so the good value on the second page is never used.
    for (const char* none : {"   ", "", "null", "null, null"}) {
        browser_->pages = {ValidationPage("x", std::string(none)), ValidationPage("x", "49.1,-123.1")};
        ui_->ExpectMsgBox(ui::vbOK, "There is no working Latitude, Longitude on VRQ860");
        EXPECT_EQ(GetLatLonFromVRQ860(), "") << none;
        EXPECT_EQ(ui_->shown.back().title, "GetLatLonFromVRQ860");
    }

    // A page without the field gets a different message from a page whose field is empty.
    browser_->pages = {ValidationPage("x", std::nullopt)};
    ui_->ExpectMsgBox(ui::vbOK,
                      "The VRQ860 page has no field named workingLatLong, so no latitude and longitude were read "
                      "from it.");
    EXPECT_EQ(GetLatLonFromVRQ860(), "");

    // no page at all: said once, with what to open and where
    browser_->pages = {};
    ui_->ExpectMsgBox(ui::vbOK, "No VRQ860 page was found");
    EXPECT_EQ(GetLatLonFromVRQ860(), "");
    // Six boxes so far: four from the loop, one for the missing field, one here.
    EXPECT_EQ(ui_->shown.size(), 6u);
    const std::string& said = ui_->shown.back().prompt;
    EXPECT_NE(said.find("collisions/VRQ860_sample.html"), std::string::npos) << said;
    EXPECT_NE(said.find("--remote-debugging-port=9222, then try again."), std::string::npos) << said;
}

// A reading that ran out of time says so, in place of the boxes about what
// it did not find; what it found before is still taken.
TEST_F(CaseLatLon, AValidationPageThatDidNotAnswerIsNamed) {
    // Once reading runs out of time, the timeout box replaces the not-found box; the deadline
    // shown comes from Browser_ReadSeconds.
    browser_->timed_out = true;
    browser_->pages = {ValidationPage("Date", std::nullopt)};
    ui_->ExpectMsgBox(ui::vbOK, "The VRQ860 page did not answer within 5 seconds.");
    EXPECT_EQ(GetCaseFromVRQ860(), "");
    EXPECT_EQ(ui_->shown.back().title, "GetCaseFromVRQ860");

    settings::SaveSetting("Tessawin", "Browser", "ReadSeconds", "2");
    browser_->pages = {};
    ui_->ExpectMsgBox(ui::vbOK, "The VRQ860 page did not answer within 2 seconds.");
    EXPECT_EQ(GetLatLonFromVRQ860(), "");
    EXPECT_EQ(ui_->shown.back().title, "GetLatLonFromVRQ860");
    // One box per call, the timeout only.
    EXPECT_EQ(ui_->shown.size(), 2u);

    // Even with the timeout still set, values found before it are returned without a box.
    browser_->pages = {ValidationPage("Collision Validation 12345678", " 49.1, -123.1")};
    EXPECT_EQ(GetCaseFromVRQ860(), "12345678");
    EXPECT_EQ(GetLatLonFromVRQ860(), " 49.1, -123.1");
}

// A page titled VRQ860 whose answers could not be read is no missing page:
// both commands say what went wrong with the one that is there.
TEST_F(CaseLatLon, AValidationPageWhoseAnswerCannotBeReadIsNamed) {
    // Both commands report the unreadable answer and not a missing page, one box each.
    FixturePage broken = ValidationPage("Collision Validation 12345678", " 49.1, -123.1");
    broken.html = false;  // its first query already went unanswered
    browser_->pages = {broken};
    browser_->unreadable = true;
    const std::string said =
        "The VRQ860 page's answer could not be read: the web browser with remote debugging on port 9222 sent a "
        "broken or incomplete message, or one that is not JSON.";
    ui_->ExpectMsgBox(ui::vbOK, said);
    EXPECT_EQ(GetCaseFromVRQ860(), "");
    EXPECT_EQ(ui_->shown.back().title, "GetCaseFromVRQ860");
    ui_->ExpectMsgBox(ui::vbOK, said);
    EXPECT_EQ(GetLatLonFromVRQ860(), "");
    EXPECT_EQ(ui_->shown.back().title, "GetLatLonFromVRQ860");
    EXPECT_EQ(ui_->shown.size(), 2u);
}

// Only whole numbers from 1 to 60 are taken, spaces around them allowed; anything else, 0 and
// empty included, falls back to 5.
TEST_F(CaseLatLon, ReadingDeadlineFromTheSettingsStore) {
    EXPECT_EQ(Browser_ReadSeconds(), 5);
    for (auto [stored, seconds] : std::vector<std::pair<const char*, int>>{
             {"3", 3}, {" 60 ", 60}, {"1", 1}, {"0", 5}, {"61", 5}, {"600", 5}, {"2.5", 5}, {"", 5}}) {
        settings::SaveSetting("Tessawin", "Browser", "ReadSeconds", stored);
        EXPECT_EQ(Browser_ReadSeconds(), seconds) << stored;
    }
}

// Surrounding spaces are allowed; 0, 70000, text with letters and the empty string fall back to
// 9222.
TEST_F(CaseLatLon, DebuggingPortFromTheSettingsStore) {
    EXPECT_EQ(Browser_DebuggingPort(), 9222);
    for (auto [stored, port] : std::vector<std::pair<const char*, int>>{
             {"9333", 9333}, {" 12345 ", 12345}, {"0", 9222}, {"70000", 9222}, {"92x", 9222}, {"", 9222}}) {
        settings::SaveSetting("Tessawin", "Browser", "DebuggingPort", stored);
        EXPECT_EQ(Browser_DebuggingPort(), port) << stored;
    }
}

}  // namespace
