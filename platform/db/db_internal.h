// What the db layer's files share: opening connections and copies, the
// indexes kept in copies, and making copies in the cache folder.
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db.h"

namespace db::internal {

// ---- the connection (db.cpp)
std::string quote_name(std::string_view name);
[[noreturn]] void unrecognized(const std::string& path, const std::string& cause);
// SQLite's complaint in Jet's terms.
[[noreturn]] void query_error(sqlite3* db, std::string_view sql);
sqlite3* open_sqlite(const std::string& file, int flags, const std::string& shown_path);
// True when the file opens as SQLite and its schema can be read.
bool schema_readable(sqlite3* db, int* app_id = nullptr, int* version = nullptr);
bool is_view(sqlite3* db, const std::string& name);

// ---- indexes in a copy, and making copies (db_copy.cpp)
// The name an index is kept under in a copy.
std::string index_name(const Index& ix);
std::string index_sql(const Index& ix);
// Whether the index's table and columns are there, so that it can be made;
// a refused table's stand-in has none.
bool index_possible(sqlite3* db, const Index& ix);
bool has_index(sqlite3* db, const std::string& name);
// The wanted indexes a copy lacks and could have.
std::vector<Index> missing_indexes(sqlite3* db, const std::vector<Index>& wanted);

// The cache folder is not one the copy can be made in: not a folder, or not
// ours to write.
[[noreturn]] void cache_unusable(const std::string& path, const std::filesystem::path& folder, const std::string& why);
[[noreturn]] void cache_full(const std::string& path, const std::filesystem::path& folder);
bool is_full(int err);

// A file a copy is made in before it is renamed into place. Its writer holds
// a lock on it for as long as it lives (a child making the copy shares it),
// so that a piece left by a program that ended can be told from one in use.
class Piece {
public:
    Piece(const std::filesystem::path& copy, const std::string& path);
    ~Piece();
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;
    const std::string& name() const { return name_; }
    int fd() const { return fd_; }
    void placed() { placed_ = true; }

private:
    int fd_ = -1;
    std::string name_;
    bool placed_ = false;
};

// Removes the pieces, of any copy in the folder, whose writer is gone.
void remove_abandoned_pieces(const std::filesystem::path& folder);
// Adds the indexes to a piece while what is already written of it goes to
// disk; "" or what went wrong.
std::string add_indexes_writing_out(const Piece& piece, const std::vector<Index>& indexes);
// Syncs `temp` and renames it to `copy`; "" or what went wrong.
std::string put_in_place(const std::string& temp, const std::filesystem::path& copy);
[[noreturn]] void copy_failed(const std::string& path, const std::filesystem::path& folder, std::string failure);
// Replaces a copy in place by one that also has `missing`. False when it
// cannot be done.
bool replace_with_indexes(const std::filesystem::path& copy, const std::vector<Index>& missing);

// ---- the cache (db_cache.cpp)
// A copy is opened as immutable: once in place it is never written again.
sqlite3* open_copy(const std::string& file, const std::string& shown_path);

// Holds the lock file beside a copy: the process that makes or replaces the
// copy holds it, and another that wants the same copy waits for it, as long
// as the holder goes on.
class CopyLock {
public:
    CopyLock(const std::filesystem::path& copy, const std::string& path);
    ~CopyLock();
    CopyLock(const CopyLock&) = delete;
    CopyLock& operator=(const CopyLock&) = delete;

private:
    bool take();
    int fd_ = -1;
};

// Finds or makes the copy of a Jet file with the wanted indexes; returns the
// copy's file name.
std::string cached_copy(const std::string& path, const struct stat& st, const std::vector<Index>& indexes);

}  // namespace db::internal
