// Carrying the described network through its versions: each change between
// two versions becomes a transformation group, and the segments, their areas,
// classes and landmarks move with it, so every file tells the same story.
#include "tools/sample/sample_network.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "platform/text/civil_days.h"
#include "tools/sample/sample_geometry.h"

namespace sample {

namespace {

// The to_date of a class row that has no end.
constexpr const char* kOpenEnd = "2050-01-01";
// The from_date of class rows on segments of the first version and on filler segments.
constexpr const char* kFirstClassDate = "1990-01-01";
constexpr const char* kGroupFrom = "1900-01-01";

// Prefixes the description's line number to the message and always throws.
[[noreturn]] void fail_line(int line, const std::string& what) {
    throw DescriptionError("line " + std::to_string(line) + ": " + what);
}

// Reads the leading number of a length text; text that does not start with a number gives 0.
float kmf(const std::string& text) {
    return std::strtof(text.c_str(), nullptr);
}

std::string km2(double km) {
    char buf[32];
    // Nudging away from zero lets a value stored just under a half-hundredth, such as 2.675, print
    // as 2.68 rather than 2.67.
    std::snprintf(buf, sizeof buf, "%.2f", km + (km >= 0 ? 1e-9 : -1e-9));
    return buf;
}

std::string day_before(const std::string& date) {
    // Expects fixed YYYY-MM-DD positions; going through a day count handles month and year ends,
    // so 2021-01-01 gives 2020-12-31.
    const int y = std::stoi(date.substr(0, 4)), m = std::stoi(date.substr(5, 2)), d = std::stoi(date.substr(8, 2));
    return civil::iso_text(
        civil::civil_from_days(civil::days_from_civil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) - 1));
}

// A km map of one change, piecewise linear through (from, to) pairs.
struct KmMap {
    // (old km, new km) pairs in ascending old km; the map must have at least one pair.
    std::vector<std::pair<float, float>> pts;
    // Uses the first piece that holds km, so a km on a shared knot takes the left piece; pts
    // (0,0),(2,2),(3,4),(5,6) send 2.5 to 3. A zero-width piece gives its left new km, and a km
    // outside every piece gives the last pair's new km.
    float operator()(float km) const {
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const auto [a0, b0] = pts[i];
            const auto [a1, b1] = pts[i + 1];
            if (km >= a0 && km <= a1) {
                if (a1 == a0) return b0;
                return static_cast<float>(b0 + (static_cast<double>(km) - a0) * (b1 - b0) / (a1 - a0));
            }
        }
        return pts.back().second;
    }
};

// The ground knots of the kms lo to hi of a segment, carried through a
// change's km map: the same ground under the new kms.
std::vector<std::pair<double, double>> carry_ground(const std::vector<std::pair<double, double>>& ground, float lo,
                                                    float hi, const KmMap& f) {
    // Samples the ends, the ground knots inside and the map's breaks inside: between these kms
    // both functions are linear, so the carried knots describe the same ground exactly.
    std::vector<double> kms = {lo, hi};
    for (const auto& [km, g] : ground)
        if (km > lo && km < hi) kms.push_back(km);
    for (const auto& [a, b] : f.pts)
        if (a > lo && a < hi) kms.push_back(a);
    std::vector<std::pair<double, double>> out;
    for (const double km : kms) out.push_back({f(static_cast<float>(km)), along_knots(ground, km)});
    // Sorting by new km keeps the knots ascending even when the map runs down, as a split's
    // opposite carriageway does.
    std::sort(out.begin(), out.end());
    // Knots whose new kms are within 1e-6 of each other collapse to the first.
    out.erase(std::unique(out.begin(), out.end(),
                          [](const auto& a, const auto& b) { return std::abs(a.first - b.first) < 1e-6; }),
              out.end());
    return out;
}

float round2(float v) {
    return static_cast<float>(std::round(static_cast<double>(v) * 100.0) / 100.0);
}

// Moves the interval attributes (areas, classes) through a map, keeping the
// pieces of [lo, hi] of the old segment, reversed when the map runs down.
template <class Row>
std::vector<Row> map_rows(const std::vector<Row>& rows, float lo, float hi, const KmMap& f) {
    std::vector<Row> out;
    for (Row r : rows) {
        // Clips each row to [lo, hi] before mapping, so a cut keeps only the rows on its own side.
        const float a = std::max(r.start_km, lo), b = std::min(r.end_km, hi);
        if (!(a < b)) continue;
        float na = round2(f(a)), nb = round2(f(b));
        // A downward map turns the ends round: with L = 4 and a second length of 4.1, the area [0,
        // 1.5] maps to 4.1 and 2.5625, stored as [2.56, 4.1].
        if (na > nb) std::swap(na, nb);
        // A row that rounding shrinks to nothing, such as one under 0.005 km long, is dropped.
        if (!(na < nb)) continue;
        r.start_km = na;
        r.end_km = nb;
        out.push_back(r);
    }
    std::sort(out.begin(), out.end(), [](const Row& x, const Row& y) { return x.start_km < y.start_km; });
    return out;
}

