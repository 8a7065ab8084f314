/*
 * Implements a spreadsheet automation object model over workbooks held by Impl objects. Range,
 * Worksheet and Workbook each check that their workbook is still open (owner or check_open) before
 * they delegate to the Impl's cell, format and write operations, and they mark the workbook dirty
 * after a change. Application keeps the open workbooks and the active one, opens each file once,
 * and on Release saves what needs saving and hands the files to the shell. Saving in place first
 * keeps a backup. Marks written into the zip end record's comment later identify both that backup
 * and the saved package.
 */
#include "platform/office/spreadsheet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/office/book_impl.h"
#include "platform/office/cell_format.h"
#include "platform/office/text_width.h"
#include "platform/shell/folders.h"
#include "platform/shell/shell.h"
#include "platform/text/text_case.h"

namespace office {

namespace fs = std::filesystem;

// ---- cell values ------------------------------------------------------------

std::string CellValue::ToText() const {
    // Number and Date text come from the detail helpers, and Boolean is True for any nonzero
    // number. An error value has no text and throws, naming its own text in the message.
    switch (kind) {
        case Empty:
            return "";
        case Text:
            return text;
        case Number:
            return detail::general_number_text(number);
        case Date:
            return detail::serial_to_iso(number);
        case Boolean:
            return number != 0 ? "True" : "False";
        case ErrorValue:
            break;
    }
    throw Error(kErrTypeMismatch, "Type mismatch: the cell holds the error value " + text);
}

// Empty counts as 0, and Number, Date and Boolean give their stored number. Text must be a plain
// decimal once spaces at both ends are cut, so " 12.5 " gives 12.5; an error value or any other
// text throws a type mismatch.
double CellValue::ToNumber() const {
    switch (kind) {
        case Empty:
            return 0;
        case Number:
        case Date:
        case Boolean:
            return number;
        case Text: {
            std::string t = text;
            // Text of only spaces becomes empty here: find_first_not_of gives npos so the whole
            // string goes, and the next erase then starts at 0.
            t.erase(0, t.find_first_not_of(' '));
            t.erase(t.find_last_not_of(' ') + 1);
            double v = 0;
            if (detail::parse_plain_decimal(t, v)) return v;
            break;
        }
        case ErrorValue:
            break;
    }
    throw Error(kErrTypeMismatch, "Type mismatch");
}

// ---- shared defaults of the kinds of sheet ---------------------------------

Workbook::Impl& Worksheet::Impl::owner() const {
    // The sheet holds only a weak link to its workbook, so a workbook that is gone and one that is
    // closed both fail here. Callers call owner() first purely as this check.
    auto b = book.lock();
    if (!b || b->impl().closed) throw Error(kErrDisconnected, "The workbook of this worksheet has been closed.");
    return b->impl();
}

void Worksheet::Impl::set_column_format(int32_t, const std::string&) {
    throw Error(kErrDefined, "Column formats can only be set in a workbook that is written anew.");
}

void Worksheet::Impl::autofit(int32_t) {
    throw Error(kErrDefined, "Column widths can only be fitted in a workbook that is written anew.");
}

// Sheets that keep no column widths report this fixed width, and WidenColumnToFit compares its
// widest text against it.
double Worksheet::Impl::column_width(int32_t) const {
    return 8.43;
}

// ---- Range ------------------------------------------------------------------

namespace {

// The previous version of a workbook is kept with this text as its
// package's comment, which every zip reader skips: a file under the backup's
// name is then known to be ours, whichever run made it.
constexpr std::string_view kBackupMark = "Tessawin backup: the previous version of a workbook it saved";

// Where the package's end record starts in `bytes`, the file's last bytes;
// npos when they hold none.
std::size_t end_record_at(const std::string& bytes) {
    // The end record is 22 bytes plus a comment of up to 0xFFFF bytes, so it starts within the
    // last 22 + 0xFFFF bytes. The scan goes backwards and accepts a signature only when the
    // comment length stored at offsets 20 and 21 makes the record end exactly at the file's end.
    // For a 100-byte file with no comment, that start is offset 78.
    constexpr std::size_t kRecord = 22;
    if (bytes.size() < kRecord) return std::string::npos;
    const std::size_t lowest = bytes.size() - std::min<std::size_t>(bytes.size(), kRecord + 0xFFFF);
    for (std::size_t at = bytes.size() - kRecord;; --at) {
        if (bytes.compare(at, 4, "PK\x05\x06") == 0) {
            const std::size_t comment = static_cast<unsigned char>(bytes[at + 20]) |
                                        static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 21])) << 8;
            if (at + kRecord + comment == bytes.size()) return at;
        }
        if (at == lowest) return std::string::npos;
    }
}

