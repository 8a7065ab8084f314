// CSV_Split's kernels: the plain one, the reference, and the wide one beside
// it. What they assume is in csv_split.h.
#include "common/csv_split.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "common/Brellinlib.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#ifdef TW_CSV_WIDE
#include <immintrin.h>
#endif

namespace csv_split {
namespace {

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

#ifdef TW_CSV_WIDE
std::atomic<bool>& WideSplitAllowed() {
    static std::atomic<bool> allowed{true};
    return allowed;
}
#endif

}  // namespace

// The reference kernel, on the code every processor runs.
std::size_t SplitAtSeparators(const char* p, std::size_t L, std::size_t readable, const CsvChars& c,
                              std::string* a, std::size_t upper, std::size_t far, std::size_t& start_out) {
    // A copy, held in a register: the compiler cannot tell that the fields'
    // stores never reach start_out, and would store it on every field.
    std::size_t start = start_out;
    std::size_t n = 0;
    // Sixty-four characters at a time: whether each is inside quotes is the
    // parity of the quotes up to it, so only the separators outside quotes
    // are visited.
    // That holds while every quote that opens a stretch opens a field (it
    // follows a separator or starts the line) or is doubled (it follows the
    // quote that closed the stretch before); any other line is walked.
    bool inside = false;
    uint64_t after = 1;  // bit 0: the character before the 64 is a separator or a quote, or there is none
    for (std::size_t base = 0; base < L && n < upper; base += 64) {
        const std::size_t len = std::min<std::size_t>(64, L - base);
        uint64_t quotes = 0, seps = 0;
        BlockMasks(p, base, L, readable, c.quote, c.sep, quotes, seps);
        if (!c.has_quote) quotes = 0;
        const uint64_t in = PrefixParity(quotes) ^ (uint64_t{0} - uint64_t{inside});
        if (quotes & in & ~(((seps | quotes) << 1) | after)) return kIrregular;
        after = (seps | quotes) >> 63;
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

std::size_t SplitByWalk(const char* p, std::size_t L, const CsvChars& c, std::string* a, std::size_t upper,
                        std::size_t far, std::size_t& start_out) {
    std::size_t start = start_out;
    std::size_t n = 0;
    bool opened = false;
    if (upper > 0)
        WalkQuotes(p, L, c, QuoteState::FieldStart, opened, [&](std::size_t i) {
            TakeField<true, true>(a[++n], p, start, i, far);
            start = i + 1;
            return n < upper;
        });
    start_out = start;
    return n;
}

namespace {

// Where a line ends: outside or inside a quoted field, or unknown by the
// count of quotes (an irregular quote).
enum class QuoteEnd { Outside, Inside, Irregular };

// EndsQuoted by the walk: for a line with an irregular quote, and for
// whether a field opens in a line that ends inside one (seldom asked).
bool EndsQuotedByWalk(const char* p, std::size_t L, const CsvChars& c, bool inside, bool& opened) {
    return WalkQuotes(p, L, c, inside ? QuoteState::Quoted : QuoteState::FieldStart, opened,
                      [](std::size_t) { return true; }) == QuoteState::Quoted;
}

#ifdef TW_CSV_WIDE
// Where a line ends by the count of its quotes, as EndsQuoted's kernel below
// tells it, with the 64-character instructions where WideSplit allows them.
TW_CSV_WIDE_TARGET QuoteEnd QuoteEndWide(const char* p, std::size_t L, const CsvChars& c, bool inside) {
    const __m512i vq = _mm512_set1_epi8(c.quote), vs = _mm512_set1_epi8(c.has_sep ? c.sep : c.quote);
    const __m128i all = _mm_set1_epi8(-1);
    uint64_t carry = inside ? ~uint64_t{0} : 0;
    uint64_t after = 1, irregular = 0;
    // One 64: whether each character is inside quotes is the parity of the
    // quotes up to it, a carry-less product with all ones.
    const auto block = [&](const __m512i x, __mmask64 live) TW_CSV_WIDE_TARGET {
        const uint64_t quotes = _mm512_mask_cmpeq_epi8_mask(live, x, vq);
        const uint64_t bounds = quotes | _mm512_mask_cmpeq_epi8_mask(live, x, vs);
        const uint64_t in = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_clmulepi64_si128(
                                _mm_cvtsi64_si128(static_cast<long long>(quotes)), all, 0))) ^
                            carry;
        irregular |= quotes & in & ~((bounds << 1) | after);
        after = bounds >> 63;
        return in;
    };
    std::size_t base = 0;
    for (; base + 64 <= L; base += 64)
        carry = static_cast<uint64_t>(static_cast<int64_t>(block(_mm512_loadu_si512(p + base), ~__mmask64{0})) >> 63);
    if (base < L) {
        const std::size_t len = L - base;
        const __mmask64 live = _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(len));
        carry = uint64_t{0} - ((block(_mm512_maskz_loadu_epi8(live, p + base), live) >> (len - 1)) & 1);
    }
    return irregular ? QuoteEnd::Irregular : carry ? QuoteEnd::Inside : QuoteEnd::Outside;
}
#endif

}  // namespace

