#include "translation/Lib_Units.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#include "translation/Scan_Utils.h"
#include "translation/file_rules.h"
#include "translation/user_folders.h"
#include "translation/utf16_sniff.h"

namespace hemzshift {

namespace {

struct Unit {
    std::FILE* file = nullptr;
    bool writing = false;
    std::string path;  // the name asked for
    // the file written, until the close renames it over the one replaced
    std::shared_ptr<file_rules::Replacement> replacement;
    mode_t mode = 0;     // the mode it then takes
    int owed_lines = 0;  // empty lines still to give for a run of lone CRs
};

std::map<int, Unit>& units() {
    static std::map<int, Unit> table;
    return table;
}

std::string& the_log_path() {
    static std::string path;
    return path;
}

// Unit 7 kept at hand: every log line would otherwise look it up.
struct Log_Unit_Cache {
    std::FILE* file = nullptr;
    bool writing = false;
};
Log_Unit_Cache& log_cache() {
    static Log_Unit_Cache c;
    return c;
}
void refresh_log_cache() {
    auto it = units().find(LOG_UNIT);
    const bool open = it != units().end() && it->second.file != nullptr;
    log_cache() = {open ? it->second.file : nullptr, open && it->second.writing};
}

class Log_Writer;
Log_Writer& log_writer();

// The log's text is gathered here and written out by a thread of its own:
// a translation logs a few kilobytes, and the kernel's copy of them into the
// page cache, slow when memory is short, then holds no translation up. The
// lines reach the file in the order logged; flush_units, a close and the
// end of the process wait until all of them are written.
class Log_Writer {
public:
    // The text not yet handed to the thread.
    log_detail::Text pending;

    void start(int fd) {
        fd_ = fd;
        pending.reserve(2 * kHandOver);
        try {
            thread_ = std::thread([this] { run(); });
            alive_ = true;
        } catch (const std::system_error&) {
            alive_ = false;  // written by the caller then
        }
        static const bool hooked = [] {
            std::atexit([] { log_writer().stop(); });
            ::pthread_atfork(nullptr, nullptr, [] { log_writer().forked(); });
            return true;
        }();
        (void)hooked;
    }
    void line_ended() {
        if (pending.size() >= kHandOver) hand_over();
    }
    // Everything logged so far written out; 0 or the first write's errno.
    int flush() {
        hand_over();
        if (!alive_) return error_;
        std::unique_lock lock(m_);
        changed_.wait(lock, [&] { return queued_.empty() && !busy_; });
        return error_;
    }
    // Written out and the thread ended; any later line is written at once.
    int stop() {
        const int err = flush();
        if (alive_) {
            {
                std::lock_guard lock(m_);
                stop_ = true;
            }
            changed_.notify_all();
            thread_.join();
            alive_ = false;
        }
        return err;
    }
    int error() const { return error_; }
    // A forked child has none of the parent's threads: it writes its own
    // lines itself and leaves what was queued to the parent.
    void forked() {
        if (alive_) {
            alive_ = false;
            // The handle names the parent's thread: dropped unjoined.
            new (&thread_) std::thread;
        }
    }
    void closed() {
        stop();
        fd_ = -1;
        pending.clear();
        error_ = 0;
    }

private:
    static constexpr std::size_t kHandOver = std::size_t{64} << 10;
    static constexpr std::size_t kMostQueued = std::size_t{16} << 20;  // then the caller waits

    void hand_over() {
        if (pending.empty() || fd_ < 0) return;
        if (!alive_) {
            write_all(pending);
            pending.clear();
            return;
        }
        {
            std::unique_lock lock(m_);
            changed_.wait(lock, [&] { return queued_.size() < kMostQueued; });
            if (queued_.empty())
                queued_.swap(pending);
            else
                queued_.append(pending.data(), pending.size());
        }
        pending.clear();
        changed_.notify_all();
    }
    void run() {
        log_detail::Text writing;
        std::unique_lock lock(m_);
        for (;;) {
            changed_.wait(lock, [&] { return !queued_.empty() || stop_; });
            if (queued_.empty()) return;
            writing.swap(queued_);
            busy_ = true;
            lock.unlock();
            write_all(writing);
            writing.clear();
            lock.lock();
            busy_ = false;
            changed_.notify_all();
        }
    }
    void write_all(const log_detail::Text& text) {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (!error_) error_ = n < 0 ? errno : EIO;
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    }

