#include "platform/db/db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/db/db_internal.h"
#include "platform/db/jet_import.h"
#include "platform/db/jet_values.h"
#include "platform/db/sql_rewrite.h"
#include "platform/text/text_case.h"

namespace db {

namespace internal {

using text::ascii_iequal;

std::string quote_name(std::string_view name) {
    std::string q = "\"";
    for (char c : name) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

[[noreturn]] void unrecognized(const std::string& path, const std::string& cause) {
    throw Error(kErrUnrecognizedFormat,
                "Unrecognized database format '" + path + "'." + (cause.empty() ? "" : " " + cause));
}

namespace {

// Marks the message of a refused table's stand-in.
constexpr std::string_view kRefusedMark = "refused: ";

}  // namespace

[[noreturn]] void query_error(sqlite3* db, std::string_view sql) {
    std::string msg = sqlite3_errmsg(db);
    auto after = [&](const char* prefix) { return msg.substr(std::strlen(prefix)); };
    if (msg.starts_with(kRefusedMark)) throw Error(kErrUnrecognizedFormat, msg.substr(kRefusedMark.size()));
    if (msg == "Overflow") throw Error(kErrOverflow, "Overflow");
    if (msg == "Type mismatch") throw Error(kErrTypeMismatch, "Type mismatch");
    if (msg.rfind("no such table: ", 0) == 0)
        throw Error(kErrNoSuchTable, "Cannot find the input table or query '" + after("no such table: ") + "'.");
    if (msg.rfind("no such column: ", 0) == 0)
        throw Error(kErrNoSuchColumn, "Unknown field name: '" + after("no such column: ") + "'.");
    throw Error(kErrSyntax, "Error in query: " + msg + " in '" + std::string(sql) + "'.");
}

sqlite3* open_sqlite(const std::string& file, int flags, const std::string& shown_path) {
    sqlite3* db = nullptr;
    // A connection is used by one thread at a time, so SQLite's own locking
    // of every call is not needed.
    if (sqlite3_open_v2(file.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        unrecognized(shown_path, msg);
    }
    sqlite3_busy_timeout(db, 10000);
    return db;
}

bool schema_readable(sqlite3* db, int* app_id, int* version) {
    auto one = [&](const char* sql, int* out) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return false;
        bool ok = sqlite3_step(st) == SQLITE_ROW;
        if (ok && out) *out = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        return ok;
    };
    if (!one("SELECT count(*) FROM sqlite_master", nullptr)) return false;
    if (app_id && !one("PRAGMA application_id", app_id)) return false;
    if (version && !one("PRAGMA user_version", version)) return false;
    return true;
}

bool is_view(sqlite3* db, const std::string& name) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'view' AND name = ?1 COLLATE NOCASE", -1, &st,
                           nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(st, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
}

}  // namespace internal

namespace {

namespace fs = std::filesystem;
using namespace internal;

// CINT and CLNG: Jet's conversions, halves going to the even neighbour.
void convert_whole(sqlite3_context* ctx, sqlite3_value* arg, double lo, double hi) {
    int type = sqlite3_value_numeric_type(arg);
    if (type == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    double x;
    if (type == SQLITE_INTEGER) {
        x = static_cast<double>(sqlite3_value_int64(arg));
    } else if (type == SQLITE_FLOAT) {
        x = sqlite3_value_double(arg);
    } else {
        sqlite3_result_error(ctx, "Type mismatch", -1);
        return;
    }
    double r = detail::round_half_even(x);
    if (!(r >= lo && r <= hi)) {
        sqlite3_result_error(ctx, "Overflow", -1);
        return;
    }
    sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(r));
}

void sql_cint(sqlite3_context* ctx, int, sqlite3_value** argv) {
    convert_whole(ctx, argv[0], -32768.0, 32767.0);
}
void sql_clng(sqlite3_context* ctx, int, sqlite3_value** argv) {
    convert_whole(ctx, argv[0], -2147483648.0, 2147483647.0);
}

// What a refused table's stand-in calls: fails with the reason given.
void sql_refused(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto* reason = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    sqlite3_result_error(ctx, (std::string(kRefusedMark) + (reason ? reason : "")).c_str(), -1);
}

void register_functions(sqlite3* db) {
    sqlite3_create_function(db, detail::kRefusedFunction, 1, SQLITE_UTF8, nullptr, sql_refused, nullptr, nullptr);
    sqlite3_create_function(db, "CINT", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sql_cint, nullptr, nullptr);
    sqlite3_create_function(db, "CLNG", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sql_clng, nullptr, nullptr);
}


void prepare_connection(sqlite3* db, PageReads pages = PageReads::Mapped) {
    // Pages are read through a memory map rather than a read call each
    // unless the open asks otherwise: the large geometry tables are read a
    // segment at a time.
    sqlite3_exec(db,
                 pages == PageReads::Mapped ? "PRAGMA query_only=1; PRAGMA mmap_size=2147418112"
                                            : "PRAGMA query_only=1; PRAGMA mmap_size=0",
                 nullptr, nullptr, nullptr);
    register_functions(db);
}

enum class FileKind { Sqlite, Jet, Other };

FileKind sniff(int fd) {
    unsigned char head[32] = {};
    ssize_t n = ::pread(fd, head, sizeof head, 0);
    if (n >= 16 && std::memcmp(head, "SQLite format 3\0", 16) == 0) return FileKind::Sqlite;
    if (n >= 20 && head[0] == 0 &&
        (std::memcmp(head + 4, "Standard Jet DB", 15) == 0 || std::memcmp(head + 4, "Standard ACE DB", 15) == 0))
        return FileKind::Jet;
    return FileKind::Other;
}

// Number text as VB's CStr gives it: up to `digits` significant digits.
std::string number_text(double x, int digits) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, digits);
    std::string s(buf, r.ptr);
    for (char& c : s)
        if (c == 'e') c = 'E';
    return s;
}

}  // namespace