bool EndsQuoted(const char* p, std::size_t L, std::size_t readable, const CsvChars& c, bool inside, bool* opened) {
    const bool asked = opened != nullptr;
    bool unused = false;
    if (!asked) opened = &unused;
    *opened = false;
    if (!c.has_quote) return false;
    // As SplitAtSeparators tells the stretches inside quotes, sixty-four
    // characters at a time. A line that ends inside one by the count of its
    // quotes, or that has an irregular quote, is then walked.
    QuoteEnd end = QuoteEnd::Outside;
#ifdef TW_CSV_WIDE
    if (WideSplit()) {
        end = QuoteEndWide(p, L, c, inside);
    } else
#endif
    {
        bool irregular = false;
        const char sep = c.has_sep ? c.sep : c.quote;
        uint64_t carry = inside ? ~uint64_t{0} : 0;
        uint64_t after = 1;
        for (std::size_t base = 0; base < L && !irregular; base += 64) {
            const std::size_t len = std::min<std::size_t>(64, L - base);
            uint64_t quotes = 0, seps = 0;
            BlockMasks(p, base, L, readable, c.quote, sep, quotes, seps);
            const uint64_t bounds = quotes | seps;
            const uint64_t in = PrefixParity(quotes) ^ carry;
            irregular = (quotes & in & ~((bounds << 1) | after)) != 0;
            after = bounds >> 63;
            carry = uint64_t{0} - ((in >> (len - 1)) & 1);
        }
        end = irregular ? QuoteEnd::Irregular : carry ? QuoteEnd::Inside : QuoteEnd::Outside;
    }
    // Whether a field opens in the line is told by the walk, asked only of
    // a line that ends inside one.
    if (end == QuoteEnd::Irregular || (end == QuoteEnd::Inside && asked))
        return EndsQuotedByWalk(p, L, c, inside, *opened);
    return end == QuoteEnd::Inside;
}

#ifdef TW_CSV_WIDE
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
    uint64_t after = 1;  // bit 0: the character before the 64 is a separator or a quote, or there is none
    // Whether a field so far starts with a blank (a field ending in one chunk
    // may start in the one before).
    uint64_t blank_starts = 0;
    for (std::size_t chunk = 0; chunk < L && n < upper; chunk += kChunk) {
        const std::size_t chunk_end = std::min(L, chunk + kChunk);
        std::size_t count = 0;
        uint64_t irregular = 0;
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
            // as in SplitAtSeparators: a quote opening a stretch opens a
            // field or is doubled (told once for the chunk, keeping its loop
            // free of branches)
            irregular |= quotes & in & ~(((seps | quotes) << 1) | after);
            after = (seps | quotes) >> 63;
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
        if (irregular) return kIrregular;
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

bool WideSplit() {
    static const bool supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                  __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("pclmul") &&
                                  __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
                                  __builtin_cpu_supports("bmi2");
    return supported && WideSplitAllowed().load(std::memory_order_relaxed);
}
#endif

}  // namespace csv_split

void Set_CSV_WideSplit(bool allowed) {
#ifdef TW_CSV_WIDE
    csv_split::WideSplitAllowed().store(allowed, std::memory_order_relaxed);
#else
    (void)allowed;
#endif
}

bool CSV_WideSplitInUse() {
#ifdef TW_CSV_WIDE
    return csv_split::WideSplit();
#else
    return false;
#endif
}
