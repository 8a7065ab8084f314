// Workbooks kept whole in memory: a new workbook, or a comma-separated file
// opened as one. They are written anew with libxlsxwriter.
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <map>
#include <tuple>

#include "platform/office/book_impl.h"
#include "platform/office/cell_format.h"
#include "platform/office/text_width.h"
#include "platform/text/c_locale.h"

namespace office {

namespace {

namespace fs = std::filesystem;

// The width, in characters, of a column with no width of its own; `column_width` falls back to it.
constexpr double kDefaultWidth = LXW_DEF_COL_WIDTH;

// One cell's value and its fill colour as a palette index, where 0 means no fill.
struct MemCell {
    CellValue value;
    int16_t color = 0;
    // A cell counts when it holds a value or a colour. `write_uncommitted` skips every other slot,
    // so a cleared, uncoloured cell leaves nothing in the file even though its slot stays in the
    // row vector.
    bool used() const { return value.kind != CellValue::Empty || color != 0; }
};

// A sheet kept whole in memory. A CSV file named in `pending_csv` is read into `rows` by the first
// call that needs the cells.
struct MemorySheet : Worksheet::Impl {
    // Each vector is as long as the highest column written in that row. The slots before that
    // column are default cells: empty and uncoloured.
    std::map<int32_t, std::vector<MemCell>> rows;  // a row's cells by column - 1
    // Formats are kept per column only; a column missing here is "General".
    std::map<int32_t, std::string> column_formats;
    // Widths in characters for columns that have one; any other column has `kDefaultWidth`.
    std::map<int32_t, double> widths;
    std::string pending_csv;  // the file still to be read, on first use
    // Each column's widest shown text, measured while the file is read, so
    // that fitting a width costs no second pass; stale once a cell or a
    // format changes after the read.
    bool measure_on_load = false;
    // Set by `load()` from `measure_on_load`; cleared by `put` and `set_column_format`. `autofit`
    // uses `loaded_widest` only while this is true.
    bool loaded_widths_current = false;
    std::vector<double> loaded_widest;  // by column - 1

    // Turns one CSV field into a value through its column's format and stores it, measuring its
    // shown width when asked to.
    void load_field(int32_t row, int32_t column, const std::string& field);

    // Reads `pending_csv` once, if it is set; does nothing on every later call.
    void load();

    // Null when the row is missing or shorter than the column. The pointer is good only until that
    // row's vector grows.
    MemCell* find(int32_t row, int32_t column) {
        load();
        auto r = rows.find(row);
        if (r == rows.end() || r->second.size() < static_cast<size_t>(column)) return nullptr;
        return &r->second[static_cast<size_t>(column - 1)];
    }

    // Creates the row and widens it as needed, without calling `load()`; callers load first, or
    // are the loader itself.
    MemCell& cell(int32_t row, int32_t column) {
        auto& cells = rows[row];
        if (cells.size() < static_cast<size_t>(column)) cells.resize(static_cast<size_t>(column));
        return cells[static_cast<size_t>(column - 1)];
    }

    // Loads the file first through `find`.
    CellValue get(int32_t row, int32_t column) override {
        const MemCell* c = find(row, column);
        if (!c) return CellValue{};
        CellValue v = c->value;
        // a number under a date format is a date, as in a workbook read back
        if (v.kind == CellValue::Number && detail::serial_in_calendar(v.number) &&
            detail::is_date_format(format_at(row, column)))
            v.kind = CellValue::Date;
        return v;
    }

    // Text is made XML-safe before it is cut, so the character limit counts characters of the
    // cleaned text.
    void put(int32_t row, int32_t column, const CellValue& value) override {
        load();
        loaded_widths_current = false;
        CellValue v = value;
        if (v.kind == CellValue::Text) v.text = detail::cut_to_cell(detail::xml_safe(v.text));
        // Clearing keeps the cell's colour and slot, and never creates a row for a cell that does
        // not exist.
        if (v.kind == CellValue::Empty) {
            if (MemCell* c = find(row, column)) c->value = v;
            return;
        }
        cell(row, column).value = std::move(v);
    }

