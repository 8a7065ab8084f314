#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/db/db_internal.h"
#include "platform/db/jet_import.h"

namespace db::internal {

namespace fs = std::filesystem;

// The name an index is kept under in a copy.
std::string index_name(const Index& ix) {
    if (!ix.name.empty()) return ix.name;
    std::string name = "ix_" + ix.table;
    for (const auto& c : ix.columns) name += "_" + c;
    for (char& ch : name)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return name;
}

std::string index_sql(const Index& ix) {
    std::string cols;
    for (const auto& c : ix.columns) cols += (cols.empty() ? "" : ", ") + (ix.name.empty() ? quote_name(c) : c);
    return "CREATE INDEX IF NOT EXISTS " + quote_name(index_name(ix)) + " ON " + quote_name(ix.table) + " (" + cols +
           ")";
}

// Whether the index's table and columns are there, so that it can be made;
// a refused table's stand-in has none.
bool index_possible(sqlite3* db, const Index& ix) {
    if (is_view(db, ix.table)) return false;
    std::string cols;
    for (const auto& c : ix.columns) cols += (cols.empty() ? "" : ", ") + (ix.name.empty() ? quote_name(c) : c);
    std::string sql = "SELECT " + cols + " FROM " + quote_name(ix.table) + " LIMIT 0";
    // A quoted name that is no column must not pass as a string.
    int dqs = 1;
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, -1, &dqs);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_stmt* st = nullptr;
    const bool ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK;
    sqlite3_finalize(st);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, dqs, nullptr);
    return ok;
}

bool has_index(sqlite3* db, const std::string& name) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1", -1, &st, nullptr) !=
        SQLITE_OK)
        return false;
    sqlite3_bind_text(st, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
}

// The wanted indexes a copy lacks and could have.
std::vector<Index> missing_indexes(sqlite3* db, const std::vector<Index>& wanted) {
    std::vector<Index> missing;
    for (const Index& ix : wanted)
        if (!has_index(db, index_name(ix)) && index_possible(db, ix)) missing.push_back(ix);
    return missing;
}

[[noreturn]] void cache_unusable(const std::string& path, const fs::path& folder, const std::string& why) {
    throw Error(kErrCacheFolder, "The cache folder " + folder.string() + " cannot be written to (" + why +
                                     "): the copy of '" + path + "' cannot be made there.");
}

[[noreturn]] void cache_full(const std::string& path, const fs::path& folder) {
    throw Error(kErrDiskFull, "Not enough space on disk. The cache folder " + folder.string() +
                                  " is full: the copy of '" + path + "' cannot be made there.");
}

bool is_full(int err) {
    return err == ENOSPC || err == EDQUOT;
}

Piece::Piece(const fs::path& copy, const std::string& path) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string tmpl = copy.string() + ".part-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        fd_ = ::mkstemp(buf.data());
        if (fd_ < 0) {
            const int err = errno;
            if (is_full(err)) cache_full(path, copy.parent_path());
            cache_unusable(path, copy.parent_path(), std::strerror(err));
        }
        name_ = buf.data();
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
        // A clean-up may have taken it for left over before it was locked.
        struct stat mine {}, there {};
        if (::fstat(fd_, &mine) == 0 && ::stat(name_.c_str(), &there) == 0 && mine.st_ino == there.st_ino &&
            mine.st_dev == there.st_dev)
            return;
        ::close(fd_);
        fd_ = -1;
    }
    unrecognized(path, "The copy cannot be made in " + copy.parent_path().string() + ".");
}

Piece::~Piece() {
    if (!placed_) ::unlink(name_.c_str());
    if (fd_ >= 0) ::close(fd_);
}


void remove_abandoned_pieces(const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().filename().string().find(".sqlite.part-") == std::string::npos) continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat mine {}, there {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &mine) == 0 && ::lstat(entry.path().c_str(), &there) == 0 &&
            mine.st_ino == there.st_ino && mine.st_dev == there.st_dev)
            ::unlink(entry.path().c_str());
        ::close(fd);
    }
}

