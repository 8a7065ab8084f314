#include "platform/db/jet_import.h"

#include <mdbtools.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/db/jet_pages.h"
#include "platform/db/jet_values.h"

namespace db::detail {

namespace {

// Row offsets carry two flags in their top bits.
constexpr int kDeletedRow = 0x8000;
constexpr int kOverflowRow = 0x4000;
constexpr int kOffsetMask = 0x1FFF;

std::uint32_t le32(const void* p) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// Access 2016's Date/Time Extended: a date and time to 100 ns, kept as text.
constexpr int kDateTimeExtended = 0x14;

bool type_read(int type) {
    switch (type) {
        case MDB_BOOL:
        case MDB_BYTE:
        case MDB_INT:
        case MDB_LONGINT:
        case MDB_MONEY:
        case MDB_FLOAT:
        case MDB_DOUBLE:
        case MDB_DATETIME:
        case MDB_BINARY:
        case MDB_TEXT:
        case MDB_OLE:
        case MDB_MEMO:
        case MDB_REPID:
        case MDB_NUMERIC:
        case MDB_COMPLEX:
            return true;
        default:
            return false;
    }
}

std::string quote_name(const std::string& name) {
    std::string q = "\"";
    for (char c : name) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

const char* sqlite_type(int col_type) {
    switch (col_type) {
        case MDB_BOOL:
            return "BOOLEAN";
        case MDB_BYTE:
        case MDB_INT:
        case MDB_LONGINT:
        case MDB_COMPLEX:
            return "INTEGER";
        case MDB_FLOAT:
            return "FLOAT";
        case MDB_DOUBLE:
            return "DOUBLE";
        case MDB_MONEY:
        case MDB_NUMERIC:
            return "REAL";
        case MDB_DATETIME:
            return "DATETIME";
        case MDB_TEXT:
        case MDB_MEMO:
            return "TEXT COLLATE NOCASE";
        case MDB_REPID:
            return "TEXT";
        default:
            return "BLOB";
    }
}

int copy_page_limit = 0;

// Why SQLite failed: kCopyFull when the copy found no room.
std::string write_failure(sqlite3* db, int rc, const char* msg) {
    if ((rc & 0xFF) == SQLITE_FULL || (db && sqlite3_errcode(db) == SQLITE_FULL)) return kCopyFull;
    return std::string("cannot write the copy: ") + (msg ? msg : "?");
}

class Sqlite {
public:
    // ":memory:" names a database of the connection's own in memory.
    explicit Sqlite(const std::string& path) {
        // A connection is used by one thread at a time; SQLite need not lock.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            fail_ = "cannot create the copy " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
    }
    ~Sqlite() { sqlite3_close(db_); }
    const std::string& failure() const { return fail_; }
    bool exec(const std::string& sql) {
        char* msg = nullptr;
        if (int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg); rc != SQLITE_OK) {
            fail_ = write_failure(db_, rc, msg);
            sqlite3_free(msg);
            return false;
        }
        return true;
    }
    // A statement of the caller's, finalized by the caller; null on failure.
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        if (int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr); rc != SQLITE_OK) {
            fail_ = write_failure(db_, rc, sqlite3_errmsg(db_));
            sqlite3_finalize(st);
            return nullptr;
        }
        return st;
    }
    bool step(sqlite3_stmt* st) {
        int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) {
            fail_ = write_failure(db_, rc, sqlite3_errmsg(db_));
            return false;
        }
        return true;
    }
    int variable_limit() const { return sqlite3_limit(db_, SQLITE_LIMIT_VARIABLE_NUMBER, -1); }
    sqlite3* handle() const { return db_; }
    void fail(int rc) { fail_ = write_failure(db_, rc, sqlite3_errmsg(db_)); }
    bool close() {
        if (int rc = sqlite3_close(db_); rc != SQLITE_OK) {
            fail_ = write_failure(db_, rc, sqlite3_errmsg(db_));
            return false;
        }
        db_ = nullptr;
        return true;
    }

private:
    sqlite3* db_ = nullptr;
    std::string fail_;
};

struct MdbCloser {
    MdbHandle* mdb;
    ~MdbCloser() {
        if (mdb) mdb_close(mdb);
    }
};
struct TableFreer {
    MdbTableDef* t;
    ~TableFreer() {
        if (t) mdb_free_tabledef(t);
    }
};

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Stored size of a fixed-length value; 0 for Yes/No, whose value is its bit
// in the null mask.
int fixed_value_size(const MdbColumn& c) {
    switch (c.col_type) {
        case MDB_BOOL:
            return 0;
        case MDB_BYTE:
            return 1;
        case MDB_INT:
            return 2;
        case MDB_LONGINT:
        case MDB_COMPLEX:
        case MDB_FLOAT:
            return 4;
        case MDB_MONEY:
        case MDB_DOUBLE:
        case MDB_DATETIME:
            return 8;
        case MDB_REPID:
            return 16;
        case MDB_NUMERIC:
            return 17;
        default:
            return c.col_size;
    }
}

// One value of a row as stored: where it lies and how long it is.
struct Field {
    const std::uint8_t* value = nullptr;
    int siz = 0;
    bool is_null = true;
};

