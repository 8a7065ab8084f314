/*
 * Tests how GeoDB_Init finds, confirms and opens a segment geometry file, and how
 * GeoDB_LookupLatLon turns a segment and km into a latitude and longitude. The finder looks in the
 * program folder, then in the data folder, then asks through dialogs; with a log open it asks
 * nothing. The module keeps its state in globals (GeoDB_db, GeoDB_Failed, GeoDB_HMZversion,
 * GeoDB_FileName and others), which each test reads after GeoDB_Init. A database already open for
 * the same key is kept, so tests call GeoDB_Close before a fresh search. The fixture supplies the
 * temporary folders, a scripted ui_ that answers boxes in order, and the log.
 */
#include "inventory/GeoDBmod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

#include "common/DataFolders.h"
#include "platform/ui/ui.h"
#include "tests/inventory/geo_fixture.h"

namespace {

namespace fs = std::filesystem;
using geotest::GeoTest;
using geotest::Pt;
using geotest::Line;
using geotest::WriteGeometry;

// Two points of segment 0010, in the order segment, row, Km_Scaled, Km_Calc, latitude, longitude.
// An empty table is refused (see AnEmptyTableOrAnUnreadableFileLeavesItClosed), so at least one
// row is needed for a file to open.
const std::vector<Pt> kOnePoint = {{"0010", 1, 0, 0, 50, -122}, {"0010", 2, 1, 1, 50.01, -122}};

class GeoDBFind : public GeoTest {};

// Which file the finder takes, with a log open so that nothing is asked.
TEST_F(GeoDBFind, GreatestVersionOfTheFirstFolderThatHasOne) {
    // app and data are the file names written into each folder; version and short_name are what
    // the finder should report; in_app picks App() or Data() as the expected folder.
    struct Case {
        const char* what;
        std::vector<std::string> app, data;
        std::string version, short_name;
        bool in_app;
    };
    const Case cases[] = {
        {"greatest of the program folder",
         {"TRgeo_HMZ200806_SegGeometry.mdb", "TRgeo_HMZ201807_SegGeometry.mdb"},
         {},
         "201807",
         "TRgeo_HMZ201807_SegGeometry.mdb",
         true},
        {"the program folder hides a newer data folder",
         {"TRgeo_HMZ200806_SegGeometry.mdb"},
         {"TRgeo_HMZ202001_SegGeometry.mdb"},
         "200806",
         "TRgeo_HMZ200806_SegGeometry.mdb",
         true},
        {"data folder, name kept as on disk",
         {},
         {"trgeo_hmz201807_seggeometry.MDB"},
         "201807",
         "trgeo_hmz201807_seggeometry.MDB",
         false},
        {"a name without six digits after _HMZ is no version",
         {"TRgeo_HMZ201807_SegGeometry.mdb", "TRgeo_HMZ_new_SegGeometry.mdb", "TRgeo_HMZ9_SegGeometry.mdb"},
         {},
         "201807",
         "TRgeo_HMZ201807_SegGeometry.mdb",
         true},
        {"another key's files do not match",
         {"Other_HMZ209901_SegGeometry.mdb", "TRgeo_HMZ201004_SegGeometry.mdb"},
         {},
         "201004",
         "TRgeo_HMZ201004_SegGeometry.mdb",
         true},
    };
    int16_t log = OpenLog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both folders are emptied so that files from the previous case take no part in the
        // search.
        fs::remove_all(dir_ / "app");
        fs::remove_all(dir_ / "data");
        for (const auto& n : c.app) WriteGeometry(dir_ / "app" / n, kOnePoint);
        for (const auto& n : c.data) WriteGeometry(dir_ / "data" / n, kOnePoint);
        // Without closing first, the database opened by the previous case would be kept, because
        // the key "TRgeo" does not change.
        GeoDB_Close();
        GeoDB_Init("TRgeo", log);
        EXPECT_EQ(GeoDB_Failed, 0);
        EXPECT_TRUE(GeoDB_db.is_open());
        EXPECT_EQ(GeoDB_HMZversion, c.version);
        EXPECT_EQ(GeoDB_ShortName, c.short_name);
        EXPECT_EQ(GeoDB_Folder, c.in_app ? App() : Data());
        // The full name is the folder joined to the short name with nothing between, so App() and
        // Data() end in a separator.
        EXPECT_EQ(GeoDB_FileName, GeoDB_Folder + c.short_name);
        EXPECT_EQ(GeoDB_DataSource, "TRgeo");
    }
}