std::vector<ClassRow> sort_classes(std::vector<ClassRow> rows) {
    // Orders by category, then start km, then from_date; the stable sort keeps equal rows in their
    // order.
    std::stable_sort(rows.begin(), rows.end(), [](const ClassRow& a, const ClassRow& b) {
        if (a.category != b.category) return a.category < b.category;
        if (a.start_km != b.start_km) return a.start_km < b.start_km;
        return a.from_date < b.from_date;
    });
    return rows;
}

std::string base36_code(int value) {
    static const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Four base-36 digits, most significant first; only the low four digits of a larger value are
    // kept, and 10 * 36^3 gives A000.
    std::string s(4, '0');
    for (int i = 3; i >= 0; --i) {
        s[static_cast<std::size_t>(i)] = digits[value % 36];
        value /= 36;
    }
    return s;
}

// A small fixed-seed generator, so the scaled network is the same every time.
struct Rand {
    // A fixed seed and xorshift steps give the same sequence in every run, since each add_filler
    // call makes a new Rand.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    double next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The top 53 bits over 2^53 give a double in [0, 1).
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
    double range(double a, double b) { return a + (b - a) * next(); }
};

class Builder {
public:
    // The description is copied into the network, and add_filler appends its highways to that
    // copy.
    Builder(const Description& d, const ScaleOptions& scale) : scale_(scale) { net_.desc = d; }

    // Builds the versions in description order, carrying one segment list from each version to the
    // next: the version's changes are applied, segments that begin in it are added, filler is
    // added in the first only, the list is sorted and laid on the ground, and a snapshot becomes
    // the version. Geometry is placed only after all versions exist, since every version shares
    // the latest version's measure of the ground.
    Network run() {
        const Description& d = net_.desc;
        // At least 2, since points divides a filler segment's length by filler_points - 1.
        net_.filler_points = std::max(2, scale_.points_per_segment);
        net_.geometry_as_entered = scale_.geometry_as_entered;
        validate();
        std::vector<Segment> cur;
        for (std::size_t vi = 0; vi < d.versions.size(); ++vi) {
            const VersionDef& v = d.versions[vi];
            // Group numbers restart in each version: the third group of version index 2 is 203.
            group_count_ = 0;
            // Changes apply in description order, so a later change sees the segment as an earlier
            // one left it.
            for (const ChangeDef& c : d.changes)
                if (c.version == v.code) apply_change(cur, c, static_cast<int>(vi));
            for (std::size_t si = 0; si < d.segments.size(); ++si) {
                const SegmentDef& s = d.segments[si];
                // A segment with no since begins in the first version; there its effective date
                // falls back to empty and its class rows start at kFirstClassDate.
                const bool starts_here = s.since.empty() ? vi == 0 : s.since == v.code;
                if (starts_here) cur.push_back(make_segment(s, static_cast<int>(si), vi == 0 ? "" : v.effective));
            }
            if (vi == 0 && scale_.segments > 0) add_filler(cur);
            // Cut and Split give sequences between the tens of make_segment (+5, +1), so the sort
            // puts their new segments right after their source; the stable sort keeps ties in
            // insertion order.
            std::stable_sort(cur.begin(), cur.end(), [](const Segment& a, const Segment& b) {
                if (a.highway != b.highway) return a.highway < b.highway;
                return a.sequence < b.sequence;
            });
            lay_new_segments(cur);
            net_.versions.push_back(finish_version(cur, v));
        }
        place();
        auto& geo = net_.desc.geometry_versions;
        // With scaling only the greatest geometry version code is kept, compared as text, unless
        // all_geometry is set.
        if (scale_.segments > 0 && !scale_.all_geometry && !geo.empty())
            geo = {*std::max_element(geo.begin(), geo.end())};
        return std::move(net_);
    }

private:
    // Checks every cross-reference in the description up front and throws on the first bad one, so
    // the later steps can look codes and ids up without checking.
    void validate() {
        const Description& d = net_.desc;
        std::set<std::string> versions;
        for (const auto& v : d.versions) versions.insert(v.code);
        for (const auto& g : d.geometry_versions)
            if (!versions.count(g)) throw DescriptionError("geometry version " + g + " is not a version");
        for (const auto& s : d.segments)
            if (!s.since.empty() && !versions.count(s.since))
                throw DescriptionError("segment " + s.code + ": since=" + s.since + " is not a version");
        for (const auto& c : d.changes) {
            if (!versions.count(c.version)) fail_line(c.line, c.version + " is not a version");
            // The first version has no version before it, so no change may lead to it.
            if (c.version == d.versions.front().code) fail_line(c.line, "a change leads to a later version");
        }
        for (const auto& c : d.class_from)
            if (!versions.count(c.since))
                throw DescriptionError("classfrom " + c.segment + ": " + c.since + " is not a version");
        std::set<int> ints;
        for (const auto& i : d.intersections) ints.insert(i.id);
        for (const auto& m : d.landmarks)
            for (const auto& r : m.intersections)
                if (!ints.count(r.id))
                    throw DescriptionError("landmark on " + m.segment + ": intersection " + std::to_string(r.id) +
                                           " is not described");
        // Every code the description uses anywhere, so filler codes never collide with one.
        for (const auto& s : d.segments) used_codes_.insert(s.code);
        for (const auto& c : d.changes) {
            if (!c.new_code.empty()) used_codes_.insert(c.new_code);
            if (!c.code1.empty()) used_codes_.insert(c.code1), used_codes_.insert(c.code2);
        }
    }