// ---------------------------------------------------------------- Recordset

namespace {

struct Cell {
    enum Kind : std::uint8_t { Null, Int, Real, Text, Blob } kind = Null;
    std::int64_t i = 0;
    double d = 0;
    std::string s;
};

enum class ColumnKind : std::uint8_t { Plain, Single, Boolean };

}  // namespace

struct Recordset::Impl {
    std::vector<std::string> names;
    std::vector<ColumnKind> kinds;
    std::vector<Cell> cells;  // row after row
    long rows = 0;
    long pos = 0;

    const Cell& cell(int col) const {
        if (pos >= rows) throw Error(kErrNoCurrentRecord, "No current record.");
        return cells[static_cast<std::size_t>(pos) * names.size() + static_cast<std::size_t>(col)];
    }
};

Recordset::Recordset() : impl_(std::make_unique<Impl>()) {}
Recordset::Recordset(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;
Recordset::~Recordset() = default;

bool Recordset::eof() const {
    return impl_->pos >= impl_->rows;
}
bool Recordset::bof() const {
    return impl_->rows == 0;
}
void Recordset::move_next() {
    if (eof()) throw Error(kErrNoCurrentRecord, "No current record.");
    ++impl_->pos;
}
void Recordset::move_first() {
    impl_->pos = 0;
}
void Recordset::move_last() {
    impl_->pos = impl_->rows > 0 ? impl_->rows - 1 : 0;
}
long Recordset::record_count() const {
    return impl_->rows;
}
long Recordset::absolute_position() const {
    return eof() ? -1 : impl_->pos;
}
int Recordset::field_count() const {
    return static_cast<int>(impl_->names.size());
}

Field Recordset::field(int index) const {
    if (index < 0 || index >= field_count())
        throw Error(kErrItemNotFound, "Item not found in this collection (field " + std::to_string(index) + ").");
    return Field(this, index);
}

namespace {
int find_field(const std::vector<std::string>& names, std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (ascii_iequal(names[i], name)) return static_cast<int>(i);
    // "Table.Field" names the field as the query gives it.
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos) return find_field(names, name.substr(dot + 1));
    return -1;
}
}  // namespace

