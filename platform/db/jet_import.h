// Copying every table of a Jet file into a new SQLite file, through libmdb.
// Runs inside the child process of run_isolated: libmdb trusts the file it
// reads, and a corrupt one may take it down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace db::detail {

// Format of the copies; a cache file of another format is made again.
// 2: Numeric columns scaled by their own scale; 3: tables with a column of a
// type not read here are refused, not copied with Nulls.
inline constexpr int kCacheFormat = 3;
inline constexpr int kCacheApplicationId = 0x54574442;  // "TWDB"

// What the header page (page 0) of a Jet or ACE file says of its protection:
// a database password, or pages encrypted (neither of which libmdb reads).
enum class Protection { None, Password, Encrypted };
Protection jet_protection(const std::uint8_t* header, std::size_t size);

// What import_jet returns when SQLite found no room for the copy.
inline constexpr const char* kCopyFull = "no room for the copy";

// The name of the SQL function that a refused table's stand-in calls: it
// fails with the reason the table is refused, given as its argument.
inline constexpr const char* kRefusedFunction = "tessawin_refused";

// Caps the copy at this many pages of SQLite's (0: no cap), so that tests can
// fill the cache without filling a disk.
void set_copy_page_limit(int pages);

// Writes the copy into sqlite_path (a new, empty file). Returns "" on
// success, else the reason it failed. A table with a column of a type that
// is not read here (Access 2016's Date/Time Extended) is not copied: a view of
// its name and columns stands in for it, and fails every query with a
// message naming the column and its type. `progress` is called at the start and
// then at most every tenth of a second while pages are read.
std::string import_jet(const std::string& mdb_path, const std::string& sqlite_path,
                       const std::function<void()>& progress);

}  // namespace db::detail
