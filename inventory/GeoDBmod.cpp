#include "inventory/GeoDBmod.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "common/Brellinlib.h"
#include "common/DataFolders.h"
#include "common/FileNumbers.h"
#include "common/TessawinMod.h"
#include "common/text_util.h"
#include "inventory/geo_points.h"
#include "platform/text/text_case.h"
#include "platform/ui/ui.h"

db::Database& GeoDB_db = *new db::Database;
std::string GeoDB_DataSource;
std::string GeoDB_Folder;
std::string GeoDB_ShortName;
std::string GeoDB_FileName;
std::string GeoDB_HMZversion;
int16_t GeoDB_Failed = 0;
int16_t GeoDB_LogFileNo = 0;

namespace {

using geo_points::GeoPoint;
using geo_points::Points;

// A segment's points are read once and kept until the database is closed:
// the database is read-only and stays open.
struct SegmentPoints {
    geo_points::SegmentTable by_segment[2];  // [useScaled]
    std::size_t points = 0;
    // Points read one segment at a time, and the table's rows (-1: not
    // counted yet), for the choice of reading the whole table at once.
    std::size_t points_read_singly[2] = {0, 0};
    long long table_rows = -1;
    bool whole_table[2] = {false, false};
    // Lookups that reached the points, and the lookup count up to which the
    // caller expects to go on (0: no estimate given).
    long long lookups[2] = {0, 0};
    long long expected_end = 0;
    // Segments the caller will look up next, read side by side at the first
    // of them not read yet, on these other connections to the database.
    std::vector<std::string> ahead;
    std::vector<db::Database> readers;

    // The table's row count and the other connections belong to the open
    // database and are kept, as are the run's lookups, its estimate and the
    // segments it said come next.
    void clear() {
        SegmentPoints was = std::move(*this);
        *this = SegmentPoints();
        table_rows = was.table_rows;
        lookups[0] = was.lookups[0];
        lookups[1] = was.lookups[1];
        expected_end = was.expected_end;
        ahead = std::move(was.ahead);
        readers = std::move(was.readers);
    }
};

SegmentPoints& cache() {
    static SegmentPoints c;
    return c;
}

// Moves on whenever the open database may change.
uint64_t& Generation() {
    static uint64_t generation = 0;
    return generation;
}

// Enough for the whole geometry of the province (about 10 million points).
constexpr std::size_t kMaxCachedPoints = 16'000'000;
// The parts the whole table is read in, side by side.
std::size_t TableParts() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}
// Once a run has read this share of the table a segment at a time, the rest
// is read in one pass: a segment at a time costs about three times a pass's
// share per point, so a run never pays much more than twice what the better
// of the two ways would have cost it, and a small extract reads only its own.
constexpr std::size_t kWholeTableShare = 3;
// Fewer points than this are never worth counting the table for.
constexpr std::size_t kFewPoints = 200'000;
// With the run's remaining lookups estimated by the caller, the choice is
// made once this many points have been read one segment at a time: the
// points a lookup reads so far tell how much of the table the rest of the
// run would read a segment at a time. Reading half of the table that way
// costs about a pass.
constexpr std::size_t kSamplePoints = 10'000;
constexpr double kPassShare = 0.5;

// Reads every segment not read yet in one pass.
void ReadWholeTable(bool useScaled) {
    SegmentPoints& c = cache();
    c.ahead.clear();
    c.readers.clear();
    c.points += geo_points::ReadEverySegment(GeoDB_db, useScaled, static_cast<int>(TableParts()),
                                             c.by_segment[useScaled ? 1 : 0]);
    c.whole_table[useScaled ? 1 : 0] = true;
}

