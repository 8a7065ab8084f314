#include "settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/expected.h"
#include "platform/shell/output_temp.h"
#include "platform/text/text_case.h"
#include "platform/text/utf8.h"
#include "translation/user_folders.h"

namespace settings {

namespace {

namespace fs = std::filesystem;

std::string& folder_override() {
    static std::string folder;
    return folder;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

enum class Part { Section, Key, Value };

// Escapes what a reader would otherwise take differently: line breaks and
// other control characters, the backslash, a blank at either end (blanks
// around a name or value are not part of it), in a key the '=' and a first
// character that would make the line a section or a comment, and in a
// section's name the comment characters.
std::string escape(const std::string& s, Part part) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(s[i]);
        bool special = ch < 0x20 || ch == 0x7f || (ch == ' ' && (i == 0 || i + 1 == s.size()));
        if (part == Part::Key) special = special || ch == '=' || (i == 0 && (ch == '[' || ch == ';' || ch == '#'));
        // After a ']' in a section's name, they would start a comment.
        if (part == Part::Section) special = special || ch == ';' || ch == '#';
        if (ch == '\\') {
            out += "\\\\";
        } else if (special) {
            out += "\\x";
            out += hex[ch >> 4];
            out += hex[ch & 15];
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string unescape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            if (s[i + 1] == '\\') {
                out += '\\';
                ++i;
                continue;
            }
            if (s[i + 1] == 'x' && i + 3 < s.size()) {
                int hi = hex_digit(s[i + 2]), lo = hex_digit(s[i + 3]);
                if (hi >= 0 && lo >= 0) {
                    out += static_cast<char>(hi * 16 + lo);
                    i += 3;
                    continue;
                }
            }
        }
        out += s[i];
    }
    return out;
}

// One line of the file as it stands, so that a save writes back every line
// it does not change: comments, blank lines, lines it cannot read.
struct Line {
    enum Kind { Other, Section, Entry };
    std::string text;  // without its line end
    std::string end;   // "\n", "\r\n", or "" for a last line without one
    Kind kind = Other;
    std::string name;     // the section's name or the entry's key
    std::string value;    // the entry's value
    size_t value_at = 0;  // where the entry's value starts in `text`
};

// The '=' that ends a key: the first one not written as an escape.
size_t key_end(const std::string& line, size_t from) {
    for (size_t i = from; i < line.size(); ++i) {
        if (line[i] == '\\') {
            ++i;
            continue;
        }
        if (line[i] == '=') return i;
    }
    return std::string::npos;
}

// Where a section line's name ends: the first ']' followed by nothing but
// blanks or a comment ("[DataFolders] ; moved 2024"), else the last one.
size_t section_close(const std::string& t, size_t open) {
    for (size_t i = t.find(']', open); i != std::string::npos; i = t.find(']', i + 1)) {
        size_t r = i + 1;
        while (r < t.size() && is_blank(t[r])) ++r;
        if (r == t.size() || t[r] == ';' || t[r] == '#') return i;
    }
    return t.rfind(']');
}

void classify(Line& line) {
    const std::string& t = line.text;
    size_t b = 0;
    while (b < t.size() && is_blank(t[b])) ++b;
    if (b == t.size() || t[b] == ';' || t[b] == '#') return;
    if (t[b] == '[') {
        const size_t close = section_close(t, b);
        if (close == std::string::npos || close < b) return;
        line.kind = Line::Section;
        line.name = unescape(trim(t.substr(b + 1, close - b - 1)));
        return;
    }
    const size_t eq = key_end(t, b);
    if (eq == std::string::npos) return;
    size_t v = eq + 1;
    while (v < t.size() && is_blank(t[v])) ++v;
    line.kind = Line::Entry;
    line.name = unescape(trim(t.substr(b, eq - b)));
    line.value = unescape(trim(t.substr(v)));
    line.value_at = v;
}

// Splits the text at LF, CR-LF and CR alone (old Mac editors), each line
// keeping its own end.
std::vector<Line> parse(const std::string& text) {
    std::vector<Line> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t brk = text.find_first_of("\r\n", at);
        Line line;
        if (brk == std::string::npos) {
            line.text = text.substr(at);
            at = text.size();
        } else {
            line.text = text.substr(at, brk - at);
            const bool crlf = text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n';
            line.end = crlf ? "\r\n" : std::string(1, text[brk]);
            at = brk + line.end.size();
        }
        classify(line);
        lines.push_back(std::move(line));
    }
    return lines;
}

