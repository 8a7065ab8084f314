#include "inventory/geo_points.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <functional>
#include <thread>
#include <unordered_map>

#include "common/Brellinlib.h"
#include "platform/text/text_case.h"

namespace geo_points {

namespace {

// The segment query's order, by km then RowNum, of points whose km is the
// stored value itself (an exact single, as every km of a copy of a Jet
// file is): the pass keeps no other, so ordering by the single orders by the
// stored value.
struct PointBefore {
    bool operator()(const GeoPoint& a, const GeoPoint& b) const {
        return a.km < b.km || (a.km == b.km && a.row < b.row);
    }
};

// A segment's rows as one part of the pass met them.
struct PartRows {
    bool bad = false;  // a value missing or unreadable
    Points pts;
};

// The point of a row whose RowNum, km, latitude and longitude stand in the
// fields from `first` on; false when RowNum or km is missing, or RowNum is
// no whole 32-bit number (it only orders points at one km).
bool RowPoint(const db::Recordset& rs, int first, GeoPoint& p) {
    if (rs.field(first).is_null() || rs.field(first + 1).is_null()) return false;
    const double row = rs.field(first).as_double();
    if (!(row >= INT32_MIN && row <= INT32_MAX) || row != std::trunc(row)) return false;
    p = {rs.field(first + 1).as_single(), static_cast<std::int32_t>(row), rs.field(first + 2).as_double(),
         rs.field(first + 3).as_double()};
    return true;
}

// Room past a fifth more than the points held is given back.
void Trim(Points& pts) {
    if (pts.capacity() - pts.size() > pts.size() / 5) pts.shrink_to_fit();
}

}  // namespace

std::string KmField(bool useScaled) {
    return useScaled ? "Km_Scaled" : "Km_Calc";
}

Points ReadSegment(const db::Database& db, bool useScaled, const std::string& seg) {
    const std::string kmField = KmField(useScaled);
    db::Recordset rs = db.open_recordset("SELECT RowNum, " + kmField +
                                         ", Latitude, Longitude FROM SegLatLonKm WHERE Segment = " + SQL_Str(seg) +
                                         " ORDER BY " + kmField + ", RowNum");
    Points pts;
    pts.reserve(static_cast<std::size_t>(rs.record_count()));
    // In the query's order already; RowNum is not needed again.
    for (; !rs.eof(); rs.move_next())
        pts.push_back({rs.field(1).as_single(), 0, rs.field(2).as_double(), rs.field(3).as_double()});
    return pts;
}

bool ReadSegmentKept(const db::Database& db, bool useScaled, const std::string& seg, Points& pts) {
    struct Read {
        double km;  // as the query orders it
        GeoPoint p;
    };
    std::vector<Read> rows;
    bool plain = true;
    try {
        db.for_each_row(
            "SELECT RowNum, " + KmField(useScaled) + ", Latitude, Longitude FROM SegLatLonKm WHERE Segment = ?1", {seg},
            [&](const db::Recordset& rs) {
                GeoPoint p;
                if (!plain) return;
                if (!RowPoint(rs, 0, p)) {
                    plain = false;
                    return;
                }
                rows.push_back({rs.field(1).as_double(), p});
            });
    } catch (const db::Error&) {
        plain = false;
    }
    if (!plain) return false;
    // The index gives a segment's rows as stored: equal keys keep that order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Read& a, const Read& b) { return a.km < b.km || (a.km == b.km && a.p.row < b.p.row); });
    pts.reserve(rows.size());
    for (const Read& r : rows) pts.push_back(r.p);
    return true;
}

std::vector<std::optional<Points>> ReadSegmentsKept(std::vector<db::Database>& readers, bool useScaled,
                                                    const std::vector<std::string>& segs) {
    std::vector<std::optional<Points>> out(segs.size());
    std::atomic<std::size_t> next = 0;
    const auto read = [&](db::Database& db) {
        for (;;) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= segs.size()) return;
            Points pts;
            if (ReadSegmentKept(db, useScaled, segs[i], pts)) out[i] = std::move(pts);
        }
    };
    {
        std::vector<std::jthread> others;
        for (std::size_t k = 1; k < readers.size(); ++k) others.emplace_back(read, std::ref(readers[k]));
        if (!readers.empty()) read(readers[0]);
    }
    return out;
}

