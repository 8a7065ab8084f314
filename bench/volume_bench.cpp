// The Volume tab's run along a 500-segment search path over 10 years, on the
// sample network scaled to 100,000 segments (TW_BENCH_SEGMENTS to change):
// the whole run (path from the highway table, report written) in both
// report formats, and the calculation alone on a built path.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/MainForm.h"
#include "bench/bench_support.h"
#include "common/TessawinMod.h"
#include "inventory/HMZ_SegAllVersions.h"
#include "inventory/Hwy_Seg_Table_mod.h"
#include "platform/settings/settings.h"
#include "platform/ui/backend.h"
#include "sections/vol_Calculation.h"
#include "sections/vol_Database.h"
#include "sections/vol_Run.h"
#include "sections/vol_SearchPath.h"
#include "tools/sample/sample_network.h"
#include "tools/sample/sample_volume.h"

namespace {

namespace fs = std::filesystem;

// The path's end is the segment this many rows after the first 'A' segment in the highway table.
constexpr int kPathSegments = 500;

// Shared by all four benchmarks through setup(). It writes the data set, picks the path, fills the
// Volume tab's fields once and does one untimed run.
struct Setup {
    fs::path dir;
    std::string start, end;
    // Length in hm of the end segment, used as the end of GetSectionVolume's range so the whole
    // last segment is covered.
    int16_t end_hm = 0;
    // Held here so the backend lives as long as Setup; the destructor detaches it.
    std::shared_ptr<ui::HeadlessBackend> ui = std::make_shared<ui::HeadlessBackend>();

    Setup() {
        dir = bench::ScratchFolder("tw-volbench");
        ::setenv("temp", dir.c_str(), 1);
        ui::SetBackend(ui);
        settings::SetStoreFolder((dir / "store").string());
        const sample::Network net = bench::ScaledNetwork(SAMPLE_DESCRIPTION, 2);
        // Given positionally: only the second and sixth kinds are written.
        sample::FileKinds kinds{false, true, false, false, false, true};
        const std::string data = (dir / "data").string();
        sample::write_data_set(net, data, kinds);
        AppFolder = (dir / "app").string() + "/";
        fs::create_directories(AppFolder);
        fs::create_directories(dir / "out");
        // Both the all-versions and the volume database settings point at the same data folder.
        for (const char* key : {"AllVersions", "Volume"}) settings::SaveSetting("Tessawin", "DataFolders", key, data);

        // 500 segments of the filler highways, in the table's order; the
        // database holds the first 5000 segments of the version
        Load_Hwy_Seg_Table("202004");
        int32_t first = 0;
        // Table rows start at index 1; the !first condition ends the loop at the first segment
        // code beginning with 'A'.
        for (int32_t i = 1; i <= Hwy_Seg_Count && !first; ++i)
            if (Hwy_Seg_Table[static_cast<std::size_t>(i)].Segment[0] == 'A') first = i;
        // Aborts when there is no such row or too few rows follow it. With first = 10, the end row
        // is 509, so Hwy_Seg_Count must be at least 510.
        if (!first || first + kPathSegments > Hwy_Seg_Count) std::abort();
        start = Hwy_Seg_Table[static_cast<std::size_t>(first)].Segment;
        end = Hwy_Seg_Table[static_cast<std::size_t>(first + kPathSegments - 1)].Segment;
        end_hm = Hwy_Seg_Table[static_cast<std::size_t>(first + kPathSegments - 1)].Length_hm;

        MainForm& f = TheMainForm();
        f.Out_Folder.SetText((dir / "out").string());
        f.vol_StartSeg.SetText(start);
        f.vol_EndSeg.SetText(end);
        f.vol_StartDate.SetText("2011-01-01");
        f.vol_EndDate.SetText("2020-12-31");
        f.vol_HMZversion.SetText("202004");
        f.vol_optionHMZ.SetValue(true);
        // A first run converts the database; the runs are timed after it.
        run(true);
        // Left open after the first run, with the maximum year read for 202004, before any
        // benchmark times the calculation.
        if (!Open_Volume_DB()) std::abort();
        Vol_Max_Year("202004");
    }
    // One full Volume tab run: the km fields are emptied, the output file and format are chosen by
    // detailed, the previous file is deleted, and success is judged from the status box.
    void run(bool detailed) {
        MainForm& f = TheMainForm();
        f.vol_StartKm.SetText("");
        f.vol_EndKm.SetText("");
        f.vol_outFile.SetText(detailed ? "detailed.csv" : "utvs.csv");
        (detailed ? f.vol_outputDetailed : f.vol_outputVDE).SetValue(true);
        fs::remove(dir / "out" / (detailed ? "detailed.csv" : "utvs.csv"));
        Volume_Processing();
        // A run that never reached the results heading prints the status box to stderr and aborts,
        // so a failure cannot be reported as a fast time.
        if (f.Status.Text().find("========Results========") == std::string::npos) {
            std::fprintf(stderr, "volume run failed:\n%s\n", f.Status.Text().c_str());
            std::abort();
        }
    }
    // Closes the volume database, forgets the all-versions one and detaches the backend before
    // deleting the folder.
    ~Setup() {
        Close_Volume_DB();
        SAV_Forget_Database();
        ui::SetBackend(nullptr);
        bench::RemoveFolder(dir);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_VolumeRun_ByYear(benchmark::State& state) {
    Setup& s = setup();
    // Each iteration is a whole run: path building, calculation and the detailed report written.
    for (auto _ : state) s.run(true);
    state.SetLabel("500 segments, 2011-2020, report by year");
}
BENCHMARK(BM_VolumeRun_ByYear)->Unit(benchmark::kMillisecond);

void BM_VolumeRun_ByUTVS(benchmark::State& state) {
    Setup& s = setup();
    // Same run, but with the UTVS report format.
    for (auto _ : state) s.run(false);
    state.SetLabel("500 segments, 2011-2020, report by UTVS");
}
BENCHMARK(BM_VolumeRun_ByUTVS)->Unit(benchmark::kMillisecond);

// The path from the highway table (its 100,000 rows loaded each time).
void BM_Build_HMZ_Search_Path(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        Erase_Search_Path();
        Build_HMZ_Search_Path(s.start, s.end, "202004");
        benchmark::DoNotOptimize(vol_PathCount);
    }
}
BENCHMARK(BM_Build_HMZ_Search_Path)->Unit(benchmark::kMillisecond);

// The calculation alone, on the path and the open database.
void BM_GetSectionVolume(benchmark::State& state) {
    Setup& s = setup();
    Erase_Search_Path();
    Build_HMZ_Search_Path(s.start, s.end, "202004");
    Open_Volume_DB();
    const VolDate a{2011, 1, 1}, b{2020, 12, 31};
    // Both months are zeroed; the call below then covers the dates 2011-01-01 to 2020-12-31, from
    // hm 0 of the start segment to end_hm of the end segment.
    vol_StartMonth = vol_EndMonth = 0;
    for (auto _ : state) {
        // Declared inside the loop, so every call starts from zeroed outputs.
        int32_t total = 0, adt = 0, days = 0, length = 0;
        std::string types;
        float missing = 0;
        GetSectionVolume(s.start, 0, s.end, s.end_hm, a, b, total, adt, days, types, missing, length, 1, "202004");
        benchmark::DoNotOptimize(total);
    }
    // The database is closed after timing, balancing the open above.
    Close_Volume_DB();
}
BENCHMARK(BM_GetSectionVolume)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
