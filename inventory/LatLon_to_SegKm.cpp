#include "inventory/LatLon_to_SegKm.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "common/Brellinlib.h"
#include "common/DecimalFormat.h"
#include "inventory/GeoDBmod.h"
#include "platform/huge_pages.h"
#include "platform/ui/ui.h"

std::vector<Closest_HMZ_Candidate_Type> Closest_HMZ_Candidate;

namespace {

constexpr double kMetresPerDegree = 111193;
constexpr double kKmPerDegree = 111.193;
constexpr double kDegToRad = 0.01745329;
// Up to this many (some 20 degrees of latitude) the query names each cell,
// and the index goes straight to the longitude band in each; beyond, the
// cells are read as one run of the index.
constexpr double kMaxListedCells = 4000;

// Nearest integer, halves to even.
int32_t RoundL(double v) {
    return static_cast<int32_t>(std::nearbyint(v));
}

int Sign(double v) {
    return static_cast<float>(v) > 0 ? 1 : -1;
}

// BETWEEN's bound as the query's text gives it to the database.
double SqlBound(const std::string& text) {
    double out = 0;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return out;
}

// CAST(x AS INTEGER) of a real, as the database does it.
int64_t SqlInteger(double r) {
    if (std::isnan(r)) return 0;
    if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(r);
}

// Calls f(k) for k from 0 to n - 1, shared among the threads.
template <class F>
void InTurns(std::size_t n, F&& f) {
    std::atomic<std::size_t> next = 0;
    const auto work = [&] {
        for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < n;) f(k);
    };
    std::vector<std::jthread> others;
    for (int t = 1; t < GeoDB_TableParts(); ++t) others.emplace_back(work);
    work();
}

// Calls f(begin, end) for runs of the indexes from 0 to n, shared among the
// threads.
template <class F>
void InSpans(std::size_t n, F&& f) {
    constexpr std::size_t kSpan = std::size_t{1} << 16;
    InTurns((n + kSpan - 1) / kSpan, [&](std::size_t k) { f(k * kSpan, std::min(n, (k + 1) * kSpan)); });
}

// The grid's arrays of millions.
template <typename T>
using Big = huge_pages::Vector<T>;