// How the file's text is stored, so that a save writes it back the same way.
enum class Encoding { Bytes, Utf8Bom, Utf16LE, Utf16BE };

struct Stored {
    Encoding encoding = Encoding::Bytes;
    std::string text;  // 8-bit as stored, UTF-16 as UTF-8; no byte-order mark
};

tw::Expected<std::string, std::string> from_utf16(std::string_view raw, bool big_endian) {
    const std::string bad = "it is not valid UTF-16";
    if (raw.size() % 2) return tw::unexpected(bad + " (an odd number of bytes)");
    auto unit = [&](size_t i) {
        const unsigned a = static_cast<unsigned char>(raw[i]), b = static_cast<unsigned char>(raw[i + 1]);
        return static_cast<char32_t>(big_endian ? (a << 8) | b : (b << 8) | a);
    };
    std::string out;
    out.reserve(raw.size() / 2);
    for (size_t i = 0; i < raw.size(); i += 2) {
        char32_t cp = unit(i);
        if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < raw.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            return tw::unexpected(bad + " (a lone surrogate)");
        }
        if (cp == 0) return tw::unexpected(std::string("it holds NUL characters, so it is not text"));
        text::append_utf8(out, cp);
    }
    return out;
}

// UTF-8 to UTF-16; nothing when the text is not UTF-8 (a value saved from
// 8-bit data), which a UTF-16 file cannot hold.
std::optional<std::string> to_utf16(std::string_view text, bool big_endian) {
    std::string out;
    out.reserve(text.size() * 2);
    auto put = [&](char32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += big_endian ? hi : lo;
        out += big_endian ? lo : hi;
    };
    for (size_t i = 0; i < text.size();) {
        const unsigned c = static_cast<unsigned char>(text[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size()) return std::nullopt;
        char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; k < n; ++k) {
            const unsigned cc = static_cast<unsigned char>(text[i + k]);
            if ((cc >> 6) != 2) return std::nullopt;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return std::nullopt;
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
        i += n;
    }
    return out;
}

// Text in any 8-bit code page (or UTF-8) holds no control bytes but blanks
// and line ends (and the old end-of-file mark); every byte above 127 is a
// letter or sign of some code page, so a store of Cyrillic values is text.
bool holds_only_text_bytes(std::string_view raw) {
    for (const char c : raw) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != '\v' && b != 0x1A) || b == 0x7F)
            return false;
    }
    return true;
}

// The file's bytes as text, or why they are not text we can read.
tw::Expected<Stored, std::string> decode(std::string raw) {
    using namespace std::string_view_literals;
    Stored s;
    const auto starts = [&raw](std::string_view mark) { return std::string_view(raw).starts_with(mark); };
    if (starts("\xFF\xFE\0\0"sv) || starts("\0\0\xFE\xFF"sv)) return tw::unexpected(std::string("it is UTF-32 text"));
    if (starts("\xFF\xFE"sv) || starts("\xFE\xFF"sv)) {
        const bool big = raw[0] == '\xFE';
        auto text = from_utf16(std::string_view(raw).substr(2), big);
        if (!text) return tw::unexpected(text.error());
        s.encoding = big ? Encoding::Utf16BE : Encoding::Utf16LE;
        s.text = std::move(*text);
        return s;
    }
    if (starts("\xEF\xBB\xBF"sv)) {
        s.encoding = Encoding::Utf8Bom;
        raw.erase(0, 3);
    }
    // NUL bytes all on even or all on odd places, in most of the pairs, are
    // UTF-16 written without the mark that tells its byte order; a stray NUL
    // is not.
    size_t nul[2] = {0, 0};
    for (size_t i = 0; i < raw.size(); ++i)
        if (raw[i] == '\0') ++nul[i % 2];
    if (nul[0] + nul[1] > 0) {
        if (s.encoding == Encoding::Bytes && (nul[0] == 0 || nul[1] == 0) && (nul[0] + nul[1]) * 4 >= raw.size())
            return tw::unexpected(std::string("it is UTF-16 without a byte-order mark"));
        return tw::unexpected(std::string("it holds NUL bytes, so it is not text"));
    }
    if (!holds_only_text_bytes(raw)) return tw::unexpected(std::string("it holds control bytes, so it is not text"));
    s.text = std::move(raw);
    return s;
}