Field Recordset::field(std::string_view name) const {
    int i = find_field(impl_->names, name);
    if (i < 0) throw Error(kErrItemNotFound, "Item not found in this collection: '" + std::string(name) + "'.");
    return Field(this, i);
}

bool Recordset::has_field(std::string_view name) const {
    return find_field(impl_->names, name) >= 0;
}
std::vector<std::string> Recordset::field_names() const {
    return impl_->names;
}

// -------------------------------------------------------------------- Field

const std::string& Field::name() const {
    return rs_->impl_->names[static_cast<std::size_t>(index_)];
}

bool Field::is_null() const {
    return rs_->impl_->cell(index_).kind == Cell::Null;
}

std::string Field::as_text() const {
    const Cell& c = rs_->impl_->cell(index_);
    ColumnKind kind = rs_->impl_->kinds[static_cast<std::size_t>(index_)];
    switch (c.kind) {
        case Cell::Null:
            return "";
        case Cell::Int:
            if (kind == ColumnKind::Boolean) return c.i ? "True" : "False";
            return std::to_string(c.i);
        case Cell::Real:
            return number_text(c.d, kind == ColumnKind::Single ? 7 : 15);
        default:
            return c.s;
    }
}

namespace {
bool text_number(const std::string& s, double& out) {
    std::size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    if (b == std::string::npos) return false;
    const char* first = s.data() + b;
    const char* last = s.data() + e + 1;
    if (*first == '+') ++first;
    auto [p, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && p == last;
}
}  // namespace

double Field::as_double() const {
    const Cell& c = rs_->impl_->cell(index_);
    switch (c.kind) {
        case Cell::Null:
            throw Error(kErrInvalidUseOfNull, "Invalid use of Null");
        case Cell::Int:
            return static_cast<double>(c.i);
        case Cell::Real:
            return c.d;
        default: {
            double d;
            if (c.kind == Cell::Text && text_number(c.s, d)) return d;
            throw Error(kErrTypeMismatch, "Type mismatch");
        }
    }
}

std::int64_t Field::as_long() const {
    const Cell& c = rs_->impl_->cell(index_);
    if (c.kind == Cell::Int) return c.i;
    double r = detail::round_half_even(as_double());
    if (!(r >= -9.2e18 && r <= 9.2e18)) throw Error(kErrOverflow, "Overflow");
    return static_cast<std::int64_t>(r);
}

float Field::as_single() const {
    double d = as_double();
    if (std::fabs(d) > std::numeric_limits<float>::max() && std::isfinite(d)) throw Error(kErrOverflow, "Overflow");
    return static_cast<float>(d);
}

bool Field::as_bool() const {
    const Cell& c = rs_->impl_->cell(index_);
    if (c.kind == Cell::Text) {
        if (ascii_iequal(c.s, "true")) return true;
        if (ascii_iequal(c.s, "false")) return false;
    }
    return as_double() != 0;
}

DateTime Field::as_date() const {
    const Cell& c = rs_->impl_->cell(index_);
    DateTime d;
    switch (c.kind) {
        case Cell::Null:
            throw Error(kErrInvalidUseOfNull, "Invalid use of Null");
        case Cell::Text:
            if (detail::parse_date(c.s, d)) return d;
            break;
        case Cell::Int:
        case Cell::Real:
            if (detail::date_from_serial(c.kind == Cell::Int ? static_cast<double>(c.i) : c.d, d)) return d;
            break;
        default:
            break;
    }
    throw Error(kErrTypeMismatch, "Type mismatch");
}

// ----------------------------------------------------------------- Database

namespace {

// Who has which file open in this program. Every open is read-only, so other
// programs reading the same file do no harm and are not kept out; within the
// program an exclusive open stands alone, as Jet has it.
class OpenFiles {
public:
    using Key = std::pair<dev_t, ino_t>;
    bool take(Key k, OpenMode mode) {
        std::lock_guard<std::mutex> g(m_);
        auto& u = users_[k];
        if (u.exclusive || (mode == OpenMode::Exclusive && u.shared > 0)) {
            if (!u.exclusive && u.shared == 0) users_.erase(k);
            return false;
        }
        if (mode == OpenMode::Exclusive)
            u.exclusive = true;
        else
            ++u.shared;
        return true;
    }
    void give_back(Key k, OpenMode mode) {
        std::lock_guard<std::mutex> g(m_);
        auto it = users_.find(k);
        if (it == users_.end()) return;
        if (mode == OpenMode::Exclusive)
            it->second.exclusive = false;
        else
            --it->second.shared;
        if (!it->second.exclusive && it->second.shared <= 0) users_.erase(it);
    }

private:
    struct Users {
        int shared = 0;
        bool exclusive = false;
    };
    std::mutex m_;
    std::map<Key, Users> users_;
};

// Never destroyed: a database held in a static object may close after the
// other statics are gone at exit, and must still find the registry.
OpenFiles& open_files() {
    static OpenFiles* files = new OpenFiles;
    return *files;
}

}  // namespace

struct Database::Impl {
    std::string path;
    std::string cache;  // the copy's file, when the data come from a Jet file
    sqlite3* db = nullptr;
    int fd = -1;
    bool registered = false;
    OpenFiles::Key key{};
    OpenMode mode = OpenMode::Shared;
    PageReads pages = PageReads::Mapped;
    // Queries with parameters, prepared once on this connection.
    std::map<std::string, sqlite3_stmt*, std::less<>> prepared;