// True when `path` is a file (not a link) that holds the backup's mark.
bool our_backup(const std::string& path) {
    // O_NOFOLLOW makes a link fail to open, and O_NONBLOCK keeps a FIFO from blocking the open.
    // Only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    std::string tail;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const off_t size = std::min<off_t>(st.st_size, 22 + 0xFFFF);
        tail.resize(static_cast<std::size_t>(size));
        // Only the tail that can hold the end record is read; a short read empties tail, so the
        // file counts as not ours.
        if (::pread(fd, tail.data(), tail.size(), st.st_size - size) != size) tail.clear();
    }
    ::close(fd);
    const std::size_t at = end_record_at(tail);
    return at != std::string::npos && std::string_view(tail).substr(at + 22) == kBackupMark;
}

// The workbook's bytes with the backup's mark as their comment.
std::string marked_backup(std::string bytes) {
    // The record is kept up to its comment length field at offset 20. The mark's length, in
    // little-endian order, and the mark itself then replace any old comment. Bytes with no end
    // record come back unmarked, and our_backup later does not recognise such a file.
    const std::size_t at = end_record_at(bytes);
    if (at == std::string::npos) return bytes;
    bytes.resize(at + 20);
    bytes += static_cast<char>(kBackupMark.size() & 0xFF);
    bytes += static_cast<char>(kBackupMark.size() >> 8);
    bytes += kBackupMark;
    return bytes;
}

// The name the previous version of `path` is kept under: BackupName when it
// is free or holds an earlier backup of ours, else "Book.bak (2).xlsx" and
// on. So one backup, the latest, is kept, and a file the user keeps by that
// name is never replaced.
std::string free_backup_name(const std::string& path) {
    // For "/d/Book.xlsx" the first name tried is "/d/Book.bak.xlsx", then "/d/Book.bak (2).xlsx",
    // "/d/Book.bak (3).xlsx" and on.
    const fs::path p(path);
    for (int n = 1;; ++n) {
        const std::string name =
            n == 1
                ? BackupName(path)
                : (p.parent_path() / (p.stem().string() + ".bak (" + std::to_string(n) + ")" + p.extension().string()))
                      .string();
        struct stat st {};
        // A name counts as free only when lstat reports ENOENT. Any other lstat error, or a file
        // or link that is not our marked backup, moves on to the next number.
        if ((::lstat(name.c_str(), &st) != 0 && errno == ENOENT) || our_backup(name)) return name;
    }
}

// A workbook the program saves in place carries this text as its package's
// comment, then a digest of the rest of the file and the program's note: a
// file whose digest still matches is exactly what the program last wrote.
constexpr std::string_view kWrittenMark = "Tessawin wrote this workbook ";
constexpr std::size_t kDigestDigits = 16;

// Hashes the package bytes and then the note as one stream, and gives the 64-bit result as 16
// lowercase hex digits.
std::string written_digest(std::string_view package, std::string_view note) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (std::string_view part : {package, note})
        for (unsigned char c : part) h = (h ^ c) * 1099511628211ull;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(kDigestDigits, '0');
    // Digits are filled from the last one backwards, four bits at a time, so the most significant
    // nibble comes first.
    for (std::size_t i = kDigestDigits; i-- > 0; h >>= 4) out[i] = kHex[h & 15];
    return out;
}

void keep_backup(const std::string& path) {
    const std::string bytes = read_whole_file(path);
    const std::string name = free_backup_name(path);
    // Still as the program last saved it: the backup already holds the
    // version the user had before that save, and must keep it.
    if (written_by_program(bytes, nullptr) && our_backup(name)) return;
    // Otherwise the file as it is now becomes the backup, whether it was edited since the last
    // save or never written by the program. It replaces any earlier backup of ours under that
    // name.
    write_file_atomic(name, marked_backup(bytes));
}

}  // namespace

