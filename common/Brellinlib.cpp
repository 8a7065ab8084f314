// Brellinlib: scan settings, field scanner, words, character sets, CSV
// splitting and line reading.
#include "common/Brellinlib.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TW_CSV_WIDE 1
#endif

#include "platform/ui/ui.h"

ScanSettings Scan_Settings;

namespace {

ScanAbortHandler& AbortHandler() {
    static ScanAbortHandler handler;
    return handler;
}

// Ends the running command after a strict-mode error.
[[noreturn]] void StrictAbort(const std::string& message) {
    if (AbortHandler())
        AbortHandler()(message);
    else
        ui::MsgBox(message, ui::vbOKOnly, "");
    throw ui::CommandAbandoned(message);
}

// Columns are 16-bit. Only the first 32766 characters of a line are scanned,
// so the column after the last scanned one (32767) still fits, every found
// field moves Col forward, and a caller scanning to the end always stops.
constexpr int32_t kScanMax = std::numeric_limits<int16_t>::max() - 1;

int32_t ScanLength(const std::string& Line) {
    return static_cast<int32_t>(std::min<std::size_t>(Line.size(), kScanMax));
}

bool IsIn(const std::string& set, char c) {
    return set.find(c) != std::string::npos;
}

// The quote and separator take effect only as one character.
struct CsvChars {
    bool has_quote;
    char quote;
    bool has_sep;
    char sep;
};

inline CsvChars CurrentCsvChars() {
    const ScanSettings& s = Scan_Settings;
    CsvChars c{};
    c.has_quote = s.ScanQuoting && s.ScanQuote.size() == 1;
    c.quote = c.has_quote ? s.ScanQuote[0] : '\0';
    c.has_sep = s.ScanSeparator.size() == 1;
    c.sep = c.has_sep ? s.ScanSeparator[0] : '\0';
    return c;
}

void AssignLeftTrimmed(std::string& out, const char* p, std::size_t start, std::size_t end) {
    while (start < end && p[start] == ' ') ++start;
    out.clear();
    out.append(p + start, end - start);
}

// Sets out to the n characters at s.
inline void SetField(std::string& out, const char* s, std::size_t n) {
    out.clear();
    out.append(s, n);
}

// SetField kept out of a field loop that it would crowd out of registers,
// for the few long fields.
[[gnu::noinline]] void SetLongField(std::string& out, const char* s, std::size_t n) {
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

// Bits k set where p[k] is a, and where it is b, for k < n <= 64.
inline void MatchMasks(const char* p, std::size_t n, char a, char b, uint64_t& ma, uint64_t& mb) {
#if defined(__SSE2__)
    char tail[64];
    if (n < 64) {  // the last few: looked at in a copy, never past the line
        std::memcpy(tail, p, n);
        std::memset(tail + n, 0, 64 - n);
        p = tail;
    }
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
    uint64_t qa = 0, qb = 0;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        qa |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, va)))} << (16 * k);
        qb |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, vb)))} << (16 * k);
    }
    const uint64_t keep = n < 64 ? (uint64_t{1} << n) - 1 : ~uint64_t{0};
    ma = qa & keep;
    mb = qb & keep;
#else
    ma = mb = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (p[k] == a) ma |= uint64_t{1} << k;
        if (p[k] == b) mb |= uint64_t{1} << k;
    }
#endif
}

// The masks of the characters base..base+63 of the L at p (those past L
// clear), of which readable may be read. The last few of a line are looked at
// in the 64 that end the line, or in the buffer past its end, or in a copy.
inline void BlockMasks(const char* p, std::size_t base, std::size_t L, std::size_t readable, char a, char b,
                       uint64_t& ma, uint64_t& mb) {
#if defined(__SSE2__)
    if (base + 64 <= L) {
        MatchMasks(p + base, 64, a, b, ma, mb);
    } else if (L >= 64) {
        MatchMasks(p + L - 64, 64, a, b, ma, mb);
        const unsigned shift = static_cast<unsigned>(base + 64 - L);
        ma >>= shift;
        mb >>= shift;
    } else if (readable >= 64) {
        MatchMasks(p, 64, a, b, ma, mb);
        const uint64_t keep = (uint64_t{1} << L) - 1;
        ma &= keep;
        mb &= keep;
    } else {
        MatchMasks(p + base, L - base, a, b, ma, mb);
    }
#else
    (void)readable;
    MatchMasks(p + base, std::min<std::size_t>(64, L - base), a, b, ma, mb);
#endif
}