// The table's rows: a copy numbers them from 1 without gaps, so the ends of
// its rowids tell at once what counting would take a pass over an index for.
long long TableRows() {
    if (GeoDB_db.is_cached_copy()) {
        // Each end by a query of its own: SQLite reads one end of the table
        // only for a lone MIN or MAX.
        db::Recordset r = GeoDB_db.open_recordset(
            "SELECT (SELECT MAX(rowid) FROM SegLatLonKm) - (SELECT MIN(rowid) FROM SegLatLonKm) + 1");
        if (!r.field(0).is_null()) return r.field(0).as_long();
    }
    return GeoDB_db.open_recordset("SELECT COUNT(*) FROM SegLatLonKm").field(0).as_long();
}

// Whether the run has read enough segments one by one that reading the rest
// in one pass is quicker, and the whole table fits in the cache.
bool TimeForWholeTable(bool useScaled) {
    SegmentPoints& c = cache();
    const int u = useScaled ? 1 : 0;
    if (c.whole_table[u]) return false;
    const long long remaining = c.expected_end - c.lookups[u];
    const bool estimated = remaining > 0 && c.points_read_singly[u] >= kSamplePoints && c.lookups[u] > 0;
    if (!estimated && c.points_read_singly[u] < kFewPoints) return false;
    if (GeoDB_TableRows() <= 0 || static_cast<std::size_t>(c.table_rows) + c.points > kMaxCachedPoints) return false;
    if (c.points_read_singly[u] >= static_cast<std::size_t>(c.table_rows) / kWholeTableShare) return true;
    if (!estimated) return false;
    // Segments met evenly: the rest of the run meets this share of the
    // segments not read yet.
    const double rows = static_cast<double>(c.table_rows);
    const double perLookup = static_cast<double>(c.points_read_singly[u]) / static_cast<double>(c.lookups[u]);
    const double unread = std::max(0.0, rows - static_cast<double>(c.points));
    const double ahead = unread * -std::expm1(-static_cast<double>(remaining) * perLookup / rows);
    return static_cast<double>(c.points_read_singly[u]) + ahead >= rows * kPassShare;
}

const Points& Keep(bool useScaled, const std::string& key, Points pts);

// Reads the segments the caller said come next and not read yet, side by
// side on connections of their own; one that cannot be read so is left for
// its lookup.
void ReadAhead(bool useScaled) {
    SegmentPoints& c = cache();
    const std::vector<std::string> asked = std::move(c.ahead);
    c.ahead.clear();
    const auto& map = c.by_segment[useScaled ? 1 : 0];
    std::vector<std::string> segs, keys;
    std::unordered_set<std::string> seen;
    for (const std::string& seg : asked) {
        std::string key = text::ascii_upper_case(seg);
        if (map.count(key) > 0 || !seen.insert(key).second) continue;
        segs.push_back(seg);
        keys.push_back(std::move(key));
    }
    // One segment is read as quickly by its lookup.
    if (segs.size() < 2) return;
    try {
        while (c.readers.size() < TableParts()) c.readers.push_back(GeoDB_db.another_connection());
    } catch (const db::Error&) {
    }
    if (c.readers.empty()) return;
    std::vector<std::optional<Points>> read = geo_points::ReadSegmentsKept(c.readers, useScaled, segs);
    for (std::size_t i = 0; i < segs.size(); ++i)
        if (read[i]) Keep(useScaled, keys[i], std::move(*read[i]));
}

// The segment's points, read when not kept yet. They stay where they are
// while other segments are added; only a clear of the cache (when it is
// full, at a later read, or when the database closes) drops them, so a
// caller uses them before its next call.
const Points& PointsOf(bool useScaled, const std::string& seg) {
    auto& map = cache().by_segment[useScaled ? 1 : 0];
    // Segment codes compare without regard to case in the database.
    const std::string key = text::ascii_upper_case(seg);
    if (const Points* at = map.find(key)) return *at;
    if (TimeForWholeTable(useScaled)) {
        ReadWholeTable(useScaled);
        if (const Points* at = map.find(key)) return *at;
    } else if (!cache().ahead.empty()) {
        ReadAhead(useScaled);
        if (const Points* at = map.find(key)) return *at;
    }

    Points pts;
    if (!geo_points::ReadSegmentKept(GeoDB_db, useScaled, seg, pts))
        pts = geo_points::ReadSegment(GeoDB_db, useScaled, seg);
    return Keep(useScaled, key, std::move(pts));
}

