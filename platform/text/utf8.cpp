/*
 * Encodes code points as UTF-8, and rebuilds a text keeping each well-formed UTF-8 sequence while
 * putting U+FFFD in place of each rejected part.
 */
#include "platform/text/utf8.h"

namespace text {

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string valid_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // Length of the sequence and the range its second byte must lie in.
        std::size_t len = 0;
        // Narrowing the second byte's range rejects overlong forms after E0 and F0, surrogates
        // after ED, and code points beyond U+10FFFF after F4; leads C0, C1, F5 to FF and stray
        // continuation bytes keep len 0.
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        }
        // good counts the bytes accepted so far, stopping at the first byte out of range or at the
        // end of the text.
        std::size_t good = len == 0 ? 0 : 1;
        while (good > 0 && good < len && i + good < s.size()) {
            const auto c = static_cast<unsigned char>(s[i + good]);
            if (good == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) break;
            ++good;
        }
        if (len > 0 && good == len) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            // One U+FFFD covers all the bytes accepted so far; for example E2 82 41 gives U+FFFD
            // and then 'A'; a lone bad byte advances by one.
            out += "\xEF\xBF\xBD";
            i += good == 0 ? 1 : good;
        }
    }
    return out;
}

}  // namespace text
