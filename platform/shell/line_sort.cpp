#include "platform/shell/line_sort.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <queue>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/huge_pages.h"
#include "platform/shell/output_temp.h"
#include "platform/shell/scratch.h"

namespace shell {

namespace {

constexpr std::size_t kReadBlock = std::size_t{1} << 20;
constexpr std::size_t kWriteBlock = std::size_t{1} << 20;
// Lines gathered for a write at a time, and how far ahead their text is
// asked for.
constexpr std::size_t kGatherBatch = 4096;
constexpr std::size_t kAhead = 8;
// Runs merged at once; more are merged in rounds.
constexpr std::size_t kFanIn = 64;

// A failure on its way out of SortLines.
struct Failure {
    int error;
    std::string text;
};

[[noreturn]] void Fail(int error, const std::string& what) {
    throw Failure{error, what + ": " + std::strerror(error)};
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Reads as much as is there, up to n bytes; 0 at the end.
std::size_t ReadSome(int fd, char* p, std::size_t n, const std::string& name) {
    for (;;) {
        ssize_t r = ::read(fd, p, n);
        if (r >= 0) return static_cast<std::size_t>(r);
        if (errno != EINTR) Fail(errno, "reading " + name);
    }
}

class Writer {
public:
    Writer(int fd, std::string name) : fd_(fd), name_(std::move(name)) { buf_.reserve(kWriteBlock); }
    void Line(std::string_view line) {
        if (buf_.size() + line.size() + 1 > kWriteBlock) Flush();
        if (line.size() + 1 > kWriteBlock) {
            WriteAll(line.data(), line.size());
            WriteAll("\n", 1);
            return;
        }
        buf_.append(line);
        buf_.push_back('\n');
    }
    void Flush() {
        WriteAll(buf_.data(), buf_.size());
        buf_.clear();
    }

private:
    void WriteAll(const char* p, std::size_t n) {
        while (n > 0) {
            ssize_t w = ::write(fd_, p, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                Fail(errno, "writing " + name_);
            }
            p += w;
            n -= static_cast<std::size_t>(w);
        }
    }
    int fd_;
    std::string name_;
    std::string buf_;
};

// A line's key: 24 of its bytes from some depth on as big-endian numbers,
// zero-padded. At depth 0 it decides most comparisons without touching the
// text: in an extract that is a date and a case number.
constexpr std::size_t kKeyWords = 3;
constexpr std::size_t kKeyBytes = 8 * kKeyWords;

// One line of the in-memory batch.
struct Entry {
    uint64_t key[kKeyWords];
    std::size_t off;
    std::size_t len;
};

// Bytes from..from+8 of a line as a big-endian number, zero-padded.
uint64_t PrefixOf(const char* p, std::size_t n, std::size_t from) {
    uint64_t v = 0;
    if (n >= from + 8) {
        std::memcpy(&v, p + from, 8);
        if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
        return v;
    }
    unsigned char b[8] = {};
    if (n > from) std::memcpy(b, p + from, n - from);
    for (unsigned char c : b) v = (v << 8) | c;
    return v;
}

void KeyAt(Entry& e, const char* text, std::size_t depth) {
    for (std::size_t w = 0; w < kKeyWords; ++w) e.key[w] = PrefixOf(text + e.off, e.len, depth + 8 * w);
}

// -1, 0 or 1 as a's key is below, equal to or above b's.
int CompareKeys(const Entry& a, const Entry& b) {
    for (std::size_t w = 0; w < kKeyWords; ++w)
        if (a.key[w] != b.key[w]) return a.key[w] < b.key[w] ? -1 : 1;
    return 0;
}

bool Less(std::string_view a, std::string_view b) {
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    return c != 0 ? c < 0 : a.size() < b.size();
}

// Less, eight bytes at a time while both have them: lines of an extract
// often share a long start (a date, a case number's first digits), and most
// differ within a few bytes more.
bool LessByWords(const char* a, std::size_t an, const char* b, std::size_t bn) {
    const std::size_t n = std::min(an, bn);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little) {
                x = __builtin_bswap64(x);
                y = __builtin_bswap64(y);
            }
            return x < y;
        }
    }
    return Less({a + i, an - i}, {b + i, bn - i});
}