const Points& Keep(bool useScaled, const std::string& key, Points pts) {
    auto& map = cache().by_segment[useScaled ? 1 : 0];
    if (cache().points + pts.size() > kMaxCachedPoints) cache().clear();
    cache().points += pts.size();
    if (!cache().whole_table[useScaled ? 1 : 0]) cache().points_read_singly[useScaled ? 1 : 0] += pts.size();
    return map.emplace(key, std::move(pts));
}

// The first point from the second on whose km is at or past km, or the
// end: the search starts where km would lie were the points evenly spaced,
// steps a few points from there, and halves what is left, so most lookups
// touch two or three places of the segment's points.
std::size_t FirstAtOrPast(const Points& pts, float km) {
    const std::size_t n = pts.size();
    if (n < 2) return n;
    const auto before = [](const GeoPoint& p, float k) { return p.km < k; };
    const float first = pts[1].km, last = pts[n - 1].km;
    std::size_t g = 1;
    if (last > first && km > first) {
        const double at =
            1.0 + (static_cast<double>(km) - first) / (static_cast<double>(last) - first) * static_cast<double>(n - 2);
        g = at >= static_cast<double>(n - 1) ? n - 1 : static_cast<std::size_t>(at);
    }
    // pts[g] is at or past km: the answer is g or before it.
    constexpr int kSteps = 4;
    if (!(pts[g].km < km)) {
        for (int s = 0; s < kSteps; ++s) {
            if (g == 1 || pts[g - 1].km < km) return g;
            --g;
        }
        return static_cast<std::size_t>(
            std::lower_bound(pts.begin() + 1, pts.begin() + static_cast<std::ptrdiff_t>(g), km, before) - pts.begin());
    }
    // pts[g] is before km: the answer is past it.
    for (int s = 0; s < kSteps; ++s) {
        ++g;
        if (g == n || !(pts[g].km < km)) return g;
    }
    return static_cast<std::size_t>(
        std::lower_bound(pts.begin() + static_cast<std::ptrdiff_t>(g) + 1, pts.end(), km, before) - pts.begin());
}

void Log(const std::string& text) {
    if (GeoDB_LogFileNo > 0) Print_FileNo(GeoDB_LogFileNo, text);
}

// Steps 2 to 4 of the search: the folder and the name; false when the search
// ends without a file.
bool ChooseFile(const std::string& datasource) {
    const std::string pattern = datasource + "_HMZ*_SegGeometry.mdb";
    GeoDB_Folder = AppFolder;
    if (Files_Matching(GeoDB_Folder + pattern).empty()) {
        GeoDB_Folder = Data_Folder(DataKind::Geometry);
        if (Files_Matching(GeoDB_Folder + pattern).empty()) {
            auto answer = ui::MsgBox("Cannot find a geometry database file matching: " + GeoDB_Folder + pattern +
                                         Data_Folder_Setting_Note(DataKind::Geometry),
                                     ui::vbOKCancel | ui::vbExclamation, "Error");
            if (answer == ui::vbCancel) {
                GeoDB_Failed = -1;
                GeoDB_Folder.clear();
                Data_Folder_Given_Up(DataKind::Geometry);
                return false;
            }
            GeoDB_Folder.clear();
        }
    }

    if (!GeoDB_Folder.empty()) {
        std::string best, bestName;
        for (const auto& name : Files_Matching(GeoDB_Folder + pattern)) {
            std::string v = GeoDB_VersionOfFile(name);
            if (!v.empty() && v > best) {
                best = v;
                bestName = name;
            }
        }
        if (best.empty()) {
            ui::MsgBox("Error: could not find GeoDB file for " + GeoDB_Folder + pattern, ui::vbExclamation, "GeoDB");
            GeoDB_Failed = -1;
            return false;
        }
        GeoDB_HMZversion = best;
        // The name as it is on disk: one rebuilt from the key and the version
        // would miss a file whose case differs.
        GeoDB_ShortName = bestName;
        GeoDB_FileName = GeoDB_Folder + GeoDB_ShortName;
        if (GeoDB_LogFileNo <= 0) {
            GeoDB_FileName = ui::InputBox("Open HMZ Segment geometry database: ", "GeoDB_FindFile", GeoDB_FileName);
            if (GeoDB_FileName.empty()) return false;
        }
        return true;
    }

    GeoDB_FileName = ui::InputBox("Enter fule file name of HMZ Segment geometry database: ", "GeoDB_FindFile", "");
    if (GeoDB_FileName.empty()) {
        GeoDB_Failed = -1;
        Data_Folder_Given_Up(DataKind::Geometry);
        return false;
    }
    GeoDB_ShortName = FileNamePart(GeoDB_FileName);
    GeoDB_HMZversion = ui::InputBox("Enter HMZ version of that geometry: ", "GeoDB_FindFile", "");
    if (!(GeoDB_HMZversion.size() == 6 && AllDigits(GeoDB_HMZversion))) {
        // Versions compare as text: anything but YYYYMM would mismatch every
        // location's version.
        if (!GeoDB_HMZversion.empty())
            ui::MsgBox("Invalid HMZ version: " + GeoDB_HMZversion + "\r\nA version is six digits, YYYYMM.",
                       ui::vbExclamation, "GeoDB_FindFile");
        GeoDB_HMZversion.clear();
        GeoDB_ShortName.clear();
        GeoDB_FileName.clear();
        return false;
    }
    return true;
}

}  // namespace

