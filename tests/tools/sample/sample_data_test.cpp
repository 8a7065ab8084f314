// The sample data set as the build wrote it: every file there, every database
// readable by mdb-export, the lengths the same in every file, the geometry on
// the segments' lengths, and the translation library telling the changes
// between the versions as sample/README.md describes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/sample/sample_tables.h"
#include "tests/translation/tr_library.h"
#include "tests/translation/tr_support.h"

namespace {

using namespace sampletest;

// Kept oldest to newest; every code has the same six digits, so string comparison (v >= "201807")
// follows list order, and each version's predecessor is the entry before it.
const std::vector<std::string> kVersions = {"200704", "201404", "201807", "202004"};
// Only these versions have a geometry database, so the file list, the mdb-export cases and the
// geometry tests iterate this list alone.
const std::vector<std::string> kGeometryVersions = {"201807", "202004"};

// File name of a version's inventory database; "201404" gives "HMZ_Data_201404.mdb".
std::string inventory(const std::string& v) {
    return "HMZ_Data_" + v + ".mdb";
}
// File name of a version's geometry database; "201807" gives "TRgeo_HMZ201807_SegGeometry.mdb".
std::string geometry(const std::string& v) {
    return "TRgeo_HMZ" + v + "_SegGeometry.mdb";
}

TEST(SampleFiles, EveryFileIsWritten) {
    // Five fixed files, then one inventory per version and one geometry per geometry version, so
    // eleven files in all.
    std::vector<std::string> names = {"segallversions.mdb", "HMZ_Transform_Group.csv", "HMZ_Transform_Match.csv",
                                      "SegAllVersions.csv", "Landmark-Intersection_Legs_Pre2018.csv"};
    for (const auto& v : kVersions) names.push_back(inventory(v));
    for (const auto& v : kGeometryVersions) names.push_back(geometry(v));
    for (const auto& n : names) {
        const std::filesystem::path p = sample_file(n);
        // ASSERT stops at the first missing file, because the throwing file_size below would raise
        // an exception on a missing path.
        ASSERT_TRUE(std::filesystem::is_regular_file(p)) << p;
        EXPECT_GT(std::filesystem::file_size(p), 0u) << p;
    }
}

// Every table of every database, read whole by mdb-export.
TEST(SampleFiles, MdbExportReadsEveryTable) {
    // Tables every inventory database holds, whatever its version.
    const std::vector<std::string> inventory_tables = {"Segment", "SegArea",        "Area",     "District",
                                                       "Region",  "Class_Category", "SegClass", "Landmark"};
    struct Case {
        std::string file;
        std::vector<std::string> tables;
    };
    // The all-versions database comes first and holds one table.
    std::vector<Case> cases = {{"segallversions.mdb", {"SegmentAllVersions"}}};
    for (const auto& v : kVersions) {
        auto tables = inventory_tables;
        // Versions 201807 and later also have the two intersection tables, so they expect ten
        // tables and 200704 and 201404 expect eight.
        if (v >= "201807") tables.insert(tables.end(), {"Intersection", "Landmark-Intersection"});
        cases.push_back({inventory(v), tables});
    }
    // Each geometry database holds just the point table.
    for (const auto& v : kGeometryVersions) cases.push_back({geometry(v), {"SegLatLonKm"}});
    for (const auto& c : cases) {
        auto names = table_names(c.file);
        auto wanted = c.tables;
        // Both lists are sorted so the listing order does not matter. The equality then demands
        // exactly these tables, with none extra.
        std::sort(names.begin(), names.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(names, wanted) << c.file;
        // Every table must export at least one row.
        for (const auto& t : c.tables) EXPECT_FALSE(export_table(c.file, t).empty()) << c.file << " " << t;
    }
}

// version -> segment -> length, as each file has it.
using Lengths = std::map<std::string, std::map<std::string, double>>;

// Reference lengths from SegAllVersions.csv, keyed by version and then by segment. r.at throws if
// a column is missing. A repeated version and segment pair keeps the length of its last row.
Lengths csv_lengths() {
    Lengths out;
    for (const auto& r : csv_rows(read_sample_text("SegAllVersions.csv")))
        out[r.at("HMZVersion")][r.at("Segment")] = number(r.at("Length"));
    return out;
}

// Equal sizes at both levels, together with every key of a being found in b, rule out extra keys
// in b. An ASSERT failure returns from this helper only, and the calling test goes on to its next
// comparison.
void expect_same_lengths(const Lengths& a, const Lengths& b, const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (const auto& [v, segs] : a) {
        ASSERT_TRUE(b.count(v)) << what << " lacks version " << v;
        const auto& other = b.at(v);
        ASSERT_EQ(segs.size(), other.size()) << what << " version " << v;
        for (const auto& [s, len] : segs) {
            ASSERT_TRUE(other.count(s)) << what << " lacks " << v << " " << s;
            // Lengths are in km, so 1e-4 allows a tenth of a metre.
            EXPECT_NEAR(len, other.at(s), 1e-4) << what << " " << v << " " << s;
        }
    }
}

TEST(SampleLengths, AgreeInEveryFile) {
    const Lengths csv = csv_lengths();
    // The CSV must hold all four versions, so the comparisons below cover each of them.
    ASSERT_EQ(csv.size(), kVersions.size());

    Lengths all_versions;
    // Same keying as the CSV, read from the all-versions table's own version column.
    for (const auto& r : export_table("segallversions.mdb", "SegmentAllVersions"))
        all_versions[r.at("HMZVersion")][r.at("Segment")] = number(r.at("Length"));
    expect_same_lengths(csv, all_versions, "segallversions.mdb");

    // The inventories have no version column, so the version comes from the file the rows were
    // exported from.
    Lengths inventories;
    for (const auto& v : kVersions)
        for (const auto& r : export_table(inventory(v), "Segment"))
            inventories[v][r.at("Segment")] = number(r.at("Length"));
    expect_same_lengths(csv, inventories, "the inventory databases");
}

// A segment's points start at km 0 and end at its length, in row order, and
// lie in the mapped region; every segment of the version has them.
TEST(SampleGeometry, PointsLieOnEverySegmentsLength) {
    const Lengths csv = csv_lengths();
    for (const auto& v : kGeometryVersions) {
        // Points are grouped per segment in export order. The RowNum and Km_Scaled checks below
        // rely on that order being kept.
        std::map<std::string, std::vector<Row>> points;
        for (const auto& r : export_table(geometry(v), "SegLatLonKm")) points[r.at("Segment")].push_back(r);
        // Equal counts plus every CSV segment being found means the geometry has no extra segment.
        ASSERT_EQ(points.size(), csv.at(v).size()) << v;
        for (const auto& [seg, len] : csv.at(v)) {
            ASSERT_TRUE(points.count(seg)) << v << " " << seg;
            const auto& rows = points.at(seg);
            // A segment needs at least a start point and an end point.
            ASSERT_GE(rows.size(), 2u) << seg;
            EXPECT_EQ(number(rows.front().at("Km_Scaled")), 0.0) << seg;
            EXPECT_NEAR(number(rows.back().at("Km_Scaled")), len, 1e-4) << seg;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                // RowNum counts from 1 with no gap, matching the export order.
                EXPECT_EQ(number(rows[i].at("RowNum")), static_cast<double>(i + 1)) << seg;
                if (i > 0) {
                    // Strictly increasing, so no two points of a segment share a km.
                    EXPECT_GT(number(rows[i].at("Km_Scaled")), number(rows[i - 1].at("Km_Scaled"))) << seg;
                }
                const double lat = number(rows[i].at("Latitude")), lon = number(rows[i].at("Longitude"));
                // A plain latitude and longitude box in degrees.
                EXPECT_TRUE(lat > 49 && lat < 52 && lon > -124 && lon < -118) << seg << " " << lat << "," << lon;
            }
            // The measured length stays within a few metres per km of the inventory's.
            EXPECT_NEAR(number(rows.back().at("Km_Calc")), len, len * 0.01) << seg;
        }
    }
}

// Each group's match points run over its segment's whole length in the version
// before and land on lengths of the target version; a devolved segment is gone
// from its target and a segment that goes on keeps a point on itself.
TEST(SampleTables, MatchPointsLieOnTheLengths) {
    const Lengths len = csv_lengths();
    std::map<std::string, std::string> before;
    // Maps each version to the one before it; 200704 has no entry, so a group whose target is
    // 200704 fails the ASSERT below.
    for (std::size_t i = 1; i < kVersions.size(); ++i) before[kVersions[i]] = kVersions[i - 1];
    std::map<std::string, std::vector<std::vector<std::string>>> points;
    std::istringstream matches(read_sample_text("HMZ_Transform_Match.csv"));
    // Every line is read as data and split once for the key and once for the row. Fields in use: 1
    // is the group number, 3 the km on the old segment, 4 the target segment and 5 the km on it.
    for (std::string line; std::getline(matches, line);) points[csv_fields(line).at(1)].push_back(csv_fields(line));
    std::istringstream groups(read_sample_text("HMZ_Transform_Group.csv"));
    int n = 0;
    // n counts every line of the group file, and the test ends by requiring seven.
    for (std::string line; std::getline(groups, line); ++n) {
        const auto g = csv_fields(line);
        // Field 5 is a segment of the version before the target, and field 6 set to "1" marks a
        // group whose segment leaves the network.
        const std::string number = g.at(0), target = g.at(1), seg = g.at(5);
        ASSERT_TRUE(before.count(target)) << line;
        const auto& from = len.at(before.at(target));
        const auto& to = len.at(target);
        ASSERT_TRUE(from.count(seg)) << line;
        // Such a group must leave no trace: the segment is absent from the target and no match
        // point carries its number.
        if (g.at(6) == "1") {
            EXPECT_FALSE(to.count(seg)) << line;
            EXPECT_FALSE(points.count(number)) << line;
            continue;
        }
        // points.at throws if a group that goes on has no match points, which fails the test.
        const auto& pts = points.at(number);
        // The points must run, in file order, from km 0 to the old segment's full length.
        EXPECT_EQ(number_of(pts.front().at(3)), 0.0) << line;
        EXPECT_NEAR(number_of(pts.back().at(3)), from.at(seg), 1e-4) << line;
        for (const auto& p : pts) {
            // Each point must land on a segment of the target version, at a km from 0 up to that
            // segment's length plus 1e-4.
            ASSERT_TRUE(to.count(p.at(4))) << line << " to " << p.at(4);
            EXPECT_GE(number_of(p.at(5)), 0.0) << line;
            EXPECT_LE(number_of(p.at(5)), to.at(p.at(4)) + 1e-4) << line;
        }
        // A segment that still exists must map at least one point onto itself. One that is gone
        // must map no point onto itself.
        const bool goes_on = to.count(seg) > 0;
        const bool maps_to_itself =
            std::any_of(pts.begin(), pts.end(), [&](const std::vector<std::string>& p) { return p.at(4) == seg; });
        EXPECT_EQ(goes_on, maps_to_itself) << line;
    }
    EXPECT_EQ(n, 7);
}

// A landmark lies on its segment's centreline where the geometry puts its km.
TEST(SampleGeometry, LandmarksLieOnTheCentreline) {
    for (const auto& v : kGeometryVersions) {
        std::map<std::string, std::vector<Row>> points;
        for (const auto& r : export_table(geometry(v), "SegLatLonKm")) points[r.at("Segment")].push_back(r);
        int checked = 0;
        for (const auto& l : export_table(inventory(v), "Landmark")) {
            // Landmarks without a latitude have no place; they are skipped and do not count
            // towards checked.
            if (l.at("Latitude").empty()) continue;
            // at throws if a landmark's segment has no geometry, which fails the test.
            const auto& pts = points.at(l.at("Segment"));
            const double km = number(l.at("Km"));
            // Finds the first point from index 1 whose km is not below the landmark's, stopping at
            // the last point. With points at 0, 0.2 and 0.4 and a landmark at 0.3, the search
            // stops at i = 2, so k0 is 0.2, k1 is 0.4 and f is 0.5.
            std::size_t i = 1;
            while (i + 1 < pts.size() && number(pts[i].at("Km_Scaled")) < km) ++i;
            const double k0 = number(pts[i - 1].at("Km_Scaled")), k1 = number(pts[i].at("Km_Scaled"));
            // The k1 > k0 test avoids dividing by zero for a span of no length.
            const double f = k1 > k0 ? (km - k0) / (k1 - k0) : 0;
            // Linear interpolation in degrees between the two bracketing points.
            const double lat = number(pts[i - 1].at("Latitude")) +
                               f * (number(pts[i].at("Latitude")) - number(pts[i - 1].at("Latitude")));
            const double lon = number(pts[i - 1].at("Longitude")) +
                               f * (number(pts[i].at("Longitude")) - number(pts[i - 1].at("Longitude")));
            // Within 2 m: the points are 200 m apart on a gently winding line.
            EXPECT_NEAR(number(l.at("Latitude")), lat, 2e-5) << v << " landmark " << l.at("ID");
            // At about 50° north a degree of longitude is cos 50° ≈ 0.64 times a degree of
            // latitude. So 3e-5° of longitude (about 2.1 m) and 2e-5° of latitude (about 2.2 m)
            // are nearly the same ground distance.
            EXPECT_NEAR(number(l.at("Longitude")), lon, 3e-5) << v << " landmark " << l.at("ID");
            ++checked;
        }
        // More than 60 placed landmarks per version, so skipping unplaced ones cannot leave the
        // test checking next to nothing.
        EXPECT_GT(checked, 60) << v;
    }
}

// A landmark has one place in every version, whatever its km there; the
// segment ends at a node meet (one-way carriageways side by side, 12 m apart).
TEST(SampleGeometry, LandmarksAndNodesKeepTheirPlaceInEveryVersion) {
    struct Place {
        std::string version, segment, km;
        double lat = 0, lon = 0;
    };
    // Flat-earth distance with about 111.2 km per degree, and longitude scaled by the cosine of
    // the mean latitude. At 50°, 0.0001° of longitude comes to about 7.1 m.
    auto metres = [](const Place& a, const Place& b) {
        const double dy = (b.lat - a.lat) * 111193.0;
        const double dx = (b.lon - a.lon) * 111193.0 * std::cos((a.lat + b.lat) / 2 * M_PI / 180);
        return std::hypot(dx, dy);
    };
    // by_id gathers a landmark's places over all versions. by_node gathers every place whose
    // description starts with "Node ", whatever its ID.
    std::map<std::string, std::vector<Place>> by_id, by_node;
    for (const auto& v : kVersions)
        for (const auto& l : export_table(inventory(v), "Landmark")) {
            if (l.at("Latitude").empty()) continue;
            const Place p{v, l.at("Segment"), l.at("Km"), number(l.at("Latitude")), number(l.at("Longitude"))};
            by_id[l.at("ID")].push_back(p);
            // rfind from position 0 is a prefix test.
            if (l.at("Description").rfind("Node ", 0) == 0) by_node[l.at("Description")].push_back(p);
        }
    int in_several = 0;
    for (const auto& [id, places] : by_id) {
        // Every place is compared with the landmark's first one, so all of them lie within 1 m of
        // it.
        for (const auto& p : places)
            EXPECT_LT(metres(places.front(), p), 1.0)
                << "landmark " << id << ": " << places.front().version << " " << places.front().segment << " km "
                << places.front().km << ", " << p.version << " " << p.segment << " km " << p.km;
        // Counts landmarks that appear in more than one version; only those make the 1 m check
        // mean anything.
        in_several += places.size() > 1;
    }
    EXPECT_GT(in_several, 60);
    // Every pair of a node's places is checked, including a place with itself. The 13 m limit is
    // the 12 m carriageway spacing plus 1 m.
    for (const auto& [node, places] : by_node)
        for (const auto& a : places)
            for (const auto& b : places)
                EXPECT_LT(metres(a, b), 13.0) << node << ": " << a.version << " " << a.segment << " km " << a.km << ", "
                                              << b.version << " " << b.segment << " km " << b.km;
}

// The facts the read-me promises and other tests build on.
TEST(SampleAllVersions, SpecialSegmentsAreThere) {
    std::map<std::string, std::vector<Row>> by_segment;
    for (const auto& r : export_table("segallversions.mdb", "SegmentAllVersions"))
        by_segment[r.at("Segment")].push_back(r);
    // Rows are sorted by version string, so front() is a segment's oldest row and back() its
    // newest.
    for (auto& [s, rows] : by_segment)
        std::sort(rows.begin(), rows.end(),
                  [](const Row& a, const Row& b) { return a.at("HMZVersion") < b.at("HMZVersion"); });
    // The last version in which the segment appears.
    auto latest = [&](const std::string& s) { return by_segment.at(s).back().at("HMZVersion"); };

    ASSERT_TRUE(by_segment.count("0550"));
    EXPECT_EQ(latest("9060"), "200704");  // devolved before 200806
    // Both segments last appear in 201807 and are gone from 202004.
    EXPECT_EQ(latest("0990"), "201807");
    EXPECT_EQ(latest("0510"), "201807");
    // 0515 first appears in the newest version, effective from that version's date.
    EXPECT_EQ(by_segment.at("0515").front().at("HMZVersion"), "202004");
    EXPECT_EQ(by_segment.at("0515").front().at("Effective_Date"), "2020-04-01");
    EXPECT_EQ(by_segment.at("0010").front().at("Effective_Date"), "");
    EXPECT_EQ(by_segment.at("0530").front().at("Effective_Date"), "2014-04-01");
    // 0601's earliest row names 0602 as its opposite segment.
    EXPECT_EQ(by_segment.at("0601").front().at("Opposite_Segment"), "0602");

    // Numbered, lettered and unnumbered (900 and up) highways.
    std::set<std::string> highways;
    // Key is number plus letter from each segment's newest row; "97" with "A" gives "97A", and an
    // empty letter leaves the number alone.
    for (const auto& [s, rows] : by_segment)
        highways.insert(rows.back().at("Highway_Number") + rows.back().at("Highway_Letter"));
    for (const char* h : {"1", "5", "97", "97A", "99", "901B", "905"}) EXPECT_TRUE(highways.count(h)) << h;
}

TEST(SampleLegs, EveryRowNamesALandmarkOfTheOlderVersions) {
    std::set<std::string> landmarks;
    for (const auto& v : kVersions) {
        // Only 200704 and 201404 pass this string comparison.
        if (v >= "201807") continue;
        for (const auto& r : export_table(inventory(v), "Landmark")) landmarks.insert(r.at("ID"));
    }
    const auto rows = csv_rows(read_sample_text("Landmark-Intersection_Legs_Pre2018.csv"));
    ASSERT_GT(rows.size(), 11u);  // enough that a search narrows before it scans
    int empty_legs = 0;
    bool unsorted = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(landmarks.count(rows[i].at("Landmark_ID"))) << rows[i].at("Landmark_ID");
        // Counts rows whose Legs field is empty; exactly one is required below.
        empty_legs += rows[i].at("Legs").empty();
        // Flags any descent in numeric ID order. The test then requires one, so the file must not
        // be sorted by ID.
        if (i > 0 && number(rows[i].at("Landmark_ID")) < number(rows[i - 1].at("Landmark_ID"))) unsorted = true;
    }
    EXPECT_EQ(empty_legs, 1);
    EXPECT_TRUE(unsorted);
}

