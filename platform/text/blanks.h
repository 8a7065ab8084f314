// Blanks at the ends of a text.
#pragma once

#include <string>
#include <string_view>

namespace text {

// Without blanks and tabs at either end.
inline std::string trim_blanks(std::string_view s) {
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return "";
    return std::string(s.substr(b, s.find_last_not_of(" \t") - b + 1));
}

}  // namespace text
