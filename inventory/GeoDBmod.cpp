#include "inventory/GeoDBmod.h"


#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/Brellinlib.h"
#include "common/DataFolders.h"
#include "common/FileNumbers.h"
#include "common/TessawinMod.h"
#include "platform/huge_pages.h"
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

// The points of a segment in the order the walk reads them (by km, then by
// RowNum). The database is read-only and stays open, so a segment's points
// are read once and kept until the database is closed.
struct GeoPoint {
    float km;
    double lat, lon;
};

// A segment's points where they are kept: the kms apart from the
// positions, so that the search for a km reads a few cache lines of them.
struct LatLon {
    double lat, lon;
};
struct Span {
    const float* km = nullptr;
    const LatLon* at = nullptr;
    std::size_t n = 0;
    bool empty() const { return n == 0; }
};

// Points kept one segment after another in large blocks of huge pages:
// millions of points in a small allocation per segment cost a page fault
// every few segments. A segment's points stay put until the blocks go.
class PointArena {
public:
    Span add(const std::vector<GeoPoint>& pts) {
        if (pts.empty()) return {};
        if (blocks_.empty() || blocks_.back().used + pts.size() > blocks_.back().size)
            blocks_.push_back(Block(std::max(kBlockPoints, pts.size())));
        Block& b = blocks_.back();
        float* km = b.km.get() + b.used;
        LatLon* at = b.at.get() + b.used;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            km[i] = pts[i].km;
            at[i] = {pts[i].lat, pts[i].lon};
        }
        b.used += pts.size();
        return {km, at, pts.size()};
    }
    // Another arena's points, which stay where they are.
    void take(PointArena&& other) {
        for (Block& b : other.blocks_) blocks_.insert(blocks_.end() - (blocks_.empty() ? 0 : 1), std::move(b));
        other.blocks_.clear();
    }

private:
    static constexpr std::size_t kBlockPoints = std::size_t{1} << 20;
    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    struct Block {
        explicit Block(std::size_t points) : size(points) {
            km.reset(static_cast<float*>(huge_pages::allocate(points * sizeof(float))));
            at.reset(static_cast<LatLon*>(huge_pages::allocate(points * sizeof(LatLon))));
        }
        std::unique_ptr<float, Free> km;
        std::unique_ptr<LatLon, Free> at;
        std::size_t size, used = 0;
    };
    std::vector<Block> blocks_;
};

// Segment codes and their points in one flat table: a lookup probes a slot
// or two rather than walking nodes spread over the heap, which a run of a
// million lookups in no order of segment pays for in cache misses.
class SegmentTable {
public:
    const Span* find(const std::string& key) const {
        const std::size_t i = slot_of(key);
        return i == kNone ? nullptr : &slots_[i].span;
    }
    std::size_t count(const std::string& key) const { return slot_of(key) == kNone ? 0 : 1; }
    // The key's points, which stay those it had when it is there already.
    const Span& emplace(const std::string& key, Span span) {
        if (const Span* at = find(key)) return *at;
        if ((taken_ + 1) * 2 > slots_.size()) grow();
        const std::size_t h = std::hash<std::string>()(key);
        std::size_t i = h & mask();
        while (slots_[i].state == kUsed) i = (i + 1) & mask();
        Slot& s = slots_[i];
        if (s.state == kEmpty) ++taken_;
        s = Slot{h, span, key, kUsed};
        return s.span;
    }
    // Takes the key out; the points it had, none when it was not there.
    Span erase(const std::string& key) {
        const std::size_t i = slot_of(key);
        if (i == kNone) return {};
        Slot& s = slots_[i];
        s.state = kErased;
        s.key.clear();
        return s.span;
    }

private:
    enum : std::uint8_t { kEmpty, kUsed, kErased };
    static constexpr std::size_t kNone = ~std::size_t{0};
    struct Slot {
        std::size_t hash = 0;
        Span span;
        std::string key;
        std::uint8_t state = kEmpty;
    };
    std::size_t mask() const { return slots_.size() - 1; }
    std::size_t slot_of(const std::string& key) const {
        if (slots_.empty()) return kNone;
        const std::size_t h = std::hash<std::string>()(key);
        for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
            const Slot& s = slots_[i];
            if (s.state == kEmpty) return kNone;
            if (s.state == kUsed && s.hash == h && s.key == key) return i;
        }
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
        taken_ = 0;
        for (Slot& s : old) {
            if (s.state != kUsed) continue;
            std::size_t i = s.hash & mask();
            while (slots_[i].state != kEmpty) i = (i + 1) & mask();
            slots_[i] = std::move(s);
            ++taken_;
        }
    }
    std::vector<Slot> slots_;
    std::size_t taken_ = 0;  // slots in use or erased
};

