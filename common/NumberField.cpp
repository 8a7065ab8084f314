/*
 * Reads fields as numbers in the C locale with decimal::ParseDouble, after Bare strips blanks,
 * tabs and one pair of enclosing quotes, and explains fields that fail. LooksLikeDecimalComma and
 * ThousandsGroupCount classify the text, Holds and Hint word the advice, Named adds the place, and
 * Skipped counts such fields. Only ReadTyped accepts a decimal comma: it makes the comma a point
 * and parses again.
 */
#include "common/NumberField.h"

#include <charconv>
#include <system_error>

#include "common/DecimalFormat.h"

namespace numfield {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A value shown in a message: cut short when long, so a stray line does not
// swamp the box.
std::string Quoted(std::string_view bare) {
    constexpr std::size_t kShown = 40;
    if (bare.size() <= kShown) return "'" + std::string(bare) + "'";
    return "'" + std::string(bare.substr(0, kShown)) + "...'";
}

}  // namespace

std::string Bare(std::string_view field) {
    const std::size_t b = field.find_first_not_of(" \t");
    if (b == std::string_view::npos) return "";
    field = field.substr(b, field.find_last_not_of(" \t") - b + 1);
    // Quotes come off only as a pair at both ends, and the blanks inside are stripped again, so a
    // quoted " 6,1 " gives 6,1.
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
        field = field.substr(1, field.size() - 2);
        const std::size_t ib = field.find_first_not_of(" \t");
        if (ib == std::string_view::npos) return "";
        field = field.substr(ib, field.find_last_not_of(" \t") - ib + 1);
    }
    return std::string(field);
}

bool Read(std::string_view field, double& out) {
    const std::string t = Bare(field);
    return !t.empty() && decimal::ParseDouble(t, out);
}

bool LooksLikeDecimalComma(std::string_view field) {
    const std::string t = Bare(field);
    // After an optional sign, the comma needs a digit before it and one after it, and every other
    // character must be a digit. '-6,1' passes, '5,' fails, and '1,2,3' fails at its second comma.
    std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    const std::size_t comma = t.find(',', i);
    if (comma == std::string::npos || comma == i || comma + 1 == t.size()) return false;
    for (; i < t.size(); ++i)
        if (i != comma && !IsDigit(t[i])) return false;
    return true;
}

namespace {

constexpr const char* kCommaAdvice = "save the file with a point as decimal separator";
constexpr const char* kBothAdvice =
    "save the file with a point as decimal separator and no thousands separators";

// How many groups of a comma and three digits follow one to three leading
// digits (the first not 0); 0 when the text is not so written.
std::size_t ThousandsGroupCount(const std::string& t) {
    const std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    std::size_t k = i;
    while (k < t.size() && IsDigit(t[k])) ++k;
    // No leading digit, more than three of them, or a leading 0 rules out grouping, so '1234,567'
    // and '0,123' give 0.
    if (k == i || k - i > 3 || t[i] == '0') return 0;
    std::size_t groups = 0;
    // Each pass needs a comma and then three digits, otherwise the result is 0. For '12,345,678',
    // k starts at 2 and the groups end at 6 and at 10, the size, so the result is 2.
    for (; k < t.size(); k += 4, ++groups)
        if (k + 4 > t.size() || t[k] != ',' || !IsDigit(t[k + 1]) || !IsDigit(t[k + 2]) || !IsDigit(t[k + 3]))
            return 0;
    return groups;
}

// "1,234": a decimal comma, or a thousands separator before three digits.
bool MayBeThousands(const std::string& t) {
    return ThousandsGroupCount(t) == 1;
}

// Written as a number, but beyond what a double holds ("1e400").
bool BeyondDouble(const std::string& t) {
    std::string_view v = t;
    // from_chars takes no plus sign, so one is dropped; a second plus means the text is no number.
    if (!v.empty() && v[0] == '+') v.remove_prefix(1);
    if (v.empty() || v[0] == '+') return false;
    const std::size_t lead = v[0] == '-' ? 1 : 0;
    if (lead >= v.size() || !(IsDigit(v[lead]) || v[lead] == '.')) return false;
    double d = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), d, std::chars_format::general);
    // Out of range counts only when the whole text was read as a number, so '1e400x' is not
    // counted.
    return r.ec == std::errc::result_out_of_range && r.ptr == v.data() + v.size();
}

}  // namespace

std::string WithDecimalPoint(std::string_view text) {
    std::string t = Bare(text);
    if (LooksLikeDecimalComma(t)) t[t.find(',')] = '.';
    return t;
}

bool ReadTyped(std::string_view text, double& out) {
    if (Read(text, out)) return true;
    return LooksLikeDecimalComma(text) && decimal::ParseDouble(WithDecimalPoint(text), out);
}

std::string Holds(std::string_view field) {
    const std::string t = Bare(field);
    if (t.empty()) return "nothing";
    // The order picks the advice: a single-comma form first, then two or more thousands groups,
    // then range, and last not a number.
    if (LooksLikeDecimalComma(t)) {
        if (MayBeThousands(t))
            return Quoted(t) + " has a comma that may be a decimal comma or a thousands separator; " + kBothAdvice;
        return Quoted(t) + " looks like a decimal comma; " + kCommaAdvice;
    }
    if (ThousandsGroupCount(t) >= 2)
        return Quoted(t) + " looks like a number with thousands separators; save the file without them";
    double v = 0;
    // Text that ParseDouble does read is one the field could not take, so it is reported as out of
    // range, like text too large for a double.
    if (decimal::ParseDouble(t, v) || BeyondDouble(t)) return Quoted(t) + " is out of range";
    return Quoted(t) + " is not a number";
}

std::string Hint(std::string_view field) {
    if (!LooksLikeDecimalComma(field)) return "";
    if (MayBeThousands(Bare(field)))
        return std::string(" (a decimal comma or a thousands separator; ") + kBothAdvice + ")";
    return std::string(" (looks like a decimal comma; ") + kCommaAdvice + ")";
}

std::string Named(long long record, std::string_view column, std::string_view field) {
    return Named("record " + std::to_string(record) + ", column " + std::string(column), field);
}

std::string Named(std::string_view where, std::string_view field) {
    return std::string(where) + ": " + Holds(field);
}

void Skipped::Add(long long record, std::string_view column, std::string_view field) {
    // Note calls the lambda at once and only for the first field, so the captured references are
    // used while they are alive and the message is built once.
    Note([&] { return Named(record, column, field); });
}

void Skipped::Add(std::string_view where, std::string_view field) {
    Note([&] { return Named(where, field); });
}

}  // namespace numfield
