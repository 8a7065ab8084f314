/*
 * Reads text files through a growable buffer over a raw descriptor, and writes text into a
 * temporary file that is put in place only by Close. Open refuses files that start like UTF-16 or
 * an office file, skips a UTF-8 byte-order mark, and reports each open and close to shell. Fill
 * and Refill load the buffer, and Tell and Seek save a place and return to it.
 */
#include "common/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "translation/utf16_sniff.h"

namespace {
// A read block is 1 MiB, cut for a small file to its size plus one but never below 4 KiB. Writes
// go out once 64 KiB are pending.
constexpr std::size_t kBlock = 1 << 20;
constexpr std::size_t kMinBlock = 1 << 12;
constexpr std::size_t kWriteBlock = 1 << 16;
// UTF-16 without a byte-order mark, as the error the reader gives for it.
int Utf16WithoutMark(std::string_view head) {
    switch (text::utf16_without_mark(head)) {
        case text::Utf16NoMark::LittleEndian: return kErrUtf16LENoMark;
        case text::Utf16NoMark::BigEndian: return kErrUtf16BENoMark;
        case text::Utf16NoMark::No: break;
    }
    return 0;
}

// A workbook or another office file where text was wanted.
int OfficeFileError(std::string_view head) {
    switch (text::office_file(head)) {
        case text::OfficeFile::Workbook: return kErrWorkbook;
        case text::OfficeFile::ZipPackage: return kErrZipPackage;
        case text::OfficeFile::Binary: return kErrOfficeBinary;
        case text::OfficeFile::No: break;
    }
    return 0;
}

}  // namespace

TextInputFile::~TextInputFile() {
    Close();
}

TextInputFile::TextInputFile(TextInputFile&& other) noexcept {
    *this = std::move(other);
}

TextInputFile& TextInputFile::operator=(TextInputFile&& other) noexcept {
    if (this != &other) {
        Close();
        // The source's descriptor becomes -1, so its destructor does not close the file that this
        // object now owns.
        fd_ = std::exchange(other.fd_, -1);
        dev_ = other.dev_;
        ino_ = other.ino_;
        error_ = other.error_;
        path_ = std::move(other.path_);
        buf_ = std::move(other.buf_);
        pos_ = std::exchange(other.pos_, 0);
        end_ = std::exchange(other.end_, 0);
        eof_ = std::exchange(other.eof_, false);
        cr_ = std::exchange(other.cr_, 0);
        cr_known_ = std::exchange(other.cr_known_, false);
        lone_cr_to_ = std::exchange(other.lone_cr_to_, 0);
        line_ = std::exchange(other.line_, 0);
        unclosed_quote_line_ = std::exchange(other.unclosed_quote_line_, 0);
    }
    return *this;
}

bool TextInputFile::Open(const std::string& path) {
    Close();
    path_ = path;
    error_ = 0;
    // Not held up by a named pipe nobody writes to: only a file is read.
    struct stat st {};
    fd_ = shell::OpenFileToRead(path, st);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    shell::InputOpened(dev_, ino_);
    // A small file needs no block of a megabyte, nor its clearing: a run
    // that opens thousands of them would spend its time there.
    std::size_t block = kBlock;
    if (st.st_size >= 0 && static_cast<std::size_t>(st.st_size) < kBlock)
        block = std::max<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, kMinBlock);
    buf_.resize(block);
    pos_ = end_ = 0;
    eof_ = false;
    line_ = unclosed_quote_line_ = 0;
    // An empty file fails Fill and still opens, reading as at its end.
    if (Fill()) {
        const std::string_view head(buf_.data(), end_);
        int refused = 0;
        // The first block is checked for byte-order marks. A UTF-16 mark refuses the file, and a
        // UTF-8 mark is skipped by starting pos_ at 3, so the office and unmarked UTF-16 tests
        // look past it.
        if (head.starts_with("\xFF\xFE"))
            refused = kErrUtf16LE;
        else if (head.starts_with("\xFE\xFF"))
            refused = kErrUtf16BE;
        else if (head.starts_with("\xEF\xBB\xBF"))
            pos_ = 3;
        if (refused == 0) refused = OfficeFileError(head.substr(pos_));
        if (refused == 0) refused = Utf16WithoutMark(head.substr(pos_));
        if (refused != 0) {
            Close();
            error_ = refused;
            return false;
        }
    }
    return true;
}

void TextInputFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        shell::InputClosed(dev_, ino_);
    }
    fd_ = -1;
    pos_ = end_ = 0;
    eof_ = true;
}

bool TextInputFile::Fill() {
    if (fd_ < 0 || eof_) return false;
    pos_ = end_ = 0;
    cr_known_ = false;
    lone_cr_to_ = 0;
    for (;;) {
        ssize_t n = ::read(fd_, buf_.data(), buf_.size());
        if (n > 0) {
            end_ = static_cast<std::size_t>(n);
            return true;
        }
        // A read interrupted by a signal is retried. An error keeps errno in error_ and, like end
        // of file, sets eof_, so later reads get nothing.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error_ = errno;
        eof_ = true;
        return false;
    }
}

bool TextInputFile::Refill() {
    const std::size_t kept = end_ - pos_;
    // The unread tail moves to the front. When it already fills the whole buffer, as with a line
    // longer than a block, the buffer doubles before more is read.
    std::memmove(buf_.data(), buf_.data() + pos_, kept);
    pos_ = 0;
    end_ = kept;
    cr_known_ = false;
    lone_cr_to_ = 0;
    if (kept == buf_.size()) buf_.resize(buf_.size() * 2);
    if (fd_ < 0 || eof_) return false;
    for (;;) {
        ssize_t n = ::read(fd_, buf_.data() + kept, buf_.size() - kept);
        if (n > 0) {
            end_ += static_cast<std::size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error_ = errno;
        eof_ = true;
        return false;
    }
}

bool TextInputFile::Tell(Place& at) const {
    if (fd_ < 0) return false;
    const off_t read = ::lseek(fd_, 0, SEEK_CUR);
    if (read < 0) return false;
    // The kernel offset is past everything read, so the unread bytes end_ - pos_ are subtracted:
    // an offset of 4096 with 96 bytes unread gives 4000.
    at = Place{static_cast<long long>(read) - static_cast<long long>(end_ - pos_), line_};
    return true;
}

bool TextInputFile::Seek(const Place& at) {
    if (fd_ < 0 || ::lseek(fd_, static_cast<off_t>(at.offset), SEEK_SET) < 0) return false;
    // Emptying the buffer makes the next read start at the new offset, and the line count comes
    // back from the saved place.
    pos_ = end_ = 0;
    eof_ = false;
    cr_known_ = false;
    lone_cr_to_ = 0;
    line_ = at.line;
    return true;
}

bool TextInputFile::AtEnd() {
    if (pos_ < end_) return false;
    return !Fill();
}

TextOutputFile::~TextOutputFile() {
    Discard();
}

bool TextOutputFile::Open(const std::string& path) {
    Discard();
    path_ = path;
    error_ = 0;
    if (!temp_.Create(path)) {
        // left in errno too, for callers that report the failed open from it
        error_ = errno = temp_.error();
        return false;
    }
    pending_.clear();
    return true;
}

void TextOutputFile::Write(std::string_view text) {
    if (!is_open()) return;
    pending_.append(text);
    if (pending_.size() >= kWriteBlock) Flush();
}

bool TextOutputFile::Flush() {
    std::size_t done = 0;
    // Partial writes continue until every pending byte is out. The first error is kept in error_,
    // the rest of pending_ is dropped, and later flushes report failure.
    while (done < pending_.size()) {
        ssize_t n = ::write(temp_.fd(), pending_.data() + done, pending_.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error_ == 0) error_ = errno;
            pending_.clear();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    pending_.clear();
    return error_ == 0;
}

bool TextOutputFile::Close() {
    if (!is_open()) return false;
    // A failed flush discards the temporary file instead of committing it; only a full flush
    // followed by a successful Commit returns true.
    if (!Flush()) {
        temp_.Discard();
        return false;
    }
    if (!temp_.Commit()) {
        error_ = temp_.error();
        return false;
    }
    return true;
}

void TextOutputFile::Discard() {
    temp_.Discard();
    pending_.clear();
}
