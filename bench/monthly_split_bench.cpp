// The monthly split of a generated extract of 1,000,000 collisions in the 29
// columns of the sample's (TW_BENCH_COLLISIONS sets another size), beside a
// peer that writes the same month workbooks' cells with libxlsxwriter
// directly, on one thread, from the sorted file and without fitting widths.
// Goal: ours at most 0.4 times the peer. The extract and its sorted copy are
// made once in the temporary folder and reused by later runs.
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "bench/bench_support.h"
#include "collisions/CDEtoExcel.h"
#include "collisions/Monthly_CDE.h"
#include "platform/office/cell_format.h"
#include "platform/shell/line_sort.h"
#include "platform/ui/backend.h"
#include "tools/sample/sample_network.h"

namespace {

namespace fs = std::filesystem;

struct Setup {
    fs::path dir;
    std::string extract, sorted;
    int rows = 0;

    Setup() {
        sample::ScaleOptions scale;
        scale.collisions = rows = bench::FromEnv("TW_BENCH_COLLISIONS", 1000000);
        // the extract and its sorted copy kept for the next runs of this
        // build; the workbooks a run writes in a folder of its own
        const fs::path data = bench::KeptData("split_" + std::to_string(rows), [&](const fs::path& part) {
            sample::FileKinds kinds;
            kinds.inventories = kinds.all_versions = kinds.geometry = kinds.tables = kinds.legs = kinds.volume =
                false;
            sample::write_scaled_sample(SAMPLE_DESCRIPTION, (part / "data").string(), scale, kinds);
            if (!shell::SortLines((part / "data" / "collisions" / "CDE_sample.csv").string(),
                                  (part / "sorted.csv").string())
                     .ok)
                std::abort();
        });
        dir = bench::ScratchFolder("tw-splitbench");
        extract = (data / "data" / "collisions" / "CDE_sample.csv").string();
        sorted = (data / "sorted.csv").string();
        ui::SetBackend(std::make_shared<ui::HeadlessBackend>());
    }
    ~Setup() { bench::RemoveFolder(dir); }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_MonthlySplit(benchmark::State& state) {
    Setup& s = setup();
    const std::string out = (s.dir / "ours").string() + "/";
    fs::create_directories(out);
    for (auto _ : state) {
        int16_t status = -1;
        Monthly_CDE(s.extract, out, status);
        if (status != kSplitFinished) state.SkipWithError(TheMainForm().Status.Text().c_str());
    }
    state.SetItemsProcessed(state.iterations() * s.rows);
}
BENCHMARK(BM_MonthlySplit)->Unit(benchmark::kMillisecond)->UseRealTime();

// The fields of one quoted comma-separated line.
void SplitFields(const std::string& line, std::vector<std::string>& fields) {
    fields.clear();
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"')
                field += c;
            else if (i + 1 < line.size() && line[i + 1] == '"')
                field += line[++i];
            else
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(std::move(field));
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(std::move(field));
}

// One month's workbook: the heading, then its rows, each field under its
// column's format as the split reads it.
struct PeerBook {
    lxw_workbook* wb = nullptr;
    lxw_worksheet* ws = nullptr;
    std::vector<lxw_format*> formats;
    lxw_row_t row = 0;

    PeerBook(const std::string& path, const std::vector<std::string>& heading, const std::vector<std::string>& codes) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        wb = workbook_new_opt(path.c_str(), &options);
        ws = workbook_add_worksheet(wb, fs::path(path).stem().c_str());
        for (size_t c = 0; c < codes.size(); ++c) {
            lxw_format* f = workbook_add_format(wb);
            format_set_num_format(f, codes[c].c_str());
            formats.push_back(f);
            worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), LXW_DEF_COL_WIDTH, f);
        }
        Write(heading, codes);
    }
    void Write(const std::vector<std::string>& fields, const std::vector<std::string>& codes) {
        for (size_t c = 0; c < fields.size() && c < codes.size(); ++c) {
            if (fields[c].empty()) continue;
            const office::CellValue v = office::detail::convert_text(fields[c], codes[c]);
            const auto col = static_cast<lxw_col_t>(c);
            if (v.kind == office::CellValue::Text)
                worksheet_write_string(ws, row, col, v.text.c_str(), formats[c]);
            else
                worksheet_write_number(ws, row, col, v.number, formats[c]);
        }
        ++row;
    }
    ~PeerBook() { workbook_close(wb); }
};

void BM_MonthlySplitPeer(benchmark::State& state) {
    Setup& s = setup();
    const fs::path out = s.dir / "peer";
    fs::create_directories(out);
    for (auto _ : state) {
        std::ifstream in(s.sorted, std::ios::binary);
        std::string line;
        std::vector<std::string> heading, fields, codes;
        std::unique_ptr<PeerBook> book;
        std::string month;
        // the quoted heading sorts last
        std::ifstream first(s.extract, std::ios::binary);
        std::getline(first, line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        SplitFields(line, heading);
        for (const std::string& name : heading) codes.push_back(CDE_ColumnFormat(name));
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.compare(0, 9, "\"CLSNDATE") == 0) break;
            if (line.size() < 9) continue;
            if (line.compare(1, 7, month) != 0) {
                month = line.substr(1, 7);
                book.reset();
                book = std::make_unique<PeerBook>((out / ("fatal_data_" + month + ".xlsx")).string(), heading, codes);
            }
            SplitFields(line, fields);
            book->Write(fields, codes);
        }
        book.reset();
    }
    state.SetItemsProcessed(state.iterations() * s.rows);
}
BENCHMARK(BM_MonthlySplitPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