// The text as the file stores it; nothing when a UTF-16 file cannot hold it.
std::optional<std::string> encode(const std::string& text, Encoding encoding) {
    switch (encoding) {
        case Encoding::Bytes:
            return text;
        case Encoding::Utf8Bom:
            return "\xEF\xBB\xBF" + text;
        case Encoding::Utf16LE:
        case Encoding::Utf16BE: {
            const bool big = encoding == Encoding::Utf16BE;
            std::optional<std::string> units = to_utf16(text, big);
            if (!units) return std::nullopt;
            return (big ? std::string("\xFE\xFF") : std::string("\xFF\xFE")) + *units;
        }
    }
    return std::nullopt;
}

std::string error_text(int err) {
    if (err == EACCES || err == EPERM) return "permission denied";
    if (err == ELOOP) return "it is a link that leads round in a circle";
    std::string text = std::strerror(err);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// The file a store's name leads to: the name itself, or the file a link
// there (and any link it leads to) points to, whether that is there yet or
// not. Links from several config folders so lead to one file and one lock.
tw::Expected<std::string, std::string> resolve_links(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::error_code ec;
        const fs::path target = fs::read_symlink(at, ec);
        if (ec) return tw::unexpected(error_text(ec.value()));
        // Joined, not normalised: a ".." after a linked folder is the kernel's to follow.
        at = target.is_absolute() ? target.string() : (fs::path(at).parent_path() / target).string();
    }
    return tw::unexpected(error_text(ELOOP));
}

// Why the store's folder cannot be reached: it, or the nearest folder above
// it that is there, is a link to nothing (a dotfiles drive not mounted). ""
// when the folder is there or a save can make it.
std::string folder_problem(const fs::path& folder) {
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            if (at == at.parent_path()) break;
            continue;
        }
        if (!S_ISLNK(st.st_mode) || ::stat(at.c_str(), &st) == 0) return "";
        std::error_code ec;
        const fs::path target = fs::read_symlink(at, ec);
        return "its folder " + at.string() + " is a link to " + (ec ? std::string("nothing") : target.string()) +
               ", which is not there";
    }
    return "";
}

// Why a store that is not there is not a first run: its folder leads
// nowhere, or it is a link into a folder that is not there. Reading and
// saving both refuse such a store, in these words.
std::string absent_store_problem(const std::string& path) {
    if (std::string why = folder_problem(fs::path(path).parent_path()); !why.empty()) return why;
    const auto file = resolve_links(path);
    if (!file) return file.error();
    if (*file != path) {
        struct stat st {};
        const std::string linked_folder = fs::path(*file).parent_path().string();
        if (::stat(linked_folder.empty() ? "." : linked_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return "it is a link to " + *file + ", in a folder that is not there";
    }
    return "";
}

// Reads the store: nothing when there is no file (first run), an error when
// the file is there but cannot be read or understood.
tw::Expected<std::optional<Stored>, std::string> read_store(const std::string& path) {
    // A pipe at the store's name is refused, not waited on.
    struct stat st {};
    const int fd = shell::OpenFileToRead(path, st);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            // Not there yet, unless its name leads nowhere a save could reach.
            if (std::string why = absent_store_problem(path); !why.empty()) return tw::unexpected(why);
            return std::nullopt;
        }
        if (errno == EISDIR) return tw::unexpected(std::string("it is a folder"));
        if (errno == EINVAL) return tw::unexpected(std::string("it is not a regular file"));
        return tw::unexpected(error_text(errno));
    }
    std::string raw;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            raw.append(buf, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            const int err = errno;
            ::close(fd);
            return tw::unexpected(error_text(err));
        }
    }
    ::close(fd);
    auto stored = decode(std::move(raw));
    if (!stored) return tw::unexpected(stored.error());
    return std::optional<Stored>(std::move(*stored));
}

