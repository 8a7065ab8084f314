#include "inventory/geo_points.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/inventory/geo_fixture.h"

namespace {

using geo_points::Points;
using geotest::Line;
using geotest::Pt;

class GeoPoints : public geotest::GeoTest {
protected:
    db::Database Open(const std::string& script) {
        const auto file = dir_ / "data" / "TRgeo_HMZ201807_SegGeometry.mdb";
        std::istringstream in(script);
        jet::write_script(in, file.string());
        return db::Database::open(file.string());
    }
};

std::string Script(const std::vector<Pt>& pts) {
    std::ostringstream s;
    s << "CREATE TABLE SegLatLonKm (Segment TEXT(4), RowNum DOUBLE, Km_Scaled SINGLE, Km_Calc SINGLE,"
         " Latitude DOUBLE, Longitude DOUBLE);\n";
    for (const auto& p : pts)
        s << "INSERT INTO SegLatLonKm VALUES ('" << p.seg << "', " << p.row << ", " << geotest::Num(p.km_scaled) << ", "
          << geotest::Num(p.km_calc) << ", " << geotest::Num(p.lat) << ", " << geotest::Num(p.lon) << ");\n";
    return s.str();
}

void ExpectSamePoints(const Points& got, const Points& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].km, want[i].km) << what << " point " << i;
        EXPECT_EQ(got[i].lat, want[i].lat) << what << " point " << i;
        EXPECT_EQ(got[i].lon, want[i].lon) << what << " point " << i;
    }
}

// The pass over the whole table gives every segment the points its own query
// gives, whichever km is read, in however many parts, wherever its rows lie.
TEST_F(GeoPoints, EverySegmentAsItsQueryGivesIt) {
    std::vector<Pt> pts;
    std::vector<std::string> codes;
    for (int i = 0; i < 12; ++i) {
        codes.push_back("00" + std::to_string(10 + i));
        std::vector<Pt> line = Line(codes.back(), 30, 0.1, 49 + i * 0.01, -120, 1e-4, 2e-4);
        for (Pt& p : line) p.km_calc = 3.0 - p.km_calc;  // Km_Calc runs the other way
        if (i % 3 == 0) {
            // Stored out of order, two points at one km.
            std::reverse(line.begin(), line.end());
            line[5].km_scaled = line[6].km_scaled;
        }
        pts.insert(pts.end(), line.begin(), line.end());
    }
    // Segments 0014 to 0016 stored together, their rows mixed.
    std::shuffle(pts.begin() + 4 * 30, pts.begin() + 7 * 30, std::mt19937(7));
    // Segment 0011's last rows at the end of the table.
    std::rotate(pts.begin() + 45, pts.begin() + 60, pts.end());
    // A code stored in small letters.
    for (Pt& p : pts)
        if (p.seg == "0021") p.seg = "002a";
    codes.back() = "002A";
    db::Database d = Open(Script(pts));

    for (const bool useScaled : {true, false}) {
        for (const int parts : {1, 2, 3, 8}) {
            const std::string what = geo_points::KmField(useScaled) + " in " + std::to_string(parts) + " parts";
            geo_points::SegmentTable table;
            EXPECT_EQ(geo_points::ReadEverySegment(d, useScaled, parts, table), pts.size()) << what;
            for (const std::string& code : codes) {
                const Points* got = table.find(code);
                ASSERT_NE(got, nullptr) << what << ": " << code;
                ExpectSamePoints(*got, geo_points::ReadSegment(d, useScaled, code), what + ": " + code);
            }
        }
    }
}

// A segment with a value missing or unreadable is left to its query, and a
// segment already read keeps the points it has.
TEST_F(GeoPoints, SegmentsLeftOut) {
    std::vector<Pt> pts = Line("0010", 4, 0.5, 50, -120, 1e-3, 0);
    const std::vector<Pt> kept = Line("0020", 4, 0.5, 51, -120, 1e-3, 0);
    pts.insert(pts.end(), kept.begin(), kept.end());
    std::string script = Script(pts);
    script +=
        "INSERT INTO SegLatLonKm VALUES ('0030', NULL, 0, 0, 52, -120);\n"
        "INSERT INTO SegLatLonKm VALUES ('0030', 2, 1, 1, 52.01, -120);\n"
        "INSERT INTO SegLatLonKm VALUES ('0040', 1, NULL, 0, 53, -120);\n"
        "INSERT INTO SegLatLonKm VALUES ('0050', 1.5, 0, 0, 54, -120);\n"
        "INSERT INTO SegLatLonKm VALUES ('0060', 3000000000, 0, 0, 55, -120);\n"
        "INSERT INTO SegLatLonKm VALUES (NULL, 1, 0, 0, 56, -120);\n";
    db::Database d = Open(script);
    for (const int parts : {1, 3}) {
        geo_points::SegmentTable table;
        table.emplace("0020", Points{{9, 9, 9, 9}});
        EXPECT_EQ(geo_points::ReadEverySegment(d, true, parts, table), 4u) << parts;
        ExpectSamePoints(*table.find("0010"), geo_points::ReadSegment(d, true, "0010"), "0010");
        ASSERT_EQ(table.find("0020")->size(), 1u);
        EXPECT_EQ(table.find("0020")->front().lat, 9);
        for (const char* code : {"0030", "0040", "0050", "0060"}) EXPECT_EQ(table.count(code), 0u) << code;
    }
}