    void forget_prepared() {
        for (auto& [sql, st] : prepared) sqlite3_finalize(st);
        prepared.clear();
    }
    ~Impl() {
        forget_prepared();
        if (db) sqlite3_close(db);
        if (fd >= 0) ::close(fd);
        if (registered) open_files().give_back(key, mode);
    }
};

Database::Database() = default;
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::~Database() = default;

bool Database::is_open() const {
    return impl_ && impl_->db;
}
void Database::close() {
    impl_.reset();
}
const std::string& Database::path() const {
    static const std::string none;
    return impl_ ? impl_->path : none;
}
bool Database::is_cached_copy() const {
    return impl_ && !impl_->cache.empty();
}
Database Database::open(const std::string& path, OpenMode mode, const std::vector<Index>& indexes,
                        PageReads pages) {
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->pages = pages;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) throw Error(kErrFileNotFound, "Could not find file '" + path + "'.");
        unrecognized(path, std::string("It cannot be read: ") + std::strerror(errno) + ".");
    }
    if (!S_ISREG(st.st_mode)) unrecognized(path, "It is not a file.");
    impl->key = {st.st_dev, st.st_ino};
    impl->mode = mode;
    if (!open_files().take(impl->key, mode))
        throw Error(kErrFileInUse, "Could not use '" + path + "'; file already in use.");
    impl->registered = true;
    impl->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (impl->fd < 0) unrecognized(path, std::string("It cannot be read: ") + std::strerror(errno) + ".");

    switch (sniff(impl->fd)) {
        case FileKind::Sqlite:
            impl->db = open_sqlite(path, SQLITE_OPEN_READONLY, path);
            if (!schema_readable(impl->db)) unrecognized(path, sqlite3_errmsg(impl->db));
            break;
        case FileKind::Jet: {
            // Read no further than the header when the file is protected.
            std::vector<std::uint8_t> header(4096);
            ssize_t n = ::pread(impl->fd, header.data(), header.size(), 0);
            switch (detail::jet_protection(header.data(), n > 0 ? static_cast<std::size_t>(n) : 0)) {
                case detail::Protection::Password:
                    throw Error(kErrNotValidPassword, "Not a valid password. The database '" + path +
                                                          "' is protected by a password; remove the password "
                                                          "in Access to read it here.");
                case detail::Protection::Encrypted:
                    unrecognized(path, "It is encrypted; decrypt it in Access to read it here.");
                case detail::Protection::None:
                    break;
            }
            impl->cache = cached_copy(path, st, indexes);
            impl->db = open_copy(impl->cache, path);
            break;
        }
        case FileKind::Other:
            unrecognized(path, "");
    }
    prepare_connection(impl->db, pages);
    Database d;
    d.impl_ = std::move(impl);
    return d;
}

