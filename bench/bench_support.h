// What the benchmark programs share: a scratch folder of each run's own that
// also holds the database copies, generated data kept for the next runs of the
// same build, sizes taken from the environment, and the sample network at
// scale. Both folders lie beside the program, under its build folder, so two
// runs at once, or runs of two builds, never share a file.
#pragma once

#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/sample/sample_network.h"

namespace bench {

// A number from the environment; fallback when it is not set.
inline int FromEnv(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}

// The folder of the running program.
inline std::filesystem::path ProgramFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) std::abort();
    return exe.parent_path();
}

// A new folder "<prefix>-XXXXXX" in PARENT; the program ends when none can
// be made.
inline std::filesystem::path NewFolder(const std::filesystem::path& parent, const std::string& prefix) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    std::string tmpl = (parent / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
}

// A new folder of this run's own, "runs/<prefix>-XXXXXX" beside the program,
// the cache of database copies, the temporary and the working folder in it.
inline std::filesystem::path ScratchFolder(const std::string& prefix) {
    const std::filesystem::path dir = NewFolder(ProgramFolder() / "runs", prefix);
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
    ::setenv("temp", dir.c_str(), 1);
    return dir;
}

// The folder "data/<name>" beside the program, made by make(folder) when it
// is not there yet. It is made under a name of its own and renamed into
// place, so a run at the same time never sees it half made; when two make
// it, the first stays.
template <class Make>
std::filesystem::path KeptData(const std::string& name, Make make) {
    const std::filesystem::path kept = ProgramFolder() / "data" / name;
    std::error_code ec;
    if (std::filesystem::is_directory(kept, ec)) return kept;
    const std::filesystem::path part = NewFolder(kept.parent_path(), "." + name);
    make(part);
    if (::rename(part.c_str(), kept.c_str()) != 0) std::filesystem::remove_all(part, ec);
    return kept;
}

// The folder and all in it gone, quietly.
inline void RemoveFolder(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// The network of the description file scaled to TW_BENCH_SEGMENTS segments
// (100,000 when unset), each added segment with that many geometry points.
inline sample::Network ScaledNetwork(const std::string& description, int points_per_segment) {
    std::ifstream in(description, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    sample::ScaleOptions scale;
    scale.segments = FromEnv("TW_BENCH_SEGMENTS", 100000);
    scale.points_per_segment = points_per_segment;
    return sample::build_network(sample::parse_description(text.str()), scale);
}

}  // namespace bench