// The entry a read finds: the first of the key in a section of the name.
Line* find_entry(std::vector<Line>& lines, const std::string& section, const std::string& key) {
    bool in_section = false;
    for (Line& l : lines) {
        if (l.kind == Line::Section)
            in_section = text::ascii_iequal(l.name, section);
        else if (l.kind == Line::Entry && in_section && text::ascii_iequal(l.name, key))
            return &l;
    }
    return nullptr;
}

std::string line_end_of(const std::vector<Line>& lines) {
    for (const Line& l : lines)
        if (!l.end.empty()) return l.end;
    return "\n";
}

// Adds the entry after the last entry of the first section of the name, or
// a new section at the end of the file.
void add_entry(std::vector<Line>& lines, const std::string& section, const std::string& key, const std::string& value) {
    const std::string end = line_end_of(lines);
    Line entry;
    // named as a parse would name it, so the next edit of the lines finds it
    entry.kind = Line::Entry;
    entry.name = key;
    entry.value = value;
    entry.text = escape(key, Part::Key) + "=";
    entry.value_at = entry.text.size();
    entry.text += escape(value, Part::Value);
    entry.end = end;
    size_t header = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == Line::Section && text::ascii_iequal(lines[i].name, section)) {
            header = i;
            break;
        }
    if (header == lines.size()) {
        if (!lines.empty()) {
            if (lines.back().end.empty()) lines.back().end = end;
            if (!trim(lines.back().text).empty()) {
                Line blank;
                blank.end = end;
                lines.push_back(blank);
            }
        }
        Line head;
        head.kind = Line::Section;
        head.name = section;
        head.text = "[" + escape(section, Part::Section) + "]";
        head.end = end;
        lines.push_back(head);
        lines.push_back(entry);
        return;
    }
    size_t after = header;
    for (size_t i = header + 1; i < lines.size() && lines[i].kind != Line::Section; ++i)
        if (lines[i].kind == Line::Entry) after = i;
    if (lines[after].end.empty()) lines[after].end = end;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after + 1), entry);
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Why the store `path` could not be written, from the errno of the step
// that failed.
std::string write_error(const std::string& path, int err) {
    const std::string cause = shell::OutputFailureCause(path, err);
    return cause.empty() ? error_text(err) : cause;
}

// Writes the text to a temporary file beside the store, then renames it
// over the store, so a reader sees the old file or the new one, also after
// a power cut or a save killed midway. The store is the file itself, never
// a link.
tw::Expected<void, std::string> write_store(const std::string& path, const std::string& text) {
    shell::OutputTemp temp;
    if (!temp.Create(path)) return tw::unexpected(write_error(path, temp.error()));
    if (!write_all(temp.fd(), text)) {
        const int err = errno;
        temp.Discard();
        return tw::unexpected(write_error(path, err));
    }
    if (!temp.Commit()) return tw::unexpected(write_error(path, temp.error()));
    return {};
}