// Every point of the geometry table with a latitude and longitude, held in
// memory in the order of the database's latitude-cell index: by cell, then
// Longitude, then as stored. A search then meets the same points in the same order as its
// query would, without the query.
class PointGrid {
public:
    // Reads the table; false (and nothing kept) when a value is not of the
    // kind the table's columns hold, which the queries are left to report.
    bool Build() {
        *this = PointGrid();
        if (!ColumnsAsCopied()) return false;
        // The table is read in runs side by side, each into its own arrays
        // with its own numbering of the segments; the runs are then put one
        // after the other, each given back once taken.
        struct Run {
            Big<double> lat, lon;
            Big<float> km;
            Big<int32_t> row;
            Big<uint32_t> seg;
            std::vector<std::string> names;
            std::unordered_map<std::string, uint32_t> seg_of;
            std::string last_name;
            uint32_t last_seg = 0;
            bool faithful = true;
        };
        const int parts = GeoDB_TableParts();
        std::vector<Run> runs(static_cast<std::size_t>(parts));
        GeoDB_db.for_each_row_in_parts(
            "SegLatLonKm", "Latitude, Longitude, Segment, RowNum, Km_Scaled", parts,
            [&](int k, const db::Recordset& rs) {
                Run& r = runs[static_cast<std::size_t>(k)];
                if (!r.faithful) return;
                if (rs.field(0).is_null() || rs.field(1).is_null()) return;  // in no box
                if (rs.field(2).is_null() || rs.field(3).is_null() || rs.field(4).is_null()) {
                    r.faithful = false;
                    return;
                }
                // A segment's rows mostly follow one another.
                std::string name = rs.field(2).as_text();
                if (r.seg.empty() || name != r.last_name) {
                    const auto [it, added] = r.seg_of.try_emplace(name, static_cast<uint32_t>(r.names.size()));
                    if (added) r.names.push_back(name);
                    r.last_seg = it->second;
                    r.last_name = std::move(name);
                }
                r.lat.push_back(rs.field(0).as_double());
                r.lon.push_back(rs.field(1).as_double());
                r.seg.push_back(r.last_seg);
                r.row.push_back(static_cast<int32_t>(rs.field(3).as_long()));
                r.km.push_back(rs.field(4).as_single());
            });
        std::size_t total = 0;
        for (const Run& r : runs) {
            if (!r.faithful) return false;
            total += r.lat.size();
        }
        if (total > UINT32_MAX) return false;
        // The points as stored, side by side.
        Big<double> lat, lon;
        Big<float> km;
        Big<int32_t> row;
        Big<uint32_t> seg;
        for (auto* v : {&lat, &lon}) v->reserve(total);
        km.reserve(total);
        row.reserve(total);
        seg.reserve(total);
        std::unordered_map<std::string, uint32_t> seg_of;
        for (Run& r : runs) {
            std::vector<uint32_t> id(r.names.size());
            for (std::size_t i = 0; i < r.names.size(); ++i) {
                const auto [it, added] = seg_of.try_emplace(r.names[i], static_cast<uint32_t>(names_.size()));
                if (added) names_.push_back(r.names[i]);
                id[i] = it->second;
            }
            lat.insert(lat.end(), r.lat.begin(), r.lat.end());
            lon.insert(lon.end(), r.lon.begin(), r.lon.end());
            km.insert(km.end(), r.km.begin(), r.km.end());
            row.insert(row.end(), r.row.begin(), r.row.end());
            for (uint32_t v : r.seg) seg.push_back(id[v]);
            r = Run();
        }
        const std::size_t n = lat.size();

        // By cell first (counted out), then each cell's points in order.
        Big<int64_t> cell(n);
        InSpans(n, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) cell[i] = SqlInteger(lat[i] * kGeoLatCellsPerDegree);
        });
        // The cells met, in order (counted out by their place among all
        // cells from the least to the greatest when those are few enough).
        std::vector<int64_t> distinct;
        Big<uint32_t> at(n);
        const auto [lo, hi] = std::minmax_element(cell.begin(), cell.end());
        if (n > 0 && static_cast<uint64_t>(*hi) - static_cast<uint64_t>(*lo) < (uint64_t{1} << 22)) {
            std::vector<uint32_t> used(static_cast<std::size_t>(*hi - *lo) + 1, 0);
            for (std::size_t i = 0; i < n; ++i) used[static_cast<std::size_t>(cell[i] - *lo)] = 1;
            for (std::size_t k = 0; k < used.size(); ++k)
                if (used[k]) {
                    used[k] = static_cast<uint32_t>(distinct.size());
                    distinct.push_back(*lo + static_cast<int64_t>(k));
                }
            for (std::size_t i = 0; i < n; ++i) at[i] = used[static_cast<std::size_t>(cell[i] - *lo)];
        } else {
            distinct.assign(cell.begin(), cell.end());
            std::sort(distinct.begin(), distinct.end());
            distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
            for (std::size_t i = 0; i < n; ++i)
                at[i] = static_cast<uint32_t>(std::lower_bound(distinct.begin(), distinct.end(), cell[i]) -
                                              distinct.begin());
        }
        std::vector<uint32_t> first(distinct.size() + 1, 0);
        for (std::size_t i = 0; i < n; ++i) ++first[at[i] + 1];
        for (std::size_t k = 0; k < distinct.size(); ++k) first[k + 1] += first[k];
        Big<uint32_t> order(n);
        {
            std::vector<uint32_t> next(first.begin(), first.end() - 1);
            for (uint32_t i = 0; i < n; ++i) order[next[at[i]]++] = i;  // stored order within a cell
        }
        const auto before = [&](uint32_t a, uint32_t b) { return lon[a] < lon[b]; };
        InTurns(distinct.size(), [&](std::size_t k) {
            std::stable_sort(order.begin() + first[k], order.begin() + first[k + 1], before);
        });

        cells_.reserve(distinct.size());
        for (std::size_t k = 0; k < distinct.size(); ++k) cells_.push_back({distinct[k], first[k]});
        lat_.resize(n);
        lon_.resize(n);
        km_.resize(n);
        row_.resize(n);
        seg_.resize(n);
        InSpans(n, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                const uint32_t k = order[i];
                lat_[i] = lat[k];
                lon_[i] = lon[k];
                km_[i] = km[k];
                row_[i] = row[k];
                seg_[i] = seg[k];
            }
        });
        return true;
    }

    // Calls f(lat, lon, segment, RowNum, Km_Scaled) for each point of cells
    // c0 to c1 within both bands, in the index's order.
    template <class F>
    void Box(int64_t c0, int64_t c1, double latLo, double latHi, double lonLo, double lonHi, F&& f) const {
        auto cell =
            std::lower_bound(cells_.begin(), cells_.end(), c0, [](const Cell& c, int64_t v) { return c.cell < v; });
        for (; cell != cells_.end() && cell->cell <= c1; ++cell) {
            const std::size_t end = cell + 1 == cells_.end() ? lon_.size() : (cell + 1)->first;
            std::size_t i = static_cast<std::size_t>(
                std::lower_bound(lon_.begin() + cell->first, lon_.begin() + static_cast<std::ptrdiff_t>(end), lonLo) -
                lon_.begin());
            for (; i < end && lon_[i] <= lonHi; ++i)
                if (lat_[i] >= latLo && lat_[i] <= latHi) f(lat_[i], lon_[i], names_[seg_[i]], row_[i], km_[i]);
        }
    }

    std::size_t Bytes() const {
        std::size_t names = 0;
        for (const std::string& n : names_) names += sizeof(std::string) + (n.size() > 15 ? n.capacity() : 0);
        return cells_.capacity() * sizeof(Cell) + lat_.capacity() * 8 + lon_.capacity() * 8 + km_.capacity() * 4 +
               row_.capacity() * 4 + seg_.capacity() * 4 + names;
    }

    // Whether the columns are those the copy of a Jet file makes of numbers
    // and of a text compared without regard to case: then every value is a
    // number, or the text, or Null.
    static bool ColumnsAsCopied() {
        const auto lower = [](std::string t) {
            for (char& ch : t)
                if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            return t;
        };
        std::unordered_map<std::string, std::string> type;
        db::Recordset info = GeoDB_db.open_recordset("SELECT name, type FROM pragma_table_info('SegLatLonKm')");
        for (; !info.eof(); info.move_next()) type[lower(info.field(0).as_text())] = lower(info.field(1).as_text());
        const auto number = [&](const char* column) {
            const std::string& t = type[column];
            return t == "double" || t == "float" || t == "real" || t == "integer";
        };
        if (!number("latitude") || !number("longitude") || !number("km_scaled") || type["rownum"] != "integer" ||
            type["segment"] != "text")
            return false;
        db::Recordset table =
            GeoDB_db.open_recordset("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'SegLatLonKm'");
        return !table.eof() &&
               lower(table.field(0).as_text()).find("\"segment\" text collate nocase") != std::string::npos;
    }