    Segment make_segment(const SegmentDef& s, int def_index, const std::string& since_date) {
        const Description& d = net_.desc;
        Segment g;
        g.code = s.code;
        g.length = s.length;
        g.nway = s.nway;
        g.dir = s.dir;
        g.description = s.description;
        g.effective = !s.effective.empty() ? s.effective : since_date;
        g.highway = s.highway;
        int seq = 0;
        // The sequence is 10 for each definition on the same highway up to and including this one:
        // the third segment defined on a highway gets 30.
        for (int i = 0; i <= def_index; ++i)
            if (d.segments[static_cast<std::size_t>(i)].highway == s.highway) seq += 10;
        g.sequence = seq;
        // A key for the node at the segment's end; begin keys are derived from these in
        // finish_version.
        g.end_key = "E" + s.code;
        const float L = kmf(s.length);
        // Each area break runs to the next break or to the length: breaks at 0 and 1.2 on a 3 km
        // segment give [0, 1.2] and [1.2, 3]. The breaks must rise and stay below the length.
        for (std::size_t k = 0; k < s.areas.size(); ++k) {
            AreaRow r;
            r.start_km = s.areas[k].from_km;
            r.end_km = k + 1 < s.areas.size() ? s.areas[k + 1].from_km : L;
            r.area = s.areas[k].area;
            if (!(r.start_km < r.end_km))
                throw DescriptionError("segment " + s.code + ": an area break lies beyond its end");
            g.areas.push_back(r);
        }
        const std::string class_start = since_date.empty() ? kFirstClassDate : since_date;
        // The classes text holds one character per category 1 to 6, where '.' means no row for
        // that category.
        for (int cat = 1; cat <= 6; ++cat) {
            const char code = s.classes[static_cast<std::size_t>(cat - 1)];
            if (code == '.') continue;
            g.classes.push_back({cat, code, class_start, kOpenEnd, 0.0f, L});
        }
        // Each classat entry breaks, strictly inside it, the row of its category that holds
        // from_km; the upper piece takes the new code. Entries apply in description order, each to
        // the rows the one before left.
        for (const ClassAt& ca : d.class_at) {
            if (ca.segment != s.code) continue;
            std::vector<ClassRow> rows;
            bool split = false;
            for (const ClassRow& r : g.classes) {
                if (r.category == ca.category && ca.from_km > r.start_km && ca.from_km < r.end_km) {
                    ClassRow a = r, b = r;
                    a.end_km = ca.from_km;
                    b.start_km = ca.from_km;
                    b.code = ca.code;
                    rows.push_back(a);
                    rows.push_back(b);
                    split = true;
                } else {
                    rows.push_back(r);
                }
            }
            if (!split) throw DescriptionError("classat " + ca.segment + ": no class row of that category to break");
            g.classes = sort_classes(rows);
        }
        for (std::size_t i = 0; i < d.landmarks.size(); ++i) {
            const LandmarkDef& m = d.landmarks[i];
            if (m.segment != s.code) continue;
            if (m.km > L) throw DescriptionError("landmark on " + m.segment + " lies beyond the segment's end");
            Landmark l;
            // Landmark ids come from the landmark's place in the description, so they stay the
            // same in every version; def keeps that place too.
            l.id = 1001 + static_cast<std::int32_t>(i);
            l.segment = s.code;
            l.km = m.km;
            l.type = m.type;
            l.side = m.side;
            l.description = m.description;
            l.coordinates = m.coordinates;
            l.source = m.source;
            l.intersections = m.intersections;
            l.def = static_cast<int>(i);
            g.landmarks.push_back(l);
        }
        return g;
    }

