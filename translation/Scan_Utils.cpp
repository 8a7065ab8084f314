#include "translation/Scan_Utils.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "translation/Lib_Units.h"
#include "translation/Text_Utils.h"

namespace hemzshift {

namespace {
// The separators the scanner tests, kept at 20 characters; only the first delimiter_count of them
// count, so by default only blank and tab.
std::string delimiter_set = fixed(" \t", 20);
int delimiter_count = 2;
// The unit that scan and decode aborts write to, set by SET_UERR; 0 until set.
int uerr = 0;

bool is_delim(char c) {
    for (int i = 0; i < delimiter_count; ++i)
        if (delimiter_set[static_cast<std::size_t>(i)] == c) return true;
    return false;
}

// The tail of LINE from 1-based column FROM, with a column below 1 read as 1; empty when FROM lies
// past the end.
std::string_view rest_of(std::string_view line, int from) {
    if (from < 1) from = 1;
    if (static_cast<std::size_t>(from) > line.size()) return {};
    return line.substr(static_cast<std::size_t>(from - 1));
}

// The abort line, then the rest of the line list-directed; then the stop.
[[noreturn]] void scan_stop(const std::string& abort_line, std::string_view rest) {
    write_message(message_unit(), abort_line);
    std::string line2 = " ";
    line2.append(rest);
    write_message(message_unit(), line2);
    LIBRARY_STOP(ERR_SCAN_STRICT, abort_line);
}

// The scan shared by the text and the bounds form. EMPTY_QUOTED tells the
// text form to leave FIELD blank; HAS_LAST is false when only FIRST is set.
void scan(std::string_view line, int& first, int& last, int ml, int& col, int& status, bool& empty_quoted,
          bool& has_last) {
    empty_quoted = false;
    has_last = true;
    // Status -1 on entry means strict mode, and it stays -1 on success so the caller can pass it
    // again; any other value is reset to 0 here.
    bool strict = status == -1;
    if (!strict) status = 0;
    const int len = static_cast<int>(line.size());
    // The blank padding of LINE counts as delimiters, whatever the set.
    const int text_len = TRMLEN(line);
    // Columns are 1-based: column i is line[i - 1].
    auto delim_at = [&](int i) { return i > text_len || is_delim(line[static_cast<std::size_t>(i - 1)]); };
    // The first delimiter after column from; len + 1 when none.
    auto delim_after = [&](int from) {
        for (int i = from + 1; i <= len; ++i)
            if (delim_at(i)) return i;
        return len + 1;
    };
    // For "ab  cd" from column 1 the field is 1..2 and COL becomes 3, the blank, which this skip
    // passes over next time; the call after that finds 5..6 and sets COL to 7, and a further call
    // finds no field.
    int p = 0;
    if (col <= len) {
        for (int i = std::max(col, 1); i <= len; ++i)
            if (!delim_at(i)) {
                p = i;
                break;
            }
    }
    // No field from COL on gives status 1 with COL and the bounds untouched, and the text form
    // leaves its field blank.
    if (p == 0) {
        if (strict) {
            char buf[80];
            std::snprintf(buf, sizeof buf, "*** ABORT IN SCAN_S - NO FIELD FOUND AFTER COL %3d ***", col);
            scan_stop(buf, line);
        }
        status = 1;
        has_last = false;
        empty_quoted = true;
        return;
    }
    // While quoting is on, a field opening with the quote character runs to the next quote,
    // keeping any delimiters inside it; the quotes are not part of the field.
    const char q = GET_QUOTE();
    if (quoting_on() && line[static_cast<std::size_t>(p - 1)] == q) {
        int close = 0;
        for (int i = p + 1; i <= len; ++i)
            if (line[static_cast<std::size_t>(i - 1)] == q) {
                close = i;
                break;
            }
        // Unclosed quote: status 2 and FIRST just after the quote but no LAST; COL skips to the
        // first delimiter after the quote so the next call goes on past it.
        if (close == 0) {
            if (strict) {
                scan_stop(" *** ABORT IN SCAN_S - NO CLOSING QUOTE ***", rest_of(line, p));
            }
            status = 2;
            col = delim_after(p);
            first = p + 1;
            has_last = false;
            empty_quoted = true;
            return;
        }
        // Two quotes side by side: the bounds cover both quote marks and the status is left as it
        // is, while the text form returns a blank field.
        if (close == p + 1) {
            col = close + 1;
            first = p;
            last = close;
            empty_quoted = true;
            return;
        }
        first = p + 1;
        last = close - 1;
        // COL is left just after the closing quote, so text that runs straight on after it starts
        // the next field.
        col = close + 1;
    } else {
        // COL stops on the delimiter itself, and the field ends one column before it.
        col = delim_after(p);
        first = p;
        last = col - 1;
    }
    // A field longer than ML gives status 3, but its bounds and COL are still set as for a good
    // field.
    if (last - first + 1 > ml) {
        if (strict) {
            char buf[80];
            std::snprintf(buf, sizeof buf, "*** ABORT IN SCAN_S - FIELD TOO LONG.  ML = %3d ***", ml);
            scan_stop(buf, rest_of(line, first));
        }
        status = 3;
    }
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Empty text is false, so a sign with no digits fails to decode.
bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Writes the abort with the raw field text to the message unit, then stops with ERR_SCAN_STRICT.
void decode_stop(const char* routine, std::string_view field) {
    std::string msg = std::string("*** ABORT IN ") + routine + " - DECODE ERROR *** ";
    msg.append(field);
    write_message(message_unit(), msg);
    LIBRARY_STOP(ERR_SCAN_STRICT, msg);
}
}  // namespace

// N is clamped to 0..min(20, size of LIST); with N = 0 no character is a delimiter and only a
// line's trailing blanks end fields.
void SET_SEPARATORS(std::string_view list, int n) {
    n = std::clamp(n, 0, std::min(20, static_cast<int>(list.size())));
    delimiter_set = fixed(list.substr(0, static_cast<std::size_t>(n)), 20);
    delimiter_count = n;
}

void SET_UERR(int n) {
    uerr = n;
}
int message_unit() {
    return uerr;
}

// Hands out the current set and count so that a caller can put them back after SET_SEPARATORS, as
// PARSE_FN does.
void scanner_separators(std::string& set, int& count) {
    assign(set, delimiter_set);
    count = delimiter_count;
}

void SCAN_S(std::string_view line, std::string& field, int ml, int& col, int& status) {
    // FIELD is blanked first, so it comes back all blanks on status 1 or 2 and for an empty quoted
    // field; on status 3 the overlong text is still copied.
    std::fill(field.begin(), field.end(), ' ');
    if (col < 1) col = 1;
    int first = 0, last = -1;
    bool empty_quoted, has_last;
    scan(line, first, last, ml, col, status, empty_quoted, has_last);
    if (empty_quoted || !has_last) return;
    assign(field, line.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1)));
}