// ---- The translation library on the sample's tables ---------------------

class SampleTranslation : public ::testing::Test {
protected:
    // Runs once for the suite. It loads the library into the shared lib_, then calls init with ndp
    // 2, a one-character blank and the sample folder.
    static void SetUpTestSuite() {
        trtest::work_dir();
        ASSERT_NO_FATAL_FAILURE(trtest::load_library(HEMZSHIFT8_LIBRARY, lib_));
        const int32_t ndp = 2;
        const std::string folder = SAMPLE_DIR;
        // Strings go with explicit lengths, as in every library call here, rather than relying on
        // a terminator.
        lib_.init(&ndp, " ", 1, folder.c_str(), static_cast<int32_t>(folder.size()));
    }

    // Both pads and cuts to exactly n characters: pad("202004", 10) appends four spaces, and
    // pad("abcdef", 4) gives "abcd".
    static std::string pad(std::string s, std::size_t n) {
        s.resize(n, ' ');
        return s;
    }

    // A translated location: the 4-character segment, its km, the steps value and two flags.
    struct Result {
        std::string segment;
        float km = 0;
        int32_t steps = 0;
        bool obs = false, split = false;
    };

    // Pads each input to the width the library is told. The 4-character output is copied whole, so
    // padding stays, as in "DEL ". The km is passed as the address of this call's own copy.
    static Result forward(const std::string& date, const std::string& seg, const std::string& code, float km) {
        const std::string d = pad(date, 10), s = pad(seg, 4), c = pad(code, 1);
        char out[4];
        Result r;
        uint8_t obs = 0, split = 0;
        // The uint8_t flags are turned into bool after the call.
        lib_.forward(d.data(), 10, s.data(), 4, c.data(), 1, &km, out, 4, &r.km, &obs, &r.steps, &split);
        r.segment.assign(out, 4);
        r.obs = obs != 0;
        r.split = split != 0;
        return r;
    }

