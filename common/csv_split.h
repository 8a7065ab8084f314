// CSV_Split's kernels: the fields of a line between the separators outside
// quotes, on the code every processor runs (the reference the tests compare
// with) and with the 64-character instructions of newer processors.
//
// What they assume, for speed:
// - A line's characters are read up to its buffer's capacity() + 1, past
//   size(): a std::string's buffer always holds that many (its terminating
//   null included), and the characters past size() are read, never used.
// - A short field is copied as a fixed 16 or 32 characters into its
//   element's own buffer: a std::string holds 15 characters in place
//   (libstdc++'s small-string buffer), so every element has room for 16.
// - The wide kernel is taken only where the processor has every instruction
//   set it is built for (WideSplit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TW_CSV_WIDE 1
#define TW_CSV_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi2,pclmul,popcnt,bmi,bmi2")))
#endif

namespace csv_split {

// The quote and separator take effect only as one character.
struct CsvChars {
    bool has_quote;
    char quote;
    bool has_sep;
    char sep;
};

// Where a walk over a record stands: at a field's start (before or among
// its leading blanks), in a field that is not quoted, inside a quoted field,
// or just past a quote inside one (which closed it unless another follows).
enum class QuoteState : unsigned char { FieldStart, Plain, Quoted, Closed };

// Walks p[0..n) from s: a quote opens a quoted field only as a field's first
// character after its blanks; inside one, a doubled quote stands for a quote
// and the first single one closes it, the text after it up to the separator
// staying in the field; any other quote is a plain character. sep(i) is
// called at each separator outside quotes and returns false to stop there.
// opened is set when a quoted field opens. Returns the state at the end.
template <typename Sep>
inline QuoteState WalkQuotes(const char* p, std::size_t n, const CsvChars& c, QuoteState s, bool& opened, Sep&& sep) {
    for (std::size_t i = 0; i < n; ++i) {
        const char ch = p[i];
        const bool quote = c.has_quote && ch == c.quote;
        switch (s) {
            case QuoteState::Quoted:
                if (quote) s = QuoteState::Closed;
                continue;
            case QuoteState::Closed:
                if (quote) {  // doubled
                    s = QuoteState::Quoted;
                    continue;
                }
                break;
            case QuoteState::FieldStart:
                if (quote) {
                    s = QuoteState::Quoted;
                    opened = true;
                    continue;
                }
                break;
            case QuoteState::Plain:
                break;
        }
        if (c.has_sep && ch == c.sep) {
            s = QuoteState::FieldStart;
            if (!sep(i)) return s;
        } else if (ch != ' ' || s != QuoteState::FieldStart) {
            s = QuoteState::Plain;
        }
    }
    return s;
}

// Sets out to the n characters at s.
inline void SetField(std::string& out, const char* s, std::size_t n) {
    out.clear();
    out.append(s, n);
}

// SetField kept out of a field loop that it would crowd out of registers,
// for the few long fields.
[[gnu::noinline]] inline void SetLongField(std::string& out, const char* s, std::size_t n) {
    SetField(out, s, n);
}

// Sets out to the n characters at s, of which 32 may be read, when the field
// is short: copied as a fixed 16 or 32 characters (as the element's capacity
// allows) into the element's own buffer, its length then set. No call to
// memcpy and no branch on the length, which varies from line to line where
// an element's capacity does not. False, out untouched, for a longer field.
// (The buffer handed over for 15 or 31 characters holds one more, where the
// string then puts its terminating null.)
[[gnu::always_inline]] inline bool SetShortField(std::string& out, const char* s, std::size_t n) {
    const std::size_t capacity = out.capacity();
    if (capacity < 15) __builtin_unreachable();  // a string holds 15 in place
    if (capacity < 31) [[likely]] {
        if (n > 15) return false;
        out.resize_and_overwrite(15, [&](char* d, std::size_t) {
            std::memcpy(d, s, 16);
            return n;
        });
    } else {
        if (n > 31) return false;
        out.resize_and_overwrite(31, [&](char* d, std::size_t) {
            std::memcpy(d, s, 32);
            return n;
        });
    }
    return true;
}

// Sets out to the field p[b..i), its leading blanks dropped, of which 32
// characters may be read when it starts before far. Blanks: the field may
// start with a blank. Room: it may start at or past far. A long field is set
// by Long.
template <bool Blanks, bool Room, void (*Long)(std::string&, const char*, std::size_t) = SetField>
[[gnu::always_inline]] inline void TakeField(std::string& out, const char* p, std::size_t b, std::size_t i,
                                             std::size_t far) {
    if (Blanks && p[b] == ' ')
        while (b < i && p[b] == ' ') ++b;
    if (!((!Room || b < far) && SetShortField(out, p + b, i - b))) Long(out, p + b, i - b);
}

// What the kernels below return for a line they leave to SplitByWalk: one
// with a quote that opens no field (a quote is a field's only as its first
// character, or doubled inside it), whose fields the count of quotes up to a
// separator cannot tell.
inline constexpr std::size_t kIrregular = static_cast<std::size_t>(-1);

// The fields of p[0..L) that end at a separator outside quotes, into a[1..]
// up to a[upper], the first starting at 0; start is left past the last one
// taken. Returns the number taken, or kIrregular. A field starting before far
// may be read 32 characters on, and readable characters of p may be read.
std::size_t SplitAtSeparators(const char* p, std::size_t L, std::size_t readable, const CsvChars& c,
                              std::string* a, std::size_t upper, std::size_t far, std::size_t& start_out);

// SplitAtSeparators one character at a time, for any line.
std::size_t SplitByWalk(const char* p, std::size_t L, const CsvChars& c, std::string* a, std::size_t upper,
                        std::size_t far, std::size_t& start_out);

// Whether p[0..L), walked from a record's start or (inside) from within a
// quoted field, ends inside a quoted field; *opened, when asked, is set when
// a quoted field opens in it. readable characters of p may be read.
bool EndsQuoted(const char* p, std::size_t L, std::size_t readable, const CsvChars& c, bool inside,
                bool* opened = nullptr);

#ifdef TW_CSV_WIDE
// SplitAtSeparators with the 64-character instructions; nothing past p[L) is
// read but by the short-field copies.
TW_CSV_WIDE_TARGET std::size_t SplitAtSeparatorsWide(const char* p, std::size_t L, const CsvChars& c,
                                                     std::string* a, std::size_t upper, std::size_t far,
                                                     std::size_t& start_out);

// Whether the processor has the wide kernel's instructions and it is allowed.
bool WideSplit();
#endif

}  // namespace csv_split