    int fd_ = -1;
    std::mutex m_;
    std::condition_variable changed_;
    log_detail::Text queued_;  // handed over, under m_
    bool busy_ = false, stop_ = false;
    bool alive_ = false;  // the thread runs (the caller's side alone changes it)
    std::atomic<int> error_{0};
    std::thread thread_;
};

Log_Writer& log_writer() {
    static Log_Writer& w = *new Log_Writer;  // never destroyed: lines may come until the end
    return w;
}

// UTF-16 without a byte-order mark, as the unit error for it.
int utf16_without_mark(std::string_view head) {
    switch (text::utf16_without_mark(head)) {
        case text::Utf16NoMark::LittleEndian:
            return UNIT_UTF16_LE_NO_MARK;
        case text::Utf16NoMark::BigEndian:
            return UNIT_UTF16_BE_NO_MARK;
        case text::Utf16NoMark::No:
            break;
    }
    return 0;
}

// A workbook or another office file, as the unit error for it.
int office_file(std::string_view head) {
    switch (text::office_file(head)) {
        case text::OfficeFile::Workbook:
            return UNIT_WORKBOOK;
        case text::OfficeFile::ZipPackage:
            return UNIT_ZIP_PACKAGE;
        case text::OfficeFile::Binary:
            return UNIT_OFFICE_BINARY;
        case text::OfficeFile::No:
            break;
    }
    return 0;
}

}  // namespace

void LIBRARY_STOP(int32_t number, std::string message) {
    throw Library_Stop{number, std::move(message)};
}

int unit_open_read(int unit, const std::string& file) {
    if (unit_is_open(unit)) unit_close(unit);
    // Only a file is read: a named pipe nobody writes to would hold the
    // reader for ever, a device feed it for ever.
    errno = 0;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno ? errno : 2;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        const int err = errno ? errno : EIO;
        ::close(fd);
        return err;
    }
    // The first block tells the encoding.
    char head[65536];
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    const std::string_view h(head, n);
    int refused = 0;
    long start = 0;
    if (h.starts_with("\xFF\xFE"))
        refused = UNIT_UTF16_LE;
    else if (h.starts_with("\xFE\xFF"))
        refused = UNIT_UTF16_BE;
    else if (h.starts_with("\xEF\xBB\xBF"))
        start = 3;
    if (refused == 0) refused = office_file(h.substr(static_cast<std::size_t>(start)));
    if (refused == 0) refused = utf16_without_mark(h.substr(static_cast<std::size_t>(start)));
    if (refused == 0 && std::fseek(f, start, SEEK_SET) != 0) refused = errno ? errno : EIO;
    if (refused != 0) {
        std::fclose(f);
        return refused;
    }
    units()[unit] = Unit{f, false, file, {}};
    refresh_log_cache();
    return 0;
}

std::string unit_refusal_text(int code) {
    switch (code) {
        case UNIT_UTF16_LE:
            return "the file is UTF-16 text (little-endian byte-order mark); save it as UTF-8 or ANSI text";
        case UNIT_UTF16_BE:
            return "the file is UTF-16 text (big-endian byte-order mark); save it as UTF-8 or ANSI text";
        case UNIT_UTF16_LE_NO_MARK:
            return "the file is UTF-16LE text (no byte-order mark); save it as UTF-8 or ANSI text";
        case UNIT_UTF16_BE_NO_MARK:
            return "the file is UTF-16BE text (no byte-order mark); save it as UTF-8 or ANSI text";
        case UNIT_WORKBOOK:
            return std::string("the file is ") + text::office_file_words(text::OfficeFile::Workbook);
        case UNIT_ZIP_PACKAGE:
            return std::string("the file is ") + text::office_file_words(text::OfficeFile::ZipPackage);
        case UNIT_OFFICE_BINARY:
            return std::string("the file is ") + text::office_file_words(text::OfficeFile::Binary);
        default:
            return "";
    }
}