private:
    struct Cell {
        int64_t cell;
        uint32_t first;  // its points run to the next cell's first
    };
    std::vector<Cell> cells_;
    Big<double> lat_, lon_;
    Big<float> km_;
    Big<int32_t> row_;
    Big<uint32_t> seg_;
    std::vector<std::string> names_;
};

// The grid of the open database. It is built once the searches since the
// database opened have cost about as much as building it does (some 0.25 us
// a row of the table on eight threads, 2.5 s for 10 million), so a run never
// pays more than about twice what the better way would have cost it, and a
// few searches never wait for it.
struct NearestGrid {
    uint64_t generation = 0;
    enum class State { Unbuilt, Built, Refused } state = State::Unbuilt;
    double query_seconds = 0;
    // Whether the copy has the search's index (-1: not looked yet).
    int indexed = -1;
    // Whether its columns are as the copy of a Jet file makes them, so that
    // the whole table can be searched side by side (-1: not looked yet).
    int plain = -1;
    PointGrid grid;
};
constexpr double kSecondsBeforeCount = 0.5;
constexpr double kBuildSecondsPerRow = 0.25e-6;

NearestGrid& Grid() {
    static NearestGrid g;
    if (g.generation != GeoDB_Generation()) {
        g = NearestGrid();
        g.generation = GeoDB_Generation();
    }
    return g;
}

