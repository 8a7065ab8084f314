/*
 * Turns cell text into typed values, and typed values back into the text a cell shows, under the
 * cell's number format. convert_text tries a plain decimal first, then an ISO date when the format
 * has date letters. shown_text goes the other way, choosing ISO date text, fixed decimals from a
 * plain #0., mask, or up to 15 significant digits. Date serials follow the 1900 system, in which
 * serial 60 is a 29 February 1900 that parse_iso_date never produces and serial_to_iso still
 * prints. The rest converts column letters and A1 references to numbers and back, and cuts cell
 * text to kMaxCellChars characters.
 */
#include "platform/office/cell_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "platform/text/civil_days.h"
#include "platform/text/text_case.h"
#include "platform/text/xml_text.h"

namespace office::detail {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string fold_case(std::string_view text) {
    return ::text::lower_case(text);
}

// Accepts only an optional sign, digits and at most one point, with at least one digit, so "1e5",
// " 1" and "1,000" fail; "12." reads as 12 and "-3.50" as -3.5. The digit check runs before
// text[0] is read, so empty text fails first.
bool parse_plain_decimal(std::string_view text, double& value) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0, points = 0;
    for (size_t j = i; j < text.size(); ++j) {
        if (is_digit(text[j]))
            ++digits;
        else if (text[j] == '.')
            ++points;
        else
            return false;
    }
    if (digits == 0 || points > 1) return false;
    std::string_view body = text.substr(text[0] == '+' ? 1 : 0);
    // from_chars takes neither a leading "+" nor a bare trailing or leading point
    std::string s(body);
    if (!s.empty() && s.back() == '.') s.pop_back();
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || p != s.data() + s.size()) return false;
    value = v;
    return true;
}

bool parse_iso_date(std::string_view text, double& serial) {
    // Exactly YYYY-MM-DD with digits in the other eight places and no time part.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!is_digit(text[i])) return false;
    const int y = std::stoi(std::string(text.substr(0, 4)));
    const unsigned m = static_cast<unsigned>(std::stoi(std::string(text.substr(5, 2))));
    const unsigned d = static_cast<unsigned>(std::stoi(std::string(text.substr(8, 2))));
    // Years before 1900 fail, and the day must exist in its month.
    if (y < 1900 || m < 1 || m > 12 || d < 1) return false;
    if (d > civil::days_in_month(y, m)) return false;
    int64_t n = civil::days_from_civil(y, m, d) - civil::kSerialEpoch;
    if (n < 61) --n;  // before the 1900-02-29 the 1900 system counts
    serial = static_cast<double>(n);
    return true;
}

bool serial_in_calendar(double serial) {
    return serial >= 0 && serial < 2958466;
}

std::string serial_to_iso(double serial) {
    // Negatives and serials from 2958466 up have no calendar day here and print as a general
    // number.
    if (!serial_in_calendar(serial)) return general_number_text(serial);
    double day = std::floor(serial);
    // The fraction is rounded to whole seconds, and rounding up to a full day moves to midnight of
    // the next day; 45.75 gives day 45 and " 18:00:00".
    double secs = std::round((serial - day) * 86400.0);
    if (secs >= 86400) {
        day += 1;
        secs = 0;
    }
    int64_t n = static_cast<int64_t>(day);
    char buf[40];
    // Day 60 is the workbooks' 29 February 1900, a day that never was, so the
    // days before it count from one day later.
    std::string out = civil::iso_text(n == 60 ? civil::Date{1900, 2, 29}
                                              : civil::civil_from_days(n + (n < 60 ? 1 : 0) + civil::kSerialEpoch));
    // Exactly midnight prints the date alone.
    if (secs > 0) {
        const int s = static_cast<int>(secs);
        std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
        out += buf;
    }
    return out;
}

