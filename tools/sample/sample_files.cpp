// Writing the sample data set: Jet databases through our writer, and the
// translation library's text tables.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "tools/jet_writer.h"
#include "tools/sample/sample_collisions.h"
#include "tools/sample/sample_geometry.h"
#include "tools/sample/sample_network.h"
#include "tools/sample/sample_sections.h"
#include "tools/sample/sample_volume.h"

namespace sample {

namespace fs = std::filesystem;

// A text file written beside its final name, then renamed into place.
void write_text_file(const fs::path& path, const std::string& content) {
    // The temporary file sits in the same folder as the target, so the rename stays within one
    // file system. If the write fails, the exception is thrown before the rename, and an existing
    // file at path is left as it was.
    const fs::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << content;
        out.close();
        // The stream is closed before its state is checked, so an error while flushing the last
        // bytes is caught too.
        if (!out) throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, path);
}

namespace {

using jet::Column;
using jet::Type;
using jet::Value;

// A default-constructed Value stands for a null cell wherever a column has no value.
const Value kNull{};

// An empty text becomes null rather than "", for example a highway with no letter or a segment
// with no opposite segment.
Value text(const std::string& s) {
    return s.empty() ? kNull : Value(s);
}
Value whole(std::int64_t v) {
    return Value(v);
}
Value real(double v) {
    return Value(v);
}
// Passes a Single column the two-decimal text rather than the float, so 4.5f goes in as "4.50".
Value single(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
    return Value(std::string(buf));
}
// Empty becomes null; otherwise the yyyy-mm-dd text is passed on unchanged.
Value date(const std::string& d) {
    return d.empty() ? kNull : Value(d);
}

// The same two-decimal format as single(), used for the km fields of the CSV files.
std::string km2(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
    return buf;
}

// s.highway indexes the description's highway list; the description reader sets it from the
// highway line the segment followed.
const HighwayDef& highway_of(const Network& net, const Segment& s) {
    return net.desc.highways[static_cast<std::size_t>(s.highway)];
}

std::string inventory_name(const std::string& v) {
    return "HMZ_Data_" + v + ".mdb";
}
std::string geometry_name(const std::string& v) {
    return "TRgeo_HMZ" + v + "_SegGeometry.mdb";
}

// A string comparison of six-digit codes, which orders them the same way as numbers: "201807" and
// every later code are true.
bool from_2018(const std::string& v) {
    return v >= "201807";
}

// Writes one version's inventory database in a fixed table order: Segment, SegArea, Area,
// District, Region, Class_Category, SegClass, Landmark, and then, from version 201807 on,
// Intersection and Landmark-Intersection. finish() comes last.
void write_inventory(const Network& net, const Version& v, const fs::path& path) {
    jet::Writer w(path.string());
    const auto& d = net.desc;

    const int seg = w.add_table("Segment", {{"Segment", Type::Text, 4},
                                            {"Length", Type::Single},
                                            {"Begin_Node", Type::Text, 10},
                                            {"End_Node", Type::Text, 10},
                                            {"Begin_Continuity", Type::Text, 1},
                                            {"End_Continuity", Type::Text, 1},
                                            {"nway", Type::Integer},
                                            {"Highway_Number", Type::Integer},
                                            {"Highway_Letter", Type::Text, 1},
                                            {"Direction", Type::Text, 1},
                                            {"Search_Sequence", Type::Long},
                                            {"Opposite_Segment", Type::Text, 4},
                                            {"Description", Type::Text, 100}});
    for (const Segment& s : v.segments) {
        const HighwayDef& h = highway_of(net, s);
        // The values must follow the column list above in order. The continuity characters become
        // one-character texts.
        w.add_row(seg, {s.code, s.length, s.begin_node, s.end_node, std::string(1, s.begin_cont),
                        std::string(1, s.end_cont), whole(s.nway), whole(h.number), text(h.letter), s.dir,
                        whole(s.sequence), text(s.opposite), s.description});
    }

    const int sa = w.add_table(
        "SegArea",
        {{"Segment", Type::Text, 4}, {"Start_Km", Type::Single}, {"End_km", Type::Single}, {"Area", Type::Integer}});
    for (const Segment& s : v.segments)
        for (const AreaRow& r : s.areas) w.add_row(sa, {s.code, single(r.start_km), single(r.end_km), whole(r.area)});

    const int area =
        w.add_table("Area", {{"Area", Type::Integer}, {"District", Type::Integer}, {"Name", Type::Text, 50}});
    // The organisation maps iterate by ascending code, so those rows come out in code order.
    for (const auto& [code, a] : d.areas) w.add_row(area, {whole(code), whole(a.first), a.second});
    const int district =
        w.add_table("District", {{"District", Type::Integer}, {"Region", Type::Integer}, {"Name", Type::Text, 50}});
    for (const auto& [code, a] : d.districts) w.add_row(district, {whole(code), whole(a.first), a.second});
    const int region = w.add_table("Region", {{"Region", Type::Integer}, {"Name", Type::Text, 50}});
    for (const auto& [code, name] : d.regions) w.add_row(region, {whole(code), name});

    const int cat = w.add_table("Class_Category", {{"Cat_Number", Type::Integer}, {"Name", Type::Text, 50}});
    for (const auto& [n, name] : d.categories) w.add_row(cat, {whole(n), name});
    const int sc = w.add_table("SegClass", {{"Segment", Type::Text, 4},
                                            {"Cat_Number", Type::Integer},
                                            {"Char_Code", Type::Text, 1},
                                            {"From_Date", Type::DateTime},
                                            {"To_Date", Type::DateTime},
                                            {"Start_Km", Type::Single},
                                            {"End_Km", Type::Single}});
    for (const Segment& s : v.segments)
        for (const ClassRow& r : s.classes)
            w.add_row(sc, {s.code, whole(r.category), std::string(1, r.code), date(r.from_date), date(r.to_date),
                           single(r.start_km), single(r.end_km)});

    const int lm = w.add_table("Landmark", {{"ID", Type::Long},
                                            {"Segment", Type::Text, 4},
                                            {"Km", Type::Single},
                                            {"LMnum", Type::Integer},
                                            {"LMtype", Type::Text, 2},
                                            {"Side", Type::Text, 1},
                                            {"Description", Type::Text, 100},
                                            {"Latitude", Type::Double},
                                            {"Longitude", Type::Double},
                                            {"LatLon_Source_ID", Type::Integer}});
    // Node landmarks and segment landmarks are merged and then sorted by id, so the Landmark table
    // is in id order whatever their source. The pointers point into v, which outlives this
    // function.
    std::vector<const Landmark*> all;
    for (const Landmark& l : v.node_landmarks) all.push_back(&l);
    for (const Segment& s : v.segments)
        for (const Landmark& l : s.landmarks) all.push_back(&l);
    std::sort(all.begin(), all.end(), [](const Landmark* a, const Landmark* b) { return a->id < b->id; });
    for (const Landmark* l : all) {
        // A nocoord landmark gets null latitude, longitude and source. A landmark with coordinates
        // but source 0 gets a null source.
        w.add_row(lm, {whole(l->id), l->segment, single(l->km), whole(l->lmnum), l->type, text(l->side),
                       text(l->description), l->coordinates ? real(l->lat) : kNull,
                       l->coordinates ? real(l->lon) : kNull, l->coordinates && l->source ? whole(l->source) : kNull});
    }

    if (from_2018(v.code)) {
        // The intersections this version's landmarks meet, and those no
        // landmark locates.
        std::map<int, std::int32_t> source;
        // Every intersection met by any described landmark, whatever its version.
        std::set<int> ever;
        for (const auto& m : d.landmarks)
            for (const auto& r : m.intersections) ever.insert(r.id);
        for (const Landmark* l : all)
            for (const auto& r : l->intersections)
                if (!source.count(r.id)) source[r.id] = l->id;
        const int in = w.add_table("Intersection", {{"ID", Type::Long},
                                                    {"Source_Landmark_ID", Type::Long},
                                                    {"road1", Type::Text, 50},
                                                    {"road2", Type::Text, 50},
                                                    {"road3", Type::Text, 50},
                                                    {"Place", Type::Text, 50}});
        for (const IntersectionDef& i : d.intersections) {
            const auto it = source.find(i.id);
            // An intersection is skipped when some landmark somewhere meets it but none in this
            // version does. One that no landmark meets is kept with a null Source_Landmark_ID.
            if (it == source.end() && ever.count(i.id)) continue;
            w.add_row(in, {whole(i.id), it == source.end() ? kNull : whole(it->second), text(i.road1), text(i.road2),
                           text(i.road3), text(i.place)});
        }
        const int li =
            w.add_table("Landmark-Intersection",
                        {{"Landmark_ID", Type::Long}, {"Intersection_ID", Type::Long}, {"Legs", Type::Integer}});
        // One row per landmark and intersection pair, in landmark id order, with null Legs when
        // legs were left unset.
        for (const Landmark* l : all)
            for (const auto& r : l->intersections)
                w.add_row(li, {whole(l->id), whole(r.id), r.legs ? whole(*r.legs) : kNull});
    }
    w.finish();
}

// A single table holding each version's segments. Versions come in the network's order, and within
// a version segments are sorted by code.
void write_all_versions(const Network& net, const fs::path& path) {
    jet::Writer w(path.string());
    const int t = w.add_table("SegmentAllVersions", {{"Segment", Type::Text, 4},
                                                     {"HMZVersion", Type::Text, 6},
                                                     {"Length", Type::Single},
                                                     {"Effective_Date", Type::DateTime},
                                                     {"Highway_Number", Type::Integer},
                                                     {"Highway_Letter", Type::Text, 1},
                                                     {"Nway", Type::Integer},
                                                     {"Direction", Type::Text, 1},
                                                     {"Search_Sequence", Type::Long},
                                                     {"Begin_Node", Type::Text, 10},
                                                     {"End_Node", Type::Text, 10},
                                                     {"Begin_Continuity", Type::Text, 1},
                                                     {"End_Continuity", Type::Text, 1},
                                                     {"Opposite_Segment", Type::Text, 4},
                                                     {"Description", Type::Text, 100}});
    for (const Version& v : net.versions) {
        std::vector<const Segment*> segs;
        for (const Segment& s : v.segments) segs.push_back(&s);
        std::sort(segs.begin(), segs.end(), [](const Segment* a, const Segment* b) { return a->code < b->code; });
        for (const Segment* s : segs) {
            const HighwayDef& h = highway_of(net, *s);
            w.add_row(t,
                      {s->code, v.code, s->length, date(s->effective), whole(h.number), text(h.letter), whole(s->nway),
                       s->dir, whole(s->sequence), s->begin_node, s->end_node, std::string(1, s->begin_cont),
                       std::string(1, s->end_cont), text(s->opposite), s->description});
        }
    }
    w.finish();
}

// Writes the points of each segment of version v, with segments in code order. Unless
// geometry_as_entered is set, the points go out segment by segment in path order.
void write_geometry(const Network& net, const Version& v, const fs::path& path) {
    jet::Writer w(path.string());
    const int t = w.add_table("SegLatLonKm", {{"Segment", Type::Text, 4},
                                              {"RowNum", Type::Long},
                                              {"Km_Scaled", Type::Single},
                                              {"Km_Calc", Type::Single},
                                              {"Latitude", Type::Double},
                                              {"Longitude", Type::Double}});
    std::vector<const Segment*> segs;
    for (const Segment& s : v.segments) segs.push_back(&s);
    std::sort(segs.begin(), segs.end(), [](const Segment* a, const Segment* b) { return a->code < b->code; });
    Geometry geo(net, v);
    if (!net.geometry_as_entered) {
        for (const Segment* s : segs)
            for (const Point& p : geo.points(*s))
                w.add_row(t, {s->code, whole(p.row), real(p.km_scaled), real(p.km_calc), real(p.lat), real(p.lon)});
        w.finish();
        return;
    }
    // Points come in the order of their segment's path, so they are all made
    // first; then a few segments at a time, their points shuffled together.
    std::vector<std::vector<Point>> points;
    points.reserve(segs.size());
    for (const Segment* s : segs) points.push_back(geo.points(*s));
    // The fixed seed makes the shuffled order the same on every run.
    std::mt19937_64 rng(20200401);
    std::vector<std::size_t> order(segs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The segment order is shuffled. Then each run of four segments in that order has its points
    // shuffled together, so 10 segments give batches of 4, 4 and 2 segments. Each row still
    // carries its own RowNum.
    std::shuffle(order.begin(), order.end(), rng);
    constexpr std::size_t kTogether = 4;
    std::vector<std::pair<std::size_t, std::size_t>> batch;  // segment, point
    for (std::size_t b = 0; b < order.size(); b += kTogether) {
        batch.clear();
        for (std::size_t i = b; i < std::min(order.size(), b + kTogether); ++i)
            for (std::size_t k = 0; k < points[order[i]].size(); ++k) batch.emplace_back(order[i], k);
        std::shuffle(batch.begin(), batch.end(), rng);
        for (const auto& [si, k] : batch) {
            const Point& p = points[si][k];
            w.add_row(t, {segs[si]->code, whole(p.row), real(p.km_scaled), real(p.km_calc), real(p.lat), real(p.lon)});
        }
    }
    w.finish();
}

// The translation library's tables. At scale they describe the described
// network only: the library holds at most 1000 segments of one version.
void write_translation_tables(const Network& net, const fs::path& folder) {
    // Each group line has seven fields, plus an eighth when codes is non-empty. The text is
    // wrapped in single quotes with no escaping, and devolved is written as 1 or 0.
    std::string groups, matches;
    for (const Group& g : net.groups) {
        groups += std::to_string(g.number) + "," + g.target + ",'" + g.text + "'," + g.from_date + "," + g.to_date +
                  "," + g.segment + "," + (g.devolved ? "1" : "0");
        if (!g.codes.empty()) groups += "," + g.codes;
        groups += "\n";
        int n = 0;
        for (const MatchPoint& p : g.points) {
            // Match lines start with "M", then the group number and the point's position counted
            // from 1 within that group. An empty target segment is written as ''.
            matches += "M," + std::to_string(g.number) + "," + std::to_string(++n) + "," + km2(p.from_km) + "," +
                       (p.to_segment.empty() ? "''" : p.to_segment) + "," + km2(p.to_km) + "," + (p.obs ? "1" : "0") +
                       "\n";
        }
    }
    write_text_file(folder / "HMZ_Transform_Group.csv", groups);
    write_text_file(folder / "HMZ_Transform_Match.csv", matches);

    // Unlike the other two CSV files this one has a header. Filler segments are left out, and each
    // version's segments are sorted by code.
    std::string sav = "HMZVersion,Segment,Length,Effective_Date\n";
    for (const Version& v : net.versions) {
        std::vector<const Segment*> segs;
        for (const Segment& s : v.segments)
            if (!s.filler) segs.push_back(&s);
        std::sort(segs.begin(), segs.end(), [](const Segment* a, const Segment* b) { return a->code < b->code; });
        for (const Segment* s : segs) sav += v.code + "," + s->code + "," + s->length + "," + s->effective + "\n";
    }
    write_text_file(folder / "SegAllVersions.csv", sav);
}

// The landmark-intersection relation of the versions before 201807, in
// intersection order, as it was kept by hand.
void write_legs(const Network& net, const fs::path& path) {
    // The set removes triples that repeat across versions and orders the rows by intersection id,
    // then landmark id, then legs text. The landmark id is still written first. Unset legs give an
    // empty field.
    std::set<std::tuple<int, std::int32_t, std::string>> rows;
    for (const Version& v : net.versions) {
        if (from_2018(v.code)) continue;
        for (const Segment& s : v.segments)
            for (const Landmark& l : s.landmarks)
                for (const auto& r : l.intersections)
                    rows.insert({r.id, l.id, r.legs ? std::to_string(*r.legs) : std::string()});
    }
    std::string out = "Landmark_ID,Intersection_ID,Legs\n";
    for (const auto& [inter, lmk, legs] : rows)
        out += std::to_string(lmk) + "," + std::to_string(inter) + "," + legs + "\n";
    write_text_file(path, out);
}

}  // namespace

// Lists the names in the order write_data_set writes them. write_data_set also calls this with
// default kinds to decide which old databases to keep.
std::vector<std::string> data_set_files(const Network& net, const FileKinds& kinds) {
    std::vector<std::string> files;
    if (kinds.inventories)
        for (const Version& v : net.versions) files.push_back(inventory_name(v.code));
    if (kinds.all_versions) files.push_back("segallversions.mdb");
    if (kinds.geometry)
        for (const auto& g : net.desc.geometry_versions) files.push_back(geometry_name(g));
    if (kinds.tables) {
        files.push_back("HMZ_Transform_Group.csv");
        files.push_back("HMZ_Transform_Match.csv");
        files.push_back("SegAllVersions.csv");
    }
    if (kinds.legs) files.push_back("Landmark-Intersection_Legs_Pre2018.csv");
    if (kinds.volume) files.insert(files.end(), {kVolumeDatabaseName, kSearchPathSampleName});
    return files;
}

void write_data_set(const Network& net, const std::string& folder_name, const FileKinds& kinds) {
    const fs::path folder(folder_name);
    // Succeeds when the folder already exists.
    fs::create_directories(folder);
    // Databases of versions no longer described would be found by the
    // program's own searches, so they go.
    const auto keep = data_set_files(net);
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        // Only .mdb files whose names start with "HMZ_Data_" or "TRgeo_HMZ" are candidates, and
        // every other file stays. The keep list comes from default kinds, so current databases
        // survive even when this call writes no inventories.
        const bool ours = (name.rfind("HMZ_Data_", 0) == 0 || name.rfind("TRgeo_HMZ", 0) == 0) && name.size() > 4 &&
                          name.substr(name.size() - 4) == ".mdb";
        if (ours && std::find(keep.begin(), keep.end(), name) == keep.end()) fs::remove(e.path());
    }
    if (kinds.inventories)
        for (const Version& v : net.versions) write_inventory(net, v, folder / inventory_name(v.code));
    if (kinds.all_versions) write_all_versions(net, folder / "segallversions.mdb");
    // A geometry version that matches no built version gets no file.
    if (kinds.geometry)
        for (const auto& g : net.desc.geometry_versions)
            for (const Version& v : net.versions)
                if (v.code == g) write_geometry(net, v, folder / geometry_name(g));
    if (kinds.tables) write_translation_tables(net, folder);
    if (kinds.tables) write_sdf_samples(folder.string());
    if (kinds.legs) write_legs(net, folder / "Landmark-Intersection_Legs_Pre2018.csv");
    if (kinds.volume) write_volume_sample(net, folder.string());
    // The short-sections file is written only when the network has no filler segments.
    if (kinds.inventories && net.filler_segments == 0) write_short_sections_sdf(net, folder_name);
}

void write_scaled_sample(const std::string& description_file, const std::string& folder, const ScaleOptions& scale,
                         const FileKinds& kinds) {
    // The file is read in binary, so '\r' characters reach split_line, which treats them as
    // blanks.
    std::ifstream in(description_file, std::ios::binary);
    if (!in) throw DescriptionError("cannot read " + description_file);
    std::stringstream text;
    text << in.rdbuf();
    const Network net = build_network(parse_description(text.str()), scale);
    write_data_set(net, folder, kinds);
    if (kinds.collisions) {
        CollisionOptions c;
        c.count = scale.collisions;
        // The reports and the fatal and intersection subsets are written only when the network has
        // no filler segments. The collision files go into a "collisions" subfolder.
        c.reports = net.filler_segments == 0;
        write_collision_files(net, (fs::path(folder) / "collisions").string(), c);
    }
}

}  // namespace sample