struct SegmentPoints {
    SegmentTable by_segment[2];  // [useScaled]
    PointArena arena;
    std::size_t points = 0;
    // Points read one segment at a time, and the table's rows (-1: not
    // counted yet), for the choice of reading the whole table at once.
    std::size_t points_read_singly[2] = {0, 0};
    long long table_rows = -1;
    bool whole_table[2] = {false, false};

    // The table's row count belongs to the open database and is kept.
    void clear() {
        const long long rows = table_rows;
        *this = SegmentPoints();
        table_rows = rows;
    }
};

SegmentPoints& cache() {
    static SegmentPoints c;
    return c;
}

// Moves on whenever the open database may change.
uint64_t g_generation = 0;

// Enough for the whole geometry of the province (about 10 million points).
constexpr std::size_t kMaxCachedPoints = 16'000'000;
// The parts the whole table is read in, side by side.
std::size_t TableParts() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}
// Once a run has read this share of the table a segment at a time, the rest
// is read in one pass. In one part a pass costs about as much as reading a
// third of the table segment by segment, in p parts about that divided by
// p / 2; a switch at half a pass's cost means a run never pays much more
// than three times what the better of the two ways would have cost it.
std::size_t WholeTableShare() {
    return std::max<std::size_t>(6, 3 * TableParts());
}
// Fewer points than this are never worth counting the table for.
constexpr std::size_t kFewPoints = 200'000;

std::string UpperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string KmField(bool useScaled) {
    return useScaled ? "Km_Scaled" : "Km_Calc";
}

struct RowPoint {
    double km, rowNum;  // the query's sort keys
    GeoPoint p;
};

// A segment's rows as one part of the pass met them, its rows together.
struct Run {
    std::string key;
    bool known = false;  // in the cache before the pass
    bool bad = false;    // a value missing or unreadable
    // The first and the last run of a part keep their rows, to be joined
    // with the neighbouring part's run of the same segment; the others are
    // sorted and kept in their part's points at once.
    bool raw = true;
    std::vector<RowPoint> rows;
    Span span;
};

struct Part {
    std::vector<Run> runs;
    PointArena arena;
};

// A run's points in the order the segment query gives them.
Span SortedPoints(std::vector<RowPoint>& rows, PointArena& arena) {
    const auto before = [](const RowPoint& a, const RowPoint& b) {
        return a.km < b.km || (a.km == b.km && a.rowNum < b.rowNum);
    };
    if (!std::is_sorted(rows.begin(), rows.end(), before)) std::stable_sort(rows.begin(), rows.end(), before);
    std::vector<GeoPoint> pts;
    pts.reserve(rows.size());
    for (const RowPoint& r : rows) pts.push_back(r.p);
    return arena.add(pts);
}