std::string builtin_format(int id) {
    static const std::map<int, std::string> kFormats = {
        {0, "General"},
        {1, "0"},
        {2, "0.00"},
        {3, "#,##0"},
        {4, "#,##0.00"},
        {9, "0%"},
        {10, "0.00%"},
        {11, "0.00E+00"},
        {12, "# ?/?"},
        {13, "# ?\?/??"},
        {14, "mm-dd-yy"},
        {15, "d-mmm-yy"},
        {16, "d-mmm"},
        {17, "mmm-yy"},
        {18, "h:mm AM/PM"},
        {19, "h:mm:ss AM/PM"},
        {20, "h:mm"},
        {21, "h:mm:ss"},
        {22, "m/d/yy h:mm"},
        {37, "#,##0 ;(#,##0)"},
        {38, "#,##0 ;[Red](#,##0)"},
        {39, "#,##0.00;(#,##0.00)"},
        {40, "#,##0.00;[Red](#,##0.00)"},
        {45, "mm:ss"},
        {46, "[h]:mm:ss"},
        {47, "mmss.0"},
        {48, "##0.0E+0"},
        {49, "@"},
    };
    // Ids not in the table (5 to 8, 23 to 36, 41 to 44, above 49, negatives) give an empty string.
    auto it = kFormats.find(id);
    return it == kFormats.end() ? std::string() : it->second;
}

bool is_date_format(std::string_view code) {
    // Scans the code once, skipping text in double quotes and [..] sections, and the first date or
    // time letter outside them gives true. "General" has none of these letters, so it is false, as
    // are "0.00" and "[Red]#,##0".
    bool quoted = false, bracket = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            if (c == '"') quoted = false;
            continue;
        }
        if (bracket) {
            if (c == ']') bracket = false;
            continue;
        }
        switch (c) {
            case '"':
                quoted = true;
                break;
            case '[': {
                // [h], [mm], [ss] are elapsed times; colours and conditions are not
                const size_t end = code.find(']', i);
                const std::string inner =
                    ::text::ascii_lower_case(code.substr(i + 1, end == std::string_view::npos ? 0 : end - i - 1));
                if (!inner.empty() && inner.find_first_not_of("hms") == std::string::npos) return true;
                bracket = true;
                break;
            }
            // A backslash escape, the _ padding and the * fill each take the next character
            // literally, so "\d" or "*s" does not count as a date letter.
            case '\\':
            case '_':
            case '*':
                ++i;
                break;
            case 'y':
            case 'Y':
            case 'm':
            case 'M':
            case 'd':
            case 'D':
            case 'h':
            case 'H':
            case 's':
            case 'S':
                return true;
            default:
                break;
        }
    }
    return false;
}

bool is_text_format(std::string_view code) {
    return code == "@";
}

CellValue convert_text(const std::string& text, const std::string& format) {
    // Empty text stays an Empty value, and "@" keeps any text as Text. Otherwise a plain decimal
    // wins over a date, so "007" becomes the number 7, and an ISO date is read only under a date
    // format.
    CellValue v;
    if (text.empty()) return v;
    v.kind = CellValue::Text;
    v.text = text;
    if (is_text_format(format)) return v;
    double number = 0;
    if (parse_plain_decimal(text, number)) {
        v.kind = CellValue::Number;
        v.number = number;
        v.text.clear();
    } else if (is_date_format(format) && parse_iso_date(text, number)) {
        v.kind = CellValue::Date;
        v.number = number;
        v.text.clear();
    }
    return v;
}

std::string general_number_text(double value) {
    // Zero, -0 included, prints as "0"; other values take at most 15 significant digits, so 0.1 +
    // 0.2 prints "0.3" and 1e20 prints "1E+20".
    if (value == 0) return "0";
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string out(buf, ec == std::errc() ? p : buf);
    for (char& c : out)
        if (c == 'e') c = 'E';
    return out;
}

std::string exact_number_text(double value) {
    if (value == 0) return "0";
    char buf[64];
    // The shortest text that reads back to the same double: 0.1 + 0.2 gives 0.30000000000000004.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, ec == std::errc() ? p : buf);
}