// A scaled decimal: a sign byte, then a 128-bit whole number as four 32-bit
// words, the most significant first, each stored low byte first.
std::string numeric_text(const std::uint8_t* v, int scale) {
    unsigned __int128 n = 0;
    for (int w = 0; w < 4; ++w) n = (n << 32) | le32(v + 1 + 4 * w);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
        n /= 10;
    } while (n);
    if (scale > 0) {
        if (digits.size() <= static_cast<std::size_t>(scale))
            digits.insert(0, static_cast<std::size_t>(scale) + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<std::size_t>(scale), ".");
    }
    return (v[0] & 0x80 ? "-" : "") + digits;
}

// The rows of a data page, found from its table of row offsets. Rows are
// stored from the end of the page towards its start, so a row ends where
// the nearest row before it in the table begins; slots of deleted rows may
// point anywhere (Access leaves some at the end of the page), so the
// nearest start above this one is taken, not just the previous slot's.
class PageRows {
public:
    PageRows(const std::uint8_t* page, int page_size) : p_(page), size_(page_size) {}

    // False when the offset table does not fit the page.
    bool count(int row_count_offset) {
        rows_ = le16(p_ + row_count_offset);
        first_slot_ = row_count_offset + 2;
        if (first_slot_ + 2 * rows_ > size_) return false;
        ends_.resize(static_cast<std::size_t>(rows_));
        int lowest = size_;  // of the starts so far
        for (int r = 0; r < rows_; ++r) {
            const int begin = start(r);
            int end = lowest;
            if (begin >= lowest) {  // out of the usual order: look at every start before
                end = size_;
                for (int j = 0; j < r; ++j) {
                    int s = start(j);
                    if (s > begin && s < end) end = s;
                }
            }
            ends_[static_cast<std::size_t>(r)] = end;
            lowest = std::min(lowest, begin);
        }
        return true;
    }
    int rows() const { return rows_; }
    unsigned slot(int r) const { return le16(p_ + first_slot_ + 2 * r); }
    int start(int r) const { return std::min(static_cast<int>(slot(r) & kOffsetMask), size_); }

    // The bytes of row r; false when they do not lie within the page's rows.
    bool bounds(int r, int& begin, int& end) const {
        begin = start(r);
        end = ends_[static_cast<std::size_t>(r)];
        return begin >= first_slot_ + 2 * rows_ && begin <= end;
    }

private:
    const std::uint8_t* p_;
    int size_;
    int rows_ = 0;
    int first_slot_ = 0;
    std::vector<int> ends_;
};

// One value of a decoded row, as it is bound.
struct Value {
    enum Kind : std::uint8_t { Null, Int, Double, Text, Blob } kind = Null;
    bool empty_is_null = false;  // an empty blob bound as Null
    union {
        std::int64_t i = 0;
        double d;
        std::size_t at;  // where a text's or blob's bytes begin in the chunk's store
    };
    std::size_t size = 0;  // of a text or blob
};

// A run of a table's rows, in its order: decoded from the pages, then made
// into a database of their own in memory, which is then appended whole to
// the copy. Chunks go round, their room kept.
struct Chunk {
    std::vector<Value> values;  // row after row
    std::string store;          // the texts and blobs
    std::size_t rows = 0;
    bool built = false;
    unsigned char* image = nullptr;  // the rows' database, serialized (sqlite3_malloc'd)
    sqlite3_int64 image_size = 0;
    std::string failure;
    std::exception_ptr thrown;

    Chunk() = default;
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;
    ~Chunk() { sqlite3_free(image); }
};

// A copy's pages are four times SQLite's usual size: a quarter as many to
// write, and to read back when its indexes are made, with less room lost
// at their ends. Its chunks' databases have the same, so that a record is
// moved over as it lies.
constexpr const char* kCopyPageSize = "PRAGMA page_size=16384";

// The schema the rows of a chunk are attached under to be appended.
constexpr const char* kChunkSchema = "tw_chunk";

// Values a chunk holds: enough that the few statements that make and append
// its database cost nothing beside its rows, few enough that the chunks in
// flight stay small. A chunk of long texts or blobs goes when its store
// holds this many bytes.
constexpr std::size_t kChunkValues = std::size_t{1} << 18;
constexpr std::size_t kChunkBytes = std::size_t{16} << 20;
// Inserting is what costs most, so it is shared out: three builders keep up
// with the reader, and the appending that follows them costs about as much.
constexpr std::size_t kBuilders = 3;

// A table is copied by a pipeline of threads: one reads the pages and
// decodes their rows into chunks (libmdb is not for more than one thread),
// builders insert the chunks' rows into databases of their own in memory,
// and the caller's thread appends those in order to the copy, which SQLite
// does by moving the stored records as they are. Rows and rowids come out
// as if inserted one after the other. The threads meet only at the queues
// below, each chunk in one thread's hands at a time.
class TableCopy {
public:
    TableCopy(MdbHandle* mdb, MdbTableDef* t, JetPages& pages, Sqlite& out, const std::function<void()>& progress)
        : mdb_(mdb),
          t_(t),
          pages_(pages),
          out_(out),
          progress_(progress),
          jet3_(mdb->f->jet_version == MDB_VER_JET3) {}

