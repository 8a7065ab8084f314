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

#include "common/csv_split.h"
#include "platform/ui/ui.h"

ScanSettings Scan_Settings;

namespace {

using csv_split::CsvChars;
using csv_split::QuoteState;
using csv_split::TakeField;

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

}  // namespace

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
            if (csv_split::WideSplit())
                n = csv_split::SplitAtSeparatorsWide(p, L, c, a, upper, far, start);
            else
#endif
                n = csv_split::SplitAtSeparators(p, L, readable, c, a, upper, far, start);
            if (n == csv_split::kIrregular) {
                start = 0;
                n = csv_split::SplitByWalk(p, L, c, a, upper, far, start);
            }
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
    bool opened = false;
    csv_split::WalkQuotes(Line.data(), Line.size(), c, QuoteState::FieldStart, opened, [&](std::size_t) {
        ++count;
        return true;
    });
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
    bool opened = false, found = false;
    csv_split::WalkQuotes(p, Line.size(), c, QuoteState::FieldStart, opened, [&](std::size_t i) {
        if (++count == N) {
            AssignLeftTrimmed(Field, p, start, i);
            found = true;
            return false;
        }
        start = i + 1;
        return true;
    });
    if (found) return;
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

// What ended a line: the CRs and the LF as they stood (none of either at the
// end of the file or at a Ctrl-Z).
struct LineEnd {
    std::size_t crs = 0;
    bool lf = false;
};

// Read_Line's reading, shared with Read_Record: the line is appended to Line,
// and what ended it is kept in End when WantEnd.
class TextLineReader {
public:
    template <bool WantEnd>
    static void Read(TextInputFile& f, std::string& Line, bool& AtEOF, LineEnd* End);
    static bool ReadRecord(TextInputFile& f, std::string& Line, bool& AtEOF);

private:
    static bool ClosesFurtherOn(TextInputFile& f, const CsvChars& c, bool& AtEOF);
};

template <bool WantEnd>
void TextLineReader::Read(TextInputFile& f, std::string& Line, bool& AtEOF, LineEnd* End) {
    if constexpr (WantEnd) *End = LineEnd{};
    ++f.line_;
    bool ctrl_z = false;
    for (;;) {
        if (f.pos_ >= f.end_ && !f.Fill()) break;
        const char* const base = f.buf_.data();
        const char* b = base + f.pos_;
        const char* e = base + f.end_;
        // The next CR is remembered: a block without one is searched once.
        if (!f.cr_known_ || f.cr_ < f.pos_) {
            const void* c = std::memchr(b, '\r', static_cast<std::size_t>(e - b));
            f.cr_ = c ? static_cast<std::size_t>(static_cast<const char*>(c) - base) : f.end_;
            f.cr_known_ = true;
        }
        const char* stop = base + f.cr_;
        if (const void* lf = std::memchr(b, '\n', static_cast<std::size_t>(stop - b)))
            stop = static_cast<const char*>(lf);
        if (const void* z = std::memchr(b, 26, static_cast<std::size_t>(stop - b))) stop = static_cast<const char*>(z);
        Line.append(b, static_cast<std::size_t>(stop - b));
        if (stop == e) {
            f.pos_ = f.end_;
            continue;
        }
        if (*stop != '\r') {
            ctrl_z = *stop == 26;
            if constexpr (WantEnd) End->lf = !ctrl_z;
            f.pos_ = static_cast<std::size_t>(stop - base) + 1;
            break;
        }
        // CRs just before a line feed, a Ctrl-Z or the end of the file are
        // dropped (CR-LF reads as LF); any other CR ends the line, as in old
        // Mac text, so lines never run together.
        if (static_cast<std::size_t>(stop - base) >= f.lone_cr_to_) {
            const char* after = stop + 1;
            while (after < e && *after == '\r') ++after;
            if (after == e) {
                // What follows the CRs is in the next block.
                f.pos_ = static_cast<std::size_t>(stop - base);
                if (f.Refill()) continue;
                f.pos_ = f.end_;
                break;
            }
            if (*after == '\n' || *after == 26) {
                ctrl_z = *after == 26;
                if constexpr (WantEnd)
                    if (!ctrl_z) *End = LineEnd{static_cast<std::size_t>(after - stop), true};
                f.pos_ = static_cast<std::size_t>(after - base) + 1;
                break;
            }
            f.lone_cr_to_ = static_cast<std::size_t>(after - base);
        }
        f.pos_ = static_cast<std::size_t>(stop - base) + 1;
        if constexpr (WantEnd) End->crs = 1;
        return;  // more follows the CR, so not the end
    }
    if (ctrl_z || f.AtEnd()) AtEOF = true;
}