int unit_open_write(int unit, const std::string& name) {
    if (unit_is_open(unit)) unit_close(unit);
    // Only a file is replaced: a named pipe, device or folder by the name is
    // refused and left as it is; a link stays a link, the file it names is
    // replaced.
    auto replacement = std::make_shared<file_rules::Replacement>();
    if (const int err = replacement->create(name)) return err;
    // The descriptor stays the replacement's: closing the stream must not
    // drop an unnamed file.
    const int fd = ::dup(replacement->fd());
    std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!f) {
        const int err = errno ? errno : EIO;
        if (fd >= 0) ::close(fd);
        return err;
    }
    // the mode any new file would have, not the temporary's 0600
    const auto mode = static_cast<mode_t>(0666 & ~file_rules::umask_from_proc().value_or(022));
    units()[unit] = Unit{f, true, replacement->file(), replacement, mode};
    refresh_log_cache();
    return 0;
}

bool unit_is_open(int unit) {
    auto it = units().find(unit);
    return it != units().end() && it->second.file != nullptr;
}

int unit_close(int unit) {
    auto it = units().find(unit);
    if (it == units().end()) return 0;
    Unit u = it->second;
    units().erase(it);
    refresh_log_cache();
    if (!u.file) return 0;
    bool failed = std::ferror(u.file) != 0;
    int err = failed ? (errno ? errno : EIO) : 0;
    if (unit == LOG_UNIT && u.writing) {
        if (const int e = log_writer().stop(); e && !err) err = e;
        log_writer().closed();
    }
    if (std::fclose(u.file) != 0 && !err) err = errno ? errno : EIO;
    if (u.replacement) {
        if (err)
            u.replacement->discard();
        else
            err = u.replacement->commit(u.mode);
    }
    return err;
}