    std::string run();

private:
    // The reader's.
    void read_table();
    bool next_page(guint32& page, std::string& failure);
    std::string read_page(guint32 page);
    std::string moved_row(guint32 page, int row, std::uint32_t to);
    bool crack(const std::uint8_t* row, std::size_t len);
    bool crack_jet3(const std::uint8_t* page, int begin, int end);
    std::string copy_row(const std::uint8_t* page, int begin, int end, int row, guint32 page_no);
    bool long_value(const Field& f, std::vector<std::uint8_t>& data, std::string& err);
    bool hand_over();
    // A builder's.
    void build_chunks();
    std::string build(Chunk& c) const;
    // The caller's.
    std::string copy_rows();
    std::string append(Chunk& c);
    void stop();

    std::string refuse(const MdbColumn& col);
    std::string bad(const std::string& what) const { return "table " + std::string(t_->name) + ": " + what; }
    std::string damaged(int row, guint32 page) const {
        return bad("row " + std::to_string(row) + " of page " + std::to_string(page) + " is damaged");
    }

    MdbHandle* mdb_;
    MdbTableDef* t_;
    JetPages& pages_;
    Sqlite& out_;
    const std::function<void()>& progress_;
    bool jet3_;
    std::vector<MdbColumn*> cols_;
    std::string ddl_;
    // Rows are inserted a statement of many rows at a time: a statement run
    // costs SQLite about as much as the row it inserts.
    std::size_t statement_ = 1;
    std::string insert_;          // of statement_ rows
    std::string tuple_;           // "(?,...)" for one row
    std::size_t chunk_rows_ = 1;  // a whole number of statements

    // Reading.
    Chunk* filling_ = nullptr;
    // Per column, whether an OLE value held data yet: an empty one is bound
    // as Null before the first that does, as it always was.
    std::vector<bool> held_data_;
    std::vector<Field> fields_;
    std::vector<MdbField> mdb_fields_;
    std::vector<std::size_t> var_offsets_;
    std::vector<std::uint8_t> page_, moved_, long_;

    // Shared, under the lock.
    std::mutex lock_;
    std::condition_variable freed_, to_build_, built_;
    std::vector<std::unique_ptr<Chunk>> chunks_;
    // Room for every chunk is reserved in each, so that none ever grows.
    std::vector<Chunk*> free_, unbuilt_, pending_;  // pending_: handed over, not yet appended, in order
    bool read_all_ = false, stopped_ = false;
    std::string read_failure_;
    std::exception_ptr read_exception_;
};

std::string TableCopy::run() {
    if (!mdb_read_columns(t_)) return bad("its columns cannot be read");
    const unsigned ncols = t_->num_cols;
    if (ncols == 0 || !t_->columns || t_->columns->len != ncols) return bad("it has no readable columns");
    for (unsigned i = 0; i < ncols; ++i) {
        const auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t_->columns, i));
        if (!type_read(col->col_type)) return refuse(*col);
    }

    ddl_ = "CREATE TABLE " + quote_name(t_->name) + " (";
    tuple_ = "(";
    for (unsigned i = 0; i < ncols; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t_->columns, i));
        cols_.push_back(col);
        ddl_ += (i ? ", " : "") + quote_name(col->name) + " " + sqlite_type(col->col_type);
        tuple_ += i ? ",?" : "?";
    }
    tuple_ += ")";
    ddl_ += ")";
    if (!out_.exec(ddl_)) return out_.failure();
    statement_ = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(out_.variable_limit(), 1)) / ncols, 1, 50);
    insert_ = "INSERT INTO " + quote_name(t_->name) + " VALUES ";
    for (std::size_t r = 0; r < statement_; ++r) insert_ += (r ? "," : "") + tuple_;
    chunk_rows_ = statement_ * std::max<std::size_t>(1, kChunkValues / (statement_ * ncols));
    fields_.assign(ncols, Field{});
    held_data_.assign(ncols, false);
    return copy_rows();
}

// Appends the chunks as they are built, the reader and builders started
// here and done with when this returns.
std::string TableCopy::copy_rows() {
    // The count kept in the table's definition may be stale; it only says
    // how many builders are worth starting.
    const std::size_t builders =
        std::clamp<std::size_t>(static_cast<std::size_t>(t_->num_rows) / chunk_rows_, 1, kBuilders);
    const std::size_t count = builders + 3;  // one filled, one appended, one ready, the rest being built
    for (std::size_t k = 0; k < count; ++k) chunks_.push_back(std::make_unique<Chunk>());
    for (auto* q : {&free_, &unbuilt_, &pending_}) q->reserve(count);
    for (std::size_t k = 1; k < count; ++k) free_.push_back(chunks_[k].get());
    filling_ = chunks_[0].get();

    std::vector<std::thread> threads;
    struct Join {
        TableCopy& copy;
        std::vector<std::thread>& threads;
        ~Join() {
            copy.stop();
            for (std::thread& t : threads) t.join();
        }
    } join{*this, threads};
    threads.reserve(builders + 1);
    threads.emplace_back(&TableCopy::read_table, this);
    for (std::size_t k = 0; k < builders; ++k) threads.emplace_back(&TableCopy::build_chunks, this);

    for (;;) {
        Chunk* c = nullptr;
        {
            std::unique_lock<std::mutex> hold(lock_);
            built_.wait(hold, [&] {
                return (!pending_.empty() && pending_.front()->built) || (pending_.empty() && read_all_);
            });
            if (pending_.empty()) break;
            c = pending_.front();
        }
        std::string e = append(*c);
        {
            std::lock_guard<std::mutex> hold(lock_);
            pending_.erase(pending_.begin());
            free_.push_back(c);
        }
        freed_.notify_one();
        if (!e.empty()) return e;
    }
    // Everything read is in: what the reader stopped for is all there is to tell.
    if (read_exception_) std::rethrow_exception(read_exception_);
    return read_failure_;
}

