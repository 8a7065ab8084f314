// Latitude, longitude and Nalt Albers X/Y added to date-ordered extracts of
// 10,000 and 1,000,000 collisions on the sample network scaled to 100,000
// segments of 100 geometry points (10 million points; TW_BENCH_SEGMENTS,
// TW_BENCH_POINTS and TW_BENCH_COLLISIONS set other sizes), its geometry
// rows in the order a real file has them. Each run reads every segment's
// points anew; the counter peak_MB is the process's peak resident memory
// while the command runs. The data set (and the converted geometry file) is
// made once beside the program and reused by later runs of the same build
// and sizes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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
        scale.geometry_as_entered = true;
        // the data set and its converted geometry kept for the next runs of
        // this build; what a run writes in a folder of its own
        data = bench::KeptData("geo_entered_" + std::to_string(scale.segments) + "x" +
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
        head = Head(1000);
    }

    // The extract's header and first `rows` rows, written once a run.
    std::string Head(int rows) const {
        const fs::path path = dir / ("head_" + std::to_string(rows) + ".csv");
        if (!fs::exists(path)) {
            std::ifstream in(extract, std::ios::binary);
            std::ofstream out(path, std::ios::binary);
            std::string line;
            for (int i = 0; i <= rows && std::getline(in, line); ++i) out << line << '\n';
        }
        return path.string();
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

// The peak resident memory from here on is the memory resident now. What
// the allocator still holds of freed memory (the data set, when this run
// made it) is given back first, so that it is not counted as the command's.
void ResetPeakMemory() {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The process's peak resident memory in MB, 0 when unknown.
double PeakMemoryMB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
    return 0;
}

// Calls f(fd) on each converted geometry copy.
template <class F>
void ForEachCopy(F f) {
    for (const auto& e : fs::recursive_directory_iterator(setup().data / "cache"))
        if (e.is_regular_file() && e.path().extension() == ".sqlite") {
            const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) std::abort();
            f(fd);
            ::close(fd);
        }
}

// The converted geometry read whole into the system's page cache, or its
// pages dropped from it (the copy is never written once in place, so none
// is dirty), the state of the copy a timed run starts from. Warm, the
// figures do not depend on what the program before this one pushed out of
// memory; cold, they show an analyst's first run after the copy was made
// in another session.
void WarmCopies() {
    std::vector<char> buf(1 << 20);
    ForEachCopy([&](int fd) {
        while (::read(fd, buf.data(), buf.size()) > 0) {
        }
    });
}
void DropCopies() {
    ForEachCopy([](int fd) {
        if (::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) std::abort();
    });
}

// Argument: the extract's rows; all of it when at least its size. The copy
// warm or cold as the template argument says.
template <bool kCold>
void CDEaddLatLon_Runs(benchmark::State& state) {
    Setup& s = setup();
    const int rows = static_cast<int>(state.range(0));
    const int all = bench::FromEnv("TW_BENCH_COLLISIONS", 1000000);
    const std::string in = rows >= all ? s.extract : s.Head(rows);
    const std::string out = (s.dir / "geo.csv").string();
    OpenGeometry();
    CDEaddLatLon("202004", s.head, out, true, true);
    if (!kCold) WarmCopies();
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        GeoDB_Close();  // every segment's points read anew
        if (kCold) DropCopies();
        OpenGeometry();
        ResetPeakMemory();
        state.ResumeTiming();
        CDEaddLatLon("202004", in, out, true, true);
        state.PauseTiming();
        peak = std::max(peak, PeakMemoryMB());
        state.ResumeTiming();
    }
    const std::string status = TheMainForm().Status.Text();
    if (status.find("CDE collision records written to") == std::string::npos) state.SkipWithError(status.c_str());
    state.counters["peak_MB"] = peak;
    state.SetItemsProcessed(state.iterations() * std::min(rows, all));
}
void BM_CDEaddLatLon(benchmark::State& state) {
    CDEaddLatLon_Runs<false>(state);
}
BENCHMARK(BM_CDEaddLatLon)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
void BM_CDEaddLatLon_ColdCopy(benchmark::State& state) {
    CDEaddLatLon_Runs<true>(state);
}
BENCHMARK(BM_CDEaddLatLon_ColdCopy)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
