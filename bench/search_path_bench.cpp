// The Volume tab's search path of 500 segments built from the highway table
// (the version's rows loaded each time), on the sample network scaled to
// 10,000 and 100,000 segments: the larger network should cost ten times the
// smaller, not more. The all-versions databases and their converted copies
// are kept beside the program for the next runs of the same build.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "common/TessawinMod.h"
#include "inventory/HMZ_SegAllVersions.h"
#include "inventory/Hwy_Seg_Table_mod.h"
#include "platform/settings/settings.h"
#include "platform/ui/backend.h"
#include "sections/vol_SearchPath.h"
#include "tools/sample/sample_network.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPathSegments = 500;

struct Run {
    fs::path dir = bench::ScratchFolder("tw-pathbench");
    Run() {
        // the databases' converted copies kept with them
        ::setenv("XDG_CACHE_HOME", (bench::ProgramFolder() / "data" / "cache").c_str(), 1);
        ui::SetBackend(std::make_shared<ui::HeadlessBackend>());
        settings::SetStoreFolder((dir / "store").string());
        AppFolder = (dir / "app").string() + "/";
        fs::create_directories(AppFolder);
    }
    ~Run() {
        SAV_Forget_Database();
        ui::SetBackend(nullptr);
        bench::RemoveFolder(dir);
    }
};

struct Path {
    std::string start, end;
};

// The network of that many segments made the one the all-versions lookups
// read; the path along its filler highways.
Path UseNetwork(int segments) {
    static Run run;
    static std::map<int, Path> paths;
    static int current = 0;
    const fs::path data = bench::KeptData("allversions_" + std::to_string(segments), [&](const fs::path& part) {
        ::setenv("TW_BENCH_SEGMENTS", std::to_string(segments).c_str(), 1);
        const sample::Network net = bench::ScaledNetwork(SAMPLE_DESCRIPTION, 2);
        sample::FileKinds kinds{false, true, false, false, false, false, false};
        sample::write_data_set(net, part.string(), kinds);
    });
    if (current != segments) {
        SAV_Forget_Database();
        settings::SaveSetting("Tessawin", "DataFolders", "AllVersions", data.string());
        current = segments;
    }
    auto it = paths.find(segments);
    if (it == paths.end()) {
        Load_Hwy_Seg_Table("202004");
        int32_t first = 0;
        for (int32_t i = 1; i <= Hwy_Seg_Count && !first; ++i)
            if (Hwy_Seg_Table[static_cast<std::size_t>(i)].Segment[0] == 'A') first = i;
        if (!first || first + kPathSegments > Hwy_Seg_Count) std::abort();
        it = paths.emplace(segments, Path{Hwy_Seg_Table[static_cast<std::size_t>(first)].Segment,
                                          Hwy_Seg_Table[static_cast<std::size_t>(first + kPathSegments - 1)].Segment})
                 .first;
    }
    return it->second;
}

void BM_SearchPath(benchmark::State& state) {
    const Path p = UseNetwork(static_cast<int>(state.range(0)));
    Erase_Search_Path();
    Build_HMZ_Search_Path(p.start, p.end, "202004");
    for (auto _ : state) {
        Erase_Search_Path();
        Build_HMZ_Search_Path(p.start, p.end, "202004");
        benchmark::DoNotOptimize(vol_PathCount);
    }
    if (vol_PathCount < kPathSegments) state.SkipWithError("the path is short");
}
BENCHMARK(BM_SearchPath)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