void TableCopy::stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopped_ = true;
    }
    freed_.notify_all();
    to_build_.notify_all();
}

// The reader: every page of the table, its rows into chunks. A row that
// cannot be read ends it; the statements' worth of rows before it are still
// handed over, so that the copy fails where it always did.
void TableCopy::read_table() {
    std::string failure;
    std::exception_ptr thrown;
    try {
        mdb_rewind_table(t_);
        guint32 page = 0;
        while (failure.empty() && next_page(page, failure)) {
            progress_();
            failure = read_page(page);
        }
    } catch (...) {
        thrown = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (filling_) {
            if (!failure.empty() || thrown) filling_->rows -= filling_->rows % statement_;
            if (filling_->rows > 0) {
                unbuilt_.push_back(filling_);
                pending_.push_back(filling_);
            } else {
                free_.push_back(filling_);
            }
            filling_ = nullptr;
        }
        read_all_ = true;
        if (!stopped_) {
            read_failure_ = std::move(failure);
            read_exception_ = thrown;
        }
    }
    to_build_.notify_all();
    built_.notify_one();
}

// Passes the full chunk on and takes an empty one; false when the copy has
// stopped.
bool TableCopy::hand_over() {
    std::unique_lock<std::mutex> hold(lock_);
    unbuilt_.push_back(filling_);
    pending_.push_back(filling_);
    filling_ = nullptr;
    to_build_.notify_one();
    freed_.wait(hold, [&] { return stopped_ || !free_.empty(); });
    if (stopped_) return false;
    filling_ = free_.back();
    free_.pop_back();
    hold.unlock();
    filling_->rows = 0;
    filling_->store.clear();
    filling_->built = false;
    filling_->failure.clear();
    filling_->thrown = nullptr;
    return true;
}

// A builder: the chunks handed over, each into a database of its own.
void TableCopy::build_chunks() {
    for (;;) {
        Chunk* c = nullptr;
        {
            std::unique_lock<std::mutex> hold(lock_);
            to_build_.wait(hold, [&] { return stopped_ || !unbuilt_.empty() || read_all_; });
            if (stopped_ || unbuilt_.empty()) return;
            c = unbuilt_.front();
            unbuilt_.erase(unbuilt_.begin());
        }
        try {
            c->failure = build(*c);
        } catch (...) {
            c->thrown = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            c->built = true;
        }
        built_.notify_one();
    }
}

std::string TableCopy::build(Chunk& c) const {
    Sqlite db(":memory:");
    if (!db.failure().empty() || !db.exec(std::string(kCopyPageSize) + "; PRAGMA journal_mode=OFF; BEGIN; " + ddl_))
        return db.failure();
    const std::size_t ncols = cols_.size();
    const auto bind = [&](sqlite3_stmt* st, std::size_t first_row, std::size_t rows) {
        const Value* v = c.values.data() + first_row * ncols;
        const int n = static_cast<int>(rows * ncols);
        for (int p = 1; p <= n; ++p, ++v) {
            switch (v->kind) {
                case Value::Null:
                    sqlite3_bind_null(st, p);
                    break;
                case Value::Int:
                    sqlite3_bind_int64(st, p, v->i);
                    break;
                case Value::Double:
                    sqlite3_bind_double(st, p, v->d);
                    break;
                case Value::Text:
                    sqlite3_bind_text(st, p, c.store.data() + v->at, static_cast<int>(v->size), SQLITE_STATIC);
                    break;
                case Value::Blob:
                    if (v->size > 0)
                        sqlite3_bind_blob(st, p, c.store.data() + v->at, static_cast<int>(v->size), SQLITE_STATIC);
                    else if (v->empty_is_null)
                        sqlite3_bind_null(st, p);
                    else
                        sqlite3_bind_zeroblob(st, p, 0);
                    break;
            }
        }
    };
    struct Finalizer {
        sqlite3_stmt* st = nullptr;
        ~Finalizer() { sqlite3_finalize(st); }
    };
    std::size_t done = 0;
    if (c.rows >= statement_) {
        Finalizer whole{db.prepare(insert_)};
        if (!whole.st) return db.failure();
        for (; c.rows - done >= statement_; done += statement_) {
            bind(whole.st, done, statement_);
            if (!db.step(whole.st)) return db.failure();
        }
    }
    if (done < c.rows) {
        std::string ins = "INSERT INTO " + quote_name(t_->name) + " VALUES ";
        for (std::size_t r = done; r < c.rows; ++r) ins += (r > done ? "," : "") + tuple_;
        Finalizer last{db.prepare(ins)};
        if (!last.st) return db.failure();
        bind(last.st, done, c.rows - done);
        if (!db.step(last.st)) return db.failure();
    }
    if (!db.exec("COMMIT")) return db.failure();
    c.image = sqlite3_serialize(db.handle(), "main", &c.image_size, 0);
    if (!c.image) return write_failure(nullptr, SQLITE_NOMEM, "out of memory");
    return "";
}