    // Takes the first segment with the code in the carried list; fail_line throws, so the loop's
    // end is never passed.
    Segment* find(std::vector<Segment>& cur, const std::string& code, int line) {
        for (Segment& s : cur)
            if (s.code == code) return &s;
        fail_line(line, "segment " + code + " is not in the version before");
    }

    Group& new_group(int vi, const std::string& segment, const std::string& text) {
        const VersionDef& v = net_.desc.versions[static_cast<std::size_t>(vi)];
        Group g;
        // The number is version index × 100 plus the group's count in that version, and its text
        // is cut to 20 characters.
        g.number = vi * 100 + ++group_count_;
        g.target = v.code;
        g.text = text.substr(0, 20);
        g.from_date = kGroupFrom;
        // The group runs up to the day before the target version takes effect.
        g.to_date = day_before(v.effective);
        g.segment = segment;
        net_.groups.push_back(g);
        return net_.groups.back();
    }

    // s refers into cur, so each case that inserts or erases takes s's index first and does not
    // use s afterwards.
    void apply_change(std::vector<Segment>& cur, const ChangeDef& c, int vi) {
        const std::string& date = net_.desc.versions[static_cast<std::size_t>(vi)].effective;
        Segment& s = *find(cur, c.segment, c.line);
        const float L = kmf(s.length);
        switch (c.kind) {
            case ChangeDef::Remap: {
                if (c.old_to > L) fail_line(c.line, "the remapped range runs past the segment's end");
                // The segment grows by the new range's length less the old range's: L = 5 with
                // 2..3 becoming 2..4 gives 6, and pts (0,0),(2,2),(3,4),(5,6).
                const float newL = round2(L + (c.new_to - c.new_from) - (c.old_to - c.old_from));
                KmMap f;
                f.pts.push_back({0.0f, 0.0f});
                if (c.old_from > 0) f.pts.push_back({c.old_from, c.new_from});
                f.pts.push_back({c.old_to, c.new_to});
                if (c.old_to < L) f.pts.push_back({L, newL});
                Group& g = new_group(vi, s.code, "Remap " + s.code);
                // Each group point is (old km, code, new km, flag); the flag is set on the moved
                // range's ends, old_from only when it is past 0.
                for (const auto& [a, b] : f.pts)
                    g.points.push_back({a, s.code, b, (a == c.old_from && a > 0) || a == c.old_to});
                s.length = km2(newL);
                s.effective = date;
                // The same ground stays under the new kms, so the segment's end still lies where
                // it did.
                s.ground = carry_ground(s.ground, 0, L, f);
                for (Landmark& l : s.landmarks) l.km = round2(f(l.km));
                s.areas = map_rows(s.areas, 0, L, f);
                s.classes = sort_classes(map_rows(s.classes, 0, L, f));
                break;
            }
            case ChangeDef::Renumber: {
                Group& g = new_group(vi, s.code, "Renumber " + s.code + ">" + c.new_code);
                g.points.push_back({0.0f, c.new_code, 0.0f, false});
                g.points.push_back({L, c.new_code, L, false});
                s.code = c.new_code;
                s.effective = date;
                for (Landmark& l : s.landmarks) l.segment = c.new_code;
                break;
            }
            // The segment leaves the list, and only a group marked devolved records it.
            case ChangeDef::Devolve: {
                Group& g = new_group(vi, s.code, "Devolve " + s.code);
                g.devolved = true;
                cur.erase(cur.begin() + (&s - cur.data()));
                break;
            }
            case ChangeDef::Cut: {
                // The cut must lie strictly inside, so neither piece is empty.
                if (!(c.km > 0 && c.km < L)) fail_line(c.line, "the cut lies outside the segment");
                const float rest = round2(L - c.km);
                Group& g = new_group(vi, s.code, "Cut " + s.code + ">" + c.new_code);
                g.points.push_back({0.0f, s.code, 0.0f, false});
                g.points.push_back({c.km, s.code, c.km, false});
                g.points.push_back({c.km, c.new_code, 0.0f, false});
                g.points.push_back({L, c.new_code, rest, false});
                // The tail is copied and built from s before s is trimmed below, since both read
                // s's original ground, rows and landmarks.
                Segment after = s;
                after.code = c.new_code;
                after.length = km2(rest);
                after.sequence = s.sequence + 5;
                // The tail keeps the original end node and the front gets a new end key, so a new
                // node appears at the cut.
                after.end_key = s.end_key;
                after.effective = date;
                KmMap keep{{{0.0f, 0.0f}, {c.km, c.km}}};
                KmMap shift{{{c.km, 0.0f}, {L, rest}}};
                after.ground = carry_ground(s.ground, c.km, L, shift);
                after.areas = map_rows(s.areas, c.km, L, shift);
                after.classes = sort_classes(map_rows(s.classes, c.km, L, shift));
                after.landmarks.clear();
                std::vector<Landmark> kept;
                for (Landmark l : s.landmarks) {
                    // A landmark exactly at the cut stays on the front; one past it moves to the
                    // new code: with the cut at 2, km 3.5 becomes 1.5.
                    if (l.km <= c.km) {
                        kept.push_back(l);
                    } else {
                        l.segment = c.new_code;
                        l.km = round2(l.km - c.km);
                        after.landmarks.push_back(l);
                    }
                }
                s.landmarks = kept;
                s.ground = carry_ground(s.ground, 0, c.km, keep);
                s.areas = map_rows(s.areas, 0, c.km, keep);
                s.classes = sort_classes(map_rows(s.classes, 0, c.km, keep));
                s.length = km2(c.km);
                s.end_key = "C" + s.code;
                s.effective = date;
                // Taken before the insert, which can move cur's elements and leave s dangling.
                const std::size_t at = static_cast<std::size_t>(&s - cur.data()) + 1;
                cur.insert(cur.begin() + static_cast<long>(at), after);
                break;
            }
            case ChangeDef::Split: {
                // The segment becomes two one-way carriageways: code1 runs the same way with 0..L
                // mapped to 0..L1, and code2 runs the other way with 0..L mapped to L2..0.
                const float L1 = kmf(c.length1), L2 = kmf(c.length2);
                Group& g1 = new_group(vi, s.code, "Split " + s.code + " " + c.dirs1);
                g1.codes = c.dirs1;
                g1.points.push_back({0.0f, c.code1, 0.0f, false});
                g1.points.push_back({L, c.code1, L1, false});
                Group& g2 = new_group(vi, s.code, "Split " + s.code + " " + c.dirs2);
                g2.codes = c.dirs2;
                g2.points.push_back({0.0f, c.code2, L2, false});
                g2.points.push_back({L, c.code2, 0.0f, false});
                const KmMap f1{{{0.0f, 0.0f}, {L, L1}}};
                const KmMap f2{{{0.0f, L2}, {L, 0.0f}}};
                // One carriageway: the segment one way under its own code, its
                // rows and landmarks carried over by its km map.
                auto one_way = [&](const std::string& code, const std::string& length, const std::string& dirs,
                                   const std::string& opposite, const KmMap& f) {
                    Segment h = s;
                    h.code = code;
                    h.length = length;
                    h.nway = 1;
                    h.dir = dirs.substr(0, 1);
                    h.opposite = opposite;
                    h.effective = date;
                    h.ground = carry_ground(s.ground, 0, L, f);
                    h.areas = map_rows(s.areas, 0, L, f);
                    h.classes = sort_classes(map_rows(s.classes, 0, L, f));
                    for (Landmark& l : h.landmarks) l.segment = code, l.km = round2(f(l.km));
                    return h;
                };
                const Segment a = one_way(c.code1, c.length1, c.dirs1, c.code2, f1);
                Segment b = one_way(c.code2, c.length2, c.dirs2, c.code1, f2);
                // The opposite carriageway sits right after its partner in the sorted list;
                // finish_version and measure_ground rely on that.
                b.parallel = true;
                b.sequence = s.sequence + 1;
                for (Landmark& l : b.landmarks) {
                    // The mirrored copies get fresh ids from 3001 up; their sides swap, and their
                    // order is reversed because their kms now fall along the list.
                    l.id = next_copy_id_++;
                    if (l.side == "L")
                        l.side = "R";
                    else if (l.side == "R")
                        l.side = "L";
                }
                std::reverse(b.landmarks.begin(), b.landmarks.end());
                const std::size_t at = static_cast<std::size_t>(&s - cur.data());
                // The original's slot takes the first carriageway and the second goes in just
                // after it.
                cur[at] = a;
                cur.insert(cur.begin() + static_cast<long>(at) + 1, b);
                break;
            }
        }
    }