// Only the cached copy of a Jet file has the index whose order the grid
// keeps.
void BuildGrid(NearestGrid& g) {
    bool built = false;
    try {
        built = GeoDB_db.is_cached_copy() && g.grid.Build();
    } catch (const std::exception&) {
        // A read error, no memory for the grid or no thread to build it
        // with: the searches go on through the queries.
        g.grid = PointGrid();
    }
    g.state = built ? NearestGrid::State::Built : NearestGrid::State::Refused;
}

// Whether the box queries so far have cost about what building the grid does.
bool TimeForGrid(NearestGrid& g) {
    if (g.state != NearestGrid::State::Unbuilt || g.query_seconds < kSecondsBeforeCount) return false;
    // Only the cached copy of a Jet file gets a grid (BuildGrid): another is
    // never counted.
    if (GeoDB_db.is_cached_copy()) {
        try {
            return g.query_seconds >= static_cast<double>(GeoDB_TableRows()) * kBuildSecondsPerRow;
        } catch (const db::Error&) {
        }
    }
    g.state = NearestGrid::State::Refused;
    return false;
}

// The search's index in the cached copy, on the latitude cell and the
// longitude (a new copy with it replaces the old one).
void NeedIndex(NearestGrid& g) {
    if (g.indexed == 1) return;
    try {
        const db::Index ix = GeoDB_SearchIndex();
        GeoDB_db.create_expression_index(ix.table, ix.name, ix.columns);
    } catch (const db::Error&) {
        // Only slower without it; the query says what is wrong, if anything.
    }
    g.indexed = 1;
}

// Whether the copy has the search's index: one made earlier, by this
// program or by another.
bool HasIndex(NearestGrid& g) {
    if (g.indexed < 0) {
        db::Recordset r = GeoDB_db.open_recordset("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = '" +
                                                  GeoDB_SearchIndex().name + "'");
        g.indexed = r.eof() ? 0 : 1;
    }
    return g.indexed == 1;
}

// Whether a search without the index reads the whole table side by side:
// the cached copy of a Jet file, whose columns hold what it made of them.
bool CanSearchTheTable(NearestGrid& g) {
    if (g.plain < 0) {
        try {
            g.plain = GeoDB_db.is_cached_copy() && PointGrid::ColumnsAsCopied() ? 1 : 0;
        } catch (const db::Error&) {
            g.plain = 0;
        }
    }
    return g.plain == 1;
}

}  // namespace

bool BuildNearestGrid() {
    NearestGrid& g = Grid();
    if (g.state == NearestGrid::State::Unbuilt) BuildGrid(g);
    return g.state == NearestGrid::State::Built;
}

std::size_t NearestGridBytes() {
    const NearestGrid& g = Grid();
    return g.state == NearestGrid::State::Built ? g.grid.Bytes() : 0;
}

float LatLon_Dist_Km(double latA, double lonA, double latB, double lonB) {
    const double dy = std::fabs(latB - latA) * kKmPerDegree;
    const double dx = std::fabs(lonB - lonA) * std::cos(((latA + latB) / 2) * kDegToRad) * kKmPerDegree;
    return static_cast<float>(std::sqrt(dy * dy + dx * dx));
}

void Perp_Foot_Dist(double latA, double lonA, double latB, double lonB, double lat, double lon, int32_t& perpDist,
                    int32_t& along, int16_t& posFlag) {
    const double hi = std::max({latA, latB, lat});
    const double lo = std::min({latA, latB, lat});
    const double m = std::cos(((hi + lo) / 2) * kDegToRad) * kMetresPerDegree;
    const double xB = (lonB - lonA) * m;
    const double xP = (lon - lonA) * m;
    const double yB = (latB - latA) * kMetresPerDegree;
    const double yP = (lat - latA) * kMetresPerDegree;

    if (xB != 0 && yB != 0) {
        const double s = yB / xB;
        const double sp = -1 / s;
        const double c = yP - sp * xP;
        const double xF = c / (s - sp);
        const double yF = s * xF;
        const int sg = Sign(xB * xF);
        along = RoundL(std::sqrt(xF * xF + yF * yF) * sg);
        if (sg == -1)
            posFlag = -1;
        else
            posFlag = std::fabs(static_cast<float>(xB)) < std::fabs(static_cast<float>(xF)) ? 1 : 0;
        perpDist = RoundL(std::sqrt((yP - yF) * (yP - yF) + (xP - xF) * (xP - xF)));
    } else if (xB != 0) {
        perpDist = RoundL(std::fabs(static_cast<float>(yP)));
        const int sg = Sign(xB * xP);
        along = RoundL(std::fabs(xP) * sg);
        posFlag = sg == -1 ? -1 : (std::fabs(xB) < std::fabs(xP) ? 1 : 0);
    } else {
        perpDist = RoundL(std::fabs(xP));
        const int sg = Sign(yP * yB);
        along = RoundL(std::fabs(yP) * sg);
        posFlag = sg == -1 ? -1 : (std::fabs(yB) < std::fabs(yP) ? 1 : 0);
    }
}