// Holds an exclusive lock on the lock file beside the store while it lives,
// so that saves from every thread and process of the user take turns.
class StoreLock {
public:
    explicit StoreLock(const std::string& path) {
        const std::string name = path + ".lock";
        fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = errno;
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~StoreLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool held() const { return fd_ >= 0; }
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

// Sets the key's value; false when it has that value already. The key's
// line keeps its name and blanks as written; only the value changes.
bool set_entry(std::vector<Line>& lines, const std::string& section, const std::string& key,
               const std::string& value) {
    Line* l = find_entry(lines, section, key);
    if (!l) {
        add_entry(lines, section, key, value);
        return true;
    }
    if (l->value == value) return false;
    l->text = l->text.substr(0, l->value_at) + escape(value, Part::Value);
    l->value = value;
    return true;
}

// Why a UTF-16 store cannot take the lines: the first entry whose value
// is not UTF-8 (a value saved from 8-bit data), by its section and key.
std::string not_utf8_entry(const std::vector<Line>& lines) {
    std::string section;
    for (const Line& l : lines) {
        if (l.kind == Line::Section) section = l.name;
        if (text::valid_utf8(l.text) == l.text) continue;
        if (l.kind == Line::Entry)
            return "it is UTF-16, and the value of \"" + l.name + "\" in section \"" + section +
                   "\" is not UTF-8 text, which UTF-16 cannot hold";
        break;
    }
    return "it is UTF-16, and a value is not UTF-8 text, which UTF-16 cannot hold";
}

// Re-reads the store under the lock, lets `change` edit its lines, and
// writes it back when `change` returns true, so that keys saved meanwhile by
// another window are kept. A store that cannot be read, or is read-only, is
// left as it is.
template <class Change>
bool update_store(const std::string& app, StoreError* error, Change change) {
    const std::string path = StoreFile(app);
    const auto fail = [&](std::string reason) {
        if (error) *error = StoreError{path, std::move(reason)};
        return false;
    };
    const fs::path folder = fs::path(path).parent_path();
    if (StoreFolder().empty())
        return fail("there is no folder for it: no home folder and no temporary folder; set XDG_CONFIG_HOME to a "
                    "folder of your own");
    if (std::string why = folder_problem(folder); !why.empty()) return fail(why);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) return fail("the folder " + folder.string() + " cannot be made");
    if (std::string why = absent_store_problem(path); !why.empty()) return fail(why);
    const auto file = resolve_links(path);
    if (!file) return fail(file.error());
    StoreLock lock(*file);
    if (!lock.held()) return fail(write_error(*file, lock.error()));
    const auto before = read_store(*file);
    if (!before) return fail(before.error());
    Stored stored = before->value_or(Stored{});
    std::vector<Line> lines = parse(stored.text);
    if (!change(lines)) return true;
    if (shell::OutputReadOnly(*file)) return fail("it is read-only");
    std::string text;
    text.reserve(stored.text.size() + 64);
    for (const Line& l : lines) text += l.text + l.end;
    const std::optional<std::string> bytes = encode(text, stored.encoding);
    if (!bytes) return fail(not_utf8_entry(lines));
    const auto written = write_store(*file, *bytes);
    if (!written) return fail(written.error());
    return true;
}

}  // namespace

std::string StoreFolder() {
    if (!folder_override().empty()) return folder_override();
    return user_folders::xdg_folder_or_temp("XDG_CONFIG_HOME", ".config", "config");
}

void SetStoreFolder(const std::string& folder) {
    folder_override() = folder;
}

std::string StoreFile(const std::string& app) {
    return StoreFolder() + "/" + app + ".ini";
}

tw::Expected<std::optional<std::string>, StoreError> ReadSetting(const std::string& app, const std::string& section,
                                                                 const std::string& key) {
    const std::string path = StoreFile(app);
    const auto stored = read_store(path);
    if (!stored) return tw::unexpected(StoreError{path, stored.error()});
    if (!*stored) return std::nullopt;
    std::vector<Line> lines = parse((*stored)->text);
    if (const Line* l = find_entry(lines, section, key)) return l->value;
    return std::nullopt;
}

std::optional<std::string> FindSetting(const std::string& app, const std::string& section, const std::string& key) {
    return ReadSetting(app, section, key).value_or(std::nullopt);
}

std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                       const std::string& default_value) {
    return FindSetting(app, section, key).value_or(default_value);
}

bool SaveSetting(const std::string& app, const std::string& section, const std::string& key, const std::string& value,
                 StoreError* error) {
    return update_store(app, error,
                        [&](std::vector<Line>& lines) { return set_entry(lines, section, key, value); });
}

bool SaveSettings(const std::string& app, const std::string& section,
                  const std::vector<std::pair<std::string, std::string>>& values, StoreError* error) {
    const bool saved = update_store(app, nullptr, [&](std::vector<Line>& lines) {
        bool changed = false;
        for (const auto& [key, value] : values) changed |= set_entry(lines, section, key, value);
        return changed;
    });
    if (saved) return true;
    // Each on its own, so that those the store can take are kept (a UTF-16
    // store cannot hold every value); the first failure says why.
    bool all_saved = true;
    for (const auto& [key, value] : values) {
        StoreError why;
        if (SaveSetting(app, section, key, value, &why)) continue;
        if (all_saved && error) *error = why;
        all_saved = false;
    }
    return all_saved;
}

bool DeleteSetting(const std::string& app, const std::string& section, const std::string& key, StoreError* error) {
    return update_store(app, error, [&](std::vector<Line>& lines) {
        bool changed = false;
        while (Line* l = find_entry(lines, section, key)) {
            lines.erase(lines.begin() + (l - lines.data()));
            changed = true;
        }
        return changed;
    });
}

}  // namespace settings
