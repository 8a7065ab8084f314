/*
 * Converts stored values to text and back. Day serials (whole days from an epoch plus a fraction
 * of a day) map to and from DateTime fields, and DateTime maps to and from "YYYY-MM-DD[
 * hh:mm[:ss]]" text. Stored string bytes, either little-endian UTF-16 (optionally in a
 * one-byte-per-character form) or single-byte text, are decoded into UTF-8. Both date_from_serial
 * and parse_date pass their result through valid() before writing out, so out is left untouched on
 * every failure. The text decoders append to out and never clear it, and Utf16Sink pairs
 * surrogates across calls to put.
 */
#include "platform/db/jet_values.h"

#include <cfenv>
#include <cmath>
#include <cstdio>

#include "platform/text/civil_days.h"
#include "platform/text/utf8.h"

namespace db::detail {

namespace {

// Years run from 100 through 9999 only. The day is checked against the month's real length from
// civil::days_in_month, so a 30th of February fails, and seconds stop at 59.
bool valid(const DateTime& d) {
    if (d.year < 100 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1) return false;
    if (d.day > static_cast<int>(civil::days_in_month(d.year, static_cast<unsigned>(d.month)))) return false;
    return d.hour >= 0 && d.hour < 24 && d.minute >= 0 && d.minute < 60 && d.second >= 0 && d.second < 60;
}

// Code units to UTF-8; a surrogate without its partner becomes U+FFFD.
class Utf16Sink {
public:
    explicit Utf16Sink(std::string& out) : out_(out) {}
    void put(std::uint16_t u) {
        if (high_) {
            // A high surrogate is waiting, and a low one completes the pair: D83D then DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Anything else turns the waiting half into
            // U+FFFD and is then handled below as a fresh unit.
            if (u >= 0xDC00 && u <= 0xDFFF) {
                ::text::append_utf8(out_,
                                    0x10000 + ((static_cast<std::uint32_t>(high_) - 0xD800) << 10) + (u - 0xDC00));
                high_ = 0;
                return;
            }
            ::text::append_utf8(out_, 0xFFFD);
            high_ = 0;
        }
        if (u >= 0xD800 && u <= 0xDBFF)
            high_ = u;
        else if (u >= 0xDC00 && u <= 0xDFFF)
            ::text::append_utf8(out_, 0xFFFD);
        else
            ::text::append_utf8(out_, u);
    }
    // A run of characters below 0x80, as put() would take them one by one.
    void put_ascii(const std::uint8_t* p, std::size_t n) {
        // A waiting high surrogate cannot pair with ASCII, so it becomes U+FFFD first, exactly as
        // put() would do it.
        if (high_) {
            ::text::append_utf8(out_, 0xFFFD);
            high_ = 0;
        }
        out_.append(reinterpret_cast<const char*>(p), n);
    }
    // A high surrogate still waiting at the end of the input is written as U+FFFD here, so out is
    // complete only once the sink is destroyed; append_jet4_text gets this when the sink leaves
    // scope at its return.
    ~Utf16Sink() {
        if (high_) ::text::append_utf8(out_, 0xFFFD);
    }

private:
    std::string& out_;
    std::uint16_t high_ = 0;
};

}  // namespace

bool date_from_serial(double serial, DateTime& out) {
    // Rejects NaN, infinities and serials outside the fixed bounds before any cast to an integer.
    if (!std::isfinite(serial) || serial < -657434.0 - 1 || serial > 2958466.0) return false;
    double day = std::trunc(serial);
    // The time is the fraction's size on whichever side of zero the serial lies, so -1.5 and 1.5
    // both mean 12:00:00 on their day; serial_from_date matches this by subtracting the fraction
    // for negative days.
    double frac = std::fabs(serial - day);
    auto secs = static_cast<std::int64_t>(std::llround(frac * 86400.0));
    auto calendar_day = static_cast<std::int64_t>(day);
    // Rounding to whole seconds can reach a full day: 1.9999999 gives 86400 s, which becomes
    // 00:00:00 of day 2.
    if (secs >= 86400) {
        secs -= 86400;
        calendar_day += 1;
    }
    DateTime d;
    const civil::Date c = civil::civil_from_days(calendar_day + civil::kSerialEpoch);
    d.year = static_cast<int>(c.year);
    d.month = static_cast<int>(c.month);
    d.day = static_cast<int>(c.day);
    d.hour = static_cast<int>(secs / 3600);
    d.minute = static_cast<int>(secs / 60 % 60);
    d.second = static_cast<int>(secs % 60);
    if (!valid(d)) return false;
    out = d;
    return true;
}

double serial_from_date(const DateTime& d) {
    double days = static_cast<double>(
        civil::days_from_civil(d.year, static_cast<unsigned>(d.month), static_cast<unsigned>(d.day)) -
        civil::kSerialEpoch);
    double frac = (d.hour * 3600.0 + d.minute * 60.0 + d.second) / 86400.0;
    return days < 0 ? days - frac : days + frac;
}

std::string date_text(const DateTime& d) {
    char buf[32];
    // A time of exactly midnight prints the date alone, which parse_date reads back to the same
    // fields.
    if (d.hour == 0 && d.minute == 0 && d.second == 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                      d.second);
    return buf;
}

bool parse_date(std::string_view text, DateTime& out) {
    std::size_t i = 0;
    auto skip_spaces = [&] {
        while (i < text.size() && text[i] == ' ') ++i;
    };
    // Reads at most max_digits digits into v and fails with fewer than min_digits, so a
    // three-digit month stops after two digits and then fails the separator check.
    auto number = [&](int min_digits, int max_digits, int& v) {
        int n = 0;
        v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && n < max_digits) {
            v = v * 10 + (text[i] - '0');
            ++i;
            ++n;
        }
        return n >= min_digits;
    };
    DateTime d;
    skip_spaces();
    if (!number(4, 4, d.year)) return false;
    if (i >= text.size() || (text[i] != '-' && text[i] != '/')) return false;
    // The separator after the month must match the one after the year: YYYY/M/D and YYYY-MM-DD
    // pass, YYYY-MM/DD fails.
    char sep = text[i++];
    if (!number(1, 2, d.month) || i >= text.size() || text[i++] != sep || !number(1, 2, d.day)) return false;
    skip_spaces();
    // Anything after the date and its spaces must be a time: H:MM or H:MM:SS, the hour one or two
    // digits, minutes and seconds exactly two, then only spaces; " 9:05" gives 09:05:00.
    if (i < text.size()) {
        if (!number(1, 2, d.hour) || i >= text.size() || text[i++] != ':' || !number(2, 2, d.minute)) return false;
        if (i < text.size() && text[i] == ':') {
            ++i;
            if (!number(2, 2, d.second)) return false;
        }
        skip_spaces();
        if (i != text.size()) return false;
    }
    if (!valid(d)) return false;
    out = d;
    return true;
}