// The digest covers every byte before the comment length field, together with the note, so any
// change to the package's content or to the note makes written_by_program fail. A package with no
// end record is returned unchanged.
std::string mark_written(std::string bytes, const std::string& note) {
    const std::size_t at = end_record_at(bytes);
    if (at == std::string::npos) return bytes;
    bytes.resize(at + 20);
    const std::string comment = std::string(kWrittenMark) + written_digest(bytes, note) + "\n" + note;
    bytes += static_cast<char>(comment.size() & 0xFF);
    bytes += static_cast<char>((comment.size() >> 8) & 0xFF);
    bytes += comment;
    return bytes;
}

bool written_by_program(const std::string& bytes, std::string* note) {
    const std::size_t at = end_record_at(bytes);
    if (at == std::string::npos) return false;
    const std::string_view comment = std::string_view(bytes).substr(at + 22);
    // The comment must begin with the mark, then exactly kDigestDigits digest characters and a
    // newline; what follows the newline is the note.
    const std::size_t head = kWrittenMark.size() + kDigestDigits + 1;
    if (comment.size() < head || comment.substr(0, kWrittenMark.size()) != kWrittenMark || comment[head - 1] != '\n')
        return false;
    const std::string_view n = comment.substr(head);
    // The digest is computed again over the same span mark_written hashed, the bytes up to offset
    // 20 of the end record, and compared with the stored digits.
    if (comment.substr(kWrittenMark.size(), kDigestDigits) !=
        written_digest(std::string_view(bytes).substr(0, at + 20), n))
        return false;
    if (note) note->assign(n);
    return true;
}

namespace {

// Rows and columns are 1-based; zero, negative or too large values throw before any sheet is
// touched.
void check_cell(int32_t row, int32_t column) {
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        throw Error(kErrDefined, "Application-defined or object-defined error (cell " + std::to_string(row) + "," +
                                     std::to_string(column) + " is outside the sheet)");
}

}  // namespace

Range::Range(WorksheetRef sheet, int32_t row, int32_t column) : sheet_(std::move(sheet)), row_(row), column_(column) {}

// Each Range member checks its cell first and the workbook second through owner(), so an
// out-of-sheet cell is reported before a closed workbook.
CellValue Range::Value() const {
    check_cell(row_, column_);
    sheet_->impl().owner();
    return sheet_->impl().get(row_, column_);
}

void Range::SetValue(const std::string& text) {
    check_cell(row_, column_);
    auto& s = sheet_->impl();
    s.owner();
    // The text is converted by the cell's current number format before it is stored; the workbook
    // is marked dirty only after put returns.
    s.put(row_, column_, detail::convert_text(text, s.format_at(row_, column_)));
    s.owner().dirty = true;
}

void Range::SetValue(double number) {
    check_cell(row_, column_);
    // NaN and infinities are refused before the workbook is even checked.
    if (!std::isfinite(number)) throw Error(kErrDefined, "A cell cannot hold an infinite number or NaN.");
    auto& s = sheet_->impl();
    s.owner();
    CellValue v;
    v.kind = CellValue::Number;
    v.number = number;
    s.put(row_, column_, v);
    s.owner().dirty = true;
}

void Range::SetText(const std::string& text) {
    check_cell(row_, column_);
    auto& s = sheet_->impl();
    s.owner();
    CellValue v;
    // Empty text stores the default value, so it clears the cell as ClearContents does.
    if (!text.empty()) {
        v.kind = CellValue::Text;
        v.text = text;
    }
    s.put(row_, column_, v);
    s.owner().dirty = true;
}

void Range::ClearContents() {
    check_cell(row_, column_);
    auto& s = sheet_->impl();
    s.owner();
    s.put(row_, column_, CellValue{});
    s.owner().dirty = true;
}

int16_t Range::ColorIndex() const {
    check_cell(row_, column_);
    sheet_->impl().owner();
    return sheet_->impl().color_at(row_, column_);
}