TEST_F(GeoDBFind, WithoutALogTheUserConfirmsTheFileFound) {
    WriteGeometry(dir_ / "app" / "TRgeo_HMZ201807_SegGeometry.mdb", kOnePoint);
    WriteGeometry(dir_ / "app" / "elsewhere.mdb", kOnePoint);
    // The scripted answer names a different file than the one found; the box is shown once and the
    // answer is what gets opened.
    ui_->ExpectInput(App() + "elsewhere.mdb", "Open HMZ Segment geometry database: ");
    GeoDB_Init("TRgeo", 0);
    ASSERT_EQ(ui_->shown.size(), 1u);
    EXPECT_EQ(ui_->shown[0].title, "GeoDB_FindFile");
    EXPECT_TRUE(GeoDB_db.is_open());
    EXPECT_EQ(GeoDB_FileName, App() + "elsewhere.mdb");
    // The version and short name still come from the file the search found, not from the typed
    // answer.
    EXPECT_EQ(GeoDB_ShortName, "TRgeo_HMZ201807_SegGeometry.mdb") << "version and short name of the file found";
    EXPECT_EQ(GeoDB_HMZversion, "201807");

    // An empty answer ends the search without a file.
    GeoDB_Close();
    // The answer is the empty string: Failed goes to -1, nothing is opened and the file name is
    // cleared.
    ui_->ExpectInput("", "Open HMZ Segment geometry database: ");
    GeoDB_Init("TRgeo", 0);
    EXPECT_EQ(GeoDB_Failed, -1);
    EXPECT_FALSE(GeoDB_db.is_open());
    EXPECT_EQ(GeoDB_FileName, "");
}

TEST_F(GeoDBFind, NothingFoundTheUserTypesANameAndAVersion) {
    WriteGeometry(dir_ / "elsewhere" / "geo.mdb", kOnePoint);
    const std::string typed = (dir_ / "elsewhere" / "geo.mdb").string();
    // The prompt and its misspelling are matched exactly as the module shows them.
    ui_->ExpectMsgBox(ui::vbOK,
                      "Cannot find a geometry database file matching: " + Data() + "TRgeo_HMZ*_SegGeometry.mdb");
    ui_->ExpectInput(typed, "Enter fule file name of HMZ Segment geometry database: ");
    ui_->ExpectInput("201904", "Enter HMZ version of that geometry: ");
    GeoDB_Init("TRgeo", 0);
    EXPECT_EQ(GeoDB_Failed, 0);
    EXPECT_TRUE(GeoDB_db.is_open());
    // A typed full path leaves Folder empty, and the short name is what follows the last
    // separator.
    EXPECT_EQ(GeoDB_Folder, "");
    EXPECT_EQ(GeoDB_ShortName, "geo.mdb");
    EXPECT_EQ(GeoDB_HMZversion, "201904");
    EXPECT_EQ(ui_->shown[0].title, "Error");
    // The low three bits of the button flags hold the button set, so the "Cannot find" box offers
    // OK and Cancel.
    EXPECT_EQ(ui_->shown[0].buttons & 7, ui::vbOKCancel);
}

