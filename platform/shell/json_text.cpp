/*
 * Reads and quotes JSON for the debugging messages. Parse runs a recursive-descent Reader over the
 * text: Element picks the kind from the first character, objects and arrays recurse with a depth
 * count, and Document requires that nothing but blanks follows the value. On any failure Parse
 * leaves `out` as an empty Value. Objects keep their members in the order read, duplicates
 * included, and Find returns the first match. Quote writes text as a JSON string literal with
 * control characters escaped.
 */
#include "platform/shell/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/text/utf8.h"

namespace shell::json {

namespace {

// The top element is depth 0, so at most 64 levels nest; deeper input fails instead of recursing
// further.
constexpr int kMaxDepth = 64;

class Reader {
public:
    explicit Reader(std::string_view t) : t_(t) {}

    bool Document(Value& v) {
        if (!Element(v, 0)) return false;
        Blanks();
        return p_ == t_.size();
    }

private:
    std::string_view t_;
    std::size_t p_ = 0;

    // Only the four JSON blank characters count; any other byte ends the run.
    void Blanks() {
        while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r')) ++p_;
    }
    // substr is cut short at the end of the text, so a truncated word such as "tru" fails instead
    // of reading past the end.
    bool Literal(std::string_view word) {
        if (t_.substr(p_, word.size()) != word) return false;
        p_ += word.size();
        return true;
    }
    // Reads exactly four hex digits of either case, advancing p_; for example "00e9" gives 0xE9.
    bool Hex4(unsigned& cp) {
        if (p_ + 4 > t_.size()) return false;
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = t_[p_++];
            cp <<= 4;
            if (c >= '0' && c <= '9')
                cp |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                cp |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                cp |= static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }
    bool Str(std::string& out) {
        if (p_ >= t_.size() || t_[p_] != '"') return false;
        ++p_;
        while (p_ < t_.size()) {
            const char c = t_[p_++];
            if (c == '"') {
                // a page's text may hold bytes that are no UTF-8: replaced
                if (std::any_of(out.begin(), out.end(), [](char b) { return static_cast<unsigned char>(b) >= 0x80; }))
                    out = ::text::valid_utf8(out);
                return true;
            }
            // Raw control bytes must be escaped in JSON, so a literal newline inside a string
            // fails the parse.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (p_ >= t_.size()) return false;
            switch (t_[p_++]) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned cp = 0;
                    if (!Hex4(cp)) return false;
                    if (cp >= 0xD800 && cp < 0xDC00) {
                        unsigned lo = 0;
                        if (!Literal("\\u") || !Hex4(lo) || lo < 0xDC00 || lo >= 0xE000) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    } else if (cp >= 0xDC00 && cp < 0xE000) {
                        return false;
                    }
                    ::text::append_utf8(out, cp);
                    break;
                }
                default: return false;
            }
        }
        return false;
    }
    bool Num(double& out) {
        const std::size_t start = p_;
        if (p_ < t_.size() && t_[p_] == '-') ++p_;
        auto digits = [&] {
            const std::size_t s = p_;
            while (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9') ++p_;
            return p_ > s;
        };
        // At least one digit must come first, so "+1" and ".5" fail; "1." and "1e" fail at their
        // own digit checks.
        if (!digits()) return false;
        if (p_ < t_.size() && t_[p_] == '.') {
            ++p_;
            if (!digits()) return false;
        }
        if (p_ < t_.size() && (t_[p_] == 'e' || t_[p_] == 'E')) {
            ++p_;
            if (p_ < t_.size() && (t_[p_] == '+' || t_[p_] == '-')) ++p_;
            if (!digits()) return false;
        }
        // A point whatever the locale. Out of a double's range: infinite when
        // too large, zero when too small.
        const std::string_view text = t_.substr(start, p_ - start);
        if (std::from_chars(text.data(), text.data() + text.size(), out).ec == std::errc::result_out_of_range) {
            const std::size_t e = text.find_first_of("eE");
            // For example, "1e400" becomes infinity and "-1e-400" becomes -0.0. text[e + 1] is
            // always there, because the grammar above required digits after the exponent mark.
            out = e != std::string_view::npos && text[e + 1] == '-' ? 0.0 : HUGE_VAL;
            if (text[0] == '-') out = -out;
        }
        return true;
    }
    bool Element(Value& v, int depth) {
        if (depth >= kMaxDepth) return false;
        Blanks();
        if (p_ >= t_.size()) return false;
        switch (t_[p_]) {
            case '{': {
                ++p_;
                v.kind = Value::Object;
                Blanks();
                if (p_ < t_.size() && t_[p_] == '}') return ++p_, true;
                for (;;) {
                    Blanks();
                    std::string key;
                    if (!Str(key)) return false;
                    Blanks();
                    if (p_ >= t_.size() || t_[p_] != ':') return false;
                    ++p_;
                    Value member;
                    if (!Element(member, depth + 1)) return false;
                    // Duplicate keys are all kept in order, and Find and Text see only the first.
                    v.object.push_back(Member{std::move(key), std::move(member)});
                    Blanks();
                    if (p_ >= t_.size()) return false;
                    if (t_[p_] == '}') return ++p_, true;
                    if (t_[p_++] != ',') return false;
                }
            }
            case '[': {
                ++p_;
                v.kind = Value::Array;
                Blanks();
                if (p_ < t_.size() && t_[p_] == ']') return ++p_, true;
                // A trailing comma, as in "[1,]", fails because the next Element meets ']' and
                // reads it as a number.
                for (;;) {
                    Value item;
                    if (!Element(item, depth + 1)) return false;
                    v.array.push_back(std::move(item));
                    Blanks();
                    if (p_ >= t_.size()) return false;
                    if (t_[p_] == ']') return ++p_, true;
                    if (t_[p_++] != ',') return false;
                }
            }
            case '"': v.kind = Value::String; return Str(v.string);
            case 't': v.kind = Value::Bool; v.boolean = true; return Literal("true");
            case 'f': v.kind = Value::Bool; v.boolean = false; return Literal("false");
            case 'n': v.kind = Value::Null; return Literal("null");
            // Any other first character is tried as a number, so stray text fails inside Num.
            default: v.kind = Value::Number; return Num(v.number);
        }
    }
};

}  // namespace

const Value* Value::Find(std::string_view key) const {
    if (kind != Object) return nullptr;
    for (const auto& [k, v] : object)
        if (k == key) return &v;
    return nullptr;
}

// A missing key and a non-string value both give "".
std::string Value::Text(std::string_view key) const {
    const Value* v = Find(key);
    return v && v->kind == String ? v->string : std::string();
}

bool Parse(std::string_view text, Value& out) {
    // `out` is reset before and after a failed parse, so a partly read value never remains.
    out = Value{};
    Reader r(text);
    if (r.Document(out)) return true;
    out = Value{};
    return false;
}

std::string Quote(std::string_view text) {
    static const char* const hex = "0123456789abcdef";
    std::string out = "\"";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace shell::json
