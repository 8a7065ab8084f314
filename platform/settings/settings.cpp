#include "settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/shell/output_temp.h"
#include "platform/text/text_case.h"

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
// around a name or value are not part of it), and in a key the '=' and a
// first character that would make the line a section or a comment.
std::string escape(const std::string& s, Part part) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(s[i]);
        bool special = ch < 0x20 || ch == 0x7f || (ch == ' ' && (i == 0 || i + 1 == s.size()));
        if (part == Part::Key)
            special = special || ch == '=' || (i == 0 && (ch == '[' || ch == ';' || ch == '#'));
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
    std::string name;    // the section's name or the entry's key
    std::string value;   // the entry's value
    size_t value_at = 0; // where the entry's value starts in `text`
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

void classify(Line& line, size_t from) {
    const std::string& t = line.text;
    size_t b = from;
    while (b < t.size() && is_blank(t[b])) ++b;
    if (b == t.size() || t[b] == ';' || t[b] == '#') return;
    if (t[b] == '[') {
        const size_t close = t.rfind(']');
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

std::vector<Line> parse(const std::string& text) {
    std::vector<Line> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        Line line;
        if (nl == std::string::npos) {
            line.text = text.substr(at);
            at = text.size();
        } else {
            line.text = text.substr(at, nl - at);
            line.end = "\n";
            at = nl + 1;
        }
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.end = "\r" + line.end;
        }
        // A UTF-8 byte-order mark, as some editors start a file with, is not
        // part of the first line's name.
        const bool bom = lines.empty() && line.text.starts_with("\xEF\xBB\xBF");
        classify(line, bom ? 3 : 0);
        lines.push_back(std::move(line));
    }
    return lines;
}

// Reads the whole file. `readable` turns false when the store exists but
// cannot be read, so that a save does not replace it with the one key being
// written.
std::string read_file(const std::string& path, bool& readable) {
    readable = true;
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR) readable = false;
        return text;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            readable = false;
            break;
        }
    }
    ::close(fd);
    return text;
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
void add_entry(std::vector<Line>& lines, const std::string& section, const std::string& key,
               const std::string& value) {
    const std::string end = line_end_of(lines);
    Line entry;
    entry.kind = Line::Entry;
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

// The name write_store gives its temporaries: <store>.tmp<pid>-<serial>.
std::string temp_name(const std::string& path, unsigned serial) {
    return path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(serial);
}

bool is_temp_of(std::string_view entry, std::string_view store) {
    if (!entry.starts_with(store)) return false;
    entry.remove_prefix(store.size());
    if (!entry.starts_with(".tmp")) return false;
    entry.remove_prefix(4);
    const auto digits = [&entry] {
        std::size_t n = 0;
        while (n < entry.size() && entry[n] >= '0' && entry[n] <= '9') ++n;
        entry.remove_prefix(n);
        return n > 0;
    };
    if (!digits() || !entry.starts_with('-')) return false;
    entry.remove_prefix(1);
    return digits() && entry.empty();
}

// Removes the temporaries a save that died left beside the store. Called
// under the store's lock, when no other save has one.
void remove_stale_temps(const std::string& path) {
    const fs::path store(path);
    const std::string name = store.filename().string();
    std::error_code ec;
    for (fs::directory_iterator it(store.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (is_temp_of(entry, name) && it->is_regular_file(ec) && !it->is_symlink(ec))
            ::unlink(it->path().c_str());
    }
}

// Writes the text to a temporary file of its own beside the store, then
// renames it over the store, so a reader sees the old file or the new one,
// also after a power cut.
bool write_store(const std::string& path, const std::string& text) {
    static std::atomic<unsigned> serial{0};
    remove_stale_temps(path);
    std::string tmp;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        tmp = temp_name(path, serial++);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    // A store the user has kept private stays private.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    const bool written = write_all(fd, text) && (::fsync(fd) == 0 || errno == EINVAL);
    if (::close(fd) != 0 || !written || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    shell::SyncFolderOf(path);
    return true;
}

// Holds an exclusive lock on the lock file beside the store while it lives,
// so that saves from every thread and process of the user take turns.
class StoreLock {
public:
    explicit StoreLock(const std::string& path) {
        const std::string name = path + ".lock";
        fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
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

private:
    int fd_ = -1;
};

// Re-reads the store under the lock, lets `change` edit its lines, and
// writes it back when `change` returns true, so that keys saved meanwhile by
// another window are kept.
template <class Change>
bool update_store(const std::string& app, Change change) {
    const std::string path = StoreFile(app);
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    StoreLock lock(path);
    if (!lock.held()) return false;
    bool readable = true;
    const std::string before = read_file(path, readable);
    if (!readable) return false;
    std::vector<Line> lines = parse(before);
    if (!change(lines)) return true;
    std::string text;
    text.reserve(before.size() + 64);
    for (const Line& l : lines) text += l.text + l.end;
    // A store kept elsewhere and linked in (dotfiles) stays linked: the
    // file linked to is replaced, not the link.
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        const fs::path target = fs::canonical(path, ec);
        return !ec && write_store(target.string(), text);
    }
    return write_store(path, text);
}

}  // namespace

std::string StoreFolder() {
    if (!folder_override().empty()) return folder_override();
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // Only an absolute XDG_CONFIG_HOME counts; a relative one is ignored.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.config";
    }
    return base + "/Tessawin";
}

void SetStoreFolder(const std::string& folder) {
    folder_override() = folder;
}

std::string StoreFile(const std::string& app) {
    return StoreFolder() + "/" + app + ".ini";
}

std::optional<std::string> FindSetting(const std::string& app, const std::string& section, const std::string& key) {
    bool readable = true;
    std::vector<Line> lines = parse(read_file(StoreFile(app), readable));
    if (const Line* l = find_entry(lines, section, key)) return l->value;
    return std::nullopt;
}

std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                       const std::string& default_value) {
    return FindSetting(app, section, key).value_or(default_value);
}

bool SaveSetting(const std::string& app, const std::string& section, const std::string& key, const std::string& value) {
    return update_store(app, [&](std::vector<Line>& lines) {
        Line* l = find_entry(lines, section, key);
        if (!l) {
            add_entry(lines, section, key, value);
            return true;
        }
        if (l->value == value) return false;
        // The key's line keeps its name and blanks as written; only the value changes.
        l->text = l->text.substr(0, l->value_at) + escape(value, Part::Value);
        l->value = value;
        return true;
    });
}

bool DeleteSetting(const std::string& app, const std::string& section, const std::string& key) {
    return update_store(app, [&](std::vector<Line>& lines) {
        bool changed = false;
        while (Line* l = find_entry(lines, section, key)) {
            lines.erase(lines.begin() + (l - lines.data()));
            changed = true;
        }
        return changed;
    });
}

}  // namespace settings
