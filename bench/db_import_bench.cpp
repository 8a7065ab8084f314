#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "inventory/GeoDBmod.h"
#include "inventory/LatLon_to_SegKm.h"
#include "platform/db/db.h"
#include "tools/jet_writer.h"

namespace {

namespace fs = std::filesystem;

// Points in the geometry file (10 million unless TW_BENCH_GEOMETRY_POINTS
// says otherwise).
const int kRows = bench::FromEnv("TW_BENCH_GEOMETRY_POINTS", 10000000);

// The indexes the geometry module asks for when it opens the file.
const std::vector<db::Index> kOpenIndexes = GeoDB_OpenIndexes();

// The generated file and a cache folder, made once for the whole run. The
// rows lie as in a real geometry file: segments in no order, a few entered
// at a time with their points interleaved, each segment's points shuffled,
// so that no index's order is the table's.
struct Setup {
    fs::path dir, mdb, cache;
    // A point of the network, for the searches to find something near.
    double lat = 0, lon = 0;

    Setup() {
        dir = bench::ScratchFolder("tw-bench");
        mdb = dir / "TRgeo_HMZ201807_SegGeometry.mdb";
        cache = dir / "cache";
        jet::Writer w(mdb.string());
        int t = w.add_table("SegLatLonKm", {{"Segment", jet::Type::Text, 8},
                                            {"RowNum", jet::Type::Long},
                                            {"Km_Scaled", jet::Type::Single},
                                            {"Km_Calc", jet::Type::Single},
                                            {"Latitude", jet::Type::Double},
                                            {"Longitude", jet::Type::Double}});
        std::mt19937_64 rng(20180701);
        // Segments of 20 to 480 points, about 250 on average.
        std::vector<int> sizes;
        for (int left = kRows; left > 0;) {
            const int n = std::min(left, std::uniform_int_distribution<int>(20, 480)(rng));
            sizes.push_back(n);
            left -= n;
        }
        std::vector<int> order(sizes.size());
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), rng);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        struct Pending {
            int seg, n;
            std::vector<int> rows;
            double lat, lon, dlat, dlon;
        };
        for (std::size_t g = 0; g < order.size();) {
            // A few segments at a time.
            const std::size_t take = std::min<std::size_t>(order.size() - g, 1 + rng() % 4);
            std::vector<Pending> group;
            for (std::size_t k = 0; k < take; ++k) {
                Pending p{order[g + k], sizes[static_cast<std::size_t>(order[g + k])], {}, 0, 0, 0, 0};
                p.rows.resize(static_cast<std::size_t>(p.n));
                std::iota(p.rows.begin(), p.rows.end(), 0);
                std::shuffle(p.rows.begin(), p.rows.end(), rng);
                p.lat = 42.0 + 10.0 * unit(rng);
                p.lon = -95.0 + 21.0 * unit(rng);
                const double heading = 6.283185307179586 * unit(rng);
                p.dlat = 0.00013 * std::cos(heading);
                p.dlon = 0.00018 * std::sin(heading);
                group.push_back(std::move(p));
            }
            g += take;
            while (!group.empty()) {
                const std::size_t k = rng() % group.size();
                Pending& p = group[k];
                const int row = p.rows.back();
                p.rows.pop_back();
                char seg[16];
                std::snprintf(seg, sizeof seg, "%05d", p.seg);
                const double km = row * 0.0137;
                if (lat == 0) {
                    lat = p.lat + row * p.dlat;
                    lon = p.lon + row * p.dlon;
                }
                w.add_row(t, {std::string(seg), std::int64_t{row}, km, km * 1.003, p.lat + row * p.dlat,
                              p.lon + row * p.dlon});
                if (p.rows.empty()) group.erase(group.begin() + static_cast<std::ptrdiff_t>(k));
            }
        }
        w.finish();
    }
    ~Setup() { bench::RemoveFolder(dir); }
};

Setup& setup() {
    static Setup s;
    return s;
}

// The size of the copies in the cache folder.
std::uintmax_t CacheBytes(const fs::path& cache) {
    std::uintmax_t bytes = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(cache, ec))
        if (e.is_regular_file(ec) && e.path().extension() == ".sqlite") bytes += e.file_size(ec);
    return bytes;
}

// Times `convert` on a cold cache each iteration.
template <typename Convert>
void ConvertCold(benchmark::State& state, Convert convert) {
    auto& s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(s.cache);
        state.ResumeTiming();
        db::Database d = convert(s.mdb.string());
        benchmark::DoNotOptimize(d.is_open());
    }
}