    void add_filler(std::vector<Segment>& cur) {
        Description& d = net_.desc;
        int have = 0;
        // Counts only segments that begin in the first version toward the wanted total.
        for (const auto& s : d.segments) have += s.since.empty() ? 1 : 0;
        int wanted = scale_.segments - have;
        if (wanted <= 0) return;
        std::vector<int> areas;
        for (const auto& [code, a] : d.areas) areas.push_back(code);
        Rand rnd;
        int code_value = 10 * 36 * 36 * 36;
        const int per_highway = 12;
        for (int h = 0; wanted > 0; ++h) {
            HighwayDef hw;
            // Highway numbers run 100 to 899, and each further run of 800 adds a letter from A on.
            hw.number = 100 + h % 800;
            hw.letter = h / 800 == 0 ? "" : std::string(1, static_cast<char>('A' + (h / 800 - 1) % 26));
            hw.lat = rnd.range(49.4, 51.6);
            hw.lon = rnd.range(-123.6, -118.4);
            // atan2 of the east offset, shrunk by the cosine of 50.5 degrees, over the north
            // offset gives the bearing toward a fixed point; up to 50 degrees either way is then
            // added.
            const double toward =
                std::atan2((-121.0 - hw.lon) * std::cos(50.5 * M_PI / 180), 50.5 - hw.lat) * 180 / M_PI;
            hw.heading = toward + rnd.range(-50, 50);
            hw.wiggle = 5;
            hw.name = "Filler road " + std::to_string(h + 1);
            d.highways.push_back(hw);
            const int hi = static_cast<int>(d.highways.size()) - 1;
            for (int k = 0; k < per_highway && wanted > 0; ++k, --wanted) {
                std::string code;
                // Skips every code the description uses.
                do code = base36_code(code_value++);
                while (used_codes_.count(code));
                Segment s;
                s.code = code;
                s.length = km2(std::round(rnd.range(2.0, 8.0) * 100) / 100);
                s.nway = 2;
                s.dir = "N";
                s.description = hw.name + ", part " + std::to_string(k + 1);
                s.highway = hi;
                s.sequence = 10 * (k + 1);
                s.end_key = "E" + code;
                s.filler = true;
                const float L = kmf(s.length);
                // Filler areas cycle through the described areas by highway index.
                s.areas.push_back({0.0f, L, areas[static_cast<std::size_t>(h) % areas.size()]});
                const char* classes = "CRR2UP";
                for (int cat = 1; cat <= 6; ++cat)
                    s.classes.push_back({cat, classes[cat - 1], kFirstClassDate, kOpenEnd, 0.0f, L});
                cur.push_back(s);
                ++net_.filler_segments;
            }
        }
    }