    // The row plays no part: every cell of a column has that column's format.
    std::string format_at(int32_t, int32_t column) override {
        auto f = column_formats.find(column);
        return f == column_formats.end() ? "General" : f->second;
    }

    int16_t color_at(int32_t row, int32_t column) override {
        const MemCell* c = find(row, column);
        return c ? c->color : 0;
    }

    // Taking the colour off a cell that does not exist changes nothing, so no row is created for
    // it.
    void set_color(int32_t row, int32_t column, int16_t index) override {
        load();
        if (index == 0 && !find(row, column)) return;
        cell(row, column).color = index;
    }

    // Values already stored keep their kind. Their shown text may change, so widths measured on
    // load go stale.
    void set_column_format(int32_t column, const std::string& format) override {
        load();
        loaded_widths_current = false;
        column_formats[column] = detail::xml_safe(format);
    }

    // Sets the width to the widest shown text in the column, or drops a set width when nothing in
    // the column shows. Example: `loaded_widest` has 3 entries and column 5 is fitted; `widest`
    // stays 0, so column 5 goes back to `kDefaultWidth`.
    void autofit(int32_t column) override {
        load();
        double widest = 0;
        if (loaded_widths_current) {
            if (static_cast<size_t>(column) <= loaded_widest.size())
                widest = loaded_widest[static_cast<size_t>(column - 1)];
            if (widest == 0)
                widths.erase(column);
            else
                widths[column] = widest;
            return;
        }
        // Row 1 stands for the whole column, since formats are per column.
        const std::string format = format_at(1, column);
        for (const auto& [r, cells] : rows) {
            if (cells.size() < static_cast<size_t>(column)) continue;
            const std::string shown = detail::shown_text(cells[static_cast<size_t>(column - 1)].value, format);
            if (!shown.empty()) widest = std::max(widest, WorkbookColumnWidth(shown));
        }
        if (widest == 0)
            widths.erase(column);
        else
            widths[column] = widest;
    }

    // Needs no `load()`: reading the file never sets widths.
    double column_width(int32_t column) const override {
        auto w = widths.find(column);
        return w == widths.end() ? kDefaultWidth : w->second;
    }

