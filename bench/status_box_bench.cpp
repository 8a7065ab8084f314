// Lines appended to the main window's status box (ShowStatus with Append), as
// a long check that reports every finding does: in a box that already holds
// range(0) characters, with the headless backend (the ui layer alone) and
// with the Qt backend offscreen (the widget too). For comparison, the same
// line added by setting the box's whole text. And a long run's progress (a
// count added to the box and shown in a label every 50 records, events let
// in each time), in a window that is shown and in one that is not: what a
// visible window adds to the run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/MainForm.h"
#include "bench/bench_support.h"
#include "platform/qt/QtApp.h"
#include "platform/settings/settings.h"
#include "platform/ui/backend.h"
#include "platform/ui/ui.h"

namespace {

namespace fs = std::filesystem;

const std::string kLine = "Section 1234 (OV1234) overlaps section 1235 (OV1235) at node 10002";

// The box filled to about `chars` characters of such lines.
std::string Filled(size_t chars) {
    std::string text;
    while (text.size() + kLine.size() + 2 <= chars) text += kLine + "\r\n";
    return text;
}

struct Window {
    fs::path dir;
    explicit Window(bool qt) {
        dir = bench::ScratchFolder("tw-statusbench");
        settings::SetStoreFolder((dir / "store").string());
        ::setenv("temp", dir.c_str(), 1);
        MainForm::SetEndProcess([] {});
        if (qt) {
            tw_qt::EnsureApplication();
            tw_qt::InstallBackend();
        } else {
            ui::SetBackend(std::make_shared<ui::HeadlessBackend>());
        }
        TheMainForm().Show();
    }
    ~Window() {
        TheMainForm().Unload();
        ui::SetBackend(nullptr);
        MainForm::SetEndProcess(nullptr);
        settings::SetStoreFolder("");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Appends lines while the box stays between range(0) and range(0) + 8 KB.
template <class Add>
void Run(benchmark::State& state, bool qt, Add add) {
    Window w(qt);
    MainForm& f = TheMainForm();
    const std::string start = Filled(static_cast<size_t>(state.range(0)));
    f.Status.SetText(start);
    for (auto _ : state) {
        add(f);
        if (f.Status.Text().size() > start.size() + 8192) {
            state.PauseTiming();
            f.Status.SetText(start);
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (kLine.size() + 2)));
}

void Append(MainForm& f) {
    f.ShowStatus(kLine, true);
}

void SetWhole(MainForm& f) {
    f.Status.SetText(f.Status.Text() + "\r\n" + kLine);
    f.Status.SetSelStart(static_cast<int>(f.Status.Text().size()));
}

void BM_StatusAppend_Headless(benchmark::State& state) {
    Run(state, false, Append);
}
void BM_StatusAppend_Qt(benchmark::State& state) {
    Run(state, true, Append);
}
void BM_StatusSetWholeText_Headless(benchmark::State& state) {
    Run(state, false, SetWhole);
}
void BM_StatusSetWholeText_Qt(benchmark::State& state) {
    Run(state, true, SetWhole);
}

// One progress step of a long run, with the window shown (range 1) or hidden.
void BM_Progress_Qt(benchmark::State& state) {
    Window w(true);
    MainForm& f = TheMainForm();
    if (state.range(0) == 0) f.Hide();
    f.SSTab1.SetTab(MainForm::kTabSDF);
    f.ShowStatus("Beginning transform to HMZ version 202004 ", false);
    long records = 0;
    for (auto _ : state) {
        records += 50;
        f.ShowStatus("," + std::to_string(records), true, "");
        f.lblSDFprogress.SetCaption(std::to_string(records));
        f.lblSDFprogress.Refresh();
        ui::DoEvents();
    }
    state.SetItemsProcessed(static_cast<int64_t>(records));
}

BENCHMARK(BM_Progress_Qt)->ArgName("visible")->Arg(0)->Arg(1)->Iterations(5400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatusAppend_Headless)->Arg(0)->Arg(30000)->Arg(50000);
BENCHMARK(BM_StatusAppend_Qt)->Arg(0)->Arg(30000)->Arg(50000);
BENCHMARK(BM_StatusSetWholeText_Headless)->Arg(0)->Arg(30000)->Arg(50000);
BENCHMARK(BM_StatusSetWholeText_Qt)->Arg(0)->Arg(30000)->Arg(50000);

}  // namespace
BENCHMARK_MAIN();