void Read_Line(TextInputFile& FileNum, std::string& Line, bool& AtEOF) {
    Line.clear();
    TextLineReader::Read<false>(FileNum, Line, AtEOF, nullptr);
}

namespace {
// A record held this long while a quoted field is still open is held on only
// once the rest of the file shows that the field closes: a stray opening
// quote would otherwise take the whole file into memory.
constexpr std::size_t kRecordHeld = std::size_t{1} << 20;
}  // namespace

bool TextLineReader::ReadRecord(TextInputFile& f, std::string& Line, bool& AtEOF) {
    Line.clear();
    LineEnd end;
    Read<true>(f, Line, AtEOF, &end);
    const CsvChars c = CurrentCsvChars();
    if (!c.has_quote) return true;
    // A quoted field left open at the end of a line holds the line break:
    // the break is kept as it stood and the next line joins the record.
    bool open = false, looked_ahead = false;
    long long opened_at = 0;
    std::size_t from = 0;
    for (;;) {
        bool opened = false;
        open =
            csv_split::EndsQuoted(Line.data() + from, Line.size() - from, Line.capacity() + 1 - from, c, open, &opened);
        if (!open) return true;
        if (opened) opened_at = f.line_;
        if (!AtEOF && !looked_ahead && Line.size() > kRecordHeld) {
            looked_ahead = true;
            if (!ClosesFurtherOn(f, c, AtEOF)) AtEOF = true;
        }
        if (AtEOF) {
            f.unclosed_quote_line_ = opened_at;
            return false;
        }
        Line.append(end.crs, '\r');
        if (end.lf) Line += '\n';
        from = Line.size();
        Read<true>(f, Line, AtEOF, &end);
    }
}

// Whether the quoted field open at the end of the last line read closes
// further on. The lines are looked at one by one, none kept, and the file is
// then back where it was; when the field never closes it is left at its end.
bool TextLineReader::ClosesFurtherOn(TextInputFile& f, const CsvChars& c, bool& AtEOF) {
    TextInputFile::Place back;
    if (!f.Tell(back)) return true;  // read on as the record comes
    std::string line;
    bool eof = false, open = true;
    while (open && !eof) {
        line.clear();
        Read<false>(f, line, eof, nullptr);
        open = csv_split::EndsQuoted(line.data(), line.size(), line.capacity() + 1, c, true);
    }
    if (open) return false;
    if (f.Seek(back)) return true;
    AtEOF = true;  // the file cannot be gone back in: read as ending here
    return false;
}

bool Read_Record(TextInputFile& FileNum, std::string& Line, bool& AtEOF) {
    return TextLineReader::ReadRecord(FileNum, Line, AtEOF);
}

bool CSV_LeavesQuoteOpen(const std::string& Line) {
    return csv_split::EndsQuoted(Line.data(), Line.size(), Line.capacity() + 1, CurrentCsvChars(), false);
}

std::string Unclosed_Quote_Msg(const TextInputFile& FileNum, const std::string& File, long long Record) {
    return "Record " + std::to_string(Record) + " of " + File + ": the quote that opens a field on line " +
           std::to_string(FileNum.unclosed_quote_line()) + " is never closed.";
}