    Version finish_version(const std::vector<Segment>& cur, const VersionDef& vd) {
        const Description& d = net_.desc;
        Version v;
        v.code = vd.code;
        v.effective = vd.effective;
        // The version gets a copy, so the classfrom splits below stay in this version and never
        // reach the carried list.
        v.segments = cur;
        // Classes known from a date on, in the versions published after it.
        for (Segment& s : v.segments) {
            for (const ClassFrom& cf : d.class_from) {
                // Applies only in versions whose code is at or after since, compared as text.
                if (cf.segment != s.code || v.code < cf.since) continue;
                std::vector<ClassRow> rows;
                for (const ClassRow& r : s.classes) {
                    // Splits the row whose dates hold the date: a row from 1990-01-01 split at
                    // 2015-04-01 ends 2015-03-31 and a new row with the new code begins
                    // 2015-04-01.
                    if (r.category == cf.category && r.from_date < cf.date && cf.date <= r.to_date) {
                        ClassRow a = r, b = r;
                        a.to_date = day_before(cf.date);
                        b.from_date = cf.date;
                        b.code = cf.code;
                        rows.push_back(a);
                        rows.push_back(b);
                    } else {
                        rows.push_back(r);
                    }
                }
                s.classes = sort_classes(rows);
            }
        }
        // Nodes: a segment begins where the one before it on its highway ends.
        std::map<std::string, const Segment*> by_code;
        for (const Segment& s : v.segments) by_code[s.code] = &s;
        std::vector<std::string> last_end(d.highways.size());
        std::vector<bool> started(d.highways.size(), false);
        for (std::size_t i = 0; i < v.segments.size(); ++i) {
            Segment& s = v.segments[i];
            const HighwayDef& h = d.highways[static_cast<std::size_t>(s.highway)];
            // The opposite carriageway takes its partner's keys swapped, since it runs from the
            // partner's end to its start.
            if (s.parallel) {
                const Segment& partner = v.segments[i - 1];
                s.begin_key = partner.end_key;
                s.end_key = partner.begin_key;
                continue;
            }
            if (!started[static_cast<std::size_t>(s.highway)]) {
                started[static_cast<std::size_t>(s.highway)] = true;
                // A highway's first segment starts at the end node of its after segment when one
                // is given, or else at a node keyed by the highway's index.
                if (!h.after.empty()) {
                    const auto it = by_code.find(h.after);
                    if (it == by_code.end())
                        throw DescriptionError("highway " + std::to_string(h.number) + h.letter + " starts after " +
                                               h.after + ", which is not in version " + v.code);
                    s.begin_key = it->second->end_key;
                } else {
                    s.begin_key = "H" + std::to_string(s.highway);
                }
            } else {
                s.begin_key = last_end[static_cast<std::size_t>(s.highway)];
            }
            last_end[static_cast<std::size_t>(s.highway)] = s.end_key;
        }
        std::map<std::string, int> ends;
        for (Segment& s : v.segments) {
            // node_id numbers keys in first-seen order from 10001 and keeps them across versions,
            // so a node keeps its number in every version.
            s.begin_node = node_id(s.begin_key);
            s.end_node = node_id(s.end_key);
            ++ends[s.begin_node];
            ++ends[s.end_node];
        }
        auto cont = [&](const std::string& node) {
            const int n = ends[node];
            // A node with one segment end is T, two is C, three or more is J.
            return n == 1 ? 'T' : n >= 3 ? 'J' : 'C';
        };
        for (Segment& s : v.segments) {
            s.begin_cont = cont(s.begin_node);
            s.end_cont = cont(s.end_node);
        }
        // Landmark numbers along each segment.
        v.node_landmarks.reserve(2 * v.segments.size());
        for (Segment& s : v.segments) {
            const float L = kmf(s.length);
            Landmark z2, z3;
            // Ids are keyed by type, segment code and node, so the same node landmark keeps its id
            // across versions.
            z2.id = node_landmark_id("Z2:" + s.code + ":" + s.begin_node);
            z2.segment = s.code;
            z2.km = 0;
            z2.type = "Z2";
            z2.side = "B";
            z2.description = "Node " + s.begin_node;
            z2.source = 5;
            z3 = z2;
            z3.id = node_landmark_id("Z3:" + s.code + ":" + s.end_node);
            z3.km = L;
            z3.type = "Z3";
            z3.description = "Node " + s.end_node;
            std::vector<Landmark*> all;
            v.node_landmarks.push_back(z2);
            v.node_landmarks.push_back(z3);
            for (Landmark& l : s.landmarks) all.push_back(&l);
            Landmark* pz2 = &v.node_landmarks[v.node_landmarks.size() - 2];
            Landmark* pz3 = &v.node_landmarks.back();
            all.insert(all.begin(), pz2);
            all.push_back(pz3);
            // The stable sort keeps the begin landmark first among km 0 ties and the end landmark
            // last among ties at the length, then numbers all of them from 1.
            std::stable_sort(all.begin(), all.end(),
                             [](const Landmark* a, const Landmark* b) { return a->km < b->km; });
            int n = 0;
            for (Landmark* l : all) l->lmnum = ++n;
        }
        return v;
    }

