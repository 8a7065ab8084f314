// Text files as the program reads and writes them: an input file read in
// large blocks (for Read_Line), and an output file written to a temporary
// name beside its target and renamed into place when it is closed, so an
// interrupted run never leaves half a file where a good one stood.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/output_temp.h"

// TextInputFile::error() values for a file that opened but is not text the
// readers take (outside errno's range).
inline constexpr int kErrUtf16LE = 0x10001;   // UTF-16 little-endian byte-order mark
inline constexpr int kErrUtf16BE = 0x10002;   // UTF-16 big-endian byte-order mark
inline constexpr int kErrUtf16LENoMark = 0x10004;  // UTF-16 little-endian, no mark
inline constexpr int kErrUtf16BENoMark = 0x10005;  // UTF-16 big-endian, no mark
inline constexpr int kErrWorkbook = 0x10006;       // a spreadsheet workbook (.xlsx, .ods)
inline constexpr int kErrZipPackage = 0x10007;     // another zip package (.docx)
inline constexpr int kErrOfficeBinary = 0x10008;   // an Office compound file (.xls, .doc)

// A text file open for sequential input. A UTF-8 byte-order mark is skipped.
class TextInputFile {
public:
    TextInputFile() = default;
    explicit TextInputFile(const std::string& path) { Open(path); }
    ~TextInputFile();
    TextInputFile(const TextInputFile&) = delete;
    TextInputFile& operator=(const TextInputFile&) = delete;
    TextInputFile(TextInputFile&& other) noexcept;
    TextInputFile& operator=(TextInputFile&& other) noexcept;

    // False when the file cannot be opened (error() then holds the errno:
    // EISDIR for a folder, EINVAL for a named pipe, device or socket), or
    // when it is UTF-16 or a spreadsheet's own file (one of the codes above).
    bool Open(const std::string& path);
    void Close();
    bool is_open() const { return fd_ >= 0; }
    int error() const { return error_; }
    const std::string& path() const { return path_; }

    // True when every byte has been read (reads ahead to find out).
    bool AtEnd();

    // The line where the quoted field opened that Read_Record last found
    // never closed; 0 when none was.
    long long unclosed_quote_line() const { return unclosed_quote_line_; }

private:
    friend class TextLineReader;
    // Where the reading stands, to come back to; false when it cannot be
    // told.
    struct Place {
        long long offset = 0;
        long long line = 0;
    };
    bool Tell(Place& at) const;
    bool Seek(const Place& at);

    bool Fill();  // reads the next block; false at the end of the file
    // Keeps the bytes from pos_ on (at the front) and reads more after them;
    // false when no more came.
    bool Refill();

    int fd_ = -1;
    dev_t dev_ = 0;  // the open file's, known to the outputs as an input
    ino_t ino_ = 0;
    int error_ = 0;
    std::string path_;
    std::vector<char> buf_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    // Where the next CR from pos_ on is (end_ when none), when known; and
    // the end of a run of CRs known to end lines each.
    std::size_t cr_ = 0;
    bool cr_known_ = false;
    std::size_t lone_cr_to_ = 0;
    long long line_ = 0;  // lines read so far
    long long unclosed_quote_line_ = 0;
};

// A text file being written; it appears under its name only on Close().
class TextOutputFile {
public:
    TextOutputFile() = default;
    explicit TextOutputFile(const std::string& path) { Open(path); }
    ~TextOutputFile();  // discards the file unless it was closed
    TextOutputFile(const TextOutputFile&) = delete;
    TextOutputFile& operator=(const TextOutputFile&) = delete;

    // False when `path` is read-only or the temporary file beside it cannot
    // be created (error() and errno hold the errno).
    bool Open(const std::string& path);
    bool is_open() const { return temp_.fd() >= 0; }
    int error() const { return error_; }
    const std::string& path() const { return path_; }

    void Write(std::string_view text);
    // Writes the rest, then renames the file into place; false (and the
    // target left as it was) on any write or rename error.
    bool Close();
    // Drops what was written; the target stays as it was.
    void Discard();

private:
    bool Flush();

    shell::OutputTemp temp_;
    int error_ = 0;
    std::string path_;
    std::string pending_;
};