void SCAN_S_BOUNDS(std::string_view line, int& first, int& last, int ml, int& col, int& status) {
    bool empty_quoted, has_last;
    // The scan works on copies, so on status 1 FIRST and LAST come back as passed in; LAST is also
    // kept on an unclosed quote, where only FIRST is found.
    int f = first, l = last;
    scan(line, f, l, ml, col, status, empty_quoted, has_last);
    if (status == 1) return;
    first = f;
    if (has_last) last = l;
}

void SCAN_S(std::string_view line, int& first, int& last, int ml, int& col, int& status) {
    SCAN_S_BOUNDS(line, first, last, ml, col, status);
}

bool decode_I15(std::string_view text, int32_t& value) {
    // Only the first 15 characters are read, and without_blanks is applied before the sign is
    // tested; text with nothing left decodes as 0.
    const std::string s = without_blanks(text.substr(0, std::min<std::size_t>(15, text.size())));
    if (s.empty()) {
        value = 0;
        return true;
    }
    std::size_t i = 0;
    bool neg = false;
    if (s[0] == '+' || s[0] == '-') {
        neg = s[0] == '-';
        i = 1;
    }
    std::string_view digits = std::string_view(s).substr(i);
    // A sign alone, or any character other than a digit after the sign, fails.
    if (!all_digits(digits)) return false;
    int64_t v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        // Stopping at 2147483648 keeps the 64-bit sum from overflowing on long digit strings and
        // still lets -2147483648 reach the range test, which refuses +2147483648.
        if (v > 2147483648LL) return false;
    }
    if (neg) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    value = static_cast<int32_t>(v);
    return true;
}