// Bit k: the parity of the bits 0..k of m.
inline uint64_t PrefixParity(uint64_t m) {
    m ^= m << 1;
    m ^= m << 2;
    m ^= m << 4;
    m ^= m << 8;
    m ^= m << 16;
    m ^= m << 32;
    return m;
}

// The fields of p[0..L) that end at a separator outside quotes, into a[1..]
// up to a[upper], the first starting at 0; start is left past the last one
// taken. Returns the number taken. A field starting before far may be read
// 32 characters on, and readable characters of p may be read.
std::size_t SplitAtSeparators(const char* p, std::size_t L, std::size_t readable, const CsvChars& c,
                              std::string* a, std::size_t upper, std::size_t far, std::size_t& start_out) {
    // A copy, held in a register: the compiler cannot tell that the fields'
    // stores never reach start_out, and would store it on every field.
    std::size_t start = start_out;
    std::size_t n = 0;
    // Sixty-four characters at a time: whether each is inside quotes is the
    // parity of the quotes up to it, so only the separators outside quotes
    // are visited.
    bool inside = false;
    for (std::size_t base = 0; base < L && n < upper; base += 64) {
        const std::size_t len = std::min<std::size_t>(64, L - base);
        uint64_t quotes = 0, seps = 0;
        BlockMasks(p, base, L, readable, c.quote, c.sep, quotes, seps);
        if (!c.has_quote) quotes = 0;
        const uint64_t in = PrefixParity(quotes) ^ (uint64_t{0} - uint64_t{inside});
        inside = (in >> (len - 1)) & 1;
        uint64_t m = seps & ~quotes & ~in;
        // Only the separators up to the last element.
        if (upper - n < 64 && static_cast<std::size_t>(std::popcount(m)) > upper - n) {
            uint64_t past = m;
            for (std::size_t k = upper - n; k > 0 && past; --k) past &= past - 1;
            m &= ~past;
        }
        // Every field ending in a block that ends by far may be read 32
        // characters on.
        std::string* out = a + n;
        const auto fields = [&](auto room) {
            for (; m; m &= m - 1) {
                const std::size_t i = base + static_cast<unsigned>(__builtin_ctzll(m));
                TakeField<true, decltype(room)::value>(*++out, p, start, i, far);
                start = i + 1;
            }
        };
        if (base + 64 <= far)
            fields(std::false_type{});
        else
            fields(std::true_type{});
        n = static_cast<std::size_t>(out - a);
    }
    start_out = start;
    return n;
}

#ifdef TW_CSV_WIDE
#define TW_CSV_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi2,pclmul,popcnt,bmi,bmi2")))