    // Segments new in this version (the first version's, or since a later
    // one) go on the ground where the one before them on their highway ends.
    void lay_new_segments(std::vector<Segment>& cur) {
        // The ground reached so far on each highway, in list order.
        std::vector<double> end(net_.desc.highways.size(), 0.0);
        for (Segment& s : cur) {
            if (s.parallel) continue;
            const std::size_t h = static_cast<std::size_t>(s.highway);
            const double L = kmf(s.length);
            // A segment with no ground yet follows on from the one before with ground_factor's
            // slope: after ground 5 on highway 2, a 2 km segment gets (0, 5) and (2, 7.006).
            if (s.ground.empty()) s.ground = {{0.0, end[h]}, {L, end[h] + L * (1.0 + ground_factor(s.highway))}};
            end[h] = along_knots(s.ground, L);
        }
    }

    // The path of each highway as the latest version measures its ground:
    // each segment's path kms run at its own length, so its geometry agrees
    // with its kms, and a gap left by a segment gone stays a gap.
    void measure_ground() {
        // Uses the latest version's segments in list order, so each highway's ground rises as it
        // goes.
        const Version& last = net_.versions.back();
        auto& path = net_.path_of_ground;
        path.assign(net_.desc.highways.size(), {});
        std::vector<std::pair<double, double>> end(net_.desc.highways.size(), {0.0, 0.0});  // ground, path
        for (const Segment& s : last.segments) {
            if (s.parallel) continue;
            const std::size_t h = static_cast<std::size_t>(s.highway);
            const double factor = 1.0 + ground_factor(s.highway);
            // The path resumes past the last segment's end by the same ground gap, so a gap left
            // by a removed segment stays a gap on the path.
            const double from = end[h].second + along_knots(s.ground, 0) - end[h].first;
            // Path kms advance by the segment's own kms times the factor, so a remapped segment's
            // geometry runs at its new length over the same ground.
            for (const auto& [km, g] : s.ground) path[h].push_back({g, from + km * factor});
            const double L = kmf(s.length);
            end[h] = {along_knots(s.ground, L), from + L * factor};
        }
        for (auto& knots : path) {
            // Sorted by ground with knots within 1e-9 collapsed, as along_knots needs.
            std::stable_sort(knots.begin(), knots.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            knots.erase(std::unique(knots.begin(), knots.end(),
                                    [](const auto& a, const auto& b) { return std::abs(a.first - b.first) < 1e-9; }),
                        knots.end());
        }
    }

    // Every version on the same paths: where each highway begins, where each
    // segment lies, and so where each landmark is.
    void place() {
        // Every version's positions read path_of_ground, so it is measured first.
        measure_ground();
        const Description& d = net_.desc;
        for (Version& v : net_.versions) {
            v.path_start.assign(d.highways.size(), {0.0, 0.0});
            for (Segment& s : v.segments) {
                const auto& path = net_.path_of_ground[static_cast<std::size_t>(s.highway)];
                s.path_from = along_knots(path, along_knots(s.ground, 0));
                s.path_to = along_knots(path, along_knots(s.ground, kmf(s.length)));
                // Each opposite carriageway lies 12 m to the left of the path's direction.
                s.lateral_m = s.parallel ? -12.0 : 0.0;
            }
        }
        for (std::size_t h = 0; h < d.highways.size(); ++h) {
            std::pair<double, double> start{d.highways[h].lat, d.highways[h].lon};
            // A highway that starts after a segment begins at that segment's end in the latest
            // version holding it, and every version shares that start.
            if (!d.highways[h].after.empty()) start = end_of(d.highways[h].after);
            for (Version& v : net_.versions) v.path_start[h] = start;
        }
        for (Version& v : net_.versions) {
            Geometry geo(net_, v);
            for (std::size_t i = 0; i < v.segments.size(); ++i) {
                Segment& s = v.segments[i];
                // Walks each segment's begin node landmark, its own landmarks, then its end node
                // landmark.
                std::vector<Landmark*> all = {&v.node_landmarks[2 * i]};
                for (Landmark& l : s.landmarks) all.push_back(&l);
                all.push_back(&v.node_landmarks[2 * i + 1]);
                for (Landmark* l : all) std::tie(l->lat, l->lon) = geo.at(s, l->km);
            }
        }
    }

    // The end of a segment, in the latest version that has it.
    std::pair<double, double> end_of(const std::string& code) {
        // Searches the latest version first.
        for (auto v = net_.versions.rbegin(); v != net_.versions.rend(); ++v)
            for (const Segment& s : v->segments)
                if (s.code == code) return Geometry(net_, *v).at(s, kmf(s.length));
        throw DescriptionError("a highway starts after " + code + ", which is in no version");
    }

    std::string node_id(const std::string& key) {
        const auto it = nodes_.find(key);
        if (it != nodes_.end()) return it->second;
        char buf[16];
        // Node numbers count up from 10001 in the order keys are first seen.
        std::snprintf(buf, sizeof buf, "%d", 10001 + static_cast<int>(nodes_.size()));
        return nodes_[key] = buf;
    }

    std::int32_t node_landmark_id(const std::string& key) {
        const auto it = node_landmarks_.find(key);
        if (it != node_landmarks_.end()) return it->second;
        // Node landmark ids count up from 20001 in the order keys are first seen.
        const std::int32_t id = 20001 + static_cast<std::int32_t>(node_landmarks_.size());
        node_landmarks_[key] = id;
        return id;
    }

    ScaleOptions scale_;
    Network net_;
    // Every code the description uses, filled by validate and read by add_filler.
    std::set<std::string> used_codes_;
    // Node key to node number, kept across versions.
    std::map<std::string, std::string> nodes_;
    std::map<std::string, std::int32_t> node_landmarks_;
    // The next id for a landmark mirrored onto an opposite carriageway.
    std::int32_t next_copy_id_ = 3001;
    // Groups made so far in the current version; run resets it for each version.
    int group_count_ = 0;
};

}  // namespace

// The centreline is measured a little differently from the inventory: a few
// metres per km longer or shorter, the same along one highway.
double ground_factor(int highway) {
    // Highway index modulo 3 of 0, 1 and 2 gives -0.003, 0 and 0.003: 3 m per km shorter, the
    // same, or 3 m per km longer.
    return 0.003 * ((highway % 3) - 1);
}

Network build_network(const Description& desc, const ScaleOptions& scale) {
    // Each call uses a new Builder, so node numbers and ids start afresh.
    return Builder(desc, scale).run();
}

}  // namespace sample
