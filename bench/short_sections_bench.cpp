// A short-sections run over every segment of the scaled sample network (every
// added segment with two intersections, a bridge, an area boundary and a
// terrain change), with attributes and five years of volumes. The databases
// are converted before the timing starts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/MainForm.h"
#include "bench/bench_support.h"
#include "common/TessawinMod.h"
#include "inventory/HMZ_Database.h"
#include "inventory/HMZ_SegAllVersions.h"
#include "platform/settings/settings.h"
#include "sections/SS_Psec_Sources.h"
#include "sections/ShortSections.h"
#include "sections/frmShortSections.h"
#include "tools/jet_writer.h"
#include "tools/sample/sample_network.h"
#include "tools/sample/sample_sections.h"

namespace {

namespace fs = std::filesystem;

// Builds the whole data set once in a scratch folder and opens each database the run reads, so
// their first-open conversion happens before timing. It is reached only through setup(), so every
// benchmark in the process shares one instance.
struct Setup {
    fs::path dir;
    std::string version;
    // Segment count of the one version kept, reported as a counter beside the record count.
    std::size_t segments = 0;

    Setup() {
        dir = bench::ScratchFolder("tw-ssbench");
        ::setenv("temp", dir.c_str(), 1);
        fs::create_directories(dir / "store");
        fs::create_directories(dir / "out");
        settings::SetStoreFolder((dir / "store").string());
        // The resulting number of segments is not assumed; it is read back from the last version
        // below.
        sample::Network net = bench::ScaledNetwork(SAMPLE_DESCRIPTION, 100);
        sample::add_short_section_features(net);
        // One version is enough for the run.
        net.versions.erase(net.versions.begin(), net.versions.end() - 1);
        // After the erase, back() is the only version left; its code names the HMZ database and
        // the volume tables.
        version = net.versions.back().code;
        segments = net.versions.back().segments.size();
        sample::FileKinds kinds;
        // Geometry is left out of the data set; every other kind keeps FileKinds' default.
        kinds.geometry = false;
        sample::write_data_set(net, (dir / "data").string(), kinds);
        write_volumes(net.versions.back(), (dir / "data" / "Volume_for_Tessawin.mdb").string());

        AppFolder = (dir / "data").string() + "/";
        TempFolder = dir.string() + "/";
        // The first opens convert the files; the run is timed after them.
        if (!HMZ_Open_Database(version)) std::abort();
        // Asking for the first segment's length makes the open database answer a query before
        // timing; a negative length aborts.
        if (HMZ_Get_SegLength(net.versions.back().segments.front().code) < 0) std::abort();
        SegAllVersions_Open();
        // Opened and closed straight away: only the first-open conversion is wanted here, and a
        // failed open aborts.
        if (!ss_vol::Open()) std::abort();
        ss_vol::Close();
    }
    // Closes the databases before removing the folder that holds their files.
    ~Setup() {
        HMZ_Close_Database();
        SAV_Forget_Database();
        bench::RemoveFolder(dir);
    }

    // Five years of one stretch per segment.
    static void write_volumes(const sample::Version& v, const std::string& path) {
        jet::Writer w(path);
        // The table names carry the version code, as in "ALL_" + code + "_SEGVOL". Only the
        // segment table gets rows; the node table is left empty.
        const int t = w.add_table("ALL_" + v.code + "_SEGVOL", {{"Seg", jet::Type::Text, 4},
                                                               {"Year", jet::Type::Integer},
                                                               {"Hm1", jet::Type::Integer},
                                                               {"Hm2", jet::Type::Integer},
                                                               {"counter_type", jet::Type::Text, 2},
                                                               {"AADT", jet::Type::Long}});
        w.add_table("ALL_" + v.code + "_NODVOL", {{"Node", jet::Type::Text, 10},
                                                 {"Year", jet::Type::Integer},
                                                 {"counter_type", jet::Type::Text, 2},
                                                 {"AADT", jet::Type::Long}});
        // i counts every row written, so AADT runs 1000, 1001 and onward, wrapping after 5999; the
        // first segment's five years get 1000 to 1004.
        std::int64_t i = 0;
        for (const sample::Segment& s : v.segments) {
            // The km length times ten, rounded, gives hectometres: "2.37" gives llround(23.7) =
            // 24, so each row spans Hm1 0 to the segment's end.
            const std::int64_t hm = std::llround(std::stod(s.length) * 10);
            for (int y = 2015; y <= 2019; ++y)
                w.add_row(t, {s.code, std::int64_t{y}, std::int64_t{0}, hm, std::string("P"),
                              std::int64_t{1000 + (i++ % 5000)}});
        }
        w.finish();
    }
};

// Function-local static: built on the first call, inside the first benchmark, and destroyed at
// program exit.
Setup& setup() {
    static Setup s;
    return s;
}

// Fills in the form as a user would before starting, outside the timing loop, then times
// Run_ShortSections.
void BM_ShortSections_Run(benchmark::State& state) {
    Setup& s = setup();
    MainForm& main = TheMainForm();
    main.SDF_HMZversion.SetText(s.version);
    main.Out_Folder.SetText((s.dir / "out").string());
    frmShortSections& w = TheShortSectionsForm();
    w.txtRunID.SetText("bench");
    // The volume years 2015 to 2019 are exactly those write_volumes provides for every segment.
    w.optPrimSec_HMZsegment.SetValue(true);
    w.txtMinLen.SetText("0.2");
    w.txtMaxLen.SetText("1");
    w.chkIncludeADT.SetValue(ui::vbChecked);
    w.txtADTyear1.SetText("2015");
    w.txtADTyear2.SetText("2019");
    // The log goes into the scratch folder, so the destructor removes it with everything else.
    w.ShortSectionsLogFileName = (s.dir / "short_sections_log_bench.txt").string();
    int32_t count = 0;
    for (auto _ : state) {
        Run_ShortSections(w, count);
        // count receives the records written; zero marks the benchmark as an error rather than
        // reporting a fast time.
        if (count == 0) state.SkipWithError("no records written");
    }
    state.counters["segments"] = static_cast<double>(s.segments);
    state.counters["records"] = count;
}
// A single full run is timed and reported in seconds.
BENCHMARK(BM_ShortSections_Run)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