// A SQLite file opened directly keeps its own Double kms: two that one
// single cannot tell apart, stored against their order. The pass orders by
// the single, so it leaves such a segment to its query, and keeps one whose
// kms are singles.
TEST_F(GeoPoints, KmsASingleCannotHoldAreLeftToTheQuery) {
    const std::string file = (dir_ / "data" / "TRgeo_HMZ201807_SegGeometry.mdb").string();
    std::filesystem::create_directories(dir_ / "data");
    sqlite3* w = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &w), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(w,
                           "CREATE TABLE SegLatLonKm (Segment TEXT COLLATE NOCASE, RowNum INTEGER, Km_Scaled DOUBLE,"
                           " Km_Calc DOUBLE, Latitude DOUBLE, Longitude DOUBLE);"
                           "INSERT INTO SegLatLonKm VALUES ('0070', 1, 1.00000002, 0, 50.0, -120);"
                           "INSERT INTO SegLatLonKm VALUES ('0070', 2, 1.00000001, 0, 50.1, -120);"
                           "INSERT INTO SegLatLonKm VALUES ('0070', 3, 0.5, 0, 49.9, -120);"
                           "INSERT INTO SegLatLonKm VALUES ('0080', 1, 1.5, 0, 51.0, -120);"
                           "INSERT INTO SegLatLonKm VALUES ('0080', 2, 0.25, 0, 51.1, -120);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(w);
    db::Database d = db::Database::open(file);
    for (const int parts : {1, 3}) {
        geo_points::SegmentTable table;
        EXPECT_EQ(geo_points::ReadEverySegment(d, true, parts, table), 2u) << parts;
        EXPECT_EQ(table.count("0070"), 0u) << parts;
        ASSERT_EQ(table.count("0080"), 1u) << parts;
        ExpectSamePoints(*table.find("0080"), geo_points::ReadSegment(d, true, "0080"), "0080");
    }
    Points kept;
    ASSERT_TRUE(geo_points::ReadSegmentKept(d, true, "0070", kept));
    ExpectSamePoints(kept, geo_points::ReadSegment(d, true, "0070"), "0070 kept");
}

// Segments read side by side give the points of their query; one with a
// value missing or unreadable, and one not in the table, as ReadSegmentKept
// gives them, whatever the number of connections.
TEST_F(GeoPoints, SegmentsReadSideBySide) {
    std::vector<Pt> pts;
    std::vector<std::string> segs;
    for (int i = 0; i < 20; ++i) {
        segs.push_back("00" + std::to_string(10 + i));
        std::vector<Pt> line = Line(segs.back(), 12, 0.1, 49 + i * 0.01, -120, 1e-4, 2e-4);
        if (i % 4 == 0) std::reverse(line.begin(), line.end());
        pts.insert(pts.end(), line.begin(), line.end());
    }
    std::shuffle(pts.begin(), pts.end(), std::mt19937(3));
    std::string script = Script(pts) + "INSERT INTO SegLatLonKm VALUES ('0030', NULL, 0, 0, 52, -120);\n";
    db::Database d = Open(script);
    segs.insert(segs.begin() + 3, "0030");
    segs.insert(segs.begin() + 7, "0099");
    segs.push_back("0010");
    for (const int connections : {1, 3, 8}) {
        std::vector<db::Database> readers;
        for (int k = 0; k < connections; ++k) readers.push_back(d.another_connection());
        const auto got = geo_points::ReadSegmentsKept(readers, false, segs);
        ASSERT_EQ(got.size(), segs.size());
        for (std::size_t i = 0; i < segs.size(); ++i) {
            const std::string what = std::to_string(connections) + " connections: " + segs[i];
            Points want;
            if (!geo_points::ReadSegmentKept(d, false, segs[i], want)) {
                EXPECT_FALSE(got[i].has_value()) << what;
                continue;
            }
            ASSERT_TRUE(got[i].has_value()) << what;
            ExpectSamePoints(*got[i], want, what);
            EXPECT_EQ(got[i]->empty(), segs[i] == "0099") << what;
        }
    }
}

}  // namespace
