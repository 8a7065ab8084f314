// Letter case of the program's texts. Texts are UTF-8, or Windows-1252 when
// they come from older files: a well-formed UTF-8 sequence is read as UTF-8,
// any other byte as a Windows-1252 character. Each letter keeps its encoding,
// so the result has the same length.
//
// Cased are the ASCII letters, the accented Latin letters of Windows-1252
// and Latin Extended-A, and the unaccented Greek and basic Cyrillic letters;
// everything else is left as it is. Letters without a one-to-one partner keep
// their case: sharp s, the dotted capital I and the dotless small i.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

std::string upper_case(std::string_view s);
std::string lower_case(std::string_view s);

// Only the ASCII letters folded, as Jet's names and SQLite's NOCASE fold them.
inline char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline std::string ascii_lower_case(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = ascii_lower(c);
    return r;
}
inline std::string ascii_upper_case(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}
inline bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

}  // namespace text
