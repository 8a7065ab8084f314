// What the benchmark programs share: a scratch folder of their own that also
// holds the database copies, sizes taken from the environment, and the
// sample network at scale.
#pragma once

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

// A new folder "<prefix>-XXXXXX" in the temporary folder, the cache of
// database copies inside it; the program ends when none can be made.
inline std::filesystem::path ScratchFolder(const std::string& prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    const std::filesystem::path dir = tmpl;
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    return dir;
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