bool unit_read_line(int unit, std::string& line) {
    line.clear();
    auto it = units().find(unit);
    if (it == units().end() || !it->second.file || it->second.writing) return false;
    Unit& u = it->second;
    if (u.owed_lines > 0) {
        --u.owed_lines;
        return true;
    }
    std::FILE* f = u.file;
    int c;
    bool any = false;
    while ((c = std::getc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (c == '\r') {
            // CRs before a line feed or the end of the file are dropped
            // (CR-LF reads as LF); any other CR ends a line, as in old Mac
            // text, so lines never run together.
            int crs = 1;
            while ((c = std::getc(f)) == '\r') ++crs;
            if (c != '\n' && c != EOF) {
                std::ungetc(c, f);
                u.owed_lines = crs - 1;
            }
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    return any;
}

int unit_write_line(int unit, std::string_view text) {
    if (unit == LOG_UNIT && log_cache().writing) {
        Log_Writer& w = log_writer();
        w.pending.append(text.data(), text.size());
        w.pending.push_back('\n');
        w.line_ended();
        return w.error();
    }
    auto it = units().find(unit);
    if (it == units().end() || !it->second.file || !it->second.writing) return EBADF;
    std::FILE* f = it->second.file;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fputc('\n', f) == EOF)
        return errno ? errno : EIO;
    return 0;
}

void write_message(int unit, std::string_view text) {
    if (unit == LOG_UNIT || unit == 0 || unit == STDOUT_UNIT || unit == DEFAULT_OUTPUT_UNIT) {
        if (log_is_open()) {
            unit_write_line(LOG_UNIT, text);
        } else {
            std::fwrite(text.data(), 1, text.size(), stderr);
            std::fputc('\n', stderr);
        }
        return;
    }
    unit_write_line(unit, text);
}

std::string temp_folder_path() {
    return user_folders::temp_folder_path();
}

std::string temp_folder() {
    return user_folders::temp_folder().path;
}

std::string working_folder() {
    return user_folders::working_folder().path;
}

void open_log() {
    if (log_is_open()) return;
    const std::string name = "Hemzshift8_mod_log.txt";
    // the temporary folder only when the working folder takes no log
    for (const auto folder_of : {working_folder, temp_folder}) {
        const std::string folder = folder_of();
        if (folder.empty()) continue;
        const std::string path = folder + "/" + name;
        // Only a file is started afresh: a link, a named pipe or a device by
        // that name is passed over, never followed, waited on nor written to.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0666);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
            ::close(fd);
            continue;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        std::FILE* f = ::fdopen(fd, "wb");
        if (!f) {
            ::close(fd);
            continue;
        }
        // The text goes to the file's descriptor by the log's own writer.
        log_writer().start(::fileno(f));
        units()[LOG_UNIT] = Unit{f, true, path, {}};
        refresh_log_cache();
        the_log_path() = path;
        return;
    }
    // Without any log the library still works; its lines are dropped.
}

bool log_is_open() {
    return log_cache().file != nullptr;
}

const std::string& log_path() {
    return the_log_path();
}

void LOG(std::string_view text) {
    log_parts(text);
}

namespace log_detail {

Text::~Text() {
    std::free(data_);
}

void Text::reserve(std::size_t n) {
    if (n <= capacity_) return;
    char* p = static_cast<char*>(std::realloc(data_, n));
    if (!p) throw std::bad_alloc();
    data_ = p;
    capacity_ = n;
}

void Text::grow(std::size_t n) {
    reserve(std::max(size_ + n, 2 * capacity_ + 64));
}

void Text::swap(Text& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
}

Text* line() {
    return log_cache().writing ? &log_writer().pending : nullptr;
}

void put(Text& line, int64_t value) {
    char* p = line.room(24);
    line.added(static_cast<std::size_t>(std::to_chars(p, p + 24, value).ptr - p));
}

void put(Text& line, Edit_I value) {
    const std::size_t w = static_cast<std::size_t>(std::max(value.width, 0));
    line.added(fmt_I_into(line.room(w), value.value, value.width));
}

void put(Text& line, Edit_F value) {
    const std::size_t w = static_cast<std::size_t>(std::max(value.width, 0));
    line.added(fmt_F_into(line.room(w), value.value, value.width, value.decimals));
}

void put(Text& line, float value) {
    // The texts of the singles logged last, by their bits: a translation logs
    // the kms of the same match points again and again, and the shortest
    // text of a single costs far more to find than to look up.
    struct Text {
        uint32_t bits;
        uint8_t size;  // 0: none yet
        char text[27];
    };
    static Text known[std::size_t{1} << 14];
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Text& t = known[(bits * 0x9E3779B1u) >> 18];
    if (t.size == 0 || t.bits != bits) {
        char buf[40];
        auto [ptr, ec] = std::to_chars(buf, buf + 32, value);
        if (ec != std::errc()) return line.push_back('?');
        // As list_num: a whole number keeps a decimal point.
        if (std::find_if(buf, ptr, [](char c) { return c == '.' || c == 'e'; }) == ptr && std::isfinite(value)) {
            *ptr++ = '.';
            *ptr++ = '0';
        }
        t.bits = bits;
        t.size = static_cast<uint8_t>(ptr - buf);
        std::memcpy(t.text, buf, t.size);
    }
    // All of the slot's text copied, a length known here; the rest dropped.
    std::memcpy(line.room(sizeof t.text), t.text, sizeof t.text);
    line.added(t.size);
}

void end(Text& text) {
    text.push_back('\n');
    log_writer().line_ended();
}

}  // namespace log_detail

void flush_units() {
    for (auto& [n, u] : units())
        if (u.file && u.writing) std::fflush(u.file);
    if (log_cache().writing) log_writer().flush();
}

}  // namespace hemzshift