// Threads a sort of this many lines may use; a smaller one is not worth a
// thread. Equal lines are the same bytes, so how the work is shared out
// cannot change the result.
constexpr std::size_t kLinesPerThread = 4096;
// For sharing out a file by its size: a line of a collision extract.
constexpr std::size_t kBytesPerLine = 64;
constexpr unsigned kMaxThreads = 8;

unsigned ThreadsFor(std::size_t lines) {
    const unsigned cores = std::max(1u, std::min(std::thread::hardware_concurrency(), kMaxThreads));
    return static_cast<unsigned>(std::min<std::size_t>(cores, std::max<std::size_t>(1, lines / kLinesPerThread)));
}

// Runs f(0) .. f(n - 1), each on a thread of its own (f(0) on this one);
// the first failure of any is thrown here once all have ended.
template <typename F>
void OnThreads(unsigned n, F&& f) {
    std::vector<std::exception_ptr> failed(n);
    const auto run = [&](unsigned i) {
        try {
            f(i);
        } catch (...) {
            failed[i] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(n > 0 ? n - 1 : 0);
    for (unsigned i = 1; i < n; ++i) {
        try {
            threads.emplace_back(run, i);
        } catch (const std::system_error&) {
            run(i);  // no thread to be had: here, then
        }
    }
    if (n > 0) run(0);
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& e : failed)
        if (e) std::rethrow_exception(e);
}

// Tasks a write is cut into for each thread: a thread held up by other work
// on the machine then holds up only the task it has, others take the rest.
constexpr std::size_t kTasksPerThread = 4;

// Runs f(thread, 0) .. f(thread, tasks - 1) on up to n threads, each taking
// the next task when done with one.
template <typename F>
void OnTasks(unsigned n, std::size_t tasks, F&& f) {
    std::atomic<std::size_t> next{0};
    OnThreads(static_cast<unsigned>(std::min<std::size_t>(n, tasks)), [&](unsigned t) {
        for (std::size_t j; (j = next.fetch_add(1, std::memory_order_relaxed)) < tasks;) f(t, j);
    });
}

// The batch's large buffers: bytes read straight into one need no zeroing
// first, and huge pages spare touching its pages one by one, which costs more
// than the sort itself on some machines.
template <typename T>
using Uninitialised = huge_pages::Allocator<T>;

using Entries = std::vector<Entry, Uninitialised<Entry>>;

struct Span {
    const Entry* begin;
    const Entry* end;
    std::size_t size() const { return static_cast<std::size_t>(end - begin); }
};

// Sorted spans cut into pieces of their merged order at a few of their own
// lines: piece j takes the lines [at[i][j], at[i][j + 1]) of span i. Equal
// lines fall on one side of a cut together.
struct Cuts {
    std::size_t pieces = 0;
    std::vector<std::vector<const Entry*>> at;
};

template <typename Before>
Cuts CutSpans(const std::vector<Span>& spans, std::size_t pieces, const Before& before) {
    std::vector<Entry> samples;
    for (const Span& sp : spans)
        for (std::size_t k = 1; k < 8 * pieces && pieces > 1 && sp.size() > 0; ++k)
            samples.push_back(sp.begin[sp.size() * k / (8 * pieces)]);
    std::sort(samples.begin(), samples.end(), before);
    Cuts cuts;
    cuts.pieces = pieces;
    cuts.at.assign(spans.size(), std::vector<const Entry*>(pieces + 1));
    for (std::size_t i = 0; i < spans.size(); ++i) {
        std::vector<const Entry*>& at = cuts.at[i];
        at[0] = spans[i].begin;
        at[pieces] = spans[i].end;
        for (std::size_t j = 1; j < pieces; ++j)
            at[j] = samples.empty() ? spans[i].end
                                    : std::lower_bound(at[j - 1], spans[i].end, samples[samples.size() * j / pieces], before);
    }
    return cuts;
}

// Hands piece j's lines to put in order.
template <typename Before, typename Put>
void MergePiece(const Cuts& cuts, std::size_t j, const Before& before, Put&& put) {
    std::vector<const Entry*> head, end;
    for (const std::vector<const Entry*>& at : cuts.at) {
        if (at[j] == at[j + 1]) continue;
        head.push_back(at[j]);
        end.push_back(at[j + 1]);
    }
    while (head.size() > 1) {
        std::size_t m = 0;
        for (std::size_t k = 1; k < head.size(); ++k)
            if (before(*head[k], *head[m])) m = k;
        put(*head[m]++);
        if (head[m] == end[m]) {
            head.erase(head.begin() + static_cast<std::ptrdiff_t>(m));
            end.erase(end.begin() + static_cast<std::ptrdiff_t>(m));
        }
    }
    if (!head.empty())
        for (const Entry* e = head[0]; e != end[0]; ++e) put(*e);
}

// A file's bytes read whole into memory of their own. The memory is mapped
// fresh, in large pages where the kernel gives them, and filled by several
// readers, so its pages are cleared side by side rather than one at a time.
// A copy, not a mapping of the file: another program cutting the file short
// while the sort runs must not bring the program down.
class WholeFile {
public:
    WholeFile() = default;
    ~WholeFile() { reset(); }
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;
    // False, with nothing kept, when the memory cannot be had or the file
    // turned out shorter than size.
    bool Read(int fd, std::size_t size, unsigned readers, const std::string& name) {
        reset();
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return false;
        ::madvise(p, size, MADV_HUGEPAGE);
        data_ = static_cast<char*>(p);
        size_ = size;
        std::vector<int> errors(readers, 0);
        std::vector<char> short_read(readers, 0);
        OnThreads(readers, [&](unsigned i) {
            std::size_t at = size * i / readers;
            const std::size_t end = size * (i + 1) / readers;
            while (at < end) {
                const ssize_t r = ::pread(fd, data_ + at, end - at, static_cast<off_t>(at));
                if (r < 0 && errno == EINTR) continue;
                if (r < 0) errors[i] = errno;
                if (r == 0) short_read[i] = 1;
                if (r <= 0) return;
                at += static_cast<std::size_t>(r);
            }
        });
        for (int e : errors)
            if (e != 0) {
                reset();
                Fail(e, "reading " + name);
            }
        if (std::find(short_read.begin(), short_read.end(), 1) != short_read.end()) {
            reset();
            return false;
        }
        return true;
    }
    void reset() {
        if (data_) ::munmap(data_, size_);
        data_ = nullptr;
        size_ = 0;
    }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

class Batch {
public:
    // Reads up to n bytes of fd onto the end of the text and indexes the
    // lines they complete; returns the bytes read, 0 at the end.
    std::size_t ReadFrom(int fd, std::size_t n, const std::string& name) {
        if (whole_.data()) {
            // The file grew after it was read whole: on in a growing copy.
            char next;
            if (ReadSome(fd, &next, 1, name) == 0) return 0;
            text_.assign(whole_.data(), whole_.data() + whole_.size());
            whole_.reset();
            text_.push_back(next);
            line_start_ = IndexInto(entries_, line_start_, text_.size());
            return 1;
        }
        const std::size_t from = text_.size();
        // Within what was reserved, so the text is not moved.
        if (text_.capacity() > from) n = std::min(n, text_.capacity() - from);
        text_.resize(from + n);
        const std::size_t got = ReadSome(fd, text_.data() + from, n, name);
        text_.resize(from + got);
        line_start_ = IndexInto(entries_, line_start_, text_.size());
        return got;
    }
    // Reads the first `size` bytes of fd and indexes and sorts its lines in
    // pieces side by side; later reads go on from there. False, with nothing
    // read, when the file turned out shorter or the memory cannot be had.
    bool ReadWhole(int fd, std::size_t size, const std::string& name) {
        const unsigned n = ThreadsFor(size / kBytesPerLine);
        if (!whole_.Read(fd, size, n, name)) return false;
        if (::lseek(fd, static_cast<off_t>(size), SEEK_SET) < 0) Fail(errno, "reading " + name);
        const char* const text = whole_.data();
        // Each piece from the line after the one its share starts in.
        std::vector<std::size_t> from(n + 1, size);
        from[0] = 0;
        for (unsigned i = 1; i < n; ++i) {
            const std::size_t at = std::max(from[i - 1], size * i / n);
            const void* nl = at < size ? std::memchr(text + at, '\n', size - at) : nullptr;
            from[i] = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text) + 1 : size;
        }
        pieces_.assign(n, Entries());
        std::vector<std::size_t> ends(n, 0);
        OnThreads(n, [&](unsigned i) {
            pieces_[i].reserve((from[i + 1] - from[i]) / kBytesPerLine);
            ends[i] = IndexInto(pieces_[i], from[i], from[i + 1]);
            SortByKeys(pieces_[i].data(), pieces_[i].data() + pieces_[i].size());
        });
        for (unsigned i = 0; i < n; ++i)
            if (from[i + 1] > from[i]) line_start_ = ends[i];
        return true;
    }
    // At the end of the input a last line without LF is a line too.
    void Finish() {
        if (line_start_ < TextSize()) {
            Add(entries_, line_start_, TextSize());
            line_start_ = TextSize();
        }
    }
    std::size_t Memory() const { return TextSize() + Lines() * sizeof(Entry); }
    bool HasLines() const { return Lines() > 0; }
    std::size_t Lines() const {
        std::size_t n = entries_.size();
        for (const Entries& p : pieces_) n += p.size();
        return n;
    }
    void Reserve(std::size_t bytes) {
        text_.reserve(bytes);
        entries_.reserve(bytes / 64);
    }

    // Sorts the lines into spans side by side, merged as they are written.
    void Sort() {
        spans_.clear();
        for (const Entries& p : pieces_)
            if (!p.empty()) spans_.push_back({p.data(), p.data() + p.size()});
        // Lines indexed one read at a time, in pieces of their own.
        const unsigned k = ThreadsFor(entries_.size());
        std::vector<std::size_t> bounds(k + 1);
        for (unsigned i = 0; i <= k; ++i) bounds[i] = entries_.size() * i / k;
        OnThreads(k, [&](unsigned i) { SortByKeys(entries_.data() + bounds[i], entries_.data() + bounds[i + 1]); });
        for (unsigned i = 0; i < k; ++i)
            if (bounds[i + 1] > bounds[i]) spans_.push_back({entries_.data() + bounds[i], entries_.data() + bounds[i + 1]});
    }
    void WriteTo(Writer& w) const {
        MergePiece(CutSpans(spans_, 1, Order()), 0, Order(),
                   [&](const Entry& e) { w.Line({Text() + e.off, e.len}); });
    }
    // Writes the sorted lines into the file from its start, pieces of them
    // side by side, each at its own place; returns 0 or the errno of a failure.
    int WriteAt(int fd) const {
        const unsigned n = ThreadsFor(Lines());
        const Cuts cuts = CutSpans(spans_, n > 1 ? kTasksPerThread * n : 1, Order());
        std::vector<std::size_t> place(cuts.pieces + 1, 0);
        OnTasks(n, cuts.pieces, [&](unsigned, std::size_t j) {
            std::size_t bytes = 0;
            for (const std::vector<const Entry*>& at : cuts.at)
                for (const Entry* e = at[j]; e != at[j + 1]; ++e) bytes += e->len + 1;
            place[j + 1] = bytes;
        });
        for (std::size_t j = 0; j < cuts.pieces; ++j) place[j + 1] += place[j];
        std::vector<int> errors(cuts.pieces, 0);
        std::vector<std::string> bufs(n);
        std::vector<std::vector<const Entry*>> batches(n);
        std::mutex write_lock;
        OnTasks(n, cuts.pieces, [&](unsigned t, std::size_t j) {
            std::string& buf = bufs[t];
            buf.reserve(kWriteBlock);
            int& error = errors[j];
            off_t at = static_cast<off_t>(place[j]);
            const auto put = [&](const char* p, std::size_t len) {
                // One write at a time: the file system takes them one by one
                // anyway, and a thread waiting here sleeps rather than spins.
                const std::lock_guard<std::mutex> writing(write_lock);
                while (len > 0 && error == 0) {
                    const ssize_t w = ::pwrite(fd, p, len, at);
                    if (w < 0) {
                        if (errno != EINTR) error = errno;
                        continue;
                    }
                    p += w;
                    len -= static_cast<std::size_t>(w);
                    at += w;
                }
            };
            // Lines are gathered a batch at a time, the text of those ahead
            // asked for while one is copied.
            std::vector<const Entry*>& batch = batches[t];
            const auto gather = [&] {
                for (std::size_t k = 0; k < batch.size(); ++k) {
                    if (k + kAhead < batch.size()) __builtin_prefetch(Text() + batch[k + kAhead]->off);
                    const Entry& e = *batch[k];
                    if (buf.size() + e.len + 1 > kWriteBlock) {
                        put(buf.data(), buf.size());
                        buf.clear();
                    }
                    if (e.len + 1 > kWriteBlock) {
                        put(Text() + e.off, e.len);
                        put("\n", 1);
                        continue;
                    }
                    buf.append(Text() + e.off, e.len);
                    buf.push_back('\n');
                }
                batch.clear();
            };
            MergePiece(cuts, j, Order(), [&](const Entry& e) {
                batch.push_back(&e);
                if (batch.size() == kGatherBatch) gather();
            });
            gather();
            put(buf.data(), buf.size());
            buf.clear();
        });
        for (int e : errors)
            if (e != 0) return e;
        return 0;
    }
    // Drops the indexed lines, keeping an unfinished one.
    void Clear() {
        if (whole_.data()) {
            text_.assign(whole_.data() + line_start_, whole_.data() + whole_.size());
            whole_.reset();
        } else {
            text_.erase(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(line_start_));
        }
        line_start_ = 0;
        entries_.clear();
        pieces_.clear();
        spans_.clear();
    }

private:
    // Line order: the keys at depth 0 decide most comparisons, then the rest,
    // then the length.
    struct LineOrder {
        const char* t;
        bool operator()(const Entry& a, const Entry& b) const {
            if (const int c = CompareKeys(a, b)) return c < 0;
            if (a.len <= kKeyBytes || b.len <= kKeyBytes) return a.len < b.len;
            return LessByWords(t + a.off + kKeyBytes, a.len - kKeyBytes, t + b.off + kKeyBytes, b.len - kKeyBytes);
        }
    };
    LineOrder Order() const { return {Text()}; }

    // Order by the keys at one depth; lengths beyond cap compare alike.
    struct KeyOrder {
        std::size_t cap;
        bool operator()(const Entry& a, const Entry& b) const {
            if (const int c = CompareKeys(a, b)) return c < 0;
            return std::min(a.len, cap) < std::min(b.len, cap);
        }
    };
    struct Run {
        Entry* begin;
        Entry* end;
        std::size_t depth;
    };
    // Past the lines from r on that have *r's key at this depth and go on
    // beyond it.
    static Entry* Alike(Entry* r, Entry* end, std::size_t depth) {
        Entry* q = r + 1;
        if (r->len <= depth + kKeyBytes) return q;
        while (q != end && q->len > depth + kKeyBytes && CompareKeys(*q, *r) == 0) ++q;
        return q;
    }
    // Sorts by the keys, then each run of lines alike in them by their next
    // bytes, and so on: a line's text is read once for each run it is in,
    // not at every comparison. The keys are left at depth 0.
    void SortByKeys(Entry* begin, Entry* end) const {
        std::sort(begin, end, KeyOrder{kKeyBytes + 1});
        std::vector<Run> todo;
        for (Entry* r = begin; r != end;) {
            Entry* const q = Alike(r, end, 0);
            if (q - r > 1) {
                const Entry top = *r;
                todo.push_back({r, q, kKeyBytes});
                while (!todo.empty()) {
                    const Run run = todo.back();
                    todo.pop_back();
                    for (Entry* x = run.begin; x != run.end; ++x) KeyAt(*x, Text(), run.depth);
                    std::sort(run.begin, run.end, KeyOrder{run.depth + kKeyBytes + 1});
                    for (Entry* s = run.begin; s != run.end;) {
                        Entry* const t = Alike(s, run.end, run.depth);
                        if (t - s > 1) todo.push_back({s, t, run.depth + kKeyBytes});
                        s = t;
                    }
                }
                for (Entry* x = r; x != q; ++x) std::copy(std::begin(top.key), std::end(top.key), x->key);
            }
            r = q;
        }
    }

    void Add(Entries& out, std::size_t off, std::size_t end) const {
        Entry e;
        e.off = off;
        e.len = end - off;
        KeyAt(e, Text(), 0);
        out.push_back(e);
    }
    // The lines that end with an LF in [from, to), into `out`; returns where
    // the line after them starts.
    std::size_t IndexInto(Entries& out, std::size_t from, std::size_t to) const {
        std::size_t start = from;
        for (;;) {
            const void* nl = start < to ? std::memchr(Text() + start, '\n', to - start) : nullptr;
            if (!nl) return start;
            const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(nl) - Text());
            Add(out, start, end);
            start = end + 1;
        }
    }

    const char* Text() const { return whole_.data() ? whole_.data() : text_.data(); }
    std::size_t TextSize() const { return whole_.data() ? whole_.size() : text_.size(); }

    WholeFile whole_;                              // the file, when read whole
    std::vector<char, Uninitialised<char>> text_;  // else the text read
    Entries entries_;  // lines indexed one read at a time
    std::vector<Entries> pieces_;  // lines read whole, each piece sorted
    std::vector<Span> spans_;      // after Sort, every line in sorted spans
    std::size_t line_start_ = 0;
};