Database Database::another_connection() const {
    if (!is_open()) throw Error(kErrNotOpen, "No database is open.");
    auto impl = std::make_unique<Impl>();
    impl->path = impl_->path;
    impl->cache = impl_->cache;
    impl->mode = impl_->mode;
    impl->pages = impl_->pages;
    impl->db = impl->cache.empty() ? open_sqlite(impl->path, SQLITE_OPEN_READONLY, impl->path)
                                   : open_copy(impl->cache, impl->path);
    prepare_connection(impl->db, impl->pages);
    Database d;
    d.impl_ = std::move(impl);
    return d;
}

namespace {

// Runs a query, handing each row's cells to `row` in turn; `rs` receives the
// column names and kinds first.
// A NUL can only have come into a query with a value; SQLite would read the
// text only up to it.
[[noreturn]] void nul_in_query(std::string_view sql, std::size_t at) {
    std::size_t begin = sql.rfind('\'', at), end = sql.find('\'', at);
    begin = begin == std::string_view::npos ? at : begin + 1;
    if (end == std::string_view::npos) end = sql.size();
    std::string value;
    for (char c : sql.substr(begin, std::min<std::size_t>(end - begin, 200))) value += c ? std::string(1, c) : "<NUL>";
    throw Error(kErrTypeMismatch, "Type mismatch: the text value '" + value +
                                      "' holds a NUL character (byte 0), which a text value cannot hold.");
}

sqlite3_stmt* prepare_query(sqlite3* db, std::string_view sql) {
    if (auto at = sql.find('\0'); at != std::string_view::npos) nul_in_query(sql, at);
    std::string text = detail::rewrite_jet_sql(sql);
    const char* tail = text.c_str();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, tail, static_cast<int>(text.size()), &st, &tail) != SQLITE_OK) query_error(db, sql);
    if (!st) throw Error(kErrSyntax, "Error in query: no statement in '" + std::string(sql) + "'.");
    return st;
}

template <typename RowFn>
void read_rows(sqlite3* db, sqlite3_stmt* st, std::string_view sql, Recordset::Impl& rs, RowFn&& row);

template <typename RowFn>
void run_query(sqlite3* db, std::string_view sql, Recordset::Impl& rs, RowFn&& row) {
    sqlite3_stmt* st = prepare_query(db, sql);
    struct Finalizer {
        sqlite3_stmt* st;
        ~Finalizer() { sqlite3_finalize(st); }
    } fin{st};
    read_rows(db, st, sql, rs, std::forward<RowFn>(row));
}

// The rows of a prepared statement, its column names and kinds into `rs`
// first.
template <typename RowFn>
void read_rows(sqlite3* db, sqlite3_stmt* st, std::string_view sql, Recordset::Impl& rs, RowFn&& row) {
    const int ncols = sqlite3_column_count(st);
    for (int i = 0; i < ncols; ++i) {
        const char* n = sqlite3_column_name(st, i);
        rs.names.emplace_back(n ? n : "");
        const char* decl = sqlite3_column_decltype(st, i);
        ColumnKind k = ColumnKind::Plain;
        if (decl && ascii_iequal(decl, "FLOAT"))
            k = ColumnKind::Single;
        else if (decl && ascii_iequal(decl, "BOOLEAN"))
            k = ColumnKind::Boolean;
        rs.kinds.push_back(k);
    }
    for (;;) {
        int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) query_error(db, sql);
        Cell* cells = row();
        for (int i = 0; i < ncols; ++i) {
            Cell& c = cells[i];
            c.kind = Cell::Null;
            switch (sqlite3_column_type(st, i)) {
                case SQLITE_INTEGER:
                    c.kind = Cell::Int;
                    c.i = sqlite3_column_int64(st, i);
                    break;
                case SQLITE_FLOAT:
                    c.kind = Cell::Real;
                    c.d = sqlite3_column_double(st, i);
                    break;
                case SQLITE_TEXT: {
                    c.kind = Cell::Text;
                    auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                    c.s.assign(p, static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
                    break;
                }
                case SQLITE_BLOB: {
                    c.kind = Cell::Blob;
                    auto p = static_cast<const char*>(sqlite3_column_blob(st, i));
                    c.s.assign(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
                    break;
                }
                default:
                    break;
            }
        }
        row.done();
    }
}

}  // namespace