// SplitAtSeparators with the 64-character instructions of newer processors:
// the places of the separators of up to 2048 characters are gathered first,
// with no branch on how many each 64 holds, and the fields then made in one
// loop, whose length (the fields of a line) seldom changes from line to line.
// Nothing past p[L) is read but by the short-field copies, as above.
TW_CSV_WIDE_TARGET std::size_t SplitAtSeparatorsWide(const char* p, std::size_t L, const CsvChars& c,
                                                     std::string* a, std::size_t upper, std::size_t far,
                                                     std::size_t& start_out) {
    // A copy, held in a register: the compiler cannot tell that the fields'
    // stores never reach start_out, and would store it on every field.
    std::size_t start = start_out;
    alignas(64) static constexpr uint16_t kIota[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                       11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                       22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    constexpr std::size_t kChunk = 2048;
    alignas(64) uint16_t at[kChunk + 64];
    const __m512i iota = _mm512_load_si512(kIota);
    const __m512i vq = _mm512_set1_epi8(c.quote), vs = _mm512_set1_epi8(c.sep), blank = _mm512_set1_epi8(' ');
    const __m128i all = _mm_set1_epi8(-1);
    std::size_t n = 0;
    uint64_t inside = 0;  // all ones while inside quotes
    uint64_t follows = 1;  // bit 0: the first character starts a field
    // Whether a field so far starts with a blank (a field ending in one chunk
    // may start in the one before).
    uint64_t blank_starts = 0;
    for (std::size_t chunk = 0; chunk < L && n < upper; chunk += kChunk) {
        const std::size_t chunk_end = std::min(L, chunk + kChunk);
        std::size_t count = 0;
        for (std::size_t base = chunk; base < chunk_end; base += 64) {
            const std::size_t len = std::min<std::size_t>(64, L - base);
            const __mmask64 live = _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(len));
            const __m512i x = _mm512_maskz_loadu_epi8(live, p + base);
            const uint64_t quotes = c.has_quote ? _mm512_mask_cmpeq_epi8_mask(live, x, vq) : 0;
            const uint64_t seps = _mm512_mask_cmpeq_epi8_mask(live, x, vs);
            // The parity of the quotes up to each character: a carry-less
            // product with all ones.
            const uint64_t in =
                static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_clmulepi64_si128(
                    _mm_cvtsi64_si128(static_cast<long long>(quotes)), all, 0))) ^
                inside;
            inside = uint64_t{0} - ((in >> (len - 1)) & 1);
            const uint64_t m = seps & ~quotes & ~in;
            blank_starts |= ((m << 1) | follows) & _mm512_mask_cmpeq_epi8_mask(live, x, blank);
            follows = m >> 63;
            // Their places, as 16-bit numbers from the chunk's start, a
            // half of the 64 at a time.
            const __m512i lo = _mm512_add_epi16(iota, _mm512_set1_epi16(static_cast<short>(base - chunk)));
            const __m512i hi = _mm512_add_epi16(lo, _mm512_set1_epi16(32));
            const auto m_lo = static_cast<uint32_t>(m), m_hi = static_cast<uint32_t>(m >> 32);
            _mm512_storeu_si512(at + count, _mm512_maskz_compress_epi16(m_lo, lo));
            count += static_cast<std::size_t>(_mm_popcnt_u32(m_lo));
            _mm512_storeu_si512(at + count, _mm512_maskz_compress_epi16(m_hi, hi));
            count += static_cast<std::size_t>(_mm_popcnt_u32(m_hi));
        }
        // Only the separators up to the last element.
        count = std::min(count, upper - n);
        // The common case, a chunk of a line that ends by far with no field
        // starting with a blank, needs no look at each field's start.
        const auto fields = [&](auto look) {
            std::string* out = a + n;
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t i = chunk + at[k];
                TakeField<decltype(look)::value, decltype(look)::value, SetLongField>(*++out, p, start, i, far);
                start = i + 1;
            }
        };
        if (L <= far && blank_starts == 0)
            fields(std::false_type{});
        else
            fields(std::true_type{});
        n += count;
    }
    start_out = start;
    return n;
}

std::atomic<bool>& WideSplitAllowed() {
    static std::atomic<bool> allowed{true};
    return allowed;
}

bool WideSplit() {
    static const bool supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                  __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("pclmul") &&
                                  __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
                                  __builtin_cpu_supports("bmi2");
    return supported && WideSplitAllowed().load(std::memory_order_relaxed);
}
#endif

}  // namespace

void Set_CSV_WideSplit(bool allowed) {
#ifdef TW_CSV_WIDE
    WideSplitAllowed().store(allowed, std::memory_order_relaxed);
#else
    (void)allowed;
#endif
}

bool CSV_WideSplitInUse() {
#ifdef TW_CSV_WIDE
    return WideSplit();
#else
    return false;
#endif
}

void set_scan_abort_handler(ScanAbortHandler handler) {
    AbortHandler() = std::move(handler);
}

// ---------------------------------------------------------------------------
// Settings

void Scan_Init() {
    Scan_Settings = ScanSettings{};
}

void Set_CSV_Separator(const std::string& Sep) {
    Scan_Settings.ScanSeparator = Sep;
}

void Set_Scan_Blanks(const std::string& Blanks) {
    Scan_Settings.ScanBlanks = Blanks;
}

void Set_CSV_Quote(const std::string& Q) {
    Scan_Settings.ScanQuote = Q;
    Scan_Settings.ScanQuoting = Q.find_first_not_of(' ') != std::string::npos;
}

// ---------------------------------------------------------------------------
// Scanner

