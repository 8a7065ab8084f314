// Text as Notepad's "Unicode" writes it, for tests of readers that must take
// or refuse it.
#pragma once

#include <string>

namespace testsupport {

// The text as UTF-16, little or big endian, without a byte-order mark; each
// byte below 0x80 a unit.
inline std::string Utf16(const std::string& ascii, bool big_endian) {
    std::string out;
    for (char c : ascii) {
        out += big_endian ? '\0' : c;
        out += big_endian ? c : '\0';
    }
    return out;
}

}  // namespace testsupport