Recordset Database::open_recordset(std::string_view sql) const {
    if (!is_open()) throw Error(kErrNotOpen, "No database is open.");
    auto rs = std::make_unique<Recordset::Impl>();
    struct Append {
        Recordset::Impl& rs;
        Cell* operator()() {
            rs.cells.resize(rs.cells.size() + rs.names.size());
            return rs.cells.data() + rs.cells.size() - rs.names.size();
        }
        void done() { ++rs.rows; }
    };
    run_query(impl_->db, sql, *rs, Append{*rs});
    return Recordset(std::move(rs));
}

namespace {
// Hands each row to `row` in one recordset, its cells reused.
template <class Row>
struct ReuseRow {
    Recordset::Impl& rs;
    const Recordset& one;
    Row row;
    Cell* operator()() {
        rs.cells.resize(rs.names.size());
        rs.rows = 1;
        rs.pos = 0;
        return rs.cells.data();
    }
    void done() { row(one); }
};
template <class Row>
ReuseRow(Recordset::Impl&, const Recordset&, Row) -> ReuseRow<Row>;
}  // namespace

void Database::for_each_row(std::string_view sql, const std::function<void(const Recordset&)>& row) const {
    if (!is_open()) throw Error(kErrNotOpen, "No database is open.");
    Recordset one(std::make_unique<Recordset::Impl>());
    Recordset::Impl& rs = *one.impl_;
    run_query(impl_->db, sql, rs, ReuseRow{rs, one, [&row](const Recordset& r) { row(r); }});
}

void Database::for_each_row(std::string_view sql, const std::vector<std::string>& values,
                            const std::function<void(const Recordset&)>& row) const {
    if (!is_open()) throw Error(kErrNotOpen, "No database is open.");
    for (const std::string& v : values)
        if (auto at = v.find('\0'); at != std::string::npos) nul_in_query("'" + v + "'", at + 1);
    sqlite3* db = impl_->db;
    auto it = impl_->prepared.find(sql);
    if (it == impl_->prepared.end()) it = impl_->prepared.emplace(std::string(sql), prepare_query(db, sql)).first;
    sqlite3_stmt* st = it->second;
    // Asked for again by a row of its own run: a statement of its own.
    sqlite3_stmt* own = nullptr;
    if (sqlite3_stmt_busy(st)) st = own = prepare_query(db, sql);
    struct Done {
        sqlite3_stmt* st;
        sqlite3_stmt* own;
        ~Done() {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
            sqlite3_finalize(own);
        }
    } done{st, own};
    for (std::size_t i = 0; i < values.size(); ++i)
        if (sqlite3_bind_text(st, static_cast<int>(i + 1), values[i].data(), static_cast<int>(values[i].size()),
                              SQLITE_TRANSIENT) != SQLITE_OK)
            query_error(db, sql);
    Recordset one(std::make_unique<Recordset::Impl>());
    Recordset::Impl& rs = *one.impl_;
    read_rows(db, st, sql, rs, ReuseRow{rs, one, [&row](const Recordset& r) { row(r); }});
}

void Database::for_each_row_in_parts(std::string_view table, std::string_view columns, int parts,
                                     const std::function<void(int, const Recordset&)>& row) const {
    for_each_row_in_parts(table, columns, "", parts, row);
}