// Appends a built chunk's rows to the copy.
std::string TableCopy::append(Chunk& c) {
    if (c.thrown) std::rethrow_exception(c.thrown);
    if (!c.failure.empty()) return c.failure;
    // SQLite takes the image, and frees it when done with it, or at once when
    // it cannot take it.
    unsigned char* image = c.image;
    c.image = nullptr;
    const int rc = sqlite3_deserialize(out_.handle(), kChunkSchema, image, c.image_size, c.image_size,
                                       SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
    if (rc != SQLITE_OK) {
        out_.fail(rc);
        return out_.failure();
    }
    const std::string table = quote_name(t_->name);
    if (!out_.exec("INSERT INTO main." + table + " SELECT * FROM " + kChunkSchema + "." + table)) return out_.failure();
    return "";
}

// A view of the table's name and columns that fails every query on it.
std::string TableCopy::refuse(const MdbColumn& col) {
    const int type = col.col_type;
    const std::string kind =
        type == kDateTimeExtended ? "Date/Time Extended (type 20)" : "type " + std::to_string(type);
    const std::string reason = "Table " + std::string(t_->name) + " cannot be read: its column " + col.name +
                               " is of the data type " + kind + ", which is not read here.";
    std::string literal = "'";
    for (char c : reason) literal += c == '\'' ? std::string("''") : std::string(1, c);
    literal += "'";
    std::string view = "CREATE VIEW " + quote_name(t_->name) + " AS SELECT ";
    for (unsigned i = 0; i < t_->num_cols; ++i) {
        const auto* c = static_cast<MdbColumn*>(g_ptr_array_index(t_->columns, i));
        view += (i ? ", NULL AS " : "NULL AS ") + quote_name(c->name);
    }
    view += " WHERE " + std::string(kRefusedFunction) + "(" + literal + ")";
    if (!out_.exec(view)) return out_.failure();
    return "";
}

// The table's next data page into page_: the next its map names, as libmdb
// finds it, but read straight from the file rather than through libmdb's
// buffered stream (a seek, a size check and a copy more a page). False after
// the last, or with `failure` set when a page cannot be read or is not one
// of the table's rows (libmdb would pass it over): a table is copied whole
// or not at all.
bool TableCopy::next_page(guint32& page, std::string& failure) {
    // A map libmdb cannot follow, or pages it must decrypt: its own way.
    const gint32 next =
        mdb_->f->db_key ? -1
                        : mdb_map_find_next(mdb_, t_->usage_map, static_cast<unsigned>(t_->map_sz), t_->cur_phys_pg);
    if (next < 0) {
        if (!mdb_read_next_dpg(t_)) return false;
        page_.assign(mdb_->pg_buf, mdb_->pg_buf + mdb_->fmt->pg_size);
        page = t_->cur_phys_pg;
        return true;
    }
    if (next == 0) return false;
    if (!pages_.read(static_cast<std::uint32_t>(next), page_)) {
        failure = bad("its page " + std::to_string(next) + " cannot be read: " + pages_.read_failure());
        return false;
    }
    failure = not_rows_of(page_, static_cast<std::uint32_t>(next), static_cast<std::uint32_t>(t_->entry->table_pg),
                          t_->name);
    if (!failure.empty()) return false;
    t_->cur_phys_pg = static_cast<guint32>(next);
    page = t_->cur_phys_pg;
    return true;
}

// Copies the rows of the page in page_ (kept there: following a moved row
// reads other pages into libmdb's buffer).
std::string TableCopy::read_page(guint32 page) {
    const int size = static_cast<int>(mdb_->fmt->pg_size);
    PageRows rows(page_.data(), size);
    if (!rows.count(mdb_->fmt->row_count_offset))
        return bad("page " + std::to_string(page) + " has more rows than it can hold");
    for (int r = 0; r < rows.rows(); ++r) {
        const unsigned slot = rows.slot(r);
        // A deleted row is skipped whatever its offset says; so is a row
        // moved here from another page, which is read through its pointer.
        if (slot & kDeletedRow) continue;
        int begin = 0, end = 0;
        if (!rows.bounds(r, begin, end) || begin == end) return damaged(r, page);
        if (slot & kOverflowRow) {
            if (end - begin < 4) return bad("a moved row of page " + std::to_string(page) + " points nowhere");
            std::string e = moved_row(page, r, le32(page_.data() + begin));
            if (!e.empty()) return e;
            continue;
        }
        std::string e = copy_row(page_.data(), begin, end, r, page);
        if (!e.empty()) return e;
    }
    return "";
}

// A row moved to another page when it grew: its slot holds the row number
// (low byte) and page it went to. That row is flagged deleted, so that a
// scan passes it by, and may itself have moved on.
std::string TableCopy::moved_row(guint32 page, int row, std::uint32_t to) {
    const int size = static_cast<int>(mdb_->fmt->pg_size);
    for (int hop = 0; hop < 8; ++hop) {
        const guint32 pg = to >> 8;
        const int r = static_cast<int>(to & 0xFF);
        if (pg == 0 || !mdb_read_pg(mdb_, pg) || mdb_->pg_buf[0] != MDB_PAGE_DATA ||
            le32(mdb_->pg_buf + 4) != t_->entry->table_pg)
            return bad("row " + std::to_string(row) + " of page " + std::to_string(page) +
                       " was moved to a page that does not hold rows of this table");
        moved_.assign(mdb_->pg_buf, mdb_->pg_buf + size);
        PageRows rows(moved_.data(), size);
        int begin = 0, end = 0;
        if (!rows.count(mdb_->fmt->row_count_offset) || r >= rows.rows() || !rows.bounds(r, begin, end) ||
            begin == end)
            return bad("row " + std::to_string(row) + " of page " + std::to_string(page) + " was moved to row " +
                       std::to_string(r) + " of page " + std::to_string(pg) + ", which is damaged");
        if (!(rows.slot(r) & kOverflowRow)) return copy_row(moved_.data(), begin, end, r, pg);
        if (end - begin < 4) break;
        to = le32(moved_.data() + begin);
    }
    return bad("row " + std::to_string(row) + " of page " + std::to_string(page) + " was moved round in a circle");
}

// Splits a stored row into its values, by each column's number (its bit in
// the null mask, deleted columns counted), its place among the fixed-length
// values and its entry in the row's table of variable-length ones. A row
// written before a column was added has fewer columns: that column is Null
// in it. False when the row does not hold together.
bool TableCopy::crack(const std::uint8_t* row, std::size_t len) {
    const std::size_t count_size = 2;
    if (len < count_size) return false;
    const unsigned row_cols = le16(row);
    const std::size_t mask_size = (row_cols + 7) / 8;
    if (len < count_size + mask_size) return false;
    const std::uint8_t* mask = row + len - mask_size;
    std::size_t data_end = len - mask_size;
    std::vector<std::size_t>& var = var_offsets_;
    var.clear();
    if (t_->num_var_cols > 0) {
        if (data_end < count_size + 2) return false;
        const unsigned nvar = le16(row + data_end - 2);
        // Offsets stand last to first before the count; the end of the data
        // comes before them.
        if (data_end < count_size + 2 + 2 * (nvar + std::size_t{1})) return false;
        for (unsigned i = 0; i <= nvar; ++i) var.push_back(le16(row + data_end - 4 - 2 * i));
        data_end = var.back();
        if (data_end > len - mask_size) return false;
    }
    for (std::size_t i = 0; i < cols_.size(); ++i) {
        const MdbColumn& c = *cols_[i];
        Field& f = fields_[i];
        const unsigned n = static_cast<unsigned>(c.col_num);
        f.is_null = n >= row_cols || !(mask[n / 8] & (1u << (n % 8)));
        f.value = nullptr;
        f.siz = 0;
        if (f.is_null || c.col_type == MDB_BOOL) continue;
        if (c.is_fixed) {
            const std::size_t at = count_size + static_cast<std::size_t>(c.fixed_offset);
            const std::size_t size = static_cast<std::size_t>(fixed_value_size(c));
            if (c.fixed_offset < 0 || at + size > data_end) return false;
            f.value = row + at;
            f.siz = static_cast<int>(size);
        } else {
            if (c.var_col_num + 1 >= var.size()) {
                f.is_null = true;
                continue;
            }
            const std::size_t from = var[c.var_col_num], to = var[c.var_col_num + 1];
            if (from > to || to > data_end) return false;
            f.value = row + from;
            f.siz = static_cast<int>(to - from);
        }
    }
    return true;
}
// Jet 3 rows keep their offsets in a jump table; libmdb reads those.
bool TableCopy::crack_jet3(const std::uint8_t* page, int begin, int end) {
    const int size = static_cast<int>(mdb_->fmt->pg_size);
    if (page != mdb_->pg_buf) std::memcpy(mdb_->pg_buf, page, static_cast<std::size_t>(size));
    mdb_fields_.assign(cols_.size(), MdbField{});
    if (mdb_crack_row(t_, begin, static_cast<std::size_t>(end - begin), mdb_fields_.data()) < 0) return false;
    for (std::size_t i = 0; i < cols_.size(); ++i) {
        const MdbField& m = mdb_fields_[i];
        fields_[i].is_null = m.is_null;
        fields_[i].value = static_cast<const std::uint8_t*>(m.value);
        fields_[i].siz = m.siz;
        if (m.value && (m.siz < 0 || m.start < begin || m.start + m.siz > end)) return false;
    }
    return true;
}

bool TableCopy::long_value(const Field& f, std::vector<std::uint8_t>& data, std::string& err) {
    data.clear();
    if (f.siz < MDB_MEMO_OVERHEAD) {
        err = bad("a memo field is damaged");
        return false;
    }
    const auto* hdr = static_cast<const std::uint8_t*>(f.value);
    const std::uint32_t word = le32(hdr);
    const std::uint32_t len = word & 0x3FFFFFFF;
    if (word & 0x80000000u) {
        data.assign(hdr + MDB_MEMO_OVERHEAD, hdr + f.siz);
        return true;
    }
    guint32 pg_row = le32(hdr + 4);
    void* buf = nullptr;
    int off = 0;
    std::size_t n = 0;
    if (word & 0x40000000u) {
        if (mdb_find_pg_row(mdb_, static_cast<int>(pg_row), &buf, &off, &n)) {
            err = bad("a memo points to a page that does not hold it");
            return false;
        }
        const auto* p = static_cast<const std::uint8_t*>(buf) + off;
        data.assign(p, p + n);
        return true;
    }
    // A chain of pages, each piece led by the pointer to the next; every
    // piece adds at least a byte, so the walk ends.
    while (pg_row && data.size() < len) {
        if (mdb_find_pg_row(mdb_, static_cast<int>(pg_row), &buf, &off, &n) || n < 4) {
            err = bad("a memo's chain of pages is broken");
            return false;
        }
        const auto* p = static_cast<const std::uint8_t*>(buf) + off;
        pg_row = le32(p);
        if (n == 4) break;
        data.insert(data.end(), p + 4, p + n);
    }
    if (data.size() > len) data.resize(len);
    return true;
}

std::string TableCopy::copy_row(const std::uint8_t* page, int begin, int end, int row, guint32 page_no) {
    bool whole = jet3_ ? crack_jet3(page, begin, end) : crack(page + begin, static_cast<std::size_t>(end - begin));
    if (!whole) return damaged(row, page_no);
    const std::size_t ncols = cols_.size();
    Chunk& c = *filling_;
    if (c.values.size() < (c.rows + 1) * ncols) c.values.resize((c.rows + 1) * ncols);
    std::string& store = c.store;
    std::vector<std::uint8_t>& blob = long_;
    std::string err;
    for (std::size_t i = 0; i < ncols; ++i) {
        MdbColumn* col = cols_[i];
        const Field& f = fields_[i];
        Value& val = c.values[c.rows * ncols + i];
        const auto set_int = [&](std::int64_t x) { val.kind = Value::Int, val.i = x; };
        const auto set_double = [&](double x) { val.kind = Value::Double, val.d = x; };
        // Bytes appended to the store from `from` on are the value.
        const auto stored = [&](Value::Kind kind, std::size_t from) {
            val.kind = kind;
            val.at = from;
            val.size = store.size() - from;
        };
        const auto* v = static_cast<const std::uint8_t*>(f.value);
        if (col->col_type == MDB_BOOL) {
            // A Yes/No value is its bit in the null mask.
            set_int(f.is_null ? 0 : -1);
            continue;
        }
        if (f.is_null || !v) {
            val.kind = Value::Null;
            continue;
        }
        auto need = [&](int size) {
            if (f.siz < size) err = bad("column " + std::string(col->name) + " is damaged");
            return f.siz >= size;
        };
        switch (col->col_type) {
            case MDB_BYTE:
                if (!need(1)) return err;
                set_int(v[0]);
                break;
            case MDB_INT:
                if (!need(2)) return err;
                set_int(static_cast<std::int16_t>(v[0] | (v[1] << 8)));
                break;
            case MDB_LONGINT:
            case MDB_COMPLEX:
                if (!need(4)) return err;
                set_int(static_cast<std::int32_t>(le32(v)));
                break;
            case MDB_FLOAT: {
                if (!need(4)) return err;
                std::uint32_t bits = le32(v);
                float x;
                std::memcpy(&x, &bits, 4);
                set_double(static_cast<double>(x));
                break;
            }
            case MDB_DOUBLE:
            case MDB_DATETIME:
            case MDB_MONEY: {
                if (!need(8)) return err;
                std::uint64_t bits = le32(v) | (static_cast<std::uint64_t>(le32(v + 4)) << 32);
                if (col->col_type == MDB_MONEY) {
                    set_double(static_cast<double>(static_cast<std::int64_t>(bits)) / 10000.0);
                    break;
                }
                double x;
                std::memcpy(&x, &bits, 8);
                DateTime d;
                if (col->col_type == MDB_DATETIME && date_from_serial(x, d)) {
                    const std::size_t from = store.size();
                    store += date_text(d);
                    stored(Value::Text, from);
                } else {
                    // A date outside Jet's years keeps its stored number.
                    set_double(x);
                }
                break;
            }
            case MDB_TEXT:
            case MDB_MEMO: {
                const std::uint8_t* data = v;
                std::size_t n = static_cast<std::size_t>(f.siz);
                if (col->col_type == MDB_MEMO) {
                    if (!long_value(f, blob, err)) return err;
                    data = blob.data();
                    n = blob.size();
                }
                const std::size_t from = store.size();
                if (jet3_)
                    append_cp1252_text(data, n, store);
                else
                    append_jet4_text(data, n, store);
                stored(Value::Text, from);
                break;
            }
            case MDB_OLE: {
                if (!long_value(f, blob, err)) return err;
                const std::size_t from = store.size();
                store.append(reinterpret_cast<const char*>(blob.data()), blob.size());
                stored(Value::Blob, from);
                held_data_[i] = held_data_[i] || !blob.empty();
                val.empty_is_null = !held_data_[i];
                break;
            }
            case MDB_BINARY: {
                const std::size_t from = store.size();
                store.append(reinterpret_cast<const char*>(v), static_cast<std::size_t>(f.siz));
                stored(Value::Blob, from);
                val.empty_is_null = false;
                break;
            }
            case MDB_REPID: {
                if (!need(16)) return err;
                char g[40];
                std::snprintf(g, sizeof g, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", le32(v),
                              v[4] | (v[5] << 8), v[6] | (v[7] << 8), v[8], v[9], v[10], v[11], v[12], v[13], v[14],
                              v[15]);
                const std::size_t from = store.size();
                store += g;
                stored(Value::Text, from);
                break;
            }
            case MDB_NUMERIC: {
                if (!need(17)) return err;
                // libmdb names the definition's two bytes the other way
                // round: the scale is the byte it calls the precision.
                const std::string text = numeric_text(v, col->col_prec);
                double x = 0;
                std::from_chars(text.data(), text.data() + text.size(), x);  // a point whatever the locale
                set_double(x);
                break;
            }
            default:
                val.kind = Value::Null;
                break;
        }
    }
    ++c.rows;
    if (c.rows == chunk_rows_ || (store.size() >= kChunkBytes && c.rows % statement_ == 0)) {
        if (!hand_over()) return "stopped";  // the failure that stopped the copy is the one told
    }
    return "";
}

}  // namespace

