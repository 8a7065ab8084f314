// Latitude, longitude and Nalt Albers X/Y added to a date-ordered extract of
// 1,000,000 collisions on the sample network scaled to 100,000 segments of
// 100 geometry points (10 million points; TW_BENCH_SEGMENTS,
// TW_BENCH_POINTS and TW_BENCH_COLLISIONS set other sizes). Goal: under
// 10 s, every segment's points read anew in each run. The data set (and the
// converted geometry file) is made once beside the program and reused by
// later runs of the same build and sizes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/MainForm.h"
#include "bench/bench_support.h"
#include "bench/installed_data.h"
#include "collisions/CDEaddLatLonmod.h"
#include "common/DataFolders.h"
#include "common/FileNumbers.h"
#include "common/TessawinMod.h"
#include "inventory/GeoDBmod.h"
#include "platform/settings/settings.h"
#include "platform/shell/shell.h"
#include "tools/sample/sample_network.h"

namespace {

namespace fs = std::filesystem;

struct Setup {
    fs::path data, dir;
    std::string extract, head;

    Setup() {
        sample::ScaleOptions scale;
        scale.segments = bench::FromEnv("TW_BENCH_SEGMENTS", 100000);
        scale.points_per_segment = bench::FromEnv("TW_BENCH_POINTS", 100);
        scale.collisions = bench::FromEnv("TW_BENCH_COLLISIONS", 1000000);
        // the data set and its converted geometry kept for the next runs of
        // this build; what a run writes in a folder of its own
        data = bench::KeptData("geo_" + std::to_string(scale.segments) + "x" +
                                   std::to_string(scale.points_per_segment) + "_" + std::to_string(scale.collisions),
                               [&](const fs::path& part) {
                                   sample::FileKinds kinds;
                                   kinds.legs = kinds.volume = false;
                                   sample::write_scaled_sample(SAMPLE_DESCRIPTION, (part / "data").string(), scale,
                                                               kinds);
                               });
        dir = bench::ScratchFolder("tw-geobench");
        ::setenv("XDG_CACHE_HOME", (data / "cache").c_str(), 1);
        bench::UseInstalledData(data / "data", dir / "store", HEMZSHIFT8_LIBRARY);
        extract = (data / "data" / "collisions" / "CDE_sample.csv").string();
        // The first 1,000 rows, for the run that converts the geometry file.
        head = (dir / "head.csv").string();
        std::ifstream in(extract, std::ios::binary);
        std::ofstream out(head, std::ios::binary);
        std::string line;
        for (int i = 0; i <= 1000 && std::getline(in, line); ++i) out << line << '\n';
    }
    ~Setup() { bench::RemoveFolder(dir); }
};

Setup& setup() {
    static Setup s;
    return s;
}

void OpenGeometry() {
    static const int16_t log = [] {
        const int16_t n = FreeFile();
        if (!Open_FileNo(n, (setup().dir / "geo.log").string())) std::abort();
        return n;
    }();
    GeoDB_Init("TRgeo", log);
    if (!GeoDB_db.is_open()) std::abort();
}

void BM_CDEaddLatLon(benchmark::State& state) {
    Setup& s = setup();
    const std::string out = (s.dir / "geo.csv").string();
    OpenGeometry();
    CDEaddLatLon("202004", s.head, out, true, true);
    for (auto _ : state) {
        state.PauseTiming();
        GeoDB_Close();  // every segment's points read anew
        OpenGeometry();
        state.ResumeTiming();
        CDEaddLatLon("202004", s.extract, out, true, true);
    }
    const std::string status = TheMainForm().Status.Text();
    if (status.find("CDE collision records written to") == std::string::npos) state.SkipWithError(status.c_str());
    state.SetItemsProcessed(state.iterations() * bench::FromEnv("TW_BENCH_COLLISIONS", 1000000));
}
BENCHMARK(BM_CDEaddLatLon)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