namespace {

// Adds the indexes to a file not yet in place; "" or what went wrong.
std::string add_indexes(const std::string& file, const std::vector<Index>& indexes) {
    if (indexes.empty()) return "";
    sqlite3* rw = nullptr;
    if (sqlite3_open_v2(file.c_str(), &rw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        std::string msg = rw ? sqlite3_errmsg(rw) : "out of memory";
        sqlite3_close(rw);
        return msg;
    }
    std::string failure;
    sqlite3_db_config(rw, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // No journal: the file is not in place yet, and is thrown away on failure.
    // Sorting the keys is most of an index's cost: the sorter gets a helper
    // thread per further processor (up to seven), each sorting runs of 8 MB;
    // smaller runs spread over more threads sort 10 million keys in about
    // two thirds of the time that three threads with 32 MB runs take.
    // The table is read through a map rather than a read call a page: the
    // scan that feeds the sorter is the one part of it no helper shares.
    const unsigned helpers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u) - 1;
    std::string sql = "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-8192; PRAGMA threads=" +
                      std::to_string(helpers) + "; PRAGMA mmap_size=2147418112; BEGIN; ";
    for (const Index& ix : indexes)
        if (index_possible(rw, ix)) sql += index_sql(ix) + "; ";
    sql += "COMMIT";
    char* err = nullptr;
    if (int rc = sqlite3_exec(rw, sql.c_str(), nullptr, nullptr, &err); rc != SQLITE_OK)
        failure = (rc & 0xFF) == SQLITE_FULL ? detail::kCopyFull : err ? err : "unknown error";
    sqlite3_free(err);
    sqlite3_close(rw);
    return failure;
}

}  // namespace

// Adds the indexes to a piece while what is already written of it goes to
// disk: making them takes seconds of sorting, and the sync before the
// rename then finds little left to write.
std::string add_indexes_writing_out(const Piece& piece, const std::vector<Index>& indexes) {
    if (indexes.empty()) return "";
    std::jthread write_out;
    try {
        write_out = std::jthread([fd = piece.fd()] { ::fdatasync(fd); });
    } catch (const std::system_error&) {
        // No thread to spare: the sync before the rename writes it all.
    }
    return add_indexes(piece.name(), indexes);
}

// Syncs `temp` and renames it to `copy`; "" or what went wrong.
std::string put_in_place(const std::string& temp, const fs::path& copy) {
    int tfd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (tfd < 0 || ::fsync(tfd) != 0) {
        std::string failure =
            is_full(errno) ? detail::kCopyFull : std::string("The copy cannot be written: ") + std::strerror(errno);
        if (tfd >= 0) ::close(tfd);
        return failure;
    }
    ::close(tfd);
    if (std::rename(temp.c_str(), copy.c_str()) != 0) return std::string("The copy cannot be kept: ") + std::strerror(errno);
    return "";
}

[[noreturn]] void copy_failed(const std::string& path, const fs::path& folder, std::string failure) {
    if (failure == detail::kCopyFull) cache_full(path, folder);
    if (failure.back() != '.' && failure.back() != '?') failure += '.';
    failure[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(failure[0])));
    unrecognized(path, failure);
}

// Replaces a copy in place by one that also has `missing`. Connections open
// on the old copy keep reading it. False when it cannot be done (a cache
// folder that is not ours to write, say): the indexes only speed lookups up.
bool replace_with_indexes(const fs::path& copy, const std::vector<Index>& missing) {
    std::unique_ptr<Piece> temp;
    try {
        temp = std::make_unique<Piece>(copy, copy.string());
    } catch (const Error&) {
        return false;
    }
    std::error_code ec;
    fs::copy_file(copy, temp->name(), fs::copy_options::overwrite_existing, ec);
    if (ec || !add_indexes_writing_out(*temp, missing).empty() || !put_in_place(temp->name(), copy).empty())
        return false;
    temp->placed();
    return true;
}

}  // namespace db::internal
