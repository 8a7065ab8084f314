// Telling UTF-16 text that has no byte-order mark from 8-bit text. The
// translation library owns it; header only, so that the program's text
// reader includes it and both refuse the same files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace text {

enum class Utf16NoMark { No, LittleEndian, BigEndian };

// In the first 4 KB, most two-byte units hold one NUL, always on the same
// side (odd bytes: little-endian). A text file never holds NUL bytes, so a
// stray one or two do not count.
inline Utf16NoMark utf16_without_mark(std::string_view head) {
    head = head.substr(0, std::min<std::size_t>(head.size(), 4096));
    const std::size_t units = head.size() / 2;
    std::size_t low = 0, high = 0;
    for (std::size_t i = 0; i + 1 < head.size(); i += 2) {
        const bool nul0 = head[i] == '\0', nul1 = head[i + 1] == '\0';
        if (nul1 && !nul0) ++low;
        if (nul0 && !nul1) ++high;
    }
    if (low >= 2 && low * 2 > units) return Utf16NoMark::LittleEndian;
    if (high >= 2 && high * 2 > units) return Utf16NoMark::BigEndian;
    return Utf16NoMark::No;
}

}  // namespace text