namespace {

// The condition of a search's box: the points of latitude cells c0 to c1
// (the cells of kGeoLatCell) within both bands, whose ends are given as the
// query's texts.
std::string Nearest_Box_Condition(double c0, double c1, const std::string& latLo, const std::string& latHi,
                                  const std::string& lonLo, const std::string& lonHi) {
    const std::string bands =
        "+Latitude BETWEEN " + latLo + " AND " + latHi + " AND Longitude BETWEEN " + lonLo + " AND " + lonHi;
    std::string cells;
    if (c1 - c0 <= kMaxListedCells) {
        for (double c = c0; c <= c1; ++c) cells += (cells.empty() ? "" : ", ") + std::to_string(static_cast<long>(c));
        cells = " IN (" + cells + ")";
    } else {
        cells = " BETWEEN " + std::to_string(SqlInteger(c0)) + " AND " + std::to_string(SqlInteger(c1));
    }
    // "+" keeps the latitude band off any index on latitude alone.
    return std::string(kGeoLatCell) + cells + " AND " + bands;
}

std::string Nearest_Box_Query(double c0, double c1, const std::string& latLo, const std::string& latHi,
                              const std::string& lonLo, const std::string& lonHi) {
    return "SELECT Latitude, Longitude, Segment, RowNum, Km_Scaled FROM SegLatLonKm WHERE " +
           Nearest_Box_Condition(c0, c1, latLo, latHi, lonLo, lonHi);
}

// By segment, then by RowNum, as the database orders them: segment codes
// compare with ASCII letters folded to lower case, byte by byte. Entry 0
// stays where it is.
void Sort_By_Segment_And_Row(std::vector<Closest_HMZ_Candidate_Type>& cand) {
    const auto fold = [](char ch) {
        const auto u = static_cast<unsigned char>(ch);
        return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
    };
    std::stable_sort(cand.begin() + 1, cand.end(),
                     [&](const Closest_HMZ_Candidate_Type& a, const Closest_HMZ_Candidate_Type& b) {
                         const std::string &x = a.Segment, &y = b.Segment;
                         const auto less = [&](char p, char q) { return fold(p) < fold(q); };
                         if (std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), less)) return true;
                         if (std::lexicographical_compare(y.begin(), y.end(), x.begin(), x.end(), less)) return false;
                         return a.RowNum < b.RowNum;
                     });
}

// For each run of one segment in the sorted candidates (1..), the nearest
// place on it to (lat, lon): the foot on a stretch between two adjacent
// points, or a point itself; appended to runSeg, runKm and runDist.
void Nearest_On_Each_Segment(double lat, double lon, std::vector<Closest_HMZ_Candidate_Type>& cand,
                             std::vector<std::string>& runSeg, std::vector<float>& runKm,
                             std::vector<int32_t>& runDist) {
    const std::size_t last = cand.size() - 1;
    for (std::size_t first = 1; first <= last;) {
        std::size_t end = first;
        while (end < last && cand[end + 1].Segment == cand[first].Segment) ++end;

        for (std::size_t t = first; t < end; ++t)
            if (cand[t + 1].RowNum == cand[t].RowNum + 1)
                Perp_Foot_Dist(cand[t].Latitude, cand[t].Longitude, cand[t + 1].Latitude, cand[t + 1].Longitude, lat,
                               lon, cand[t].PerpDist, cand[t].Along, cand[t].PosFlag);

        int32_t best = 9999999;
        std::size_t chosen = 0;
        for (std::size_t t = first; t < end; ++t) {
            const int32_t value = cand[t].PosFlag == 0 ? cand[t].PerpDist : cand[t].Dist;
            if (value < best) {
                best = value;
                chosen = t;
            }
        }
        if (cand[end].Dist < best) {
            best = cand[end].Dist;
            chosen = end;
        }
        if (chosen != 0) {
            const int32_t along = cand[chosen].PosFlag == 0 ? cand[chosen].Along : 0;
            runSeg.push_back(cand[chosen].Segment);
            runKm.push_back(static_cast<float>(cand[chosen].KmScaled + along / 1000.0));
            runDist.push_back(best);
        }
        first = end + 1;
    }
}

}  // namespace

