/*
 * Times four inventory lookups against generated data: a database of 100,000 segments with their
 * area spans, areas and districts, and a legs file of 200,000 landmarks. A function-local static
 * Setup builds both the first time any benchmark calls setup(). Its destructor runs at exit,
 * closing the database and removing the folder. The three database benchmarks open the 201807 file
 * once and share it; the landmark benchmark reads only the CSV. Each loop walks its keys with a
 * stride of 7919, a prime coprime to both counts, so every key is visited before one repeats.
 */
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "common/TessawinMod.h"
#include "inventory/HMZ_Database.h"
#include "inventory/Intersections.h"
#include "tools/jet_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSegments = 100000;
constexpr int kLandmarks = 200000;

// 100,000 distinct 4-character codes (base 36).
std::string seg_code(int i) {
    // Four base-36 digits give 36^4 = 1,679,616 distinct codes, more than kSegments; for example i
    // = 37 becomes "0011".
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s(4, '0');
    for (int k = 3; k >= 0; --k, i /= 36) s[static_cast<std::size_t>(k)] = digits[i % 36];
    return s;
}

// A scaled inventory written once, opened for the whole run.
struct Setup {
    fs::path dir;

    Setup() {
        dir = bench::ScratchFolder("tw-invbench");
        AppFolder = dir.string() + "/";
        jet::Writer w((dir / "HMZ_Data_201807.mdb").string());
        const int seg = w.add_table("Segment", {{"Segment", jet::Type::Text, 4},
                                                {"Length", jet::Type::Single},
                                                {"Begin_Node", jet::Type::Text, 8},
                                                {"End_Node", jet::Type::Text, 8},
                                                {"Begin_Continuity", jet::Type::Text, 1},
                                                {"End_Continuity", jet::Type::Text, 1},
                                                {"nway", jet::Type::Byte},
                                                {"Highway_Number", jet::Type::Integer},
                                                {"Highway_Letter", jet::Type::Text, 1}});
        const int segarea = w.add_table("SegArea", {{"Segment", jet::Type::Text, 4},
                                                    {"Start_Km", jet::Type::Single},
                                                    {"End_km", jet::Type::Single},
                                                    {"Area", jet::Type::Integer}});
        const int area = w.add_table("Area", {{"Area", jet::Type::Integer},
                                              {"District", jet::Type::Integer},
                                              {"Name", jet::Type::Text, 50}});
        const int district = w.add_table("District", {{"District", jet::Type::Integer},
                                                      {"Region", jet::Type::Integer},
                                                      {"Name", jet::Type::Text, 50}});
        w.add_table("Landmark", {{"ID", jet::Type::Long},
                                 {"Segment", jet::Type::Text, 4},
                                 {"Km", jet::Type::Single},
                                 {"LMtype", jet::Type::Text, 2},
                                 {"Latitude", jet::Type::Double},
                                 {"Longitude", jet::Type::Double}});
        // Segment i runs from node N<i> to N<i+1>, so every interior node joins two segments. Its
        // length is 10 to 16, and its two SegArea spans split at km 5, with the second span ending
        // at that length.
        for (int i = 0; i < kSegments; ++i) {
            const std::string s = seg_code(i);
            w.add_row(seg, {s, 10.0 + i % 7, "N" + std::to_string(i), "N" + std::to_string(i + 1), std::string("C"),
                            std::string("C"), std::int64_t{2}, std::int64_t{1 + i % 99}, jet::Value{}});
            w.add_row(segarea, {s, 0.0, 5.0, std::int64_t{1 + i % 300}});
            w.add_row(segarea, {s, 5.0, 10.0 + i % 7, std::int64_t{1 + (i + 1) % 300}});
        }
        // Area a belongs to district 1 + a % 30, and district d to region 1 + d % 5; for example,
        // area 2 goes to district 3, which goes to region 4.
        for (int a = 1; a <= 300; ++a) w.add_row(area, {std::int64_t{a}, std::int64_t{1 + a % 30}, "Area"});
        for (int d = 1; d <= 30; ++d) w.add_row(district, {std::int64_t{d}, std::int64_t{1 + d % 5}, "District"});
        w.finish();

        std::ofstream legs(dir / "Landmark-Intersection_Legs_Pre2018.csv");
        legs << "Landmark_ID,Intersection_ID,Legs\n";
        // Landmark 3i maps to intersection i with 4 legs, written from the highest ID down, so the
        // rows are not in ascending ID order.
        for (int i = kLandmarks; i >= 1; --i) legs << 3 * i << "," << i << ",4\n";
    }
    ~Setup() {
        HMZ_Close_Database();
        bench::RemoveFolder(dir);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void open_inventory() {
    setup();
    // The is_open check lets each benchmark call this without reopening the database another
    // benchmark already opened.
    if (!hmz_DB.is_open() && !HMZ_Open_Database("201807")) std::abort();
}

void BM_HMZ_Get_RegDistArea(benchmark::State& state) {
    open_inventory();
    int i = 0;
    for (auto _ : state) {
        int16_t r, d, a;
        // Km 7.5 always lies in the second span, because every length is at least 10, so segment
        // i's row gives area 1 + (i + 1) % 300.
        HMZ_Get_RegDistArea(seg_code(i), 7.5f, r, d, a);
        benchmark::DoNotOptimize(a);
        i = (i + 7919) % kSegments;
    }
}
BENCHMARK(BM_HMZ_Get_RegDistArea);

void BM_HMZ_Get_SegLength(benchmark::State& state) {
    open_inventory();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(HMZ_Get_SegLength(seg_code(i)));
        i = (i + 7919) % kSegments;
    }
}
BENCHMARK(BM_HMZ_Get_SegLength);

void BM_HMZ_Load_Node(benchmark::State& state) {
    open_inventory();
    int i = 1;
    for (auto _ : state) {
        HMZ_Load_Node("N" + std::to_string(i));
        benchmark::DoNotOptimize(HMZ_Node.count);
        // Node numbers stay within 1..100000; N100000 ends only the last segment, while the others
        // join two.
        i = 1 + (i + 7919) % kSegments;
    }
}
BENCHMARK(BM_HMZ_Load_Node);

void BM_Find_Landmark_Intersection(benchmark::State& state) {
    setup();
    int32_t n = 0;
    // Only the legs CSV is needed here. The load is skipped once LI_Count shows all 200,000
    // landmarks are held, so repeated runs don't reread the file.
    if (LI_Count != kLandmarks) Load_Landmark_Intersection_IDs("200806", n);
    int i = 1;
    for (auto _ : state) {
        int32_t id;
        int16_t legs;
        // Only multiples of 3 are landmark IDs, so every query asks for an ID the file contains.
        Find_Landmark_Intersection(3 * i, id, legs);
        benchmark::DoNotOptimize(id);
        i = 1 + (i + 7919) % kLandmarks;
    }
}
BENCHMARK(BM_Find_Landmark_Intersection);

}  // namespace

BENCHMARK_MAIN();