void GeoDB_Init(const std::string& datasource, int16_t logFileNo) {
    GeoDB_Failed = 0;
    GeoDB_LogFileNo = logFileNo;
    if (GeoDB_db.is_open()) {
        if (datasource == GeoDB_DataSource) return;
        GeoDB_Close();
    }
    GeoDB_FindFile(datasource);
    if (GeoDB_FileName.empty())
        GeoDB_Failed = -1;
    else
        GeoDB_Open(true);
}

void GeoDB_FindFile(const std::string& datasource) {
    GeoDB_DataSource = datasource;
    for (;;) {
        GeoDB_ShortName.clear();
        GeoDB_FileName.clear();
        GeoDB_Folder.clear();
        GeoDB_HMZversion.clear();
        if (!ChooseFile(datasource)) {
            GeoDB_FileName.clear();
            return;
        }
        if (FileExists(GeoDB_FileName)) return;
        auto answer =
            ui::MsgBox("File does not exist:\r\n\r\n" + GeoDB_FileName, ui::vbOKCancel | ui::vbExclamation, "Error");
        GeoDB_ShortName.clear();
        GeoDB_FileName.clear();
        GeoDB_Folder.clear();
        if (answer == ui::vbCancel) {
            GeoDB_Failed = -1;
            Data_Folder_Given_Up(DataKind::Geometry);
            return;
        }
    }
}

void GeoDB_Open(bool closeFirst) {
    if (GeoDB_db.is_open()) {
        if (!closeFirst) return;
        GeoDB_Close();
    }
    Log("Opening database: " + GeoDB_FileName);
    try {
        // The lookups read a segment's points: the cached copy of a Jet file
        // is made with their index, on Segment alone: the query puts a
        // segment's few hundred rows in order itself, and the index is made
        // in half the time. The nearest-location search needs no index of
        // its own (LatLon_to_SegKm).
        // Pages are read, not mapped: a run that reads most segments would
        // otherwise keep the pages of the whole table resident beside the
        // points it keeps.
        GeoDB_db =
            db::Database::open(GeoDB_FileName, db::OpenMode::Exclusive, GeoDB_OpenIndexes(), db::PageReads::ReadCalls);
    } catch (const db::Error& e) {
        std::string text =
            "Error " + std::to_string(e.number()) + " opening " + GeoDB_FileName + "\r\n" + e.description();
        ui::MsgBox(text, ui::vbExclamation, "GeoDB");
        GeoDB_Failed = -1;
        Log(text);
        return;
    }
    ++Generation();
    Log(GeoDB_FileName + " opened.");

    // One row tells whether the table is empty; a missing table is as good
    // as an empty one.
    bool empty = true;
    try {
        empty = GeoDB_db.open_recordset("SELECT 1 FROM SegLatLonKm LIMIT 1").eof();
    } catch (const db::Error&) {
    }
    if (empty) {
        std::string text = "Error: Table SegLatLonKm is empty in database " + GeoDB_FileName;
        ui::MsgBox(text, ui::vbExclamation, "GeoDB");
        Log(text);
        GeoDB_Failed = -1;
        GeoDB_Close();
        return;
    }
}