    // Same as forward, plus a target version padded to 10.
    static Result to_version(const std::string& date, const std::string& seg, const std::string& code, float km,
                             const std::string& target) {
        const std::string d = pad(date, 10), s = pad(seg, 4), c = pad(code, 1), t = pad(target, 10);
        char out[4];
        Result r;
        uint8_t obs = 0, split = 0;
        lib_.to_version(d.data(), 10, s.data(), 4, c.data(), 1, &km, t.data(), 10, out, 4, &r.km, &obs, &r.steps,
                        &split);
        r.segment.assign(out, 4);
        r.obs = obs != 0;
        r.split = split != 0;
        return r;
    }

    // One library instance shared by all tests of the fixture, loaded and initialised once in
    // SetUpTestSuite.
    static trtest::Library lib_;
};

// A non-inline static data member needs this out-of-class definition.
trtest::Library SampleTranslation::lib_;

TEST_F(SampleTranslation, InitialisesWithoutError) {
    // Starts at -1, so a call that writes nothing cannot pass.
    int32_t number = -1;
    char message[200];
    lib_.error(&number, message, sizeof message);
    // The whole 200-byte buffer is shown, whether or not it is terminated.
    EXPECT_EQ(number, 0) << std::string(message, sizeof message);
    char last[12];
    lib_.last_target(last, sizeof last);
    // All 12 bytes are compared, so the newest version must come back with its padding.
    EXPECT_EQ(std::string(last, 12), pad("202004", 12));
}