namespace {

// value rounded to `decimals` places from its 15-digit decimal form, halves away from zero
std::string fixed_text(double value, int decimals) {
    char buf[64];
    // Rounding works on the 15 significant digits of |value| rather than the binary value. For
    // 2.345 at 2 decimals the digits are 234500000000000, point 1 and keep 3, and the fourth digit
    // 5 rounds 234 up to 235, giving "2.35".
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    const std::string sci(buf, ec == std::errc() ? p : buf);
    const size_t e = sci.find('e');
    const int exp10 = std::stoi(sci.substr(e + 1));
    std::string digits = sci.substr(0, 1) + sci.substr(2, e - 2);  // d.ddd... x 10^exp10
    int point = exp10 + 1;                                         // integer digits
    // A value below 1 gets zeros in front so there is always an integer digit: 0.05 has exponent
    // -2, becomes 00500..., and rounds at 1 decimal to "0.1".
    if (point < 1) {
        digits.insert(0, static_cast<size_t>(1 - point), '0');
        point = 1;
    }
    const size_t keep = static_cast<size_t>(point + decimals);
    if (digits.size() < keep + 1) digits.append(keep + 1 - digits.size(), '0');
    std::string kept = digits.substr(0, keep);
    if (digits[keep] >= '5') {
        size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
        if (i == 0) {
            kept.insert(kept.begin(), '1');
            ++point;
        } else {
            ++kept[i - 1];
        }
    }
    std::string out = kept.substr(0, static_cast<size_t>(point));
    // Leading zeros go, but one integer digit always stays.
    out.erase(0, std::min(out.find_first_not_of('0'), out.size() - 1));
    if (decimals > 0) out += "." + kept.substr(static_cast<size_t>(point));
    // A result that rounds to all zeros drops the minus, so -0.004 at 2 decimals is "0.00".
    const bool zero = out.find_first_not_of("0.") == std::string::npos;
    return (value < 0 && !zero ? "-" : "") + out;
}

}  // namespace

std::string shown_text(const CellValue& value, const std::string& format) {
    switch (value.kind) {
        case CellValue::Empty:
            return "";
        case CellValue::Text:
        case CellValue::ErrorValue:
            return value.text;
        case CellValue::Boolean:
            return value.number != 0 ? "TRUE" : "FALSE";
        case CellValue::Date:
            return serial_to_iso(value.number);
        case CellValue::Number:
            break;
    }
    // A Number under a date format prints as a date, the same as a Date value.
    if (is_date_format(format)) return serial_to_iso(value.number);
    // a fixed-point mask: the digits after its point
    const std::string code = format.substr(0, format.find(';'));
    // Only the first section before ";" counts, and it must consist only of #, 0, "." and ","; the
    // number of characters after the point is the decimal count. So 1234.5 under "#,##0.00" prints
    // "1234.50". Any other code, "0.00%" and "General" among them, goes to general_number_text.
    if (!code.empty() && code.find_first_not_of("#0.,") == std::string::npos) {
        const size_t point = code.find('.');
        const int decimals = point == std::string::npos ? 0 : static_cast<int>(code.size() - point - 1);
        return fixed_text(value.number, decimals);
    }
    return general_number_text(value.number);
}

std::string xml_safe(std::string_view text) {
    return ::text::xml_safe(text);
}

std::string cut_to_cell(std::string text) {
    // The byte length bounds the character count, so text of at most kMaxCellChars bytes is
    // returned at once.
    if (text.size() <= kMaxCellChars) return text;
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++chars > kMaxCellChars) {
            text.resize(i);
            break;
        }
    return text;
}

int32_t column_from_letters(std::string_view letters) {
    // Letters read as bijective base 26 with case ignored: A is 1, Z is 26, AB is 1*26+2 = 28.
    // More than three letters, any other character, or a result above kMaxColumns gives 0.
    if (letters.empty() || letters.size() > 3) return 0;
    int32_t n = 0;
    for (char c : letters) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') return 0;
        n = n * 26 + (c - 'A' + 1);
    }
    return n <= kMaxColumns ? n : 0;
}

std::string column_letters(int32_t column) {
    std::string out;
    // Reverses column_from_letters: 28 gives r 1 ("B"), then 27/26 = 1 gives "A", so "AB"; zero or
    // a negative gives "".
    while (column > 0) {
        const int32_t r = (column - 1) % 26;
        out.insert(out.begin(), static_cast<char>('A' + r));
        column = (column - 1) / 26;
    }
    return out;
}

bool parse_cell_ref(std::string_view ref, int32_t& row, int32_t& column) {
    size_t i = 0;
    while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) ++i;
    column = column_from_letters(ref.substr(0, i));
    if (column == 0 || i == ref.size()) return false;
    int64_t r = 0;
    for (size_t j = i; j < ref.size(); ++j) {
        if (!is_digit(ref[j])) return false;
        r = r * 10 + (ref[j] - '0');
        // Checked at each digit, so a long run of digits fails before r can overflow; row 0 is
        // rejected below.
        if (r > kMaxRows) return false;
    }
    row = static_cast<int32_t>(r);
    return row >= 1;
}

}  // namespace office::detail