void BM_ConvertWithLayer(benchmark::State& state) {
    auto& s = setup();
    ConvertCold(state,
                [](const std::string& mdb) { return db::Database::open(mdb, db::OpenMode::Shared, kOpenIndexes); });
    auto copy = db::Database::open(s.mdb.string());
    auto check = copy.open_recordset("SELECT count(*) FROM SegLatLonKm");
    if (check.field(0).as_long() != kRows) state.SkipWithError("the copy lost rows");
    state.counters["bytes"] = static_cast<double>(CacheBytes(s.cache));
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}
// The work happens in a child process, so wall-clock time is what counts.
BENCHMARK(BM_ConvertWithLayer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// An analyst's first "Find Closest" on a file never opened: the geometry
// module's first open, then a first narrow search (300 m) and a first wide
// one (100 km), each the whole search an analyst's click runs, with
// whatever it makes the copy do first.
void BM_FirstOpenAndFirstSearches(benchmark::State& state) {
    auto& s = setup();
    GeoDB_FileName = s.mdb.string();
    GeoDB_LogFileNo = 0;
    const auto search = [&s](int32_t rangeM) {
        int16_t n = 0;
        std::vector<std::string> segs;
        std::vector<float> kms;
        std::vector<int32_t> dists;
        // 100 m north-east of a point on a segment.
        Closest_HMZ_Locns(s.lat + 0.0006, s.lon + 0.0009, rangeM, n, segs, kms, dists);
        return static_cast<long>(n);
    };
    bool missed = false;
    for (auto _ : state) {
        state.PauseTiming();
        GeoDB_Close();
        fs::remove_all(s.cache);
        state.ResumeTiming();
        GeoDB_Open(true);
        const long narrow = search(300);
        const long wide = search(100000);
        missed = missed || narrow == 0 || wide == 0;
    }
    GeoDB_Close();
    if (missed) state.SkipWithError("a search found no segment");
}
BENCHMARK(BM_FirstOpenAndFirstSearches)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The two ways to have an index in a copy that is never written once in
// place: made with the copy, or a new copy with it replacing the old one.
const std::vector<db::Index> kGeometryIndexes = {{"SegLatLonKm", {"Segment", "RowNum"}, ""},
                                                 {"SegLatLonKm", {"Latitude", "Longitude"}, ""}};

void BM_ConvertWithIndexesMadeWithTheCopy(benchmark::State& state) {
    ConvertCold(state,
                [](const std::string& mdb) { return db::Database::open(mdb, db::OpenMode::Shared, kGeometryIndexes); });
}
BENCHMARK(BM_ConvertWithIndexesMadeWithTheCopy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ConvertThenReplaceTheCopyPerIndex(benchmark::State& state) {
    ConvertCold(state, [](const std::string& mdb) {
        auto d = db::Database::open(mdb);
        for (const auto& ix : kGeometryIndexes) d.create_index(ix.table, ix.columns);
        return d;
    });
}
BENCHMARK(BM_ConvertThenReplaceTheCopyPerIndex)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ConvertWithMdbtoolsPipeline(benchmark::State& state) {
    auto& s = setup();
    fs::path out = s.dir / "pipeline.sqlite";
    std::string cmd = "mdb-export '" + s.mdb.string() + "' SegLatLonKm | sqlite3 '" + out.string() +
                      "' -cmd '.mode csv' '.import /dev/stdin SegLatLonKm'";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(out);
        state.ResumeTiming();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("mdb-export | sqlite3 failed");
    }
    // The pipeline must have carried every row for the comparison to be fair.
    std::string count =
        "test \"$(sqlite3 '" + out.string() + "' 'SELECT count(*) FROM SegLatLonKm')\" = " + std::to_string(kRows);
    if (std::system(count.c_str()) != 0) state.SkipWithError("the pipeline lost rows");
    state.counters["bytes"] = static_cast<double>(fs::file_size(out));
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertWithMdbtoolsPipeline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OpenCachedCopy(benchmark::State& state) {
    auto& s = setup();
    { auto first = db::Database::open(s.mdb.string()); }
    for (auto _ : state) {
        auto d = db::Database::open(s.mdb.string());
        benchmark::DoNotOptimize(d.is_open());
    }
}
BENCHMARK(BM_OpenCachedCopy)->Unit(benchmark::kMillisecond);

void BM_OpenCachedCopyAndLookUpASegment(benchmark::State& state) {
    auto& s = setup();
    {
        auto first = db::Database::open(s.mdb.string());
        first.create_index("SegLatLonKm", {"Segment", "Km_Scaled"});
    }
    for (auto _ : state) {
        auto d = db::Database::open(s.mdb.string());
        auto rs = d.open_recordset(
            "SELECT RowNum, Km_Scaled, Latitude, Longitude FROM SegLatLonKm WHERE Segment = '02001' ORDER BY "
            "Km_Scaled");
        benchmark::DoNotOptimize(rs.record_count());
    }
}
BENCHMARK(BM_OpenCachedCopyAndLookUpASegment)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