TEST_F(SampleTranslation, ForwardThroughEachChange) {
    struct Case {
        const char* what;
        const char* date;
        const char* seg;
        const char* code;
        float km;
        const char* out_seg;
        float out_km;
        int steps;
        bool obs, split;
    };
    // The 0020 cases fit a stretched range. 3.00 keeps its km, 5.00 becomes 5.40, and after the
    // range every km moves by 0.80, so 8.00 becomes 8.80.
    const Case cases[] = {
        {"remapped range", "2010-06-01", "0020", " ", 5.00f, "0020", 5.40f, 1, true, false},
        {"before the remapped range", "2010-06-01", "0020", " ", 3.00f, "0020", 3.00f, 1, true, false},
        {"after the remapped range", "2010-06-01", "0020", " ", 8.00f, "0020", 8.80f, 1, true, false},
        {"the segment's begin", "2010-06-01", "0020", " ", 0.00f, "0020", 0.00f, 1, false, false},
        {"devolved before 200806", "2010-06-01", "9060", " ", 1.20f, "DEL ", -3.0f, 1, false, false},
        {"cut, first part", "2015-01-01", "0975", " ", 3.30f, "0975", 3.30f, 1, false, false},
        {"cut, at the cut", "2015-01-01", "0975", " ", 6.00f, "0975", 6.00f, 1, false, false},
        {"cut, second part", "2015-01-01", "0975", " ", 7.70f, "0976", 1.70f, 1, false, false},
        {"split northbound", "2015-01-01", "0600", "N", 1.80f, "0601", 1.80f, 1, false, true},
        {"split southbound", "2015-01-01", "0600", "s", 1.80f, "0602", 5.67f, 1, false, true},
        {"split, no direction", "2015-01-01", "0600", " ", 1.80f, "0600", 1.80f, 0, false, true},
        {"renumbered", "2019-01-01", "0510", " ", 3.00f, "0515", 3.00f, 1, false, false},
        {"renumbered, from the oldest version", "2008-01-01", "0510", " ", 8.75f, "0515", 8.75f, 1, false, false},
        {"devolved in 202004", "2019-01-01", "0990", " ", 2.40f, "DEL ", -3.0f, 1, false, false},
        {"unchanged", "2010-06-01", "0550", " ", 2.20f, "0550", 2.20f, 0, false, false},
    };
    for (const auto& c : cases) {
        const Result r = forward(c.date, c.seg, c.code, c.km);
        EXPECT_EQ(r.segment, c.out_seg) << c.what;
        // EXPECT_FLOAT_EQ allows 4 ULPs, so the expected kms are written as float literals.
        EXPECT_FLOAT_EQ(r.km, c.out_km) << c.what;
        // steps is 0 for a segment that is unchanged or split without a direction, and 1 for each
        // single change here.
        EXPECT_EQ(r.steps, c.steps) << c.what;
        EXPECT_EQ(r.obs, c.obs) << c.what;
        EXPECT_EQ(r.split, c.split) << c.what;
    }
}

