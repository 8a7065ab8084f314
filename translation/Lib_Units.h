// I/O units of the translation library: numbered files in the manner of the
// library's original I/O model, the log on unit 7, and the library stop that
// replaces ending the process.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace hemzshift {

// Where a data error would have ended the process, the library throws this
// instead; the export boundary catches it, drops the tables and remembers it.
struct Library_Stop {
    int32_t number;
    std::string message;
};

enum Error_Number : int32_t {
    ERR_NONE = 0,
    ERR_TRANSFORM_OPEN = 1,
    ERR_GROUP_OVERFLOW = 2,
    ERR_TARGET_NOT_FOUND = 3,
    ERR_MATCH_OVERFLOW = 4,
    ERR_GROUP_NOT_FOUND = 5,
    ERR_SEGTAB_OPEN = 6,
    ERR_SEGTAB_NO_LENGTH = 7,
    ERR_SEGTAB_DECODE = 8,
    ERR_SCAN_STRICT = 9,
    ERR_DAY_OF_YEAR = 10,
    ERR_INTERNAL = 11,
};

[[noreturn]] void LIBRARY_STOP(int32_t number, std::string message);

constexpr int LOG_UNIT = 7;
constexpr int STDOUT_UNIT = 6;
constexpr int DEFAULT_OUTPUT_UNIT = -1;  // the "*" unit

// Opens FILE for reading on UNIT; returns 0 or an errno value, or one of
// the codes below for a file that is not text the reader takes. A UTF-8
// byte-order mark is skipped.
constexpr int UNIT_UTF16_LE = 1001;
constexpr int UNIT_UTF16_BE = 1002;
constexpr int UNIT_UTF16_LE_NO_MARK = 1004;
constexpr int UNIT_UTF16_BE_NO_MARK = 1005;
constexpr int UNIT_WORKBOOK = 1006;        // a spreadsheet workbook (.xlsx, .ods)
constexpr int UNIT_ZIP_PACKAGE = 1007;     // another zip package
constexpr int UNIT_OFFICE_BINARY = 1008;   // an Office compound file (.xls, .doc)
int unit_open_read(int unit, const std::string& file);
// Why unit_open_read refused a file ("" for an errno value).
std::string unit_refusal_text(int code);
// Opens FILE for writing on UNIT; the text goes to a temporary file beside it
// that replaces FILE when the unit is closed (through a link, the file it
// names). A named pipe, device or folder by the name: EINVAL, EISDIR.
int unit_open_write(int unit, const std::string& file);
bool unit_is_open(int unit);
// Closes UNIT; returns 0 or an errno value (a write that failed shows here).
int unit_close(int unit);
// Reads the next line without its line end (LF, CR-LF, or a CR alone);
// false at end of file.
bool unit_read_line(int unit, std::string& line);
// Writes one record; returns 0 or an errno value (9 when the unit is not open).
int unit_write_line(int unit, std::string_view text);

// A message line for units 0 and 6 and the default output: the log when it is
// open, else standard error.
void write_message(int unit, std::string_view text);

// The log, "Hemzshift8_mod_log.txt": opened once per process in the working
// folder, else in the temporary folder; log_path() is its full path.
void open_log();
bool log_is_open();
const std::string& log_path();
// One list-directed log line: a leading blank, then the text.
void LOG(std::string_view text);

// Numbers under the edit descriptors Iw and Fw.d as pieces of a log line.
struct Edit_I {
    int64_t value;
    int width;
};
struct Edit_F {
    float value;
    int width;
    int decimals;
};

// The same line made of pieces, with no text built in between: texts as
// they stand, integers and singles as list-directed output gives them,
// appended to the log's text not yet written out.
namespace log_detail {

// Text gathered for writing out. A piece is copied in place after one test
// for room: a translation logs a few hundred of them.
class Text {
public:
    Text() = default;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    ~Text();
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }
    void reserve(std::size_t n);
    void swap(Text& o) noexcept;
    // Room for N characters at the end; added(K) then keeps the first K.
    [[gnu::always_inline]] char* room(std::size_t n) {
        if (capacity_ - size_ < n) grow(n);
        return data_ + size_;
    }
    void added(std::size_t n) { size_ += n; }
    [[gnu::always_inline]] void append(const char* p, std::size_t n) {
        if (n) std::memcpy(room(n), p, n);
        size_ += n;
    }
    [[gnu::always_inline]] void push_back(char c) {
        *room(1) = c;
        ++size_;
    }

private:
    void grow(std::size_t n);
    char* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
};

Text* line();  // the log's text while the log is open for writing, else null
[[gnu::always_inline]] inline void put(Text& line, std::string_view text) {
    line.append(text.data(), text.size());
}
void put(Text& line, int64_t value);
void put(Text& line, float value);
inline void put(Text& line, int32_t value) {
    put(line, static_cast<int64_t>(value));
}
void put(Text& line, Edit_I value);
void put(Text& line, Edit_F value);
void end(Text& text);  // ends the line
}  // namespace log_detail

// Inlined where logged, so that a literal's length is known there.
template <class... Parts>
[[gnu::always_inline]] inline void log_parts(const Parts&... parts) {
    if (log_detail::Text* text = log_detail::line()) {
        text->push_back(' ');
        (log_detail::put(*text, parts), ...);
        log_detail::end(*text);
    }
}
// A formatted record: the pieces without the leading blank.
template <class... Parts>
[[gnu::always_inline]] inline void log_record(const Parts&... parts) {
    if (log_detail::Text* text = log_detail::line()) {
        (log_detail::put(*text, parts), ...);
        log_detail::end(*text);
    }
}
// Pushes buffered output of every unit to its file.
void flush_units();

// The user's own temporary folder, without a trailing slash (user_folders.h):
// "temp" when set, else "<TMPDIR or /tmp>/tessawin-<uid>", made with mode
// 0700 when missing, or a private folder beside it when that name is taken
// by something not the user's alone. "" when there is none.
std::string temp_folder();
// Its name, unchecked.
std::string temp_folder_path();
// The program's working folder, where the log is kept: $XDG_STATE_HOME/
// Tessawin, else ~/.local/state/Tessawin, made and checked as temp_folder.
std::string working_folder();

}  // namespace hemzshift