// The first 20 characters, after without_blanks, are rebuilt as text from_chars accepts; the
// exponent mark may be E or D in either case, or be left out before a signed exponent, so "1.5D-2"
// and "1.5-2" both become "1.5e-2".
bool decode_F20(std::string_view text, float& value) {
    const std::string s = without_blanks(text.substr(0, std::min<std::size_t>(20, text.size())));
    if (s.empty()) {
        value = 0.0f;
        return true;
    }
    std::size_t i = 0;
    std::string norm;
    if (s[i] == '+' || s[i] == '-') norm.push_back(s[i++]);
    std::size_t mant_digits = 0;
    while (i < s.size() && is_digit(s[i])) norm.push_back(s[i++]), ++mant_digits;
    if (i < s.size() && s[i] == '.') {
        norm.push_back(s[i++]);
        while (i < s.size() && is_digit(s[i])) norm.push_back(s[i++]), ++mant_digits;
    }
    // At least one mantissa digit is needed, before or after the point: ".5" is read, but "." and
    // "-" are not.
    if (mant_digits == 0) return false;
    if (i < s.size()) {
        char c = s[i];
        if (c == 'e' || c == 'E' || c == 'd' || c == 'D')
            ++i;
        else if (c != '+' && c != '-')
            return false;
        std::string exp;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp.push_back(s[i++]);
        std::string_view rest = std::string_view(s).substr(i);
        // An exponent mark needs digits after it, so "1e" and "1e+" fail.
        if (!all_digits(rest)) return false;
        norm += "e" + exp + std::string(rest);
    }
    const char* b = norm.data();
    // from_chars takes no leading plus sign, so it is skipped here.
    if (*b == '+') ++b;
    float v = 0.0f;
    auto [ptr, ec] = std::from_chars(b, norm.data() + norm.size(), v);
    // All of the text must be used and the value must be finite; a value beyond the single range
    // fails.
    if (ec != std::errc() || ptr != norm.data() + norm.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

namespace {

// The next field as a number: a field DECODE cannot read is status 2, or in
// strict mode (status -1 on entry) the stop of ROUTINE.
template <class T>
void scan_number(std::string_view line, T& value, int ml, int& col, int& status, bool (*decode)(std::string_view, T&),
                 const char* routine) {
    int first = 0, last = -1;
    SCAN_S_BOUNDS(line, first, last, ml, col, status);
    // On status 1, 2 or 3 from the scan VALUE is left untouched and no decode is tried.
    if (status > 0) return;
    std::string_view f =
        line.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(std::max(0, last - first + 1)));
    if (!decode(f, value)) {
        // A status still at -1 means strict mode, because the scan leaves it so on success.
        if (status == -1) decode_stop(routine, f);
        status = 2;
    }
}

}  // namespace

void SCAN_I(std::string_view line, int32_t& ival, int ml, int& col, int& status) {
    scan_number(line, ival, ml, col, status, decode_I15, "SCAN_I");
}

void SCAN_F4(std::string_view line, float& rval, int ml, int& col, int& status) {
    scan_number(line, rval, ml, col, status, decode_F20, "SCAN_F4");
}

// Cuts blanks and tabs from both ends, then removes one pair of matching single or double quotes;
// a lone quote character gives empty text, and at most 256 characters are kept.
void UNQUOTE(std::string_view s, std::string& dest) {
    std::size_t a = 0, b = s.size();
    auto bt = [](char c) { return c == ' ' || c == '\t'; };
    while (a < b && bt(s[a])) ++a;
    while (b > a && bt(s[b - 1])) --b;
    std::string_view t = s.substr(a, b - a);
    if (!t.empty() && (t.front() == '\'' || t.front() == '"') && t.back() == t.front())
        t = t.size() >= 2 ? t.substr(1, t.size() - 2) : std::string_view{};
    assign(dest, t.substr(0, std::min<std::size_t>(256, t.size())));
}

namespace {

// Whether trunc(log10(a)) taken in single precision is at least m, for a
// positive single. The logarithm of a single is a single: just below a power
// of ten it already reads as that power. It never falls as a grows, so the
// smallest single for each m, found once by halving over the singles, is
// compared with rather than a logarithm taken each time.
bool log10_at_least(float a, int m) {
    constexpr int kLow = -64, kHigh = 64;
    static const std::vector<float> smallest = [] {
        std::vector<float> t;
        const auto single = [](uint32_t bits) {
            float x;
            std::memcpy(&x, &bits, sizeof x);
            return x;
        };
        for (int k = kLow; k < kHigh; ++k) {
            // Positive singles order as their bit patterns do, so halving over the bits halves
            // over the values.
            uint32_t lo = 1, hi = 0x7f800000u;  // the least positive single, infinity
            while (lo < hi) {
                const uint32_t mid = lo + (hi - lo) / 2;
                // trunc rounds toward zero, so for k = 0 a value such as 0.5 counts: its log10 of
                // about -0.3 truncates to 0.
                if (static_cast<int>(std::trunc(std::log10(single(mid)))) >= k)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            t.push_back(single(lo));
        }
        return t;
    }();
    // An M below the table is always met and one at or above its top is never met.
    if (m < kLow) return true;
    if (m >= kHigh) return false;
    return a >= smallest[static_cast<std::size_t>(m - kLow)];
}

}  // namespace

// Rounds X to NDP decimal places, with a negative NDP rounding to tens, hundreds and so on; zero,
// infinities, NaN and an NDP of 9 or more come back unchanged, and so does an X large enough for
// NDP, e.g. with NDP 2 the test is trunc(log10|x|) >= 4, so 12345.67 stands.
float ROUND(float x, int ndp) {
    if (x == 0.0f || ndp >= 9 || !std::isfinite(x)) return x;
    // Digits enough already when trunc(log10(|x|)) >= 6 - ndp.
    if (log10_at_least(std::fabs(x), 6 - ndp)) return x;
    // 10 to a whole power is exact in single precision up to 10^10.
    static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f};
    // A negative NDP takes its power from pow, e.g. 0.1 for -1.
    float p = ndp >= 0 && ndp <= 8 ? kPowers[ndp] : std::pow(10.0f, static_cast<float>(ndp));
    volatile float prod = p * x;  // the product in single precision, as the rule asks
    // std::round takes halves away from zero: ROUND(3.14159, 2) forms about 314.159, rounds it to
    // 314 and returns 314 / 100; ROUND(-2.5, 0) gives -3.
    float n = std::round(static_cast<float>(prod));
    return n / p;
}

// Only ASCII a to z are raised, and only up to the last non-blank character of OUT after assign.
void UP_CASE(std::string_view in, std::string& out) {
    assign(out, in);
    int n = TRMLEN(out);
    for (int i = 0; i < n; ++i) {
        char& c = out[static_cast<std::size_t>(i)];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
}

// Replaces each occurrence of OLD_TEXT from left to right, without overlaps and without rescanning
// inserted text: "aaa" with "aa" replaced by "b" gives "ba"; an empty OLD_TEXT copies S unchanged.
void EDIT_STRING(std::string_view s, std::string_view old_text, std::string_view new_text, std::string& out) {
    if (old_text.empty()) {
        assign(out, s);
        return;
    }
    std::string r;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s.substr(i, old_text.size()) == old_text) {
            r.append(new_text);
            i += old_text.size();
        } else {
            r.push_back(s[i++]);
        }
    }
    assign(out, r);
}