TEST_F(SampleTranslation, ToVersionForwardsAndBack) {
    struct Case {
        const char* what;
        const char* date;
        const char* seg;
        const char* code;
        float km;
        const char* target;
        const char* out_seg;
        float out_km;
    };
    // An empty date is padded to ten blanks. A location that cannot reach its target comes back as
    // "OFF " with km -1.
    const Case cases[] = {
        {"renumbered, back", "", "0515", " ", 3.00f, "201807", "0510", 3.00f},
        {"renumbered, forward", "", "0510", " ", 3.00f, "202004", "0515", 3.00f},
        {"remapped, back", "2019-01-01", "0020", " ", 5.40f, "200704", "0020", 5.00f},
        {"remapped, valid as it is", "", "0020", " ", 5.40f, "200704", "0020", 5.40f},
        {"cut, back", "", "0976", " ", 1.70f, "200704", "0975", 7.70f},
        {"split southbound, back", "", "0602", " ", 5.67f, "201404", "0600", 1.80f},
        {"split northbound, forward", "", "0600", "N", 2.00f, "202004", "0601", 2.00f},
        {"split without a direction", "", "0600", " ", 2.00f, "202004", "OFF ", -1.0f},
        {"devolved", "", "9060", " ", 1.20f, "202004", "OFF ", -1.0f},
        {"devolved, its own version", "", "9060", " ", 1.20f, "200704", "9060", 1.20f},
    };
    for (const auto& c : cases) {
        const Result r = to_version(c.date, c.seg, c.code, c.km, c.target);
        EXPECT_EQ(r.segment, c.out_seg) << c.what;
        EXPECT_FLOAT_EQ(r.km, c.out_km) << c.what;
    }
}