void GeoDB_ExpectLookups(long long n) {
    SegmentPoints& c = cache();
    c.expected_end = n > 0 ? std::max(c.lookups[0], c.lookups[1]) + n : 0;
}

bool GeoDB_ExpectSegments(std::vector<std::string> segs) {
    SegmentPoints& c = cache();
    if (c.whole_table[0] || c.whole_table[1]) {
        c.ahead.clear();
        return false;
    }
    c.ahead = std::move(segs);
    return true;
}

uint64_t GeoDB_Generation() {
    return Generation();
}

long long GeoDB_TableRows() {
    SegmentPoints& c = cache();
    if (c.table_rows < 0) c.table_rows = TableRows();
    return c.table_rows;
}

int GeoDB_TableParts() {
    return static_cast<int>(TableParts());
}

void GeoDB_Close() {
    ++Generation();
    if (GeoDB_db.is_open()) GeoDB_db.close();
    GeoDB_db = db::Database();
    cache() = SegmentPoints();
}

std::string GeoDB_VersionOfFile(const std::string& fileName) {
    const std::string upper = text::ascii_upper_case(fileName);
    const auto at = upper.rfind("_HMZ");
    if (at == std::string::npos) return "";
    std::string v = fileName.substr(at + 4, 6);
    return (v.size() == 6 && AllDigits(v)) ? v : "";
}

void GeoDB_LookupLatLon(bool useScaled, const std::string& seg, float km, double& lat, double& lon, int16_t& status) {
    lat = 0;
    lon = 0;
    if (!GeoDB_db.is_open()) {
        ui::MsgBox("GeoDB is not open.  Call GeoDB_Init(datasource) first.", ui::vbExclamation, "GeoDB_LookupLatLon");
        status = -3;
        return;
    }
    // A negative km lies before the segment's first point: no point (and no
    // extrapolation along the first two).
    if (!(km >= 0)) {
        status = -1;
        return;
    }
    ++cache().lookups[useScaled ? 1 : 0];
    const Points& pts = PointsOf(useScaled, seg);
    if (pts.empty()) {
        status = -1;
        return;
    }
    if (km == 0) {
        for (const GeoPoint& p : pts) {
            if (p.km == 0) {
                lat = p.lat;
                lon = p.lon;
                status = 0;
                return;
            }
        }
        status = -1;
        return;
    }
    // The first point is never compared with km; the walk starts at the
    // second. The points are in km order, so the first at or past km is found
    // by halving.
    const std::size_t i = FirstAtOrPast(pts, km);
    if (i < pts.size()) {
        const GeoPoint& prev = pts[i - 1];
        const GeoPoint& p = pts[i];
        if (p.km == prev.km) {
            // Two points at one km: the later one is the answer.
            lat = p.lat;
            lon = p.lon;
        } else {
            const float f = (km - prev.km) / (p.km - prev.km);
            lat = prev.lat + (p.lat - prev.lat) * f;
            lon = prev.lon + (p.lon - prev.lon) * f;
        }
        status = 1;
        return;
    }
    const float d = km - pts.back().km;
    if (d < 0.1f) {
        lat = pts.back().lat;
        lon = pts.back().lon;
        status = 2;
    } else {
        status = -2;
    }
}
