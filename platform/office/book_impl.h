// The inside of workbooks and worksheets: one kind kept in memory and written
// anew (new workbooks, comma-separated files), one edited in its .xlsx package.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/office/spreadsheet.h"
#include "platform/shell/output_temp.h"

namespace office {

inline constexpr int32_t kErrDefined = 1004;
inline constexpr int32_t kErrSubscript = 9;
inline constexpr int32_t kErrTypeMismatch = 13;
inline constexpr int32_t kErrDisconnected = -2147417848;

struct Worksheet::Impl {
    virtual ~Impl() = default;

    std::weak_ptr<Workbook> book;
    std::string name;

    // The workbook, which must still be open.
    Workbook::Impl& owner() const;

    virtual CellValue get(int32_t row, int32_t column) = 0;
    virtual void put(int32_t row, int32_t column, const CellValue& value) = 0;
    virtual std::string format_at(int32_t row, int32_t column) = 0;
    virtual int16_t color_at(int32_t row, int32_t column) = 0;
    virtual void set_color(int32_t row, int32_t column, int16_t index) = 0;
    virtual void set_column_format(int32_t column, const std::string& format);
    virtual void autofit(int32_t column);
    virtual double column_width(int32_t column) const;
    // Sets the column's width in characters; false when it was left as it is.
    virtual bool widen_column(int32_t column, double chars) = 0;
};

struct Workbook::Impl {
    virtual ~Impl() = default;

    std::weak_ptr<Application> app;
    std::vector<WorksheetRef> sheets;  // the worksheets, in order
    std::string path;                  // its file; "" for a new one
    std::string new_name;              // "Book1" while it has no file
    bool closed = false;
    bool dirty = false;
    std::string note;  // ProgramNote

    // Index (from 1) of the active worksheet; 0 when the active sheet is no worksheet.
    virtual int32_t active_worksheet() const = 0;
    virtual void set_active(int32_t index) = 0;
    // Saving in place keeps the format of its file (false for a CSV or a new one).
    virtual bool saves_in_place() const = 0;
    // Writes the whole workbook to target, through a temporary file beside it.
    virtual void write(const std::string& target) = 0;
    // After a save under a new name: that file is the workbook's from now on.
    virtual void saved_as(const std::string& target) { path = target; }
};

// Kept in memory, written with libxlsxwriter.
WorkbookRef new_memory_book(const std::string& sheet_name);
// Each field read under its column's format (column_formats[0] for column
// A; none given: General).
WorkbookRef open_csv_book(const std::string& path, const std::vector<std::string>& column_formats = {});
// Edited in its package.
WorkbookRef open_package_book(const std::string& path);

// Files, all through temporary names beside their targets.
// Throws "'<path>' could not be found." unless path is a regular file.
void require_file(const std::string& path);
std::string read_whole_file(const std::string& path);
// Makes the temporary beside target that its new content is written to;
// throws, naming the cause, when target is read-only or its folder takes no
// files.
void temp_beside(shell::OutputTemp& temp, const std::string& target);
// Renames the written temporary onto its target.
void commit_file(shell::OutputTemp& temp);
// Throws "Cannot write <what>: <cause>" for a failed write of the temporary
// (err: the errno, 0 when unknown), the cause in words where it is known
// (a full disk, a read-only file, a folder that takes no files), else detail;
// the temporary is removed.
[[noreturn]] void throw_write_error(shell::OutputTemp& temp, const std::string& what, int err,
                                    const std::string& detail);
// Writes all of data to the temporary of the output `target`.
void write_all(shell::OutputTemp& temp, const std::string& target, const char* data, std::size_t size);
// Writes bytes to target atomically.
void write_file_atomic(const std::string& target, const std::string& bytes);
// Copies source to target atomically.
void copy_file_atomic(const std::string& source, const std::string& target);

// The package's bytes marked as written by the program, with note, in the
// package's comment (which replaces any other).
std::string mark_written(std::string bytes, const std::string& note);
// True when bytes are a package exactly as mark_written left it; note (when
// given) := its note.
bool written_by_program(const std::string& bytes, std::string* note);

// Standard palette: index 1..56 to 0xRRGGBB.
int16_t nearest_palette_index(int32_t rgb);

}  // namespace office