void Closest_HMZ_Locns(double lat, double lon, int32_t rangeM, int16_t& n, std::vector<std::string>& segs,
                       std::vector<float>& kms, std::vector<int32_t>& dists) {
    n = 0;
    const double rangeKm = rangeM / 1000.0;
    const double dLat = rangeKm / kKmPerDegree;
    const double dLon = static_cast<float>(rangeKm) / (std::cos(lat * kDegToRad) * kKmPerDegree);

    const std::string latLo = decimal::General15(lat - dLat), latHi = decimal::General15(lat + dLat);
    const std::string lonLo = decimal::General15(lon - dLon), lonHi = decimal::General15(lon + dLon);
    // The box's latitude cells (a margin far wider than any rounding of the
    // band's ends, so no point is lost) let the index go straight to each
    // cell's longitude band; the bands themselves still decide, so the points
    // and their order are those of the box alone.
    constexpr double kMargin = 1e-9;
    const double c0 = std::trunc((lat - dLat - kMargin) * kGeoLatCellsPerDegree);
    const double c1 = std::trunc((lat + dLat + kMargin) * kGeoLatCellsPerDegree);
    auto& cand = Closest_HMZ_Candidate;
    cand.assign(1, {});
    // The point as a candidate when it is in range, its other fields read
    // only then; the grid, the queries and the whole-table search alike.
    const auto candidate = [&](double pLat, double pLon, const auto& segment, const auto& rowNum,
                               const auto& km) -> std::optional<Closest_HMZ_Candidate_Type> {
        const int32_t d = RoundL(LatLon_Dist_Km(lat, lon, pLat, pLon) * 1000.0f);
        if (d > rangeM) return std::nullopt;
        Closest_HMZ_Candidate_Type c;
        c.Latitude = pLat;
        c.Longitude = pLon;
        c.Segment = segment();
        c.RowNum = rowNum();
        c.KmScaled = km();
        c.Dist = d;
        return c;
    };
    const auto consider = [&](double pLat, double pLon, const auto& segment, const auto& rowNum, const auto& km) {
        if (auto c = candidate(pLat, pLon, segment, rowNum, km)) cand.push_back(std::move(*c));
    };
    const auto query = [&](const std::string& sql) {
        GeoDB_db.for_each_row(sql, [&](const db::Recordset& rs) {
            consider(
                rs.field(0).as_double(), rs.field(1).as_double(), [&] { return rs.field(2).as_text(); },
                [&] { return static_cast<int32_t>(rs.field(3).as_long()); }, [&] { return rs.field(4).as_single(); });
        });
    };
    // Without the index, the whole table is searched on several threads, and
    // the points met are put in the index's order: by cell, by Longitude,
    // then as stored.
    const auto scan = [&] {
        struct Hit {
            int64_t cell, rowid;
            Closest_HMZ_Candidate_Type c;
        };
        const int parts = GeoDB_TableParts();
        std::vector<std::vector<Hit>> found(static_cast<std::size_t>(parts));
        GeoDB_db.for_each_row_in_parts(
            "SegLatLonKm", "Latitude, Longitude, Segment, RowNum, Km_Scaled, rowid",
            Nearest_Box_Condition(c0, c1, latLo, latHi, lonLo, lonHi), parts, [&](int k, const db::Recordset& rs) {
                const double pLat = rs.field(0).as_double();
                auto c = candidate(
                    pLat, rs.field(1).as_double(), [&] { return rs.field(2).as_text(); },
                    [&] { return static_cast<int32_t>(rs.field(3).as_long()); }, [&] { return rs.field(4).as_single(); });
                if (!c) return;
                found[static_cast<std::size_t>(k)].push_back(
                    Hit{SqlInteger(pLat * kGeoLatCellsPerDegree), rs.field(5).as_long(), std::move(*c)});
            });
        std::vector<Hit> hits;
        for (auto& part : found) std::move(part.begin(), part.end(), std::back_inserter(hits));
        std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
            if (a.cell != b.cell) return a.cell < b.cell;
            if (a.c.Longitude != b.c.Longitude) return a.c.Longitude < b.c.Longitude;
            return a.rowid < b.rowid;
        });
        for (Hit& h : hits) cand.push_back(std::move(h.c));
    };
    NearestGrid& grid = Grid();
    if (grid.state == NearestGrid::State::Built) {
        grid.grid.Box(SqlInteger(c0), SqlInteger(c1), SqlBound(latLo), SqlBound(latHi), SqlBound(lonLo),
                      SqlBound(lonHi), [&](double pLat, double pLon, const std::string& seg, int32_t row, float km) {
                          consider(
                              pLat, pLon, [&] { return seg; }, [&] { return row; }, [&] { return km; });
                      });
    } else {
        // A table whose values the grid refused is read through the index
        // alone.
        const bool scanned = grid.state == NearestGrid::State::Unbuilt && !HasIndex(grid) && CanSearchTheTable(grid);
        if (!scanned) NeedIndex(grid);
        const auto started = std::chrono::steady_clock::now();
        if (scanned)
            scan();
        else
            query(Nearest_Box_Query(c0, c1, latLo, latHi, lonLo, lonHi));
        grid.query_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (TimeForGrid(grid)) BuildGrid(grid);
    }
    Sort_By_Segment_And_Row(cand);
    const std::size_t last = cand.size() - 1;
    if (last == 0) return;

    // Runs of one segment, each segment once: every segment in range counts.
    std::vector<std::string> runSeg(1);
    std::vector<float> runKm(1);
    std::vector<int32_t> runDist(1);
    Nearest_On_Each_Segment(lat, lon, cand, runSeg, runKm, runDist);

    const auto found = static_cast<int32_t>(runSeg.size() - 1);
    if (found == 0) {
        ui::MsgBox(
            "Warning: no HMZ segments found with two adjacent inflection points in range"
            " with a perpendicular line passing through the provided point.",
            ui::vbExclamation, "Closest_HMZ_Locns");
        return;
    }
    std::vector<int32_t> idx;
    Index_Sort_L(found, runDist, idx);
    // The count is 16-bit: beyond it only the nearest are given.
    n = static_cast<int16_t>(std::min<int32_t>(found, 32767));
    segs.assign(static_cast<std::size_t>(n) + 1, "");
    kms.assign(static_cast<std::size_t>(n) + 1, 0.0f);
    dists.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int32_t i = 1; i <= n; ++i) {
        segs[i] = runSeg[idx[i]];
        kms[i] = runKm[idx[i]];
        dists[i] = runDist[idx[i]];
    }
}