// Every segment's points in one pass over the table, in the order the
// segment query gives them. A table keeps a segment's rows together; a
// segment whose rows lie apart, or with a value missing or unreadable, is
// left to the segment query, which reports it as before. The table is read
// in parts side by side; their runs are then taken in the table's order.
void ReadWholeTable(bool useScaled) {
    SegmentPoints& c = cache();
    auto& map = c.by_segment[useScaled ? 1 : 0];
    const int parts = static_cast<int>(TableParts());
    std::vector<Part> part(static_cast<std::size_t>(parts));
    GeoDB_db.for_each_row_in_parts(
        "SegLatLonKm", "Segment, RowNum, " + KmField(useScaled) + ", Latitude, Longitude", parts,
        [&](int k, const db::Recordset& rs) {
            if (rs.field(0).is_null()) return;
            Part& p = part[static_cast<std::size_t>(k)];
            std::string key = UpperAscii(rs.field(0).as_text());
            if (p.runs.empty() || key != p.runs.back().key) {
                // The run before is whole; one between the part's first and
                // last is kept now. The cache is only read meanwhile.
                if (p.runs.size() >= 2) {
                    Run& done = p.runs.back();
                    if (!done.known && !done.bad) done.span = SortedPoints(done.rows, p.arena);
                    done.raw = false;
                    std::vector<RowPoint>().swap(done.rows);
                }
                Run& r = p.runs.emplace_back();
                r.known = map.count(key) > 0;
                r.key = std::move(key);
            }
            Run& r = p.runs.back();
            if (r.known || r.bad) return;
            if (rs.field(1).is_null() || rs.field(2).is_null()) {
                r.bad = true;
                return;
            }
            try {
                r.rows.push_back({rs.field(2).as_double(), rs.field(1).as_double(),
                                  {rs.field(2).as_single(), rs.field(3).as_double(), rs.field(4).as_double()}});
            } catch (const db::Error&) {
                r.bad = true;
            }
        });

    // The segments met in this pass, each with whether it was read before it.
    std::unordered_map<std::string, bool> seen;
    auto finish = [&](Run& r) {
        const auto [it, first] = seen.try_emplace(r.key, r.known);
        if (it->second) return;
        if (!first) {
            // Rows apart from the segment's others: the segment query reads it.
            c.points -= map.erase(r.key).n;
        } else if (!r.bad) {
            const Span pts = r.raw ? SortedPoints(r.rows, c.arena) : r.span;
            c.points += pts.n;
            map.emplace(r.key, pts);
        }
    };
    std::optional<Run> current;
    for (Part& p : part) {
        for (std::size_t i = 0; i < p.runs.size(); ++i) {
            Run& r = p.runs[i];
            if (i == 0 && current && current->key == r.key) {
                // One segment across the cut between two parts.
                current->rows.insert(current->rows.end(), r.rows.begin(), r.rows.end());
                current->bad = current->bad || r.bad;
                continue;
            }
            if (current) finish(*current);
            current = std::move(r);
        }
    }
    if (current) finish(*current);
    for (Part& p : part) c.arena.take(std::move(p.arena));
    c.whole_table[useScaled ? 1 : 0] = true;
}

// Whether the run has read enough segments one by one that reading the rest
// in one pass is quicker, and the whole table fits in the cache.
bool TimeForWholeTable(bool useScaled) {
    SegmentPoints& c = cache();
    const int u = useScaled ? 1 : 0;
    if (c.whole_table[u] || c.points_read_singly[u] < kFewPoints) return false;
    if (c.table_rows < 0) {
        db::Recordset n = GeoDB_db.open_recordset("SELECT COUNT(*) FROM SegLatLonKm");
        c.table_rows = n.field(0).as_long();
    }
    if (static_cast<std::size_t>(c.table_rows) + c.points > kMaxCachedPoints) return false;
    return c.points_read_singly[u] >= static_cast<std::size_t>(c.table_rows) / WholeTableShare();
}