void SCAN_SFL(const std::string& Line, int16_t& First, int16_t& Last, int16_t MaxLen, int16_t& Col, int16_t& Status) {
    const bool strict = Status == -1;
    if (Col < 1) Col = 1;
    if (!strict) Status = 0;
    const ScanSettings& set = Scan_Settings;
    const int32_t len = ScanLength(Line);

    int32_t f = 0;
    for (int32_t i = Col; i <= len; ++i) {
        if (!IsIn(set.ScanBlanks, Line[static_cast<std::size_t>(i - 1)])) {
            f = i;
            break;
        }
    }
    if (f == 0) {
        if (strict) StrictAbort("ABORT IN SCAN_SFL - NO FIELD FOUND AFTER COL " + std::to_string(Col));
        Status = 1;
        return;
    }
    auto blank_after = [&](int32_t from) {
        for (int32_t i = from; i <= len; ++i)
            if (IsIn(set.ScanBlanks, Line[static_cast<std::size_t>(i - 1)])) return i;
        return len + 1;
    };

    int32_t first = 0, last = 0, col = 0;
    const bool quoted =
        set.ScanQuoting && set.ScanQuote.size() == 1 && Line[static_cast<std::size_t>(f - 1)] == set.ScanQuote[0];
    if (quoted) {
        const char q = set.ScanQuote[0];
        int32_t close = 0;
        for (int32_t i = f + 1; i <= len; ++i) {
            if (Line[static_cast<std::size_t>(i - 1)] == q) {
                close = i;
                break;
            }
        }
        if (close == f + 1) {  // empty quoted field: both quotes are its bounds
            First = static_cast<int16_t>(f);
            Last = static_cast<int16_t>(f + 1);
            Col = static_cast<int16_t>(f + 2);
            return;
        }
        if (close == 0) {
            if (strict)
                StrictAbort("*** ABORT IN SCAN_S - NO CLOSING QUOTE ***" +
                            Line.substr(static_cast<std::size_t>(f - 1)));
            Status = 2;
            First = static_cast<int16_t>(f + 1);
            Col = static_cast<int16_t>(blank_after(f + 1));
            return;
        }
        first = f + 1;
        last = close - 1;
        col = close + 1;
    } else {
        first = f;
        col = blank_after(f + 1);
        last = col - 1;
    }
    First = static_cast<int16_t>(first);
    Last = static_cast<int16_t>(last);
    Col = static_cast<int16_t>(col);
    if (last - first + 1 > MaxLen) {
        if (strict)
            StrictAbort("ABORT IN SCAN_S - FIELD TOO LONG.  ML = " + std::to_string(MaxLen) +
                        ", string: " + Line.substr(static_cast<std::size_t>(first - 1)));
        Status = 3;
    }
}

void SCAN_S(const std::string& Line, std::string& Field, int16_t MaxLen, int16_t& Col, int16_t& Status) {
    int16_t first = 0, last = 0;
    SCAN_SFL(Line, first, last, MaxLen, Col, Status);
    if (Status > 0) return;
    Field = SS(Line, first, last);
    const ScanSettings& set = Scan_Settings;
    if (set.ScanQuoting && set.ScanQuote.size() == 1 && Field == set.ScanQuote + set.ScanQuote) Field.clear();
}

void SCAN_I4(const std::string& Line, int32_t& Value, int16_t MaxLen, int16_t& Col, int16_t& Status) {
    if (Status != -1) Status = 0;
    std::string field;
    SCAN_S(Line, field, MaxLen, Col, Status);
    if (Status > 0) return;
    double v = 0;
    bool ok = decimal::ParseDouble(field, v);
    double r = 0;
    if (ok) {
        r = std::nearbyint(v);  // halves to even
        ok = r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max();
    }
    if (!ok) {
        if (Status == -1) StrictAbort("ABORT IN SCAN_I4 - Error converting <" + field + "> to Long Integer.");
        Value = 0;
        Status = 2;
        return;
    }
    Value = static_cast<int32_t>(r);
}

// ---------------------------------------------------------------------------
// Substrings and words

std::string SS(const std::string& s, int32_t b, int32_t e) {
    if (e < b || e <= 0) {
        ui::MsgBox("Warning: in call to Brellinlib function SS\ne < b: " + std::to_string(e) + " < " +
                       std::to_string(b) + " s=" + s + "\n(substring will be set null)",
                   ui::vbExclamation | ui::vbOKOnly, "");
        return "";
    }
    if (b < 1) b = 1;
    if (static_cast<std::size_t>(b) > s.size()) return "";
    return s.substr(static_cast<std::size_t>(b - 1), static_cast<std::size_t>(e - b + 1));
}