// Every way the search ends without a file leaves the module failed and closed.
TEST_F(GeoDBFind, SearchesThatEndWithoutAFile) {
    struct Case {
        const char* what;
        std::vector<std::string> app;
        // Answers are consumed in order, each matched by a substring of the prompt it answers.
        std::vector<ui::ScriptedAnswer> answers;
        // given up on the file the data folder of the settings does not
        // hold: the command stops there
        bool abandoned;
    };
    // These helpers build one scripted answer: a message-box result or a typed text, each tied to
    // part of a prompt.
    auto msg = [](ui::MsgBoxResult r, std::string p) {
        ui::ScriptedAnswer a;
        a.kind = ui::ShownBox::Message;
        a.result = r;
        a.prompt_contains = std::move(p);
        return a;
    };
    auto input = [](std::string text, std::string p) {
        ui::ScriptedAnswer a;
        a.kind = ui::ShownBox::Input;
        a.text = std::move(text);
        a.prompt_contains = std::move(p);
        return a;
    };
    const std::string missing = (dir_ / "missing.mdb").string();
    const std::string present = (dir_ / "app" / "geo.mdb").string();
    const Case cases[] = {
        {"cancel when nothing matches", {}, {msg(ui::vbCancel, "Cannot find a geometry database file matching: ")}, true},
        {"no name typed", {}, {msg(ui::vbOK, "Cannot find"), input("", "Enter fule file name")}, true},
        {"no version typed",
         {"geo.mdb"},
         {msg(ui::vbOK, "Cannot find"), input(present, "Enter fule file name"), input("", "Enter HMZ version")},
         false},
        {"a typed version that is not YYYYMM",
         {"geo.mdb"},
         {msg(ui::vbOK, "Cannot find"), input(present, "Enter fule file name"), input("2019-04", "Enter HMZ version"),
          msg(ui::vbOK, "Invalid HMZ version: 2019-04")},
         false},
        {"a typed file that does not exist, then cancel",
         {},
         {msg(ui::vbOK, "Cannot find"), input(missing, "Enter fule file name"), input("201904", "Enter HMZ version"),
          msg(ui::vbCancel, "File does not exist:\r\n\r\n" + missing)},
         true},
        {"matches without a version",
         {"TRgeo_HMZ_SegGeometry.mdb", "TRgeo_HMZabcdef_SegGeometry.mdb"},
         {msg(ui::vbOK, "Error: could not find GeoDB file for " + App() + "TRgeo_HMZ*_SegGeometry.mdb")},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_ / "app");
        fs::create_directories(dir_ / "app");
        for (const auto& n : c.app) WriteGeometry(dir_ / "app" / n, kOnePoint);
        for (const auto& a : c.answers) ui_->script.push_back(a);
        const size_t first = ui_->shown.size();
        // RunCommand returns false when the command was stopped, so it should be false exactly for
        // the abandoned cases.
        EXPECT_EQ(ui::RunCommand([] { GeoDB_Init("TRgeo", 0); }), !c.abandoned);
        // An empty script means every expected box was shown, in the expected order.
        EXPECT_TRUE(ui_->script.empty());
        // the first box names the setting that points at the data folder
        if (c.app.empty() || ui_->shown[first].prompt.find("Cannot find") != std::string::npos) {
            ASSERT_GT(ui_->shown.size(), first);
            EXPECT_NE(ui_->shown[first].prompt.find("\r\n\r\n" + Data_Folder_Setting_Text(DataKind::Geometry)),
                      std::string::npos)
                << ui_->shown[first].prompt;
        }
        // The script is cleared so that an unused answer cannot carry over and answer a box in the
        // next case.
        ui_->script.clear();
        EXPECT_EQ(GeoDB_Failed, -1);
        EXPECT_FALSE(GeoDB_db.is_open());
        EXPECT_EQ(GeoDB_FileName, "");
    }
}

TEST_F(GeoDBFind, AMissingFileWithOkSearchesAgain) {
    const std::string missing = (dir_ / "missing.mdb").string();
    const std::string present = (dir_ / "app" / "geo.mdb").string();
    WriteGeometry(present, kOnePoint);
    // OK on "File does not exist" starts the search again from the "Cannot find" box, and the
    // second path and version are taken.
    ui_->ExpectMsgBox(ui::vbOK, "Cannot find");
    ui_->ExpectInput(missing, "Enter fule file name");
    ui_->ExpectInput("201904", "Enter HMZ version");
    ui_->ExpectMsgBox(ui::vbOK, "File does not exist:");
    ui_->ExpectMsgBox(ui::vbOK, "Cannot find");
    ui_->ExpectInput(present, "Enter fule file name");
    ui_->ExpectInput("201905", "Enter HMZ version");
    GeoDB_Init("TRgeo", 0);
    EXPECT_TRUE(GeoDB_db.is_open());
    EXPECT_EQ(GeoDB_HMZversion, "201905");
}