// Every segment of every version is known to the library with its length.
TEST_F(SampleTranslation, ChecksEveryLocationAgainstItsVersion) {
    for (const auto& [v, segs] : csv_lengths()) {
        const std::string ver = pad(v, 10);
        for (const auto& [s, len] : segs) {
            struct Probe {
                float km;
                int32_t status;
            };
            // For a segment of 5.00 km the probes are 0, 2.5, 5.0 and 5.01, expecting statuses 0,
            // 1, 2 and -2. Each length is converted to float before the call.
            const Probe probes[] = {{0.0f, 0},
                                    {static_cast<float>(len / 2), 1},
                                    {static_cast<float>(len), 2},
                                    {static_cast<float>(len + 0.01), -2}};
            for (const auto& p : probes) {
                // Pre-set to 99, so a call that leaves the status alone fails.
                int32_t status = 99;
                float km = p.km;
                // s.data() is passed as 4 characters, which every segment code in the CSV has.
                lib_.check(ver.data(), 10, s.data(), 4, &km, &status);
                EXPECT_EQ(status, p.status) << v << " " << s << " km " << p.km;
            }
        }
    }
    int32_t status = 99;
    float km = 1.0f;
    // A segment that exists only in older versions gives -1 in the newest version.
    lib_.check(pad("202004", 10).data(), 10, "0510", 4, &km, &status);
    EXPECT_EQ(status, -1);  // renumbered away
}

TEST_F(SampleTranslation, EndDates) {
    struct Case {
        const char* seg;
        const char* end;
    };
    // Segments still in the newest version get ten blanks, and the others the day before the
    // version that drops them.
    const Case cases[] = {{"0510", "2020-03-31"}, {"9060", "2014-03-31"}, {"0990", "2020-03-31"},
                          {"0600", "2018-06-30"}, {"0020", "          "}, {"0975", "          "},
                          {"0010", "          "}};
    for (const auto& c : cases) {
        char out[10];
        // The 10 characters are written unterminated and compared whole.
        lib_.end_date(c.seg, 4, out, 10);
        EXPECT_EQ(std::string(out, 10), c.end) << c.seg;
    }
}

}  // namespace
