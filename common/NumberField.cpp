#include "common/NumberField.h"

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
    std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    const std::size_t comma = t.find(',', i);
    if (comma == std::string::npos || comma == i || comma + 1 == t.size()) return false;
    for (; i < t.size(); ++i)
        if (i != comma && !IsDigit(t[i])) return false;
    return true;
}

std::string Holds(std::string_view field) {
    const std::string t = Bare(field);
    if (t.empty()) return "nothing";
    if (LooksLikeDecimalComma(t))
        return Quoted(t) + " looks like a decimal comma; save the file with a point as decimal separator";
    double v = 0;
    if (decimal::ParseDouble(t, v)) return Quoted(t) + " is out of range";
    return Quoted(t) + " is not a number";
}

std::string Hint(std::string_view field) {
    return LooksLikeDecimalComma(field)
               ? " (looks like a decimal comma; save the file with a point as decimal separator)"
               : "";
}

std::string Named(long long record, std::string_view column, std::string_view field) {
    return Named("record " + std::to_string(record) + ", column " + std::string(column), field);
}

std::string Named(std::string_view where, std::string_view field) {
    return std::string(where) + ": " + Holds(field);
}

void Skipped::Add(long long record, std::string_view column, std::string_view field) {
    if (count_++ == 0) first_ = Named(record, column, field);
}

void Skipped::Add(std::string_view where, std::string_view field) {
    if (count_++ == 0) first_ = Named(where, field);
}

std::string Skipped::Summary(std::string_view what) const {
    if (count_ == 0) return "";
    return std::to_string(count_) + " " + std::string(what) + " (the first: " + first_ + ")";
}

}  // namespace numfield