TEST_F(GeoDBFind, AnOpenDatabaseIsKeptForItsKeyAndLeftForAnother) {
    WriteGeometry(dir_ / "app" / "TRgeo_HMZ201807_SegGeometry.mdb", kOnePoint);
    int16_t log = OpenLog();
    GeoDB_Init("TRgeo", log);
    ASSERT_TRUE(GeoDB_db.is_open());
    // A newer file is not taken up while the key stays the same.
    WriteGeometry(dir_ / "app" / "TRgeo_HMZ202001_SegGeometry.mdb", kOnePoint);
    // Failed is forced to -1 so the check below shows that keeping the open database resets it to
    // 0.
    GeoDB_Failed = -1;
    GeoDB_Init("TRgeo", 0);
    EXPECT_TRUE(ui_->shown.empty()) << "nothing asked";
    EXPECT_EQ(GeoDB_Failed, 0);
    // The log number comes from this call's argument, even though nothing else about the open
    // database changes.
    EXPECT_EQ(GeoDB_LogFileNo, 0);
    EXPECT_EQ(GeoDB_HMZversion, "201807");
    // Another key closes it and searches for that key.
    ui_->ExpectMsgBox(ui::vbCancel,
                      "Cannot find a geometry database file matching: " + Data() + "Other_HMZ*_SegGeometry.mdb");
    // Cancel on the "Cannot find" box abandons the command, yet DataSource already holds the new
    // key.
    EXPECT_FALSE(ui::RunCommand([] { GeoDB_Init("Other", 0); })) << "the data folder of the settings has none";
    EXPECT_FALSE(GeoDB_db.is_open());
    EXPECT_EQ(GeoDB_Failed, -1);
    EXPECT_EQ(GeoDB_DataSource, "Other");
}

TEST_F(GeoDBFind, TheLogGetsTheOpenLines) {
    const std::string file = App() + "TRgeo_HMZ201807_SegGeometry.mdb";
    WriteGeometry(file, kOnePoint);
    GeoDB_Init("TRgeo", OpenLog());
    EXPECT_TRUE(GeoDB_db.is_open());
    // Opening writes two lines to the log: the attempt, then the opened name.
    EXPECT_EQ(LogText(), "Opening database: " + file + "\n" + file + " opened.\n");
}

TEST_F(GeoDBFind, AnEmptyTableOrAnUnreadableFileLeavesItClosed) {
    const std::string file = App() + "TRgeo_HMZ201807_SegGeometry.mdb";
    // The file holds no rows, so it opens and is then closed by the empty-table check.
    WriteGeometry(file, {});
    int16_t log = OpenLog();
    const std::string empty_text = "Error: Table SegLatLonKm is empty in database " + file;
    ui_->ExpectMsgBox(ui::vbOK, empty_text);
    GeoDB_Init("TRgeo", log);
    EXPECT_EQ(GeoDB_Failed, -1);
    EXPECT_FALSE(GeoDB_db.is_open());
    EXPECT_EQ(ui_->shown.back().title, "GeoDB");
    EXPECT_EQ(LogText(), "Opening database: " + file + "\n" + file + " opened.\n" + empty_text + "\n");

    // Not a database at all.
    fs::remove(file);
    { std::ofstream(file) << "not a database"; }
    // A file that is not a database fails at open, before any table check; the error number
    // appears both in the box and in the log.
    ui_->ExpectMsgBox(ui::vbOK, "Error 3343 opening " + file + "\r\n");
    GeoDB_Init("TRgeo", OpenLog());
    EXPECT_EQ(GeoDB_Failed, -1);
    EXPECT_FALSE(GeoDB_db.is_open());
    EXPECT_NE(LogText().find("Error 3343 opening " + file), std::string::npos);
}