void Closest_HMZ_Locn(double lat, double lon, int32_t rangeM, int16_t& n, std::string& seg, float& km, int32_t& dist) {
    std::vector<std::string> segs;
    std::vector<float> kms;
    std::vector<int32_t> dists;
    Closest_HMZ_Locns(lat, lon, rangeM, n, segs, kms, dists);
    if (n > 0) {
        seg = segs[1];
        km = kms[1];
        dist = dists[1];
    } else {
        n = 0;
        seg.clear();
        km = -1.0f;
        dist = 999;
    }
}

std::string Format_Coord(double x) {
    return decimal::Format(x, "###0.000000");
}

void Test_Perp_Foot_Dist() {
    int32_t perpDist = 0, along = 0;
    int16_t posFlag = 0;
    (void)LatLon_Dist_Km(50.0, -122.0, 50.001, -122.001);
    Perp_Foot_Dist(50.0, -122.0, 50.001, -122.002, 50.0008, -122.0005, perpDist, along, posFlag);
    Perp_Foot_Dist(50.0, -122.0, 50.0, -122.002, 50.0008, -122.0005, perpDist, along, posFlag);
    Perp_Foot_Dist(50.0, -122.0, 50.001, -122.0, 50.0008, -122.0005, perpDist, along, posFlag);
}
