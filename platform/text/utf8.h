// Code points written out as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// Appends one code point (at most U+10FFFF) as UTF-8.
void append_utf8(std::string& out, std::uint32_t cp);

// The text with every byte sequence that is not UTF-8 (a stray byte, a cut
// or overlong sequence, a surrogate, beyond U+10FFFF) replaced by U+FFFD,
// one for each maximal part of a sequence, as Unicode recommends.
std::string valid_utf8(std::string_view s);

}  // namespace text