// The parts are read on threads of their own; a segment's rows are then
// taken in the table's order.
std::size_t ReadEverySegment(const db::Database& db, bool useScaled, int parts, SegmentTable& into) {
    using PartMap = std::unordered_map<std::string, PartRows>;
    std::vector<PartMap> part(static_cast<std::size_t>(parts));
    // A few segments' rows come mixed together: their entries are at hand.
    struct Recent {
        std::string key[4];
        PartRows* rows[4] = {};
        unsigned next = 0;
    };
    std::vector<Recent> recent(static_cast<std::size_t>(parts));
    db.for_each_row_in_parts("SegLatLonKm", "Segment, RowNum, " + KmField(useScaled) + ", Latitude, Longitude", parts,
                             [&](int k, const db::Recordset& rs) {
                                 if (rs.field(0).is_null()) return;
                                 std::string key = text::ascii_upper_case(rs.field(0).as_text());
                                 Recent& near = recent[static_cast<std::size_t>(k)];
                                 PartRows* at = nullptr;
                                 for (int i = 0; i < 4 && !at; ++i)
                                     if (near.rows[i] && near.key[i] == key) at = near.rows[i];
                                 if (!at) {
                                     if (into.count(key) > 0) return;
                                     at = &part[static_cast<std::size_t>(k)][key];
                                     // A segment's rows mostly lie together: one that leaves
                                     // the recent few is likely whole, and gives back what its
                                     // growth left spare, so the whole table fits as read.
                                     if (PartRows* done = near.rows[near.next]) Trim(done->pts);
                                     near.key[near.next] = std::move(key);
                                     near.rows[near.next] = at;
                                     near.next = (near.next + 1) % 4;
                                 }
                                 PartRows& r = *at;
                                 if (r.bad) return;
                                 try {
                                     // A km a single cannot hold (a SQLite file's own
                                     // Double, say) is left to the query, which orders by it.
                                     GeoPoint p;
                                     if (RowPoint(rs, 1, p) && static_cast<double>(p.km) == rs.field(2).as_double())
                                         r.pts.push_back(p);
                                     else
                                         r.bad = true;
                                 } catch (const db::Error&) {
                                     r.bad = true;
                                 }
                             });

    for (Recent& near : recent)
        for (PartRows* r : near.rows)
            if (r) Trim(r->pts);
    PartMap all = std::move(part[0]);
    for (std::size_t k = 1; k < part.size(); ++k) {
        for (auto& [key, r] : part[k]) {
            auto [it, first] = all.try_emplace(key);
            PartRows& to = it->second;
            if (first) {
                to = std::move(r);
                continue;
            }
            to.bad = to.bad || r.bad;
            if (to.bad) {
                Points().swap(to.pts);
            } else {
                to.pts.insert(to.pts.end(), r.pts.begin(), r.pts.end());
            }
            Points().swap(r.pts);
        }
        PartMap().swap(part[k]);
    }
    // Each segment's points put in order, the segments shared among the
    // threads.
    std::vector<Points*> toSort;
    toSort.reserve(all.size());
    for (auto& [key, r] : all)
        if (!r.bad && !r.pts.empty()) toSort.push_back(&r.pts);
    {
        const auto sortFrom = [&](std::size_t first, std::size_t step) {
            for (std::size_t i = first; i < toSort.size(); i += step) {
                Points& pts = *toSort[i];
                if (!std::is_sorted(pts.begin(), pts.end(), PointBefore{}))
                    std::stable_sort(pts.begin(), pts.end(), PointBefore{});
            }
        };
        const std::size_t threads = static_cast<std::size_t>(std::max(parts, 1));
        std::vector<std::jthread> others;
        for (std::size_t t = 1; t < threads; ++t) others.emplace_back(sortFrom, t, threads);
        sortFrom(0, threads);
    }
    std::size_t added = 0;
    for (auto& [key, r] : all) {
        if (r.bad || r.pts.empty()) continue;
        added += r.pts.size();
        into.emplace(key, std::move(r.pts));
    }
    return added;
}

}  // namespace geo_points
