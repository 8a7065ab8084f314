#include "collisions/CDEaddLatLonmod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "collisions/CDEtoExcel.h"
#include "common/DataFolders.h"
#include "common/TessawinMod.h"
#include "inventory/GeoDBmod.h"
#include "inventory/HMZ_SegAllVersions.h"
#include "tests/collisions/collisions_support.h"
#include "tests/support/comma_locale.h"

namespace {

using namespace collisions_test;

class CDEaddLatLonTest : public CollisionsTest {
protected:
    void SetUp() override {
        CollisionsTest::SetUp();
        saved_ = AppFolder;
        AppFolder = PROGRAM_FOLDER;
    }
    void TearDown() override {
        GeoDB_Close();
        SAV_Forget_Database();
        AppFolder = saved_;
        CollisionsTest::TearDown();
    }
    // The geometry file the first lookup proposes, confirmed.
    void ExpectGeometry() {
        ui_->ExpectInput(Sample_Folder() + "TRgeo_HMZ202004_SegGeometry.mdb", "Open HMZ Segment geometry database");
    }
    std::string saved_;
    std::vector<std::string> Run(const std::string& text, bool latLon, bool albers) {
        WriteFile(data_ + "in.csv", text);
        CDEaddLatLon("201404", data_ + "in.csv", out_ + "geo.csv", latLon, albers);
        return Lines(ReadFile(out_ + "geo.csv"));
    }
    static std::string Tail(const std::string& line, int fields) {
        size_t p = line.size();
        for (int i = 0; i < fields; ++i) p = line.rfind(',', p - 1);
        return line.substr(p + 1);
    }
};

TEST_F(CDEaddLatLonTest, EachDistinctLocationIsLookedUpOnceInARow) {
    ExpectGeometry();
    ui_->ExpectMsgBox(ui::vbOK, "Processing complete.");
    const auto out = Run(
        "\"SEGNUM\",\"KMMARK\",\"X\"\r\n"
        "\"030\",\"1.0\",\"a\"\r\n"     // read as 0030
        "\"0030\",\"1.0\",\"b\"\r\n"    // the same location: no new lookup
        "\"0030\",\"1.00\",\"b\"\r\n"   // the same km as a Single: no new lookup
        "\"0040\",\"2.0\",\"c\"\r\n"
        "\"0030\",\"1.0\",\"d\"\r\n"    // again after another
        "\"0030\",\"\",\"e\"\r\n"       // no km: not placed
        "\"0030\",\"x\",\"f\"\r\n"      // no number: not placed
        "\"0030\",\"1e39\",\"f\"\r\n"   // beyond a Single: not placed
        "\"Z999\",\"1.0\",\"g\"\r\n",   // not in the inventory: no calculation
        true, true);
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out[0], "\"SEGNUM\",\"KMMARK\",\"X\",Latitude,Longitude,NaltalbersX,NaltalbersY");
    EXPECT_EQ(Tail(out[1], 4), Tail(out[2], 4));
    EXPECT_EQ(Tail(out[1], 4), Tail(out[3], 4));
    EXPECT_EQ(Tail(out[1], 4), Tail(out[5], 4));
    EXPECT_NE(Tail(out[1], 4), Tail(out[4], 4));
    EXPECT_NE(Tail(out[1], 4).substr(0, 3), ",,,");
    for (int i : {6, 7, 8, 9}) EXPECT_EQ(Tail(out[static_cast<size_t>(i)], 4), ",,,") << out[static_cast<size_t>(i)];
    EXPECT_NE(Status().find("3 Seg/Km to LatLon calculations were done."), std::string::npos) << Status();
    EXPECT_NE(Status().find("1 CDE collision records whose location was not found were written without coordinates "
                            "(the first: record 10: segment Z999 km '1.0')"),
              std::string::npos)
        << Status();
    EXPECT_NE(Status().find("3 LatLon to Nalt Albers calculations were done."), std::string::npos);
    EXPECT_NE(Status().find("9 CDE collision records written to " + out_ + "geo.csv"), std::string::npos);
}

// A damaged geometry file: its box is the only one, and the run stops there
// with nothing written (no row as if its location were unknown).
TEST_F(CDEaddLatLonTest, AGeometryThatWillNotOpenStopsTheRun) {
    const std::string damaged = data_ + "TRgeo_HMZ202004_SegGeometry.mdb";
    WriteFile(damaged, std::string(4096, 'x'));
    WriteFile(out_ + "geo.csv", "old");
    ui_->ExpectInput(damaged, "Open HMZ Segment geometry database");
    ui_->ExpectMsgBox(ui::vbOK, " opening " + damaged);
    const auto out = Run(
        "\"SEGNUM\",\"KMMARK\"\r\n\"0030\",\"1.0\"\r\n\"0040\",\"2.0\"\r\n\"0030\",\"3.0\"\r\n", true, false);
    EXPECT_EQ(out, std::vector<std::string>{"old"});
    EXPECT_EQ(ui_->shown.size(), 2u);  // the name confirmed, then its error
    EXPECT_EQ(StatusLines().back(), "*** Failed ***");
}