void Get_Word(const std::string& Line, int16_t N, std::string& Word) {
    Word = " ";
    if (N <= 0) return;
    struct QuotingOff {
        bool saved = Scan_Settings.ScanQuoting;
        QuotingOff() { Scan_Settings.ScanQuoting = false; }
        ~QuotingOff() { Scan_Settings.ScanQuoting = saved; }
    } guard;
    int16_t col = 1, status = 0, first = 0, last = 0;
    for (int32_t i = 1; i <= N; ++i) {
        SCAN_SFL(Line, first, last, 256, col, status);
        if (status == 1) return;
    }
    Word = SS(Line, first, last);
}

std::string Nth_Word(const std::string& Line, int16_t N) {
    std::string w;
    Get_Word(Line, N, w);
    return w;
}

int16_t Word_Count(const std::string& Line) {
    int16_t col = 1, status = 0, first = 0, last = 0, count = 0;
    for (;;) {
        SCAN_SFL(Line, first, last, 256, col, status);
        if (status == 1) break;
        ++count;
    }
    return count;
}

// ---------------------------------------------------------------------------
// Character sets

int32_t PosIn(const std::string& CharSet, const std::string& c) {
    if (c.size() != 1) return 0;
    std::size_t p = CharSet.find(c[0]);
    return p == std::string::npos ? 0 : static_cast<int32_t>(p + 1);
}

int32_t FindFirstNotIn(const std::string& s, const std::string& CharSet) {
    std::size_t p = s.find_first_not_of(CharSet);
    return p == std::string::npos ? 0 : static_cast<int32_t>(p + 1);
}

int32_t FindFirstIn(const std::string& s, const std::string& CharSet) {
    std::size_t p = s.find_first_of(CharSet);
    return p == std::string::npos ? 0 : static_cast<int32_t>(p + 1);
}

int32_t FindLastIn(const std::string& s, const std::string& CharSet) {
    std::size_t p = s.find_last_of(CharSet);
    return p == std::string::npos ? 0 : static_cast<int32_t>(p + 1);
}

// ---------------------------------------------------------------------------
// CSV

void CSV_Split(const std::string& Line, std::vector<std::string>& Arr, int16_t& N, bool KeepTrailingEmpty) {
    std::size_t n = 0;
    // A line that is itself an element of Arr (past element 0) is emptied
    // with the rest before it is split.
    const bool in_arr = std::less<>()(Arr.data(), &Line) && std::less<>()(&Line, Arr.data() + Arr.size());
    std::size_t L = in_arr ? 0 : Line.size();
    while (L > 0 && Line[L - 1] == ' ') --L;
    const CsvChars c = CurrentCsvChars();
    if (L > 0 && Arr.size() >= 2) {
        const std::size_t upper = std::min<std::size_t>(Arr.size() - 1, std::numeric_limits<int16_t>::max());
        std::string* const a = Arr.data();
        const char* p = Line.data();
        // The string's buffer holds capacity() + 1 characters.
        const std::size_t readable = Line.capacity() + 1;
        // A field starting before this may be read 32 characters on.
        const std::size_t far = readable > 31 ? readable - 31 : 0;
        std::size_t start = 0;
        bool full = false;
        if (c.has_sep) {
#ifdef TW_CSV_WIDE
            if (WideSplit())
                n = SplitAtSeparatorsWide(p, L, c, a, upper, far, start);
            else
#endif
                n = SplitAtSeparators(p, L, readable, c, a, upper, far, start);
            full = n == upper;
        }
        if (!full) {
            if (!c.has_sep || p[L - 1] != c.sep) {
                TakeField<true, true>(a[++n], p, start, L, far);
            } else if (KeepTrailingEmpty) {
                a[++n].clear();
            }
        }
    }
    // Every other element is empty; those of the fields were just set. Most
    // are empty already: eight at a time are looked at. (An empty Arr has no
    // data to point past.)
    const std::size_t first = std::min(n + 1, Arr.size());
    std::string* q = Arr.data() + first;
    std::string* const e = Arr.data() + Arr.size();
    for (std::string* const e8 = e - (Arr.size() - first) % 8; q != e8; q += 8) {
        if ((q[0].size() | q[1].size() | q[2].size() | q[3].size() | q[4].size() | q[5].size() | q[6].size() |
             q[7].size()) == 0)
            continue;
        for (int k = 0; k < 8; ++k) q[k].clear();
    }
    for (; q < e; ++q) q->clear();
    N = static_cast<int16_t>(n);
}