// True for any existing path that stat reaches, following links, that is not a folder; a blank
// name is false.
bool FILE_EXISTS(std::string_view file) {
    std::string f(trimmed(file));
    struct stat st {};
    return !f.empty() && ::stat(f.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// IERR is unit_open_read's code: 0, an errno value, or one of the UNIT_ refusal codes.
void OPENREAD2(int unit, std::string_view file, int& ierr) {
    ierr = unit_open_read(unit, std::string(trimmed(file)));
}

void OPENOUT2(int unit, std::string_view file, int& ierr) {
    ierr = unit_open_write(unit, std::string(trimmed(file)));
}

// The lowest unit in LO..HI that is not open, or -9 when every one is open or the range is empty.
int FREEUNIT(int lo, int hi) {
    for (int u = lo; u <= hi; ++u)
        if (!unit_is_open(u)) return u;
    return -9;
}

// LEN is -1 for a blank name and 0 for an unset variable, the same as for one set to empty text;
// otherwise it is capped at VALUE's size after assign.
void GET_SYSVAR(std::string_view name, std::string& value, int& len) {
    std::string n(trimmed(name));
    if (n.empty()) {
        assign(value, "");
        len = -1;
        return;
    }
    const char* v = std::getenv(n.c_str());
    if (!v) {
        assign(value, "");
        len = 0;
        return;
    }
    assign(value, v);
    len = static_cast<int>(std::min(std::strlen(v), value.size()));
}

// Puts SEP into the first trailing blank unless the text already ends with SEP; text with no
// trailing blank stays as it is, and blank text becomes SEP alone.
void ENDWITH(std::string& text, char sep) {
    int n = TRMLEN(text);
    if (n == 0) {
        assign(text, std::string(1, sep));
        return;
    }
    if (text[static_cast<std::size_t>(n - 1)] != sep && static_cast<std::size_t>(n) < text.size())
        text[static_cast<std::size_t>(n)] = sep;
}

// Finds the 1-based columns of one part of SPEC in DOS (or blank), UNIX or VMS style; FIRST -1
// means an unknown style, -2 an unknown keyword or a bad DIR number, -3 a failed path scan, and 0,
// 0 a missing part or a blank spec. Keywords are matched trimmed, case as written.
void PARSE_FN(std::string_view spec, std::string_view style, std::string_view keyword, int& first, int& last) {
    first = 0;
    last = 0;
    std::string st = fixed(style, 4);
    std::string terminators, levels;
    if (st == "DOS " || st == "    ") {
        terminators = "\\:";
        levels = "\\";
    } else if (st == "UNIX") {
        terminators = "/";
        levels = "/";
    } else if (st == "VMS ") {
        terminators = "]:";
        levels = ".[]";
    } else {
        first = -1;
        return;
    }
    const int end = TRMLEN(spec);
    int start = 0;
    for (int i = 1; i <= end; ++i)
        if (spec[static_cast<std::size_t>(i - 1)] != ' ') {
            start = i;
            break;
        }
    if (start == 0) return;
    std::string_view s = spec.substr(0, static_cast<std::size_t>(end));
    auto last_of = [&](std::string_view set) {
        int p = 0;
        for (int i = start; i <= end; ++i)
            if (set.find(s[static_cast<std::size_t>(i - 1)]) != std::string_view::npos) p = i;
        return p;
    };
    int colon = 0;
    for (int i = start; i <= end; ++i)
        if (s[static_cast<std::size_t>(i - 1)] == ':') {
            colon = i;
            break;
        }
    // For DOS "C:\dir\file.txt": colon 2, path_end 7 and dot 12, so DRIVE is 1..2, PATH 1..7, NAME
    // 8..11 and EXT 12..15 with the point.
    const int path_end = last_of(terminators);
    // Only VMS has a version after the last semicolon; VERS keeps the semicolon, and NAME and EXT
    // stop before it.
    int vers = (st == "VMS ") ? last_of(";") : 0;
    const int name_start = path_end ? path_end + 1 : start;
    const int ext_limit = vers ? vers - 1 : end;
    int dot = 0;
    for (int i = name_start; i <= ext_limit; ++i)
        if (s[static_cast<std::size_t>(i - 1)] == '.') dot = i;
    auto set = [&](int f, int l) {
        if (f == 0 || l < f) {
            first = 0;
            last = 0;
        } else {
            first = f;
            last = l;
        }
    };
    std::string key(trimmed(keyword));
    if (key == "DRIVE")
        set(colon ? start : 0, colon);
    else if (key == "PATH")
        set(path_end ? start : 0, path_end);
    else if (key == "NAME")
        set(name_start, dot ? dot - 1 : ext_limit);
    else if (key == "EXT")
        set(dot, dot ? ext_limit : 0);
    else if (key == "NAMEXT")
        set(name_start, ext_limit);
    else if (key == "VERS")
        set(vers, vers ? end : 0);
    else if (key.rfind("DIR:", 0) == 0) {
        int32_t n = 0;
        // The size test is needed because decode_I15 reads empty text as 0.
        if (!decode_I15(key.substr(4), n) || key.size() == 4) {
            first = -2;
            return;
        }
        if (path_end == 0) return;
        // The levels between the terminators of the path part.
        std::string path(s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(path_end - start + 1)));
        // The scanner's separators and quote are shared by all scans, so they are saved here and
        // put back after the split, on failure as well.
        std::string saved_set(20, ' ');
        int saved_count = 0;
        scanner_separators(saved_set, saved_count);
        SET_SEPARATORS(levels + terminators, static_cast<int>(levels.size() + terminators.size()));
        char saved_quote = GET_QUOTE();
        SET_QUOTE(' ');
        std::vector<std::pair<int, int>> found;
        int col = 1;
        for (;;) {
            int f = 0, l = 0, status = 0;
            SCAN_S_BOUNDS(path, f, l, static_cast<int>(path.size()), col, status);
            if (status == 1) break;
            if (status != 0) {
                found.clear();
                first = -3;
                break;
            }
            found.emplace_back(f + start - 1, l + start - 1);
        }
        SET_QUOTE(saved_quote);
        SET_SEPARATORS(saved_set, saved_count);
        if (first == -3) return;
        // An N above 0 counts levels from the left, 0 and below from the right: for UNIX
        // "/usr/local/bin/ls" the levels are usr, local and bin, so DIR:1 is usr (2..4), DIR:0 is
        // bin (12..14) and DIR:-1 is local; an N out of range leaves 0, 0.
        int idx = n > 0 ? n - 1 : static_cast<int>(found.size()) - 1 + n;
        if (idx >= 0 && idx < static_cast<int>(found.size()))
            set(found[static_cast<std::size_t>(idx)].first, found[static_cast<std::size_t>(idx)].second);
    } else {
        first = -2;
    }
}

// CODE is the bounds form's FIRST when negative, else 0; OUT gets the part, or blank text when the
// part is missing or on error.
void PARSE_FN(std::string_view spec, std::string_view style, std::string_view keyword, std::string& out, int& code) {
    int first = 0, last = 0;
    PARSE_FN(spec, style, keyword, first, last);
    code = first < 0 ? first : 0;
    if (first > 0)
        assign(out, spec.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1)));
    else
        assign(out, "");
}