// A run on disk: made unlinked, so nothing stays behind whatever happens.
Fd NewRun(const std::string& folder) {
    std::string tmpl = folder + "sortrun-XXXXXX";
    Fd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (fd.get() < 0) Fail(errno, "creating a sort run in " + folder);
    ::unlink(tmpl.c_str());
    return fd;
}

class RunReader {
public:
    explicit RunReader(Fd fd) : fd_(std::move(fd)) {
        if (::lseek(fd_.get(), 0, SEEK_SET) < 0) Fail(errno, "rewinding a sort run");
        buf_.resize(kReadBlock);
    }
    // The next line, valid until the next call; false at the end.
    bool Next(std::string_view& line) {
        for (;;) {
            const void* nl = pos_ < end_ ? std::memchr(buf_.data() + pos_, '\n', end_ - pos_) : nullptr;
            if (nl) {
                const std::size_t e = static_cast<std::size_t>(static_cast<const char*>(nl) - buf_.data());
                line = {buf_.data() + pos_, e - pos_};
                pos_ = e + 1;
                return true;
            }
            // keep the partial line, make room, read on
            std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
            end_ -= pos_;
            pos_ = 0;
            if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
            const std::size_t n = ReadSome(fd_.get(), buf_.data() + end_, buf_.size() - end_, "a sort run");
            if (n == 0) return false;  // runs always end in LF
            end_ += n;
        }
    }

private:
    Fd fd_;
    std::vector<char> buf_;
    std::size_t pos_ = 0, end_ = 0;
};