double round_half_even(double x) {
    // nearbyint follows the rounding mode, which nobody here changes from
    // round-to-nearest-even; say so rather than rely on it.
    const int mode = std::fegetround();
    // The caller's mode is restored afterwards, so 2.5 gives 2 and 3.5 gives 4 without changing
    // rounding elsewhere.
    if (mode != FE_TONEAREST) std::fesetround(FE_TONEAREST);
    double r = std::nearbyint(x);
    if (mode != FE_TONEAREST) std::fesetround(mode);
    return r;
}

void append_jet4_text(const std::uint8_t* p, std::size_t n, std::string& out) {
    Utf16Sink sink(out);
    // An FF FE prefix marks the compressed form, which starts in one-byte mode; without it the
    // bytes are read as little-endian UTF-16 code units.
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        // Compressed: one byte a character, a zero byte switches to two and back.
        bool compressed = true;
        for (std::size_t i = 2; i < n;) {
            if (compressed) {
                // Fast path: a run of non-zero bytes below 0x80 goes out in one append.
                std::size_t run = i;
                while (run < n && p[run] != 0 && p[run] < 0x80) ++run;
                if (run > i) {
                    sink.put_ascii(p + i, run - i);
                    i = run;
                    continue;
                }
            }
            if (p[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                // A byte of 0x80 or above in one-byte mode is taken as the code unit of the same
                // value.
                sink.put(p[i]);
                ++i;
            } else {
                // An odd byte left at the end in two-byte mode is dropped.
                if (i + 1 >= n) break;
                sink.put(static_cast<std::uint16_t>(p[i] | (p[i + 1] << 8)));
                i += 2;
            }
        }
        return;
    }
    // Each pair is low byte then high; an odd last byte is ignored.
    for (std::size_t i = 0; i + 1 < n; i += 2) sink.put(static_cast<std::uint16_t>(p[i] | (p[i + 1] << 8)));
}

void append_cp1252_text(const std::uint8_t* p, std::size_t n, std::string& out) {
    static constexpr std::uint16_t k80[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
    };
    // Bytes 0x80 through 0x9F are looked up in k80; every other byte becomes the code point of the
    // same value.
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t c = p[i];
        ::text::append_utf8(out, c >= 0x80 && c < 0xA0 ? k80[c - 0x80] : c);
    }
}

}  // namespace db::detail