void CSV_SplitTrim(const std::string& Line, std::vector<std::string>& Arr, int16_t& N) {
    CSV_Split(Line, Arr, N, false);
    for (int32_t i = 1; i <= N; ++i) {
        std::string& s = Arr[static_cast<std::size_t>(i)];
        std::size_t b = s.find_first_not_of(' ');
        if (b == std::string::npos) {
            s.clear();
            continue;
        }
        s.erase(s.find_last_not_of(' ') + 1);
        s.erase(0, b);
    }
}

int16_t CSV_FieldCount(const std::string& Line) {
    if (Line.empty()) return 0;
    const CsvChars c = CurrentCsvChars();
    int32_t count = 0;
    if (c.has_sep) {
        bool inside = false;
        for (char ch : Line) {
            if (ch == c.quote && c.has_quote)
                inside = !inside;
            else if (ch == c.sep && !inside)
                ++count;
        }
    }
    if (!c.has_sep || Line.back() != c.sep) ++count;
    return static_cast<int16_t>(std::min<int32_t>(count, std::numeric_limits<int16_t>::max()));
}

void CSV_GetField(const std::string& Line, int16_t N, std::string& Field) {
    Field.clear();
    if (Line.empty() || N <= 0) return;
    const CsvChars c = CurrentCsvChars();
    const char* p = Line.data();
    std::size_t start = 0;
    int32_t count = 0;
    if (c.has_sep) {
        bool inside = false;
        for (std::size_t i = 0; i < Line.size(); ++i) {
            const char ch = p[i];
            if (ch == c.quote && c.has_quote) {
                inside = !inside;
            } else if (ch == c.sep && !inside) {
                if (++count == N) {
                    AssignLeftTrimmed(Field, p, start, i);
                    return;
                }
                start = i + 1;
            }
        }
    }
    if ((!c.has_sep || Line.back() != c.sep) && count + 1 == N) AssignLeftTrimmed(Field, p, start, Line.size());
}

std::string CSV_Field(const std::string& Line, int16_t N) {
    std::string f;
    CSV_GetField(Line, N, f);
    return f;
}

std::string TrimSpaces(const std::string& s) {
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string StripQuotes(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(' ');
    std::string t = s.substr(b, e - b + 1);
    const char q = t[0];
    if (q != '"' && q != '\'') return t;
    if (t.size() == 1) return "";  // a lone quote holds nothing
    if (t.back() == q) return t.substr(1, t.size() - 2);
    return t;
}

// ---------------------------------------------------------------------------
// Line reading

void Read_Line(InputFile& FileNum, std::string& Line, bool& AtEOF) {
    Line.clear();
    bool ctrl_z = false;
    for (;;) {
        if (FileNum.pos_ >= FileNum.end_ && !FileNum.Fill()) break;
        const char* b = FileNum.buf_.data() + FileNum.pos_;
        const char* e = FileNum.buf_.data() + FileNum.end_;
        const char* stop = static_cast<const char*>(std::memchr(b, '\n', static_cast<std::size_t>(e - b)));
        if (!stop) stop = e;
        if (const void* z = std::memchr(b, 26, static_cast<std::size_t>(stop - b))) stop = static_cast<const char*>(z);
        // Append b..stop without carriage returns.
        const char* run = b;
        while (run < stop) {
            const char* cr = static_cast<const char*>(std::memchr(run, '\r', static_cast<std::size_t>(stop - run)));
            const char* piece_end = cr ? cr : stop;
            Line.append(run, static_cast<std::size_t>(piece_end - run));
            run = cr ? cr + 1 : stop;
        }
        if (stop < e) {
            ctrl_z = *stop == 26;
            FileNum.pos_ = static_cast<std::size_t>(stop - FileNum.buf_.data()) + 1;
            break;
        }
        FileNum.pos_ = FileNum.end_;
    }
    if (ctrl_z || FileNum.AtEnd()) AtEOF = true;
}