void set_copy_page_limit(int pages) {
    copy_page_limit = pages;
}

Protection jet_protection(const std::uint8_t* header, std::size_t size) {
    // From 0x18 the header is scrambled with RC4 under a fixed key.
    constexpr std::size_t kStart = 0x18, kLength = 128;
    if (size < kStart + kLength) return Protection::None;
    std::uint8_t h[kLength];
    std::memcpy(h, header + kStart, kLength);
    static const std::uint8_t kKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
    std::uint8_t st[256];
    for (int i = 0; i < 256; ++i) st[i] = static_cast<std::uint8_t>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + st[i] + kKey[i % 4]) & 0xFF;
        std::swap(st[i], st[j]);
    }
    for (std::size_t n = 0, i = 0, j = 0; n < kLength; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + st[i]) & 0xFF;
        std::swap(st[i], st[j]);
        h[n] ^= st[(st[i] + st[j]) & 0xFF];
    }
    auto at = [&](std::size_t offset) { return h + (offset - kStart); };
    const bool jet3 = header[0x14] == MDB_VER_JET3;
    // The password: 20 bytes in Jet 3; in later versions 40, masked with the
    // whole days of the creation date kept at 0x72.
    std::uint8_t mask[4] = {0, 0, 0, 0};
    if (!jet3) {
        double created;
        std::memcpy(&created, at(0x72), 8);
        if (std::isfinite(created) && std::fabs(created) < 2e9) {
            const auto days = static_cast<std::uint32_t>(static_cast<std::int32_t>(created));
            for (int k = 0; k < 4; ++k) mask[k] = static_cast<std::uint8_t>(days >> (8 * k));
        }
    }
    const std::size_t password_size = jet3 ? 20 : 40;
    for (std::size_t k = 0; k < password_size; ++k)
        if ((at(0x42)[k] ^ mask[k % 4]) != 0) return Protection::Password;
    if (le32(at(0x3E)) != 0) return Protection::Encrypted;
    return Protection::None;
}