// WIDTH stars; none for a width of 0 or less.
static std::size_t stars(char* out, int width) {
    const auto w = static_cast<std::size_t>(std::max(width, 0));
    std::memset(out, '*', w);
    return w;
}

// TEXT right-aligned in WIDTH at OUT, or WIDTH stars when it does not fit.
static std::size_t right_aligned(char* out, const char* text, std::size_t n, int width) {
    const auto w = static_cast<std::size_t>(std::max(width, 0));
    if (n > w) return stars(out, width);
    std::memset(out, ' ', w - n);
    std::memcpy(out + (w - n), text, n);
    return w;
}

// Writes VALUE right-aligned in WIDTH at OUT, which needs room for WIDTH characters: -42 in 5 is "
// -42" and 12345 in 3 is "***".
std::size_t fmt_I_into(char* out, int64_t value, int width) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return right_aligned(out, buf, static_cast<std::size_t>(res.ptr - buf), width);
}

// A negative width gives empty text.
std::string fmt_I(int64_t value, int width) {
    std::string s(static_cast<std::size_t>(std::max(width, 0)), ' ');
    fmt_I_into(s.data(), value, width);
    return s;
}

std::string fmt_F(float value, int width, int decimals) {
    std::string s(static_cast<std::size_t>(std::max(width, 0)), ' ');
    fmt_F_into(s.data(), value, width, decimals);
    return s;
}

