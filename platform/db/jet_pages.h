// The page structure of a Jet file that libmdb follows without checking: the
// file's length in whole pages, a table's chain of definition pages and the
// usage maps that list its pages. A file cut short (an interrupted copy)
// leaves these pointing past its end, and libmdb then reads a null map; a
// page zeroed in place (a copy synced in part) is passed over by libmdb as
// if the table had no rows there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace db::detail {

// Why a file fails the checks below.
inline constexpr const char* kJetDamaged = "it is damaged or incomplete; was its copy interrupted?";

// The page of the catalog's own table definition, and the catalog's name.
inline constexpr std::uint32_t kJetCatalogPage = 2;
inline constexpr const char* kJetCatalogName = "MSysObjects";

// "" when `page` (the bytes of page number `number`) is a page of rows of
// the table whose definition begins on tdef_page; else why not, in words
// that name the table and the page.
std::string not_rows_of(const std::vector<std::uint8_t>& page, std::uint32_t number, std::uint32_t tdef_page,
                        const std::string& table);

class JetPages {
public:
    JetPages() = default;
    ~JetPages();
    JetPages(const JetPages&) = delete;
    JetPages& operator=(const JetPages&) = delete;

    // Opens the file and checks that its length is a whole number of pages
    // (of the size its header names) reaching at least the catalog. "" when
    // it is, kJetDamaged when not, another reason when it cannot be read.
    std::string open(const std::string& path);

    // "" when the table whose definition begins on tdef_page can be walked:
    // every page of its definition lies in the file and is one, both of its
    // usage maps are rows that exist, and the map of its pages names only
    // pages in the file that are pages of its rows; else why not (kJetDamaged,
    // or for a page that is not one of its rows, not_rows_of's reason).
    std::string table(std::uint32_t tdef_page, const std::string& name);

    std::uint32_t page_count() const { return pages_; }

    // The page's bytes into out; false when it lies beyond the file or
    // cannot be read whole.
    bool read(std::uint32_t page, std::vector<std::uint8_t>& out);
    // Why the last read that failed did.
    std::string read_failure() const;

private:
    // The bytes of row `ref` (page << 8 | row); false when there is no such row.
    bool row(std::uint32_t ref, std::vector<std::uint8_t>& out);
    // Calls each(page) for every page the map names, in order, while it
    // returns true. False when the map cannot be followed or names a page
    // beyond the file.
    bool map_pages(const std::vector<std::uint8_t>& map, const std::function<bool(std::uint32_t)>& each);

    int fd_ = -1;
    std::uint32_t page_size_ = 0;
    std::uint32_t pages_ = 0;
    bool jet3_ = false;
    int read_errno_ = 0;  // 0: the file ended before the page
    std::vector<std::uint8_t> page_, map_page_, data_page_;
};

}  // namespace db::detail