    // Takes the width as given, with no check on hidden or narrow columns, and always reports
    // success.
    bool widen_column(int32_t column, double chars) override {
        load();
        widths[column] = chars;
        return true;
    }
};

// Fields of a comma-separated file as the program's CSV reader cuts them: a
// field whose first character after its blanks is a quote runs to the
// closing quote ("" is one quote) and may hold separators and line breaks,
// the text after that quote staying in the field; any other quote is a plain
// character; CR LF, LF and CR end a record.
void read_csv(const std::string& bytes, MemorySheet& sheet) {
    // Rows and columns count from 1.
    int32_t row = 1, column = 1;
    size_t i = 0;
    const size_t n = bytes.size();
    std::string field;
    // Tells a record that has only empty fields from a blank line. A blank line adds no cells but
    // still uses up a row number, so "a\n\nb" puts b in row 3.
    bool any_in_record = false;
    bool at_start = true;  // only blanks so far in this field
    // Fields past `kMaxColumns` or `kMaxRows`, and empty fields, store nothing, but the column
    // still advances. So "a,,b" puts b in column 3.
    auto end_field = [&]() {
        if (column <= kMaxColumns && row <= kMaxRows && !field.empty()) sheet.load_field(row, column, field);
        field.clear();
        ++column;
        at_start = true;
    };
    while (i < n) {
        const char c = bytes[i];
        // A quote opens a quoted field only after blanks alone. `  "a,b"x` gives the field `a,b`
        // followed by x, because the text after the closing quote is kept.
        if (c == '"' && at_start) {
            field.clear();  // the blanks before the quote
            at_start = false;
            ++i;
            // A quote that never closes runs the field to the end of the bytes.
            while (i < n) {
                if (bytes[i] == '"') {
                    if (i + 1 < n && bytes[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += bytes[i++];
            }
            any_in_record = true;
            continue;
        }
        if (c == ',') {
            end_field();
            any_in_record = true;
            ++i;
        } else if (c == '\r' || c == '\n') {
            // A line break inside a quoted field never reaches here: the inner loop takes it into
            // the field.
            if (any_in_record || !field.empty()) end_field();
            field.clear();
            at_start = true;
            ++row;
            column = 1;
            any_in_record = false;
            // CR LF counts as one break; a lone CR or a lone LF is one too.
            i += (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ? 2 : 1;
        } else {
            // Blanks before a field's first other character stay in the field: " c" is stored as "
            // c".
            if (c != ' ') at_start = false;
            field += c;
            any_in_record = true;
            ++i;
        }
    }
    // The last record needs no line break after it.
    if (any_in_record || !field.empty()) end_field();
}

void MemorySheet::load_field(int32_t row, int32_t column, const std::string& field) {
    // The column formats are set before the file is read, so each field is converted under the
    // format the caller gave.
    const std::string& format = format_at(row, column);
    CellValue v = detail::convert_text(field, format);
    // The same cleaning as `put`, so a loaded text and an assigned text end up the same.
    if (v.kind == CellValue::Text) v.text = detail::cut_to_cell(detail::xml_safe(v.text));
    if (measure_on_load) {
        const std::string shown = detail::shown_text(v, format);
        if (!shown.empty()) {
            if (loaded_widest.size() < static_cast<size_t>(column)) loaded_widest.resize(static_cast<size_t>(column));
            double& widest = loaded_widest[static_cast<size_t>(column - 1)];
            widest = std::max(widest, WorkbookColumnWidth(shown));
        }
    }
    cell(row, column).value = std::move(v);
}

void MemorySheet::load() {
    if (pending_csv.empty()) return;
    // Moving leaves `pending_csv` in an unspecified state. Clearing it makes every later call
    // return at once, even when reading the file throws.
    const std::string path = std::move(pending_csv);
    pending_csv.clear();
    std::string bytes = read_whole_file(path);
    // a UTF-8 byte order mark says how the file is written; it is no part of the first field
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    read_csv(bytes, *this);
    // The measured widths are current only when they were measured during this read.
    loaded_widths_current = measure_on_load;
}

struct MemoryBook : Workbook::Impl {
    // The active sheet's number, counted from 1.
    int32_t active = 1;
    // True while the book still stands for a CSV file, which cannot be saved in place as a
    // workbook; `saved_as` turns it off.
    bool csv_source = false;

    int32_t active_worksheet() const override { return active; }
    void set_active(int32_t index) override { active = index; }
    bool saves_in_place() const override { return !csv_source; }
    void saved_as(const std::string& target) override {
        path = target;
        csv_source = false;
    }
    // The target is handed to `commit_file` only after the whole workbook has been written to the
    // temp file; an exception stops before that.
    void write(const std::string& target) override {
        shell::OutputTemp temp;
        write_uncommitted(temp, target);
        commit_file(temp);
    }
    // The whole workbook written to temp, made beside target and left there.
    void write_uncommitted(shell::OutputTemp& temp, const std::string& target);
};

// Turns a libxlsxwriter error code into an `Error` naming the step that failed.
void check_lxw(lxw_error err, const std::string& what) {
    if (err != LXW_NO_ERROR) throw Error(kErrDefined, what + ": " + lxw_strerror(err));
}

void MemoryBook::write_uncommitted(shell::OutputTemp& temp, const std::string& target) {
    const text::CNumericScope c_numbers;  // libxlsxwriter prints numbers with printf
    temp_beside(temp, target);
    lxw_workbook_options options{};
    // `std::map` iterates rows in ascending order and each row's cells by column, which is the
    // order the constant-memory mode needs.
    options.constant_memory = LXW_TRUE;  // rows are written in order
    // Cleared so that the value read after a failure belongs to this call.
    errno = 0;
    lxw_workbook* wb = workbook_new_opt(temp.path().c_str(), &options);
    if (!wb) throw_write_error(temp, "workbook " + target, errno, "the workbook cannot be made");
    try {
        // One libxlsxwriter format for each distinct (code, colour, date) triple, reused by every
        // cell that has it. Null stands for the default format.
        std::map<std::tuple<std::string, int16_t, bool>, lxw_format*> formats;
        auto format_for = [&](const std::string& code, int16_t color, bool date) -> lxw_format* {
            const auto key = std::make_tuple(code, color, date);
            auto f = formats.find(key);
            if (f != formats.end()) return f->second;
            lxw_format* fmt = nullptr;
            // A "General", uncoloured, non-date cell gets no format at all.
            if (code != "General" || color != 0 || date) {
                fmt = workbook_add_format(wb);
                // A Date value under a column format that is not a date format gets "yyyy-mm-dd",
                // so it still shows as a date.
                if (date && !detail::is_date_format(code))
                    format_set_num_format(fmt, "yyyy-mm-dd");
                else if (code != "General")
                    format_set_num_format(fmt, code.c_str());
                if (color != 0) {
                    format_set_pattern(fmt, LXW_PATTERN_SOLID);
                    format_set_bg_color(fmt, static_cast<lxw_color_t>(PaletteColor(color)));
                }
            }
            formats[key] = fmt;
            return fmt;
        };
        for (size_t s = 0; s < sheets.size(); ++s) {
            auto& sheet = static_cast<MemorySheet&>(sheets[s]->impl());
            // Reads any pending CSV file, so every sheet is complete before it is written.
            sheet.load();
            lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.name.c_str());
            if (!ws) throw Error(kErrDefined, "Cannot add worksheet " + sheet.name);
            // `s` counts from 0 and `active` from 1.
            if (static_cast<int32_t>(s + 1) == active) worksheet_activate(ws);
            // Every column with a format, a width or both gets exactly one `worksheet_set_column`,
            // before any row is written.
            std::map<int32_t, bool> columns;
            for (const auto& [c, f] : sheet.column_formats) columns[c] = true;
            for (const auto& [c, w] : sheet.widths) columns[c] = true;
            for (const auto& [c, unused] : columns) {
                const auto col = static_cast<lxw_col_t>(c - 1);
                check_lxw(worksheet_set_column(ws, col, col, sheet.column_width(c),
                                               format_for(sheet.format_at(1, c), 0, false)),
                          "column format");
            }
            for (const auto& [r, cells] : sheet.rows) {
                const auto row = static_cast<lxw_row_t>(r - 1);
                // `i` is the column number minus 1, as `rows` stores it.
                for (size_t i = 0; i < cells.size(); ++i) {
                    const MemCell& cell = cells[i];
                    if (!cell.used()) continue;
                    const auto c = static_cast<int32_t>(i + 1);
                    const auto col = static_cast<lxw_col_t>(i);
                    const std::string code = sheet.format_at(r, c);
                    const CellValue& v = cell.value;
                    lxw_format* fmt = format_for(code, cell.color, v.kind == CellValue::Date);
                    lxw_error err = LXW_NO_ERROR;
                    switch (v.kind) {
                        case CellValue::Empty:
                            err = worksheet_write_blank(ws, row, col, fmt);
                            break;
                        case CellValue::Number:
                        case CellValue::Date:
                            err = worksheet_write_number(ws, row, col, v.number, fmt);
                            break;
                        case CellValue::Boolean:
                            // Booleans hold their value in `number`; any value other than 0 is
                            // true.
                            err = worksheet_write_boolean(ws, row, col, v.number != 0, fmt);
                            break;
                        case CellValue::Text:
                        case CellValue::ErrorValue:
                            err = worksheet_write_string(ws, row, col, v.text.c_str(), fmt);
                            break;
                    }
                    check_lxw(err, "cell " + detail::column_letters(c) + std::to_string(r) + " of " + sheet.name);
                }
            }
        }
    } catch (...) {
        // Closes the workbook before the error goes on.
        workbook_close(wb);
        throw;
    }
    // `workbook_close` writes the file, so its `errno` is taken fresh here.
    errno = 0;
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR) throw_write_error(temp, "workbook " + target, errno, lxw_strerror(err));
}

}  // namespace

WorkbookRef new_memory_book(const std::string& sheet_name) {
    auto impl = std::make_unique<MemoryBook>();
    auto sheet = std::make_unique<MemorySheet>();
    sheet->name = sheet_name;
    impl->sheets.push_back(std::make_shared<Worksheet>(std::move(sheet)));
    auto book = std::make_shared<Workbook>(std::move(impl));
    // Each sheet is given its book once the shared `Workbook` exists.
    for (auto& s : book->impl().sheets) s->impl().book = book;
    return book;
}

// The temp file stays owned here until `Commit` hands it to `commit_file`.
StagedWorkbook::StagedWorkbook() : temp_(std::make_unique<shell::OutputTemp>()) {}
StagedWorkbook::~StagedWorkbook() = default;
StagedWorkbook::StagedWorkbook(StagedWorkbook&&) noexcept = default;
StagedWorkbook& StagedWorkbook::operator=(StagedWorkbook&&) noexcept = default;

void StagedWorkbook::Commit() {
    commit_file(*temp_);
}

// Converts a CSV file into a workbook written beside the target, fitting the width of every column
// that has a format, and leaves the file to be committed by the caller.
StagedWorkbook StageCsvAsWorkbook(const std::string& csv, const std::string& target,
                                  const std::vector<std::string>& column_formats) {
    WorkbookRef book = open_csv_book(fs::absolute(csv).string(), column_formats);
    auto& impl = static_cast<MemoryBook&>(book->impl());
    auto& sheet = static_cast<MemorySheet&>(impl.sheets[0]->impl());
    // Must be set before the first call that loads. The first `autofit` below reads the file and
    // measures every column in that one pass, so each later `autofit` only looks up
    // `loaded_widest`.
    sheet.measure_on_load = true;
    for (size_t c = 1; c <= column_formats.size() && c <= static_cast<size_t>(kMaxColumns); ++c)
        sheet.autofit(static_cast<int32_t>(c));
    StagedWorkbook staged;
    impl.write_uncommitted(*staged.temp_, fs::absolute(target).string());
    return staged;
}

// The file is only noted here; its cells are read when they are first needed.
WorkbookRef open_csv_book(const std::string& path, const std::vector<std::string>& column_formats) {
    require_file(path);
    auto book = new_memory_book("Sheet1");
    auto& impl = static_cast<MemoryBook&>(book->impl());
    impl.path = path;
    impl.csv_source = true;
    auto& sheet = static_cast<MemorySheet&>(impl.sheets[0]->impl());
    // "General" needs no entry, since `format_at` gives it for every column missing from the map.
    // Formats past `kMaxColumns` are ignored.
    for (size_t i = 0; i < column_formats.size() && i < static_cast<size_t>(kMaxColumns); ++i)
        if (column_formats[i] != "General")
            sheet.column_formats[static_cast<int32_t>(i + 1)] = detail::xml_safe(column_formats[i]);
    sheet.pending_csv = path;
    // The sheet takes the file's name without its extension: "data.csv" gives "data".
    impl.sheets[0]->SetName(fs::path(path).stem().string());
    // The book starts out unchanged.
    impl.dirty = false;
    return book;
}

}  // namespace office