namespace {

// The seven significant digits of a single A above 0, rounded to nearest
// and ties to even as to_chars rounds them: A is about DIGITS * 10^(EXP - 6).
// Worked out exactly in 128 bits for the singles from 2^-60 up to 2^24, which
// holds every km; false for the others.
bool seven_digits(float a, uint64_t& digits, int& exp) {
    uint32_t bits = 0;
    std::memcpy(&bits, &a, sizeof bits);
    // Biased exponents 67 to 150 are the singles from 2^-60 up to just below 2^24, so shift runs
    // from 83 down to 0.
    const int biased = static_cast<int>(bits >> 23);
    if (biased < 67 || biased > 150) return false;
    const int shift = 150 - biased;  // A = M / 2^shift
    const uint64_t m = (bits & 0x7fffffu) | 0x800000u;
    // 10^t <= A < 10^(t + 2), t = floor(log10(2^(23 - shift))).
    const int t = ((23 - shift) * 78913) >> 18;
    static constexpr auto kPow10 = [] {
        std::array<unsigned __int128, 27> p{};
        p[0] = 1;
        for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
        return p;
    }();
    int k = 6 - t;  // A * 10^k lies in [10^6, 10^8)
    // 128 bits are needed because m * 10^25 reaches about 1.7e32.
    unsigned __int128 num = m * kPow10[static_cast<std::size_t>(k)];
    // If the first guess gives eight digits, one power of ten less brings them down; at k = 0 this
    // cannot be done, so singles from 10^7 up take the fallback.
    if ((num >> shift) >= 10000000u) {
        if (k == 0) return false;
        num = m * kPow10[static_cast<std::size_t>(--k)];
    }
    const unsigned __int128 one = 1;
    uint64_t q = static_cast<uint64_t>(num >> shift);
    const unsigned __int128 rest = num & ((one << shift) - 1);
    const unsigned __int128 half = shift > 0 ? one << (shift - 1) : 0;
    // The bits shifted out round to nearest, ties to even.
    if (shift > 0 && (rest > half || (rest == half && (q & 1)))) ++q;
    exp = 6 - k;
    // A carry to 10^7 becomes 10^6 one decade up.
    if (q == 10000000u) {
        q = 1000000u;
        ++exp;
    }
    // For 1.0f: shift 23, m = 2^23, t 0, k 6, q = 10^6 with no remainder, exp 0.
    digits = q;
    return true;
}

}  // namespace