Span PointsOf(bool useScaled, const std::string& seg) {
    auto& map = cache().by_segment[useScaled ? 1 : 0];
    // Segment codes compare without regard to case in the database.
    const std::string key = UpperAscii(seg);
    if (const Span* at = map.find(key)) return *at;
    if (TimeForWholeTable(useScaled)) {
        ReadWholeTable(useScaled);
        if (const Span* at = map.find(key)) return *at;
    }

    const std::string kmField = KmField(useScaled);
    db::Recordset rs = GeoDB_db.open_recordset(
        "SELECT RowNum, " + kmField + ", Latitude, Longitude FROM SegLatLonKm WHERE Segment = " + SQL_Str(seg) +
        " ORDER BY " + kmField + ", RowNum");
    std::vector<GeoPoint> pts;
    pts.reserve(static_cast<std::size_t>(rs.record_count()));
    for (; !rs.eof(); rs.move_next())
        pts.push_back({rs.field(1).as_single(), rs.field(2).as_double(), rs.field(3).as_double()});

    if (cache().points + pts.size() > kMaxCachedPoints) cache().clear();
    cache().points += pts.size();
    if (!cache().whole_table[useScaled ? 1 : 0]) cache().points_read_singly[useScaled ? 1 : 0] += pts.size();
    return map.emplace(key, cache().arena.add(pts));
}

void Log(const std::string& text) {
    if (GeoDB_LogFileNo > 0) Print_FileNo(GeoDB_LogFileNo, text);
}

bool SixDigits(const std::string& v) {
    if (v.size() != 6) return false;
    for (char c : v)
        if (c < '0' || c > '9') return false;
    return true;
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
    if (!SixDigits(GeoDB_HMZversion)) {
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
        // in half the time. The nearest-location search adds its own indexes
        // when it first runs.
        GeoDB_db =
            db::Database::open(GeoDB_FileName, db::OpenMode::Exclusive, {{"SegLatLonKm", {"Segment"}, ""}});
    } catch (const db::Error& e) {
        std::string text =
            "Error " + std::to_string(e.number()) + " opening " + GeoDB_FileName + "\r\n" + e.description();
        ui::MsgBox(text, ui::vbExclamation, "GeoDB");
        GeoDB_Failed = -1;
        Log(text);
        return;
    }
    ++g_generation;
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

uint64_t GeoDB_Generation() {
    return g_generation;
}

void GeoDB_Close() {
    ++g_generation;
    if (GeoDB_db.is_open()) GeoDB_db.close();
    GeoDB_db = db::Database();
    cache() = SegmentPoints();
}

std::string GeoDB_VersionOfFile(const std::string& fileName) {
    const std::string upper = UpperAscii(fileName);
    const auto at = upper.rfind("_HMZ");
    if (at == std::string::npos) return "";
    std::string v = fileName.substr(at + 4, 6);
    return SixDigits(v) ? v : "";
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
    const Span pts = PointsOf(useScaled, seg);
    if (pts.empty()) {
        status = -1;
        return;
    }
    if (km == 0) {
        for (std::size_t i = 0; i < pts.n; ++i) {
            if (pts.km[i] == 0) {
                lat = pts.at[i].lat;
                lon = pts.at[i].lon;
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
    const std::size_t i = static_cast<std::size_t>(std::lower_bound(pts.km + 1, pts.km + pts.n, km) - pts.km);
    if (i < pts.n) {
        const LatLon& prev = pts.at[i - 1];
        const LatLon& p = pts.at[i];
        if (pts.km[i] == pts.km[i - 1]) {
            // Two points at one km: the later one is the answer.
            lat = p.lat;
            lon = p.lon;
        } else {
            const float f = (km - pts.km[i - 1]) / (pts.km[i] - pts.km[i - 1]);
            lat = prev.lat + (p.lat - prev.lat) * f;
            lon = prev.lon + (p.lon - prev.lon) * f;
        }
        status = 1;
        return;
    }
    const float d = km - pts.km[pts.n - 1];
    if (d < 0.1f) {
        lat = pts.at[pts.n - 1].lat;
        lon = pts.at[pts.n - 1].lon;
        status = 2;
    } else {
        status = -2;
    }
}