std::size_t Merge(std::vector<Fd>& runs, Writer& out) {
    std::vector<std::unique_ptr<RunReader>> readers;
    std::vector<std::string_view> heads(runs.size());
    for (Fd& r : runs) readers.push_back(std::make_unique<RunReader>(std::move(r)));
    runs.clear();
    auto greater = [&heads](std::size_t a, std::size_t b) { return Less(heads[b], heads[a]); };
    std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(greater)> queue(greater);
    for (std::size_t i = 0; i < readers.size(); ++i)
        if (readers[i]->Next(heads[i])) queue.push(i);
    std::size_t lines = 0;
    while (!queue.empty()) {
        const std::size_t i = queue.top();
        queue.pop();
        out.Line(heads[i]);
        ++lines;
        if (readers[i]->Next(heads[i])) queue.push(i);
    }
    return lines;
}

}  // namespace

SortResult SortLines(const std::string& input, const std::string& output, const SortOptions& options) {
    SortResult result;
    OutputTemp out;
    try {
        // Only a file is sorted: a named pipe nobody writes to would hold the
        // sort for ever, a device feed it for ever.
        struct stat st {};
        Fd in(OpenFileToRead(input, st));
        if (in.get() < 0) {
            if (errno == EISDIR) throw Failure{EISDIR, "opening " + input + ": it is a folder, not a file"};
            if (errno == EINVAL) throw Failure{EINVAL, "opening " + input + ": it is not a file"};
            Fail(errno, "opening " + input);
        }

        std::string folder = options.scratch_folder;
        if (!folder.empty() && folder.back() != '/') folder += '/';
        const std::size_t budget = std::max<std::size_t>(options.memory_budget, 1);

        Batch batch;
        std::vector<Fd> runs;
        const auto spill_when_full = [&] {
            if (batch.Memory() >= budget && batch.HasLines()) {
                if (folder.empty()) {
                    folder = PrivateTempFolder();
                    if (folder.empty()) Fail(errno, "creating the scratch folder");
                }
                batch.Sort();
                runs.push_back(NewRun(folder));
                Writer w(runs.back().get(), "a sort run");
                batch.WriteTo(w);
                w.Flush();
                batch.Clear();
                ++result.runs;
            }
        };
        // A file that fits is read whole; more of it, if it grew, as below.
        if (st.st_size > 0 && static_cast<std::size_t>(st.st_size) < budget) {
            const auto size = static_cast<std::size_t>(st.st_size);
            if (batch.ReadWhole(in.get(), size, input))
                spill_when_full();
            else
                batch.Reserve(size + 1);
        }
        const std::size_t block = std::min(kReadBlock, std::max<std::size_t>(budget, 4096));
        while (batch.ReadFrom(in.get(), block, input) > 0) spill_when_full();
        in.reset();
        batch.Finish();
        batch.Sort();

        // Merge in rounds while there are more runs than can be open at once.
        while (runs.size() + 1 > kFanIn) {
            std::vector<Fd> group;
            for (std::size_t i = 0; i < kFanIn; ++i) group.push_back(std::move(runs[i]));
            runs.erase(runs.begin(), runs.begin() + kFanIn);
            Fd merged = NewRun(folder);
            Writer w(merged.get(), "a sort run");
            Merge(group, w);
            w.Flush();
            runs.push_back(std::move(merged));
        }

        if (!out.Create(output)) Fail(out.error(), "creating " + output);
        Writer w(out.fd(), output);
        if (runs.empty()) {
            if (const int e = batch.WriteAt(out.fd())) Fail(e, "writing " + output);
            result.lines = batch.Lines();
        } else {
            if (batch.HasLines()) {
                runs.push_back(NewRun(folder));
                Writer rw(runs.back().get(), "a sort run");
                batch.WriteTo(rw);
                rw.Flush();
                ++result.runs;
            }
            result.lines = Merge(runs, w);
        }
        w.Flush();
        if (!out.Commit()) Fail(out.error(), "writing " + output);
        result.ok = true;
    } catch (const Failure& f) {
        out.Discard();
        result.ok = false;
        result.error = f.error;
        result.error_text = f.text;
    } catch (const std::bad_alloc&) {
        out.Discard();
        result.ok = false;
        result.error = ENOMEM;
        result.error_text = "sorting " + input + ": out of memory";
    }
    return result;
}

}  // namespace shell
