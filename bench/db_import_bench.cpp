#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_support.h"
#include "platform/db/db.h"
#include "tools/jet_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 1000000;

// The generated file and a cache folder, made once for the whole run.
struct Setup {
    fs::path dir, mdb, cache;

    Setup() {
        dir = bench::ScratchFolder("tw-bench");
        mdb = dir / "TRgeo_HMZ201807_SegGeometry.mdb";
        cache = dir / "cache";
        jet::Writer w(mdb.string());
        int t = w.add_table("SegLatLonKm", {{"Segment", jet::Type::Text, 4},
                                            {"RowNum", jet::Type::Long},
                                            {"Km_Scaled", jet::Type::Single},
                                            {"Km_Calc", jet::Type::Single},
                                            {"Latitude", jet::Type::Double},
                                            {"Longitude", jet::Type::Double}});
        for (int i = 0; i < kRows; ++i) {
            char seg[8];
            std::snprintf(seg, sizeof seg, "%04d", i / 250);
            double km = (i % 250) * 0.0137;
            w.add_row(t, {std::string(seg), std::int64_t{i % 250}, km, km * 1.003, 43.5 + i * 1e-6, -79.25 - i * 1e-6});
        }
        w.finish();
    }
    ~Setup() { bench::RemoveFolder(dir); }
};

Setup& setup() {
    static Setup s;
    return s;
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
    ConvertCold(state, [](const std::string& mdb) { return db::Database::open(mdb); });
    auto check = db::Database::open(s.mdb.string()).open_recordset("SELECT count(*) FROM SegLatLonKm");
    if (check.field(0).as_long() != kRows) state.SkipWithError("the copy lost rows");
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}
// The work happens in a child process, so wall-clock time is what counts.
BENCHMARK(BM_ConvertWithLayer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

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
            "SELECT RowNum, Km_Scaled, Latitude, Longitude FROM SegLatLonKm WHERE Segment = '2001' ORDER BY Km_Scaled");
        benchmark::DoNotOptimize(rs.record_count());
    }
}
BENCHMARK(BM_OpenCachedCopyAndLookUpASegment)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