void Range::SetColorIndex(int16_t index) {
    check_cell(row_, column_);
    // 0 is allowed, as are the indexes 1 to 56 that PaletteColor knows. Setting the colour a cell
    // already has leaves the workbook unmarked.
    if (index != 0 && PaletteColor(index) < 0)
        throw Error(kErrDefined, "Unable to set the ColorIndex property: " + std::to_string(index) +
                                     " is not a colour of the palette.");
    auto& s = sheet_->impl();
    s.owner();
    if (s.color_at(row_, column_) == index) return;
    s.set_color(row_, column_, index);
    s.owner().dirty = true;
}

std::string Range::NumberFormat() const {
    check_cell(row_, column_);
    sheet_->impl().owner();
    return sheet_->impl().format_at(row_, column_);
}

void Range::Activate() {
    // Only the cell's place is checked; the cell itself is not recorded, and its sheet becomes
    // active.
    check_cell(row_, column_);
    sheet_->Activate();
}

// ---- Worksheet --------------------------------------------------------------

Worksheet::Worksheet(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Worksheet::~Worksheet() = default;

std::string Worksheet::Name() const {
    impl_->owner();
    return impl_->name;
}

void Worksheet::SetName(const std::string& name) {
    auto& book = impl_->owner();
    std::string n = detail::xml_safe(name);
    for (char& c : n)
        if (std::strchr(":\\/?*[]", c) != nullptr) c = '_';
    // at most 31 characters, not bytes
    size_t chars = 0, cut = n.size();
    // Counts characters by their UTF-8 lead bytes, those not of the form 10xxxxxx, and cuts at the
    // lead byte of the 32nd, so no character is split. A 40-letter ASCII name keeps its first 31
    // bytes.
    for (size_t i = 0; i < n.size(); ++i) {
        if ((static_cast<unsigned char>(n[i]) & 0xC0) != 0x80) {
            if (chars == 31) {
                cut = i;
                break;
            }
            ++chars;
        }
    }
    n.resize(cut);
    // nor may it begin or end with an apostrophe
    if (!n.empty() && n.front() == '\'') n.front() = '_';
    if (!n.empty() && n.back() == '\'') n.back() = '_';
    // Emptiness is checked after cutting, so an empty name throws, while a single apostrophe
    // becomes "_" and is kept.
    if (n.empty()) throw Error(kErrDefined, "A sheet name cannot be empty.");
    // Names are compared case-insensitively against every other sheet, so a sheet may be renamed
    // to a case variant of its own name.
    for (const auto& other : book.sheets)
        if (other.get() != this && SheetNamesMatch(other->impl_->name, n))
            throw Error(kErrDefined, "The sheet name " + n + " is taken.");
    if (n != impl_->name) {
        impl_->name = n;
        book.dirty = true;
    }
}

int32_t Worksheet::Index() const {
    auto& book = impl_->owner();
    // Positions are 1-based; 0 means the workbook no longer lists this sheet.
    for (size_t i = 0; i < book.sheets.size(); ++i)
        if (book.sheets[i].get() == this) return static_cast<int32_t>(i + 1);
    return 0;
}

WorkbookRef Worksheet::Parent() const {
    impl_->owner();
    return impl_->book.lock();
}

Range Worksheet::Cells(int32_t row, int32_t column) {
    // shared_from_this requires the sheet to be owned by a shared pointer; the range then keeps
    // the sheet alive.
    return Range(shared_from_this(), row, column);
}

void Worksheet::SetRow(int32_t row, int32_t first_column, const std::vector<std::string>& values) {
    auto self = shared_from_this();
    // Each value goes through SetValue, so when one cell fails and throws, the cells before it
    // stay set.
    for (size_t i = 0; i < values.size(); ++i)
        Range(self, row, first_column + static_cast<int32_t>(i)).SetValue(values[i]);
}

void Worksheet::SetColumnNumberFormat(int32_t column, const std::string& format) {
    // check_cell with row 1 validates the column alone. The workbook is marked dirty even if
    // nothing changed.
    check_cell(1, column);
    impl_->owner();
    impl_->set_column_format(column, format);
    impl_->owner().dirty = true;
}

void Worksheet::AutoFitColumn(int32_t column) {
    check_cell(1, column);
    impl_->owner();
    impl_->autofit(column);
    impl_->owner().dirty = true;
}

double Worksheet::ColumnWidth(int32_t column) const {
    check_cell(1, column);
    impl_->owner();
    return impl_->column_width(column);
}

void Worksheet::WidenColumnToFit(int32_t column, int32_t first_row, int32_t last_row) {
    check_cell(1, column);
    impl_->owner();
    double widest = 0;
    // Rows are clamped to the sheet, so when first_row is greater than last_row nothing is read
    // and the width stays as it is.
    for (int32_t row = std::max(first_row, 1); row <= std::min(last_row, kMaxRows); ++row) {
        CellValue v;
        try {
            v = impl_->get(row, column);
        } catch (const Error&) {
            continue;  // a cell that cannot be read shows nothing to fit
        }
        if (v.kind == CellValue::Empty) continue;
        const std::string shown = detail::shown_text(v, impl_->format_at(row, column));
        if (!shown.empty()) widest = std::max(widest, WorkbookColumnWidth(shown));
    }
    // The column only grows: it widens when the widest shown text exceeds the current width and
    // widen_column reports a change.
    if (widest > impl_->column_width(column) && impl_->widen_column(column, widest)) impl_->owner().dirty = true;
}

void Worksheet::Activate() {
    auto& book = impl_->owner();
    // The sheet becomes its workbook's active sheet, and the workbook becomes the application's
    // active one while the application still exists.
    book.set_active(Index());
    if (auto app = book.app.lock()) app->MakeActive(impl_->book.lock().get());
}

// ---- Workbook ---------------------------------------------------------------

Workbook::Workbook(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Workbook::~Workbook() = default;

namespace {

void check_open(const Workbook::Impl& b) {
    if (b.closed) throw Error(kErrDisconnected, "The workbook has been closed.");
}

}  // namespace

std::string Workbook::Name() const {
    check_open(*impl_);
    // A workbook never saved has no path and shows its new name, such as "Book1".
    return impl_->path.empty() ? impl_->new_name : fs::path(impl_->path).filename().string();
}

std::string Workbook::FullName() const {
    check_open(*impl_);
    return impl_->path;
}

int32_t Workbook::WorksheetCount() const {
    check_open(*impl_);
    return static_cast<int32_t>(impl_->sheets.size());
}

WorksheetRef Workbook::Worksheets(int32_t index) {
    check_open(*impl_);
    if (index < 1 || index > static_cast<int32_t>(impl_->sheets.size()))
        throw Error(kErrSubscript, "Subscript out of range: no worksheet " + std::to_string(index));
    return impl_->sheets[static_cast<size_t>(index - 1)];
}

WorksheetRef Workbook::Worksheets(const std::string& name) {
    check_open(*impl_);
    for (auto& s : impl_->sheets)
        if (SheetNamesMatch(s->impl().name, name)) return s;
    throw Error(kErrSubscript, "Subscript out of range: no worksheet " + name);
}

WorksheetRef Workbook::ActiveWorksheet() {
    check_open(*impl_);
    const int32_t i = impl_->active_worksheet();
    // The active index may name a sheet outside the worksheet list, which is reported instead of
    // returned.
    if (i < 1 || i > static_cast<int32_t>(impl_->sheets.size()))
        throw Error(kErrDefined, "The active sheet is not a worksheet.");
    return impl_->sheets[static_cast<size_t>(i - 1)];
}

std::string Workbook::ProgramNote() const {
    check_open(*impl_);
    return impl_->note;
}

void Workbook::SetProgramNote(const std::string& note) {
    check_open(*impl_);
    // The limit is checked against the note's size in bytes; an unchanged note leaves the workbook
    // unmarked.
    if (note.size() > kMaxProgramNote)
        throw Error(kErrDefined, "A workbook's note holds at most " + std::to_string(kMaxProgramNote) + " characters.");
    if (note == impl_->note) return;
    impl_->note = note;
    impl_->dirty = true;
}

bool Workbook::Saved() const {
    check_open(*impl_);
    return !impl_->dirty;
}

void Workbook::Save() {
    check_open(*impl_);
    // Only a workbook with a path that its Impl can save in place is saved here. The backup is
    // taken before the file is rewritten, and dirty is cleared only once the write has not thrown.
    if (impl_->path.empty() || !impl_->saves_in_place())
        throw Error(kErrDefined, "Workbook " + Name() + " has no workbook file of its own yet; save it with SaveAs.");
    if (fs::exists(impl_->path)) keep_backup(impl_->path);
    impl_->write(impl_->path);
    impl_->dirty = false;
}

void Workbook::SaveAs(const std::string& path, int32_t file_format) {
    check_open(*impl_);
    if (file_format != xlOpenXMLWorkbook)
        throw Error(kErrDefined, "Only the .xlsx workbook format (51) can be written.");
    // The path is made absolute before writing. No backup is kept, and saved_as runs only after
    // the write succeeds.
    const std::string target = fs::absolute(path).string();
    impl_->write(target);
    impl_->saved_as(target);
    impl_->dirty = false;
}

void Workbook::Close(bool save_changes) {
    // Closing twice does nothing. When Save throws, the workbook stays open and listed, since
    // closed is set only after it.
    if (impl_->closed) return;
    if (save_changes && impl_->dirty) Save();
    impl_->closed = true;
    if (auto app = impl_->app.lock()) app->Forget(this);
}

void Workbook::Activate() {
    check_open(*impl_);
    if (auto app = impl_->app.lock()) app->MakeActive(this);
}

// ---- Application ------------------------------------------------------------

ApplicationRef Application::GetRunning() {
    // There is no running application to attach to: this always returns null.
    return nullptr;
}

ApplicationRef Application::Start() {
    return std::make_shared<Application>();
}

Application::Application() = default;

Application::~Application() {
    // An application dropped without Release or Quit still gets Release's saving; its errors are
    // swallowed here.
    try {
        if (!ended_) Release();
    } catch (...) {
        // a destructor has no one to report to; Release() reports when called
    }
}

void Application::check_running() const {
    if (ended_) throw Error(kErrDisconnected, "The spreadsheet application has been let go of.");
}

namespace {

void adopt(WorkbookRef& book, const ApplicationRef& app) {
    // Links the workbook to the application and each sheet back to this workbook, which owner()
    // and Parent() depend on.
    book->impl().app = app;
    for (auto& s : book->impl().sheets) s->impl().book = book;
}

}  // namespace

WorkbookRef Application::WorkbooksAdd() {
    check_running();
    auto book = new_memory_book("Sheet1");
    // New workbooks are named Book1, Book2 and on by a counter that never goes back, even after a
    // workbook closes.
    book->impl().new_name = "Book" + std::to_string(++new_book_count_);
    adopt(book, shared_from_this());
    books_.push_back(book);
    active_ = book.get();
    return book;
}

WorkbookRef Application::WorkbooksOpen(const std::string& path) {
    return open_once(path, nullptr);
}

WorkbookRef Application::WorkbooksOpenText(const std::string& path, const std::vector<std::string>& column_formats) {
    return open_once(path, &column_formats);
}

WorkbookRef Application::open_once(const std::string& path, const std::vector<std::string>* text_formats) {
    check_running();
    const std::string full = fs::absolute(path).string();
    // A path already open returns that workbook, made active, rather than a second copy.
    for (auto& b : books_)
        if (b->impl().path == full) {
            active_ = b.get();
            return b;
        }
    // Column formats force the CSV reader. Otherwise a .csv extension in any case, such as
    // "data.CSV", picks it, and anything else is read as a package.
    WorkbookRef book = text_formats ? open_csv_book(full, *text_formats)
                       : ::text::ascii_lower_case(fs::path(full).extension().string()) == ".csv"
                           ? open_csv_book(full)
                           : open_package_book(full);
    adopt(book, shared_from_this());
    books_.push_back(book);
    active_ = book.get();
    return book;
}

int32_t Application::WorkbookCount() const {
    check_running();
    return static_cast<int32_t>(books_.size());
}

WorkbookRef Application::Workbooks(int32_t index) {
    check_running();
    if (index < 1 || index > static_cast<int32_t>(books_.size()))
        throw Error(kErrSubscript, "Subscript out of range: no workbook " + std::to_string(index));
    return books_[static_cast<size_t>(index - 1)];
}

WorkbookRef Application::ActiveWorkbook() {
    check_running();
    // active_ is trusted only while its workbook is still listed; otherwise the last workbook
    // opened is returned, or null when none is.
    for (auto& b : books_)
        if (b.get() == active_) return b;
    return books_.empty() ? nullptr : books_.back();
}

WorksheetRef Application::ActiveWorksheet() {
    auto book = ActiveWorkbook();
    if (!book) throw Error(kErrDefined, "No workbook is open.");
    return book->ActiveWorksheet();
}

void Application::Forget(const Workbook* book) {
    books_.erase(std::remove_if(books_.begin(), books_.end(), [&](const WorkbookRef& b) { return b.get() == book; }),
                 books_.end());
    // When the forgotten workbook was active, the last remaining one takes its place.
    if (active_ == book) active_ = books_.empty() ? nullptr : books_.back().get();
}

void Application::MakeActive(const Workbook* book) {
    active_ = book;
}

void Application::Release() {
    check_running();
    // ended_ is set before any save, so a second Release or Quit throws and the destructor skips
    // Release even if saving fails.
    ended_ = true;
    auto books = books_;
    books_.clear();
    active_ = nullptr;
    // every workbook gets its save even when an earlier one fails; the first
    // failure is reported once all are done
    std::exception_ptr failure;
    std::vector<std::string> to_show;
    // a new workbook never takes the file of another one, nor one the user
    // still has open from an earlier run
    std::set<std::string> taken;
    // Picks "Stem.xlsx", then "Stem (2).xlsx" and on, in the new-workbook folder. It skips names
    // already given in this Release and files that have a lock file beside them.
    auto free_name = [&](const std::string& stem) {
        const fs::path folder(NewWorkbookFolder());
        // With no folder set and no temp value in the environment, TempFolder is asked only for
        // the reason to report.
        if (folder.empty()) {  // never the folder the program was started from
            std::string problem;
            shell::TempFolder(&problem);
            throw Error(kErrDefined, problem.empty() ? "No folder to save the new workbook in." : problem);
        }
        for (int n = 1;; ++n) {
            const std::string file =
                (folder / (n == 1 ? stem + ".xlsx" : stem + " (" + std::to_string(n) + ").xlsx")).string();
            if (!taken.count(file) && !WorkbookInUse(file)) {
                taken.insert(file);
                return file;
            }
        }
    };
    for (auto& b : books) {
        auto& impl = b->impl();
        if (impl.closed) continue;
        try {
            // A workbook saved in place is saved only when dirty. Any other is written to a new
            // file when dirty, or, when the application is visible, when it has never been saved,
            // so that it can be shown.
            if (impl.saves_in_place() && !impl.path.empty()) {
                if (impl.dirty) b->Save();
            } else if (impl.dirty || (visible_ && impl.path.empty())) {
                // The file is named after the first sheet, or after the workbook's own name when
                // it has no sheets.
                const std::string name = b->WorksheetCount() > 0 ? b->Worksheets(1)->Name() : b->Name();
                b->SaveAs(free_name(name));
            }
            if (visible_) to_show.push_back(b->FullName());
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        // Each workbook is closed whether or not its save failed.
        impl.closed = true;
    }
    for (const auto& file : to_show) {
        const auto r = shell::OpenDocument(file);
        // A document the shell cannot start becomes the failure only when no save failed before
        // it.
        if (!r.started && !failure)
            failure = std::make_exception_ptr(NotShown(file, shell::NotOpenedText(file, r, true)));
    }
    if (failure) std::rethrow_exception(failure);
}

void Application::Quit() {
    check_running();
    ended_ = true;
    // Quit closes every workbook without saving anything.
    for (auto& b : books_) b->impl().closed = true;
    books_.clear();
    active_ = nullptr;
}

// ---- files ------------------------------------------------------------------

bool SheetNamesMatch(const std::string& a, const std::string& b) {
    return detail::fold_case(a) == detail::fold_case(b);
}

std::string WorkbookLockFile(const std::string& path) {
    const fs::path p(path);
    const std::string name = p.filename().string();
    // Two lock-file names are looked for in the workbook's folder, ".~lock.NAME#" and "~$NAME"; an
    // error while checking counts as no lock.
    for (const fs::path& lock : {p.parent_path() / (".~lock." + name + "#"), p.parent_path() / ("~$" + name)}) {
        std::error_code ec;
        if (fs::exists(lock, ec)) return lock.string();
    }
    return "";
}

bool WorkbookInUse(const std::string& path) {
    return !WorkbookLockFile(path).empty();
}

namespace {
std::string& new_book_folder() {
    static std::string folder;
    return folder;
}
}  // namespace

void SetNewWorkbookFolder(const std::string& folder) {
    new_book_folder() = folder;
}

std::string NewWorkbookFolder() {
    // An empty setting falls back to the environment's temp value, which may itself be empty.
    return new_book_folder().empty() ? shell::Environ("temp") : new_book_folder();
}

std::string BackupName(const std::string& path) {
    const fs::path p(path);
    // "/d/Book.xlsx" gives "/d/Book.bak.xlsx".
    return (p.parent_path() / (p.stem().string() + ".bak" + p.extension().string())).string();
}

void require_file(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw Error(kErrDefined, "'" + path + "' could not be found.");
}

std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(kErrDefined, "'" + path + "' could not be opened: " + std::strerror(errno));
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw Error(kErrDefined, "'" + path + "' could not be read.");
    return ss.str();
}

void temp_beside(shell::OutputTemp& temp, const std::string& target) {
    if (!temp.Create(target)) throw_write_error(temp, target, temp.error(), std::strerror(temp.error()));
}

void throw_write_error(shell::OutputTemp& temp, const std::string& what, int err, const std::string& detail) {
    // The shell's cause for the target and error number wins; detail is used only when it gives
    // none. The temporary is discarded before the throw, so the target is left untouched.
    std::string cause = shell::OutputFailureCause(temp.target(), err);
    // Libraries that write the file report a full disk in their own terms
    // (libxlsxwriter: "Zip generic error ZIP_ERRNO"); the disk tells.
    if (cause.empty() && temp.fd() >= 0 && shell::DiskFullAt(temp.path())) cause = "the disk is full";
    temp.Discard();
    throw Error(kErrDefined, "Cannot write " + what + ": " + (cause.empty() ? detail : cause) + ".");
}

void commit_file(shell::OutputTemp& temp) {
    // The target is taken before Commit so that the error can name it.
    const std::string target = temp.target();
    if (!temp.Commit()) throw_write_error(temp, target, temp.error(), std::strerror(temp.error()));
}

void write_all(shell::OutputTemp& temp, const std::string& target, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // Writes until all bytes are out, since write may take only part of them; an interrupted
        // write is retried and any other error throws.
        const ssize_t n = ::write(temp.fd(), data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw_write_error(temp, target, errno, std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
}

void write_file_atomic(const std::string& target, const std::string& bytes) {
    // The target is replaced only by the commit; a failure before it discards the temporary.
    shell::OutputTemp temp;
    temp_beside(temp, target);
    write_all(temp, target, bytes.data(), bytes.size());
    commit_file(temp);
}

void copy_file_atomic(const std::string& source, const std::string& target) {
    write_file_atomic(target, read_whole_file(source));
}

// ---- palette ----------------------------------------------------------------

namespace {
constexpr int32_t kPalette[56] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
                                  0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
                                  0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
                                  0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
                                  0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
                                  0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
                                  0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
}  // namespace

int32_t PaletteColor(int16_t index) {
    // Indexes 1 to 56 give the palette's 0xRRGGBB value; any other index gives -1.
    return index >= 1 && index <= 56 ? kPalette[index - 1] : -1;
}

// Picks the palette entry with the least squared distance over red, green and blue. A tie keeps
// the lower index, since only a strictly smaller distance replaces it.
int16_t nearest_palette_index(int32_t rgb) {
    int16_t best = 1;
    long best_d = -1;
    for (int16_t i = 1; i <= 56; ++i) {
        const int32_t c = kPalette[i - 1];
        const long dr = ((c >> 16) & 255) - ((rgb >> 16) & 255);
        const long dg = ((c >> 8) & 255) - ((rgb >> 8) & 255);
        const long db = (c & 255) - (rgb & 255);
        const long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) best = i, best_d = d;
    }
    return best;
}

}  // namespace office