TEST_F(CDEaddLatLonTest, AlbersFromTheExtractsOwnCoordinates) {
    ui_->ExpectMsgBox(ui::vbYes, "already contains Lat & Lon fields (fields 2 and 3)");
    ui_->ExpectMsgBox(ui::vbOK, "Processing complete.");
    const auto out = Run("\"ACCASE\",\"LAT\",\"LON\"\r\n\"1\",\"49.5\",\"-117.4\"\r\n\"2\",\"\",\"-117.4\"\r\n"
                         "\"3\",\"49.5\",\"-117.4\"\r\n",
                         false, true);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], "\"ACCASE\",\"LAT\",\"LON\",NaltalbersX,NaltalbersY");
    EXPECT_EQ(Tail(out[2], 2), ",");
    EXPECT_EQ(Tail(out[1], 2), Tail(out[3], 2));
    EXPECT_NE(Status().find("1 LatLon to Nalt Albers calculations were done."), std::string::npos);
}

TEST_F(CDEaddLatLonTest, TheFieldsAreTheSameUnderACommaLocale) {
    TW_REQUIRE_COMMA_LOCALE();
    const std::string extract = "\"SEGNUM\",\"KMMARK\"\r\n\"0030\",\"1.25\"\r\n\"0040\",\"2.0\"\r\n";
    ExpectGeometry();
    ui_->ExpectMsgBox(ui::vbOK, "Processing complete.");
    const auto in_c = Run(extract, true, true);
    ASSERT_EQ(in_c.size(), 3u);
    ui_->ExpectMsgBox(ui::vbOK, "Processing complete.");
    std::vector<std::string> in_comma;
    {
        const testsupport::CommaLocaleScope comma;
        ASSERT_TRUE(comma.ok());
        in_comma = Run(extract, true, true);
    }
    EXPECT_EQ(in_comma, in_c);
}