void Database::for_each_row_in_parts(std::string_view table, std::string_view columns, std::string_view where,
                                     int parts, const std::function<void(int, const Recordset&)>& row) const {
    if (!is_open()) throw Error(kErrNotOpen, "No database is open.");
    const std::string select = "SELECT " + std::string(columns) + " FROM " + quote_name(table);
    const std::string condition = where.empty() ? "" : "(" + std::string(where) + ")";
    // The rowids' range, cut into equal pieces; a file that is not a cached
    // copy (it may be written by others meanwhile) is read whole here.
    std::int64_t low = 0, high = -1;
    if (parts > 1 && !impl_->cache.empty() && !is_view(impl_->db, std::string(table))) {
        // Each in a query of its own, which reads one end of the table;
        // asked for together they are found by reading all of it.
        const std::string from = " FROM " + quote_name(table) + ")";
        Recordset r = open_recordset("SELECT (SELECT MIN(rowid)" + from + ", (SELECT MAX(rowid)" + from);
        if (!r.field(0).is_null() && !r.field(1).is_null()) {
            low = r.field(0).as_long();
            high = r.field(1).as_long();
        }
    }
    if (high < low || parts <= 1) {
        for_each_row(select + (condition.empty() ? "" : " WHERE " + condition),
                     [&](const Recordset& rs) { row(0, rs); });
        return;
    }
    // Rowids may span the whole 64-bit range.
    const __int128 span = static_cast<__int128>(high) - low + 1;
    const int n = static_cast<int>(std::min<__int128>(parts, span));
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(n));
    auto run = [&](int k) {
        try {
            const auto cut = [&](int j) {
                return static_cast<std::int64_t>(low + span * j / n);
            };
            // The last part reads to the end, past which no bound fits.
            std::string sql = select + " WHERE " + (condition.empty() ? "" : condition + " AND ") +
                              "rowid >= " + std::to_string(cut(k));
            if (k + 1 < n) sql += " AND rowid < " + std::to_string(cut(k + 1));
            sql += " ORDER BY rowid";
            sqlite3* db = open_copy(impl_->cache, impl_->path);
            struct Closer {
                sqlite3* db;
                ~Closer() { sqlite3_close(db); }
            } closer{db};
            prepare_connection(db);
            // Read once from start to end: mapped, every page read would stay
            // resident in the process until the pass ends.
            sqlite3_exec(db, "PRAGMA mmap_size=0", nullptr, nullptr, nullptr);
            Recordset one(std::make_unique<Recordset::Impl>());
            Recordset::Impl& rs = *one.impl_;
            run_query(db, sql, rs, ReuseRow{rs, one, [&row, k](const Recordset& r) { row(k, r); }});
        } catch (...) {
            errors[static_cast<std::size_t>(k)] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> threads;
        for (int k = 1; k < n; ++k) threads.emplace_back(run, k);
        run(0);
    }
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

void Database::create_index(std::string_view table, const std::vector<std::string>& columns) const {
    if (!is_open()) throw Error(kErrNotOpen, "No database is open.");
    if (impl_->cache.empty() || columns.empty()) return;
    ensure_index(Index{std::string(table), columns, ""});
}

void Database::create_expression_index(std::string_view table, std::string_view name,
                                       const std::vector<std::string>& expressions) const {
    if (!is_open()) throw Error(kErrNotOpen, "No database is open.");
    if (impl_->cache.empty() || expressions.empty()) return;
    ensure_index(Index{std::string(table), expressions, std::string(name)});
}

void Database::ensure_index(const Index& ix) const {
    if (has_index(impl_->db, index_name(ix))) return;
    // A refused table says why.
    if (is_view(impl_->db, ix.table)) open_recordset("SELECT * FROM " + quote_name(ix.table));
    // A missing table or column, in Jet's terms (the failed prepare's message).
    if (!index_possible(impl_->db, ix)) query_error(impl_->db, index_sql(ix));
    // The copy in place is never written; a new one with the index takes its
    // place, and this connection moves to it.
    const fs::path copy = impl_->cache;
    {
        CopyLock lock(copy, impl_->path);
        sqlite3* now = nullptr;
        bool there = false;
        try {
            now = open_copy(copy.string(), impl_->path);
            there = has_index(now, index_name(ix));
        } catch (const Error&) {
        }
        sqlite3_close(now);
        if (!there && !replace_with_indexes(copy, {ix})) return;
    }
    sqlite3* fresh = open_copy(copy.string(), impl_->path);
    prepare_connection(fresh, impl_->pages);
    impl_->forget_prepared();
    sqlite3_close(impl_->db);
    impl_->db = fresh;
}

}  // namespace db