// The version is the six digits after the last "HMZ", matched without regard to case. Fewer than
// six digits, or no HMZ at all, gives an empty string. Nothing needs to follow the digits:
// "TRgeo_HMZ201807" still gives 201807.
TEST(GeoDBVersion, SixDigitsAfterTheLastHMZ) {
    struct Case {
        std::string name, version;
    };
    const Case cases[] = {
        {"TRgeo_HMZ201807_SegGeometry.mdb", "201807"},
        {"trgeo_hmz200806_seggeometry.mdb", "200806"},
        {"A_HMZ199901_B_HMZ201807_SegGeometry.mdb", "201807"},
        {"TRgeo_HMZ_SegGeometry.mdb", ""},
        {"TRgeo_HMZ2018_SegGeometry.mdb", ""},
        {"TRgeo_HMZ201807", "201807"},
        {"TRgeo_HMZ20180", ""},
        {"TRgeo_SegGeometry.mdb", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GeoDB_VersionOfFile(c.name), c.version) << c.name;
}

// ------------------------------------------------------------ lookups

class GeoDBLookup : public GeoTest {
protected:
    void SetUp() override {
        GeoTest::SetUp();
        // For 0010, Km_Calc is 1.2 times Km_Scaled, so a scaled lookup and a calc lookup at the
        // same km land on different points.
        std::vector<Pt> pts = {
            // A straight segment; Km_Calc differs from Km_Scaled.
            {"0010", 1, 0.0, 0.0, 50.0, -122.0},
            {"0010", 2, 1.0, 1.2, 50.01, -122.0},
            {"0010", 3, 2.0, 2.4, 50.01, -122.02},
            // No point at km 0.
            {"0020", 1, 0.5, 0.5, 51.0, -121.0},
            {"0020", 2, 1.5, 1.5, 51.01, -121.0},
            // Two points at one km.
            {"0030", 1, 0.0, 0.0, 52.0, -120.0},
            {"0030", 2, 1.0, 1.0, 52.01, -120.0},
            {"0030", 3, 1.0, 1.0, 52.02, -120.0},
            {"0030", 4, 2.0, 2.0, 52.03, -120.0},
            // The first two points at one km (and none at km 0).
            {"0050", 1, 0.5, 0.5, 54.0, -118.0},
            {"0050", 2, 0.5, 0.5, 54.01, -118.0},
            {"0050", 3, 1.5, 1.5, 54.02, -118.0},
            // A lone point.
            {"0040", 1, 0.0, 0.0, 53.0, -119.0},
        };
        WriteGeometry(dir_ / "app" / "TRgeo_HMZ201807_SegGeometry.mdb", pts);
        GeoDB_Init("TRgeo", OpenLog());
        ASSERT_TRUE(GeoDB_db.is_open());
    }
};

TEST_F(GeoDBLookup, InterpolationTable) {
    struct Case {
        bool scaled;
        std::string seg;
        float km;
        int16_t status;
        double lat, lon;
    };
    // Status values seen here: 0 for the point at km 0; 1 between points; 2 up to 0.1 km past the
    // last point, giving that point; -2 further out; -1 when no point applies. For example, 0010
    // at scaled km 1.5 lies halfway from (1.0, -122.0) to (2.0, -122.02), giving -122.01. At calc
    // km 0.6 it lies halfway from 0 to 1.2, giving latitude 50.005.
    const Case cases[] = {
        {true, "0010", 0.0f, 0, 50.0, -122.0},                 // the km-0 point
        {true, "0010", 0.5f, 1, 50.005, -122.0},               // between
        {true, "0010", 1.0f, 1, 50.01, -122.0},                // a point's own km
        {true, "0010", 1.5f, 1, 50.01, -122.01},               // second piece
        {true, "0010", 2.0f, 1, 50.01, -122.02},               // the last point's km
        {true, "0010", 2.05f, 2, 50.01, -122.02},              // just past the end
        {true, "0010", 2.099f, 2, 50.01, -122.02},             // still inside 0.1
        {true, "0010", 2.1f, 2, 50.01, -122.02},               // 2.1f - 2.0f falls short of 0.1f
        {true, "0010", std::nextafter(2.1f, 3.0f), -2, 0, 0},  // at 0.1 past
        {true, "0010", 3.0f, -2, 0, 0},                        // beyond
        {true, "0010", -0.5f, -1, 0, 0},                       // a negative km has no point
        {false, "0010", 0.6f, 1, 50.005, -122.0},              // on Km_Calc
        {false, "0010", 2.45f, 2, 50.01, -122.02},             // past Km_Calc's end
        {true, "0020", 0.0f, -1, 0, 0},                        // no point at km 0
        {true, "0020", 1.0f, 1, 51.005, -121.0},               // its points still serve
        {true, "0030", 1.0f, 1, 52.01, -120.0},                // the first point reaching the km
        {true, "0030", 1.5f, 1, 52.025, -120.0},               // the walk goes on from the second
        {true, "0050", 0.3f, 1, 54.01, -118.0},                // two points at one km: the later
        {true, "0050", 0.5f, 1, 54.01, -118.0},
        {true, "0050", 1.0f, 1, 54.015, -118.0},
        {true, "0040", 0.0f, 0, 53.0, -119.0},   // a lone point at km 0
        {true, "0040", 0.05f, 2, 53.0, -119.0},  // and just past it
        {true, "0099", 1.0f, -1, 0, 0},          // no such segment
        {true, "0099", 0.0f, -1, 0, 0},
    };
    for (const auto& c : cases) {
        // The outputs start at 99 so that a value left unwritten would show. The failing cases
        // expect 0, so the lookup zeroes them on failure.
        double lat = 99, lon = 99;
        int16_t status = 99;
        GeoDB_LookupLatLon(c.scaled, c.seg, c.km, lat, lon, status);
        SCOPED_TRACE(c.seg + " km " + std::to_string(c.km) + (c.scaled ? " scaled" : " calc"));
        EXPECT_EQ(status, c.status);
        EXPECT_NEAR(lat, c.lat, 1e-7);
        EXPECT_NEAR(lon, c.lon, 1e-7);
    }
}

// The interpolation factor is held in single precision.
TEST_F(GeoDBLookup, FactorInSinglePrecision) {
    double lat = 0, lon = 0;
    int16_t status = 0;
    GeoDB_LookupLatLon(true, "0010", 0.3f, lat, lon, status);
    // The factor is computed in float here as well. With a double factor the exact comparison
    // below would fail, since 0.3f is not 0.3.
    const float f = (0.3f - 0.0f) / (1.0f - 0.0f);
    EXPECT_EQ(status, 1);
    EXPECT_DOUBLE_EQ(lat, 50.0 + (50.01 - 50.0) * f);
}

TEST_F(GeoDBLookup, RepeatedLookupsGiveTheSameAnswer) {
    for (int i = 0; i < 3; ++i) {
        double lat = 0, lon = 0;
        int16_t status = 0;
        GeoDB_LookupLatLon(true, "0010", 1.5f, lat, lon, status);
        EXPECT_EQ(status, 1);
        EXPECT_NEAR(lon, -122.01, 1e-9);
        // On Km_Calc, km 1.8 lies halfway from 1.2 to 2.4, so it reaches the same longitude as
        // scaled km 1.5. The looser bound allows for the float factor.
        GeoDB_LookupLatLon(false, "0010", 1.8f, lat, lon, status);
        EXPECT_NEAR(lon, -122.01, 1e-6);
    }
}

TEST_F(GeoDBLookup, WithoutAnOpenDatabase) {
    GeoDB_Close();
    ui_->ExpectMsgBox(ui::vbOK, "GeoDB is not open.  Call GeoDB_Init(datasource) first.");
    double lat = 1, lon = 1;
    int16_t status = 0;
    GeoDB_LookupLatLon(true, "0010", 1.0f, lat, lon, status);
    // Not open gives status -3, zeroes the coordinates, and shows a box titled with the function's
    // name.
    EXPECT_EQ(status, -3);
    EXPECT_EQ(lat, 0);
    EXPECT_EQ(lon, 0);
    EXPECT_EQ(ui_->shown.back().title, "GeoDB_LookupLatLon");
}

// A run that reads many segments reads the rest of the table in one pass;
// the answers are the same whichever way a segment's points were read.
TEST_F(GeoDBFind, ReadingTheWholeTableGivesTheAnswersOfTheSegmentQuery) {
    std::vector<Pt> pts;
    constexpr int kSegments = 3000, kPoints = 80;
    auto code = [](int i) {
        std::string c = std::to_string(i);
        return std::string(4 - c.size(), '0') + c;
    };
    for (int i = 0; i < kSegments; ++i) {
        // Every seventh segment is stored in reverse, and two of its rows are given one km.
        std::vector<Pt> line = Line(code(i), kPoints, 0.1, 49 + i * 1e-3, -120 - i * 1e-3, 1e-4, 2e-4);
        if (i % 7 == 0) {
            // Stored out of order, rows 69 and 70 at one km.
            std::reverse(line.begin(), line.end());
            line[10].km_scaled = line[11].km_scaled;
        }
        pts.insert(pts.end(), line.begin(), line.end());
    }
    // Segments 0010 to 0013 stored together, their rows mixed, as entered.
    std::shuffle(pts.begin() + 10 * kPoints, pts.begin() + 14 * kPoints, std::mt19937(7));
    // Segment 0001's last rows stored at the end of the table.
    std::rotate(pts.begin() + kPoints + kPoints / 2, pts.begin() + 2 * kPoints, pts.end());
    WriteGeometry(dir_ / "app" / "TRgeo_HMZ201807_SegGeometry.mdb", pts);
    struct Answer {
        int16_t status;
        double lat, lon;
        // Exact equality, because both runs must compute the same numbers.
        bool operator==(const Answer& o) const { return status == o.status && lat == o.lat && lon == o.lon; }
    };
    const float kms[] = {0.0f, 0.05f, 0.75f, 6.8f, 6.85f, 7.9f, 7.95f, 9.0f};
    // Every segment once, in the given order.
    auto run = [&](bool reversed) {
        GeoDB_Close();
        GeoDB_Init("TRgeo", OpenLog());
        EXPECT_TRUE(GeoDB_db.is_open());
        // Answers are placed by segment index, not by call order, so the forward and backward runs
        // can be compared slot by slot.
        std::vector<Answer> out(static_cast<std::size_t>(kSegments) * std::size(kms));
        for (int n = 0; n < kSegments; ++n) {
            const int i = reversed ? kSegments - 1 - n : n;
            for (std::size_t k = 0; k < std::size(kms); ++k) {
                Answer& a = out[static_cast<std::size_t>(i) * std::size(kms) + k];
                GeoDB_LookupLatLon(true, code(i), kms[k], a.lat, a.lon, a.status);
            }
        }
        return out;
    };
    // Each end of the list is read one segment at a time in one run and from
    // the whole table in the other.
    const std::vector<Answer> forward = run(false), backward = run(true);
    ASSERT_EQ(forward.size(), backward.size());
    for (std::size_t j = 0; j < forward.size(); ++j)
        ASSERT_TRUE(forward[j] == backward[j]) << code(static_cast<int>(j / std::size(kms))) << " km "
                                               << kms[j % std::size(kms)];
    // Once the whole table is read, segments told ahead are of no use.
    EXPECT_FALSE(GeoDB_ExpectSegments({"0001"}));
    // Past two points at one km the walk goes on from the later one, however
    // the rows were stored.
    const Answer& twin = forward[4];  // segment 0000 at 6.85
    EXPECT_EQ(twin.status, 1);
    EXPECT_NEAR(twin.lat, 49 + 69.25e-4, 1e-9);
}

// Segments told ahead are read side by side; every lookup gives what it
// gives without them, and a segment that cannot be read so is read, or
// fails, at its own lookup.
TEST_F(GeoDBFind, SegmentsToldAheadGiveTheAnswersOfTheirLookups) {
    std::vector<Pt> pts;
    for (const char* seg : {"0010", "0020", "0030", "002a"}) {
        const std::vector<Pt> line = Line(seg, 20, 0.1, 49, -120, 1e-4, 2e-4);
        pts.insert(pts.end(), line.rbegin(), line.rend());
    }
    std::ostringstream script;
    // The table is written from SQL text rather than through WriteGeometry so that NULLs can be
    // stored in RowNum and in a km column.
    script << "CREATE TABLE SegLatLonKm (Segment TEXT(4), RowNum DOUBLE, Km_Scaled SINGLE, Km_Calc SINGLE,"
              " Latitude DOUBLE, Longitude DOUBLE);\n";
    for (const Pt& p : pts)
        script << "INSERT INTO SegLatLonKm VALUES ('" << p.seg << "', " << p.row << ", " << geotest::Num(p.km_scaled)
               << ", " << geotest::Num(p.km_calc) << ", " << geotest::Num(p.lat) << ", " << geotest::Num(p.lon)
               << ");\n";
    // RowNum missing: read by the segment query. A km missing: an error.
    script << "INSERT INTO SegLatLonKm VALUES ('0040', NULL, 0, 0, 52, -120);\n"
              "INSERT INTO SegLatLonKm VALUES ('0040', NULL, 1, 1, 52.01, -120);\n"
              "INSERT INTO SegLatLonKm VALUES ('0050', 1, NULL, 0, 53, -120);\n";
    std::istringstream in(script.str());
    jet::write_script(in, (dir_ / "app" / "TRgeo_HMZ201807_SegGeometry.mdb").string());

    // The list repeats 0010, asks for the missing 0099, and asks for "002A" while "002a" is
    // stored.
    const std::vector<std::string> segs = {"0010", "0040", "0020", "0099", "002A", "0010", "0030", "0050"};
    struct Answer {
        int16_t status = 0;
        double lat = 0, lon = 0;
        bool failed = false;
        bool operator==(const Answer&) const = default;
    };
    const auto run = [&](bool told) {
        GeoDB_Close();
        GeoDB_Init("TRgeo", OpenLog());
        EXPECT_TRUE(GeoDB_db.is_open());
        if (told) {
            // A true return means the hint was taken; the lookups below must still give the same
            // answers as without it.
            EXPECT_TRUE(GeoDB_ExpectSegments(segs));
        }
        std::vector<Answer> out;
        for (const std::string& seg : segs) {
            for (const float km : {0.0f, 0.55f, 1.9f}) {
                Answer a;
                // A row with a NULL km makes its lookup throw db::Error. The failure is recorded
                // as an answer so both runs can be compared.
                try {
                    GeoDB_LookupLatLon(true, seg, km, a.lat, a.lon, a.status);
                } catch (const db::Error&) {
                    a.failed = true;
                }
                out.push_back(a);
            }
        }
        return out;
    };
    const std::vector<Answer> alone = run(false), told = run(true);
    EXPECT_TRUE(alone == told);
    // Each segment takes three slots, one per km, so the slot is segment index times 3 plus km
    // index. Slot 3 is 0040 at km 0; slot 21 is 0050 at km 0; slot 9 is 0099 at km 0.
    EXPECT_EQ(alone[3].status, 0) << "0040 from its query";
    EXPECT_TRUE(alone[21].failed) << "0050";
    EXPECT_EQ(alone[9].status, -1) << "0099 is not there";
}

// Points spaced very unevenly, some at one km: every km finds the same two
// points as walking the segment from its second point would.
TEST_F(GeoDBFind, UnevenlySpacedPointsFindTheFirstPointReachingTheKm) {
    std::vector<Pt> pts;
    std::vector<float> kms;
    for (int i = 0; i < 60; ++i) {
        // Crowded at the start, far apart at the end; rows 30 to 32 at one km.
        const int at = i >= 30 && i <= 32 ? 30 : i;
        // km = 10 * (at/59)^3, so the last point sits at exactly 10 and the first points are only
        // thousandths of a km apart.
        const float km = static_cast<float>(10.0 * at * at * at / (59.0 * 59.0 * 59.0));
        kms.push_back(km);
        pts.push_back({"0100", i + 1, km, km, 49 + i * 1e-3, -120 - i * i * 1e-5});
    }
    WriteGeometry(dir_ / "app" / "TRgeo_HMZ201807_SegGeometry.mdb", pts);
    GeoDB_Init("TRgeo", OpenLog());
    ASSERT_TRUE(GeoDB_db.is_open());
    std::vector<float> asked;
    for (std::size_t j = 0; j < kms.size(); ++j) {
        asked.push_back(kms[j]);
        asked.push_back(std::nextafter(kms[j], 0.0f));
        asked.push_back(std::nextafter(kms[j], 20.0f));
        if (j + 1 < kms.size()) asked.push_back((kms[j] + kms[j + 1]) / 2);
    }
    // 10.05 is within 0.1 of the last km and expects status 2; 10.5 lies beyond it and expects -2.
    asked.push_back(10.05f);
    asked.push_back(10.5f);
    for (float km : asked) {
        // Positive kms only; the km-0 case is checked by the interpolation test.
        if (km <= 0) continue;
        std::size_t i = 1;
        while (i < kms.size() && kms[i] < km) ++i;
        int16_t status = 0;
        double lat = 0, lon = 0, wantLat = 0, wantLon = 0;
        int16_t want = 1;
        if (i == kms.size()) {
            want = km - kms.back() < 0.1f ? 2 : -2;
            if (want == 2) {
                wantLat = pts.back().lat;
                wantLon = pts.back().lon;
            }
        } else if (kms[i] == kms[i - 1]) {
            wantLat = pts[i].lat;
            wantLon = pts[i].lon;
        } else {
            // A float factor, as in the module, so the latitude and longitude can be compared
            // exactly.
            const float f = (km - kms[i - 1]) / (kms[i] - kms[i - 1]);
            wantLat = pts[i - 1].lat + (pts[i].lat - pts[i - 1].lat) * f;
            wantLon = pts[i - 1].lon + (pts[i].lon - pts[i - 1].lon) * f;
        }
        GeoDB_LookupLatLon(true, "0100", km, lat, lon, status);
        SCOPED_TRACE("km " + std::to_string(km));
        EXPECT_EQ(status, want);
        EXPECT_EQ(lat, wantLat);
        EXPECT_EQ(lon, wantLon);
    }
}

}  // namespace
