// Reading a collision extract: Read_Line (or Read_Record) and CSV_Split over a generated
// 200 MB file of 40 fields a line, some quoted with commas inside. The file is
// made once beside the program and reused by later runs of the same build.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "common/Brellinlib.h"

namespace {

// The writer stops at the first whole line that brings the file to at least this many bytes, and
// Extract rejects any kept file smaller than this.
constexpr std::int64_t kTargetBytes = 200LL * 1000 * 1000;
constexpr int kFields = 40;

// Returns -1 when stat fails, so a missing file can never pass the size check in Extract.
std::int64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

// Quoted street values, some with commas inside and one an empty quoted field, so CSV_Split must
// not split at a comma inside quotes.
const char* const kStreets[] = {"\"Main St, north of 5th Ave\"", "\"Hwy 1, at exit 42\"", "\"Oak Rd\"",
                                "\"Bridge, east approach, lane 2\"", "\"\""};

bool WriteExtract(const std::string& path) {
    TextOutputFile out(path);
    if (!out.is_open()) return false;
    std::string line;
    for (int f = 1; f <= kFields; ++f) line += (f > 1 ? "," : "") + std::string("Field_") + std::to_string(f);
    out.Write(line + "\r\n");
    std::uint32_t seed = 12345;
    // The fixed seed makes every run of the generator write the same file.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    // The byte count starts with the header plus 2 for its CRLF, so the loop ends on a whole line
    // just past the target.
    std::int64_t written = static_cast<std::int64_t>(line.size()) + 2;
    char num[32];
    while (written < kTargetBytes) {
        std::uint32_t r = next();
        // Each line starts with a quoted date built from one random value: year 2010 to 2023 (10 +
        // r % 14, printed after "20"), month 1 to 12, day 1 to 28.
        std::snprintf(num, sizeof num, "\"20%02u-%02u-%02u\"", 10 + r % 14, 1 + (r >> 8) % 12, 1 + (r >> 12) % 28);
        line = num;
        for (int f = 2; f <= kFields; ++f) {
            line += ',';
            r = next();
            // The field kind comes from the field number mod 8, so fields 8, 16, 24, 32 and 40
            // hold streets and fields 4, 12, 20, 28 and 36 stay empty.
            switch (f % 8) {
                case 0:
                    line += kStreets[(r >> 5) % 5];
                    break;
                case 1:
                    // r % 9999 gives 0 to 9998, printed zero-padded to four digits.
                    std::snprintf(num, sizeof num, "%04u", r % 9999);
                    line += num;
                    break;
                case 2:
                    std::snprintf(num, sizeof num, "%u.%u", r % 400, (r >> 10) % 10);
                    line += num;
                    break;
                case 3:
                    line += (r & 1) ? "\"PDO\"" : "\"Injury\"";
                    break;
                case 4:
                    break;  // an empty field
                default:
                    std::snprintf(num, sizeof num, "%u", r % 100000);
                    line += num;
            }
        }
        line += "\r\n";
        written += static_cast<std::int64_t>(line.size());
        out.Write(line);
    }
    return out.Close();
}

std::string Extract() {
    // The lambda runs once per process; the path is empty when the kept file is shorter than
    // kTargetBytes.
    static const std::string path = [] {
        const std::string file = (bench::KeptData("cde_200MB",
                                                  [](const std::filesystem::path& dir) {
                                                      WriteExtract((dir / "tessawin_bench_cde_200MB.csv").string());
                                                  }) /
                                  "tessawin_bench_cde_200MB.csv")
                                     .string();
        return FileSize(file) >= kTargetBytes ? file : "";
    }();
    return path;
}

// The extract and its size; false, the benchmark skipped, when it cannot be
// written.
bool ExtractOrSkip(benchmark::State& state, std::string& path, std::int64_t& size) {
    path = Extract();
    if (path.empty()) {
        state.SkipWithError("cannot write the extract beside the program");
        return false;
    }
    size = FileSize(path);
    return true;
}

void ReportRate(benchmark::State& state, std::int64_t size) {
    // Bytes are counted as the whole file per iteration, and the library turns the MB/s counter
    // into a rate over the run's time.
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * size) / 1e6, benchmark::Counter::kIsRate);
}

// Reads the extract with `read` (a line or a record at a time), splitting
// each into its fields.
template <typename Read>
void ReadAndSplit(benchmark::State& state, const char* per, Read read) {
    std::string path;
    std::int64_t size = 0;
    if (!ExtractOrSkip(state, path, size)) return;
    Scan_Init();
    // 201 slots, more than the 40 fields a line holds here.
    std::vector<std::string> arr(201);
    std::int64_t fields = 0, reads = 0;
    for (auto _ : state) {
        TextInputFile f(path);
        std::string line;
        bool eof = false;
        int16_t n = 0;
        // The split also runs on the read that sets eof, so that read counts toward the total
        // number of reads.
        while (!eof) {
            read(f, line, eof);
            CSV_Split(line, arr, n);
            // Fields and reads accumulate over all iterations, so the final counter is the average
            // number of fields per read across the whole run.
            fields += n;
            ++reads;
        }
        // Keeps the compiler from dropping the reads and splits whose only result is this count.
        benchmark::DoNotOptimize(fields);
    }
    ReportRate(state, size);
    state.counters[per] = reads ? static_cast<double>(fields) / static_cast<double>(reads) : 0.0;
}

void BM_ReadLine_CSV_Split(benchmark::State& state) {
    ReadAndSplit(state, "fields/line", [](TextInputFile& f, std::string& line, bool& eof) { Read_Line(f, line, eof); });
}
// Runs iterations for at least 2 s, each one reading the whole 200 MB file.
BENCHMARK(BM_ReadLine_CSV_Split)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// As the commands read an extract: record by record, a quoted field that
// holds a line break kept whole.
void BM_ReadRecord_CSV_Split(benchmark::State& state) {
    ReadAndSplit(state, "fields/record",
                 [](TextInputFile& f, std::string& line, bool& eof) { Read_Record(f, line, eof); });
}
BENCHMARK(BM_ReadRecord_CSV_Split)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Reading alone, with no split, so comparing it with BM_ReadLine_CSV_Split shows the cost of
// CSV_Split.
void BM_ReadLine(benchmark::State& state) {
    std::string path;
    std::int64_t size = 0;
    if (!ExtractOrSkip(state, path, size)) return;
    for (auto _ : state) {
        TextInputFile f(path);
        std::string line;
        bool eof = false;
        std::int64_t lines = 0;
        while (!eof) {
            Read_Line(f, line, eof);
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    ReportRate(state, size);
}
BENCHMARK(BM_ReadLine)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