// A spreadsheet on a decimal-comma desktop saves the km as "6,1": every such
// record is counted and the first named, whether all the kms hold one or some.
TEST_F(CDEaddLatLonTest, KmsWithADecimalCommaAreNamedAndCounted) {
    const std::string advice = "looks like a decimal comma; save the file with a point as decimal separator";
    struct Case {
        const char* rows;
        bool lookups;
        std::vector<bool> placed;
        std::string summary;
    };
    const Case cases[] = {
        {"\"0030\",\"1,0\"\r\n\"0040\",\"2,5\"\r\n\"0030\",\"3,0\"\r\n",
         false,
         {false, false, false},
         "3 CDE collision records whose km is not a number were written without coordinates (the first: record 2, "
         "column KMMARK: '1,0' " +
             advice + ")"},
        {"\"0030\",\"1.0\"\r\n\"0040\",\"2,5\"\r\n\"0030\",\"x\"\r\n\"0040\",\"2.0\"\r\n",
         true,
         {true, false, false, true},
         "2 CDE collision records whose km is not a number were written without coordinates (the first: record 3, "
         "column KMMARK: '2,5' " +
             advice + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        form().Status.SetText("");
        if (c.lookups) ExpectGeometry();
        ui_->ExpectMsgBox(ui::vbOK, c.summary);
        const auto out = Run(std::string("\"SEGNUM\",\"KMMARK\"\r\n") + c.rows, true, false);
        ASSERT_EQ(out.size(), c.placed.size() + 1);
        for (size_t i = 0; i < c.placed.size(); ++i) EXPECT_EQ(Tail(out[i + 1], 2) != ",", c.placed[i]) << out[i + 1];
        EXPECT_NE(Status().find(c.summary), std::string::npos) << Status();
        GeoDB_Close();
    }
}

// 0030 is 14.65 km long: a km below 0 or past its end (by the geometry's
// 0.1 km) is no place on it. Those records are counted apart, the first
// named with the segment's length, and not counted as calculations; near
// the end the end point stands.
TEST_F(CDEaddLatLonTest, KmsOffTheirSegmentAreNamedAndCounted) {
    struct Row {
        const char* km;
        bool placed;
    } rows[] = {{"15.0", false}, {"1.0", true},   {"20", false},    {"99.9", false}, {"-1.0", false}, {"14.65", true},
                {"14.66", true}, {"14.74", true}, {"14.75", false}, {"0", true},     {"-0.01", false}};
    std::string cde = "\"SEGNUM\",\"KMMARK\"\r\n";
    for (const Row& r : rows) cde += std::string("\"0030\",\"") + r.km + "\"\r\n";
    const std::string summary =
        "6 CDE collision records whose km is off its segment were written without coordinates (the first: record 2: "
        "segment 0030 km '15.0', the segment is 14.65 km long)";
    ExpectGeometry();
    ui_->ExpectMsgBox(ui::vbOK, summary);
    const auto out = Run(cde, true, false);
    ASSERT_EQ(out.size(), std::size(rows) + 1);
    for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(Tail(out[i + 1], 2) != ",", rows[i].placed) << out[i + 1];
    EXPECT_EQ(Tail(out[6], 2), Tail(out[7], 2)) << "14.66 is placed at the end point";
    EXPECT_NE(Status().find("5 Seg/Km to LatLon calculations were done."), std::string::npos) << Status();
    EXPECT_NE(Status().find(summary), std::string::npos) << Status();
}

// The extract's own coordinates, for Albers values only: a pair that is no
// place gets none, counted and the first named.
TEST_F(CDEaddLatLonTest, OwnCoordinatesThatAreNoPlaceGetNoAlbersValues) {
    const std::string summary =
        "3 CDE collision records whose Lat and Lon are no place were written without Nalt Albers values (the first: "
        "record 3: latitude '-117.4' is outside -90 to 90)";
    ui_->ExpectMsgBox(ui::vbYes, "already contains Lat & Lon fields");
    ui_->ExpectMsgBox(ui::vbOK, summary);
    const auto out =
        Run("\"LAT\",\"LON\"\r\n\"49.5\",\"-117.4\"\r\n\"-117.4\",\"49.5\"\r\n\"0\",\"0\"\r\n"
            "\"49.5\",\"-217.4\"\r\n\"49.5\",\"-117.4\"\r\n",
            false, true);
    ASSERT_EQ(out.size(), 6u);
    for (size_t i : {2u, 3u, 4u}) EXPECT_EQ(Tail(out[i], 2), ",") << out[i];
    EXPECT_NE(Tail(out[1], 2), ",");
    EXPECT_EQ(Tail(out[1], 2), Tail(out[5], 2));
    EXPECT_NE(Status().find(summary), std::string::npos) << Status();
}

// Coordinates already in the extract are read the same way: the one that
// cannot be read is named.
TEST_F(CDEaddLatLonTest, ACoordinateWithADecimalCommaIsNamed) {
    ui_->ExpectMsgBox(ui::vbYes, "already contains");
    ui_->ExpectMsgBox(ui::vbOK, "on input record 3\r\nrecord 3, column LON: '-117,4' looks like a decimal comma");
    const auto out = Run("\"LAT\",\"LON\"\r\n\"49.5\",\"-117.4\"\r\n\"49.5\",\"-117,4\"\r\n", false, true);
    EXPECT_TRUE(out.empty());
}

// Progress shows every 1000 lines read; the window repaints the status box
// but runs no events, so no other command can start meanwhile.
TEST_F(CDEaddLatLonTest, ProgressEveryThousandLinesWithoutRunningEvents) {
    std::string text = "\"LAT\",\"LON\"\r\n";
    for (int i = 0; i < 999; ++i) text += "\"49.5\",\"-117.4\"\r\n";
    ui_->ExpectMsgBox(ui::vbYes, "already contains");
    ui_->ExpectMsgBox(ui::vbOK, "Processing complete.");
    const auto out = Run(text, false, true);
    EXPECT_EQ(out.size(), 1000u);
    EXPECT_NE(Status().find("...Data,1000\r\n"), std::string::npos);
    EXPECT_EQ(ui_->do_events_calls, 0);
}

// A quoted field holding a line break is part of its record, written back
// whole, and the records are counted as records.
TEST_F(CDEaddLatLonTest, AQuotedFieldHoldingALineBreakStaysInItsRecord) {
    for (const std::string brk : {"\r", "\n", "\r\n"}) {
        SCOPED_TRACE(::testing::PrintToString(brk));
        form().Status.SetText("");
        std::string text = "\"LAT\",\"LON\",\"NOTE\"\r\n";
        std::vector<std::string> records;
        for (int i = 1; i <= 12; ++i) {
            const std::string note = i == 10 ? "\"W" + brk + "X\"" : "\"n" + std::to_string(i) + "\"";
            records.push_back("\"49.5\",\"-117.4\"," + note);
            text += records.back() + "\r\n";
        }
        ui_->ExpectMsgBox(ui::vbYes, "already contains");
        ui_->ExpectMsgBox(ui::vbOK, "12 CDE collision records read");
        WriteFile(data_ + "in.csv", text);
        CDEaddLatLon("201404", data_ + "in.csv", out_ + "geo.csv", false, true);
        const std::string out = ReadFile(out_ + "geo.csv");
        // every record is at one place: the first one's grid values
        const std::string first = out.substr(out.find("\r\n") + 2);
        const std::string xy = first.substr(records[0].size(), first.find("\r\n") - records[0].size());
        ASSERT_EQ(std::count(xy.begin(), xy.end(), ','), 2) << xy;
        std::string expected = "\"LAT\",\"LON\",\"NOTE\",NaltalbersX,NaltalbersY\r\n";
        for (const std::string& r : records) expected += r + xy + "\r\n";
        EXPECT_EQ(out, expected);
        EXPECT_NE(Status().find("12 CDE collision records written"), std::string::npos) << Status();
    }
}

// A quote inside a field that is not quoted (an inch mark, a quoted word) is
// a character of that field: every record is read, placed and written back.
TEST_F(CDEaddLatLonTest, AQuoteInsideAnUnquotedFieldIsAPlainCharacter) {
    std::string text = "\"LAT\",\"LON\",\"NOTE\"\r\n";
    std::vector<std::string> records;
    for (int i = 1; i <= 12; ++i) {
        const std::string note =
            i == 2 ? "HIT 12\" PIPE" : i == 5 ? "DRIVER SAID \"NO" : "\"n" + std::to_string(i) + "\"";
        records.push_back("\"49.5\",\"-117.4\"," + note);
        text += records.back() + "\r\n";
    }
    ui_->ExpectMsgBox(ui::vbYes, "already contains");
    ui_->ExpectMsgBox(ui::vbOK, "12 CDE collision records read");
    WriteFile(data_ + "in.csv", text);
    CDEaddLatLon("201404", data_ + "in.csv", out_ + "geo.csv", false, true);
    const auto lines = Lines(ReadFile(out_ + "geo.csv"));
    ASSERT_EQ(lines.size(), 13u);
    const std::string xy = lines[1].substr(records[0].size());
    ASSERT_EQ(std::count(xy.begin(), xy.end(), ','), 2) << xy;
    for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(lines[i + 1], records[i] + xy);
    EXPECT_NE(Status().find("12 CDE collision records written"), std::string::npos) << Status();
}

TEST_F(CDEaddLatLonTest, FailuresLeaveNoOutput) {
    struct Case {
        std::string text;
        bool albersOnly;
        const char* message;
    };
    const Case cases[] = {
        {"\"SEGNUM\",\"KMMARK\"\r\n", false, "is empty."},
        {"\"ACCASE\",\"KMMARK\"\r\n\"1\",\"2.0\"\r\n", false, "No 'SEGNUM' or 'Segment Number' field"},
        {"\"Segment Number\",\"KM\"\r\n\"0030\",\"2.0\"\r\n", false, "No 'KMMARK' or 'Km Mark' field"},
        {"\"LAT\",\"LON\"\r\n\"49.5\",\"-117.4\"\r\n\"north\",\"-117.4\"\r\n", true,
         "Error decoding Latitude or Longitude from fields 1, 2"},
        {"\"LAT\",\"LON\",\"X\"\r\n\"49.5\",\"-117.4\",\"a\"\r\n\"49.5\",\"-117.4\",\"W\r\nX\r\n", true,
         "Record 3 of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        form().Status.SetText("");
        if (c.albersOnly) ui_->ExpectMsgBox(ui::vbYes, "already contains");
        ui_->ExpectMsgBox(ui::vbOK, c.message);
        const auto out = Run(c.text, !c.albersOnly, true);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(StatusLines().back(), "*** Failed ***");
    }
}

// An all-versions database cut short, or with a page of its rows zeroed, is
// named once, and the version is not called invalid for want of it.
TEST_F(CDEaddLatLonTest, AVersionIsNotJudgedWithoutItsDatabase) {
    const std::string whole = ReadFile(Sample_Folder() + "segallversions.mdb");
    ASSERT_GT(whole.size(), 6u * 4096);
    std::string zeroed = whole;
    ASSERT_EQ(zeroed[5 * 4096], 1) << "page 5 holds rows";
    zeroed.replace(5 * 4096, 4096, 4096, '\0');
    for (const std::string& damaged : {whole.substr(0, whole.size() / 2), zeroed}) {
        WriteFile(data_ + "segallversions.mdb", damaged);
        settings::SaveSetting("Tessawin", "DataFolders", DataFolderKey(DataKind::AllVersions), data_);
        SAV_Forget_Database();
        WriteFile(data_ + "in.csv", "\"SEGNUM\",\"KMMARK\"\r\n\"0030\",\"1.0\"\r\n");
        form().CDE_folder.SetText(data_);
        form().CDE_file.SetText("in.csv");
        form().Out_Folder.SetText(out_);
        form().outCDE_file.SetText("x.csv");
        form().CDE_HMZversion.SetText("201807");
        form().CDE_chkLatLon.SetValue(1);
        ui_->shown.clear();
        ui_->ExpectMsgBox(ui::vbOK, "damaged or incomplete");
        ui::RunCommand([&] { cmdCDEaddGeoFields_Click(form()); });
        ASSERT_EQ(ui_->shown.size(), 1u);
        EXPECT_EQ(ui_->shown[0].title, "SegAllVersions_Open");
        EXPECT_FALSE(fs::exists(out_ + "x.csv"));
    }
}

TEST_F(CDEaddLatLonTest, TheButtonChecksTheOutputNameAndVersion) {
    WriteFile(data_ + "in.csv", "\"SEGNUM\",\"KMMARK\"\r\n\"0030\",\"1.0\"\r\n");
    form().CDE_folder.SetText(data_);
    form().CDE_file.SetText("in.csv");
    form().Out_Folder.SetText(out_);
    form().CDE_chkLatLon.SetValue(1);
    struct Case {
        const char* name;
        const char* version;
        const char* message;
    };
    const Case cases[] = {{"", "201404", "Specify the name of the output CDE csv file."},
                          {"sub/x.csv", "201404", "No path allowed on the output CDE csv file."},
                          {"x.txt", "", "Enter the HMZ version used in the CDE file, in form YYYYMM."},
                          {"x.txt", "199901", "HMZ version 199901 is not a valid HMZ version"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        form().outCDE_file.SetText(c.name);
        form().CDE_HMZversion.SetText(c.version);
        ui_->ExpectMsgBox(ui::vbOK, c.message);
        cmdCDEaddGeoFields_Click(form());
    }
    // the extension typed is replaced; the old file stays until the new one is whole
    WriteFile(out_ + "x.csv", "old");
    form().CDE_HMZversion.SetText("201404");
    ui_->ExpectMsgBox(ui::vbCancel, "exists.  Do you want to replace it?");
    cmdCDEaddGeoFields_Click(form());
    EXPECT_EQ(ReadFile(out_ + "x.csv"), "old");
    ui_->ExpectMsgBox(ui::vbOK, "exists.  Do you want to replace it?");
    ExpectGeometry();
    ui_->ExpectMsgBox(ui::vbOK, "Processing complete.");
    cmdCDEaddGeoFields_Click(form());
    EXPECT_EQ(Lines(ReadFile(out_ + "x.csv")).size(), 2u);
    // the input itself is refused
    form().Out_Folder.SetText(data_);
    form().outCDE_file.SetText("in.csv");
    ui_->ExpectMsgBox(ui::vbOK, "is the input CDE file itself");
    cmdCDEaddGeoFields_Click(form());
}

TEST_F(CDEaddLatLonTest, TheSampleExtractGetsItsFields) {
    ExpectGeometry();
    ui_->ExpectMsgBox(ui::vbOK, "Processing complete.");
    const std::string in = Sample_Folder() + "collisions/CDE_sample.csv";
    CDEaddLatLon("202004", in, out_ + "geo.csv", true, true);
    const auto rows = Lines(ReadFile(in));
    const auto out = Lines(ReadFile(out_ + "geo.csv"));
    ASSERT_EQ(out.size(), rows.size());
    EXPECT_NE(Status().find(std::to_string(rows.size() - 1) + " CDE collision records read from"), std::string::npos);
    // every collision lies on the greatest version's network, so each one is
    // placed, within the sample's bounds, and its grid values follow
    for (size_t i = 1; i < out.size(); ++i) {
        SCOPED_TRACE(out[i]);
        ASSERT_EQ(out[i].substr(0, rows[i].size()), rows[i]);
        const std::string added = out[i].substr(rows[i].size());
        double lat = 0, lon = 0;
        long x = 0, y = 0;
        ASSERT_EQ(std::sscanf(added.c_str(), ",%lf,%lf,%ld,%ld", &lat, &lon, &x, &y), 4);
        EXPECT_TRUE(lat > 49.0 && lat < 50.8 && lon > -123.3 && lon < -119.2);
    }
}

}  // namespace