std::string import_jet(const std::string& mdb_path, const std::string& sqlite_path,
                       const std::function<void()>& progress) {
    // libmdb follows the catalog's and each table's pages without asking
    // whether they are there.
    JetPages pages;
    std::string damage = pages.open(mdb_path);
    if (damage.empty()) damage = pages.table(kJetCatalogPage, kJetCatalogName);
    if (!damage.empty()) return damage;
    MdbCloser mdb{mdb_open(mdb_path.c_str(), MDB_NOFLAGS)};
    if (!mdb.mdb) return "it is not a Jet database, or its first page cannot be read";
    if (!mdb_read_catalog(mdb.mdb, MDB_ANY)) return "its list of tables cannot be read";
    // The catalog is a table too; all of it must be there.
    if (!mdb_read_pg(mdb.mdb, 2) || mdb.mdb->pg_buf[0] != MDB_PAGE_TABLE) return "its list of tables cannot be read";
    const std::uint32_t catalog_rows = le32(mdb.mdb->pg_buf + mdb.mdb->fmt->tab_num_rows_offset);
    if (mdb.mdb->num_catalog != catalog_rows)
        return "its list of tables is damaged: " + std::to_string(mdb.mdb->num_catalog) + " entries found, " +
               std::to_string(catalog_rows) + " expected";

    Sqlite out(sqlite_path);
    if (!out.failure().empty()) return out.failure();
    // Rows are appended in order, so a few megabytes of pages suffice: a
    // cache the size of the copy costs more in fresh memory than it saves.
    // No transaction spans the copy: a chunk's database can only be replaced
    // by the next one's once the statement that read it has ended its
    // transaction, and with no journal and no syncs a commit costs nothing
    // but the writes that were due anyway.
    if (!out.exec(std::string(kCopyPageSize) +
                  "; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
                  "PRAGMA cache_size=-4096; ATTACH ':memory:' AS " +
                  kChunkSchema))
        return out.failure();
    if (copy_page_limit > 0 && !out.exec("PRAGMA max_page_count=" + std::to_string(copy_page_limit)))
        return out.failure();
    // A sign of life every tenth of a second is enough for the watchdog;
    // one a page costs a write each.
    auto last = std::chrono::steady_clock::now();
    const std::function<void()> beat = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (now - last < std::chrono::milliseconds(100)) return;
        last = now;
        progress();
    };
    progress();
    for (unsigned i = 0; i < mdb.mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb.mdb->catalog, i));
        if (!mdb_is_user_table(entry)) continue;
        damage = pages.table(static_cast<std::uint32_t>(entry->table_pg), entry->object_name);
        if (!damage.empty()) return damage;
        TableFreer t{mdb_read_table(entry)};
        if (!t.t) return "the definition of table " + std::string(entry->object_name) + " cannot be read";
        std::string e = TableCopy(mdb.mdb, t.t, pages, out, beat).run();
        if (!e.empty()) return e;
    }
    if (!out.exec("PRAGMA application_id=" + std::to_string(kCacheApplicationId) +
                  "; PRAGMA user_version=" + std::to_string(kCacheFormat)))
        return out.failure();
    if (!out.close()) return out.failure();
    return "";
}

}  // namespace db::detail
