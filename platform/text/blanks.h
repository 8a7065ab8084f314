// Blanks at the ends of a text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// Without blanks and tabs at either end.
inline std::string trim_blanks(std::string_view s) {
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return "";
    return std::string(s.substr(b, s.find_last_not_of(" \t") - b + 1));
}

// Cut or padded with blanks to exactly WIDTH bytes, as a fixed-length field.
inline std::string fixed_width(std::string_view s, std::size_t width) {
    std::string r(s.substr(0, std::min(s.size(), width)));
    r.resize(width, ' ');
    return r;
}

}  // namespace text