// Writes VALUE as Fw.d in WIDTH columns at OUT, rounded from its seven significant digits;
// infinities and NaN give stars.
std::size_t fmt_F_into(char* out, float value, int width, int decimals) {
    if (!std::isfinite(value)) return stars(out, width);
    // Seven significant digits, whatever the process's locale.
    bool neg;
    uint64_t digits = 0;
    int exp = 0;
    if (value != 0.0f && seven_digits(std::fabs(value), digits, exp)) {
        neg = value < 0.0f;
    } else {
        // Zero and singles outside seven_digits' range go through to_chars on the double in
        // scientific form with six decimals, read back as seven digits and a decimal exponent;
        // negative zero sets neg but prints no minus because n is 0.
        char buf[32];
        auto res =
            std::to_chars(buf, buf + sizeof buf - 1, static_cast<double>(value), std::chars_format::scientific, 6);
        *res.ptr = '\0';
        neg = buf[0] == '-';
        const char* p = buf + (neg ? 1 : 0);
        for (; *p && *p != 'e'; ++p)
            if (*p != '.') digits = digits * 10 + static_cast<uint64_t>(*p - '0');
        exp = std::atoi(p + 1);
    }
    // SHIFT is how many places the seven digits move for DECIMALS: 3.14159 with 2 decimals has
    // digits 3141590, exp 0 and shift -4, so n is 314 (the remainder 1590 is under half of 10^4)
    // and the text is "3.14".
    int shift = exp - 6 + decimals;
    uint64_t n;
    if (shift >= 0) {
        // Capping at 12 keeps n below 10^19, inside 64 bits.
        if (shift > 12) return stars(out, width);
        n = digits;
        for (int i = 0; i < shift; ++i) n *= 10;
    } else if (-shift > 8) {
        n = 0;
    } else {
        uint64_t div = 1;
        for (int i = 0; i < -shift; ++i) div *= 10;
        // Halves round up here, on the already rounded digits.
        n = digits / div + ((digits % div) * 2 >= div ? 1 : 0);
    }
    uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    // The text made in place: sign, whole part, point and fraction.
    char text[64];
    char* t = text;
    if (neg && n != 0) *t++ = '-';
    t = std::to_chars(t, text + 24, n / scale).ptr;
    if (decimals > 0) {
        char frac[24];
        const char* fe = std::to_chars(frac, frac + sizeof frac, n % scale).ptr;
        *t++ = '.';
        // The fraction is padded with zeros on the left to DECIMALS digits, so n 305 with 2
        // decimals prints 3.05.
        for (auto k = static_cast<std::ptrdiff_t>(decimals) - (fe - frac); k > 0; --k) *t++ = '0';
        std::memcpy(t, frac, static_cast<std::size_t>(fe - frac));
        t += fe - frac;
    }
    const char* s0 = text;
    auto len = static_cast<std::size_t>(t - text);
    if (static_cast<int>(len) > width) {
        // A leading zero goes before a point that would not fit.
        if (len >= 2 && text[0] == '0' && text[1] == '.') {
            ++s0;
            --len;
        } else if (len >= 3 && text[0] == '-' && text[1] == '0' && text[2] == '.') {
            text[1] = '-';
            ++s0;
            --len;
        }
    }
    // Text that is still too wide gives WIDTH stars.
    return right_aligned(out, s0, len, width);
}

std::string list_num(int64_t value) {
    return std::to_string(value);
}

// The shortest text that reads back as VALUE, with ".0" added when it has neither a point nor an
// exponent, so 3 prints as 3.0 and 1e+10 stays as it is; infinities and NaN stay as to_chars
// writes them.
std::string list_num(float value) {
    char buf[32];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) return "?";
    std::string s(buf, ptr);
    if (s.find_first_of(".e") == std::string::npos && std::isfinite(value)) s += ".0";
    return s;
}

}  // namespace hemzshift
