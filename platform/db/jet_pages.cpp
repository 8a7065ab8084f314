/*
 * Checks that each table of a Jet file holds rows only on the pages its usage map gives it. open
 * picks the page size from the version byte and sizes the file, and read fetches whole pages. row
 * cuts a row out of a page by its slot, map_pages turns a map row into page numbers, and table
 * follows a table definition to its maps and checks each page they name. row reads into map_page_
 * and table into page_, so neither overwrites the other's page; read_failure reports the errno of
 * the last read.
 */
#include "platform/db/jet_pages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace db::detail {

namespace {

constexpr std::uint8_t kDataPage = 0x01;
constexpr std::uint8_t kTablePage = 0x02;
constexpr std::uint8_t kMapPage = 0x05;
// Only the low 13 bits of a row slot give its offset; the bits above are flags.
constexpr unsigned kOffsetMask = 0x1FFF;

std::uint32_t le16(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0] | (p[1] << 8));
}
std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

JetPages::~JetPages() {
    if (fd_ >= 0) ::close(fd_);
}

std::string JetPages::open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // errno here comes from whichever of open or fstat failed; fd_ is kept either way and closed
    // by the destructor.
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::string("it cannot be read: ") + std::strerror(errno);
    std::uint8_t version = 0;
    // The byte at 0x14 is 0 for Jet 3, with 2048-byte pages; any other value means 4096-byte
    // pages.
    if (::pread(fd_, &version, 1, 0x14) != 1) return kJetDamaged;
    jet3_ = version == 0;
    page_size_ = jet3_ ? 2048 : 4096;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // The file must be whole pages and reach past page kJetCatalogPage, so that page can be read.
    if (size % page_size_ != 0 || size / page_size_ <= kJetCatalogPage || size / page_size_ > UINT32_MAX)
        return kJetDamaged;
    pages_ = static_cast<std::uint32_t>(size / page_size_);
    return "";
}

bool JetPages::read(std::uint32_t page, std::vector<std::uint8_t>& out) {
    read_errno_ = 0;
    if (page >= pages_) return false;
    out.resize(page_size_);
    std::size_t done = 0;
    while (done < page_size_) {
        const ssize_t n = ::pread(fd_, out.data() + done, page_size_ - done,
                                  static_cast<off_t>(page) * page_size_ + static_cast<off_t>(done));
        // An interrupted read is retried, and a short read goes on from where it stopped.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) read_errno_ = errno;
        // End of file leaves read_errno_ at 0, so read_failure then reports kJetDamaged.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string JetPages::read_failure() const {
    return read_errno_ ? std::strerror(read_errno_) : std::string(kJetDamaged);
}

// As libmdb finds a row: its slot gives where it begins, the slot before it
// where it ends (the first row ends at the end of the page).
bool JetPages::row(std::uint32_t ref, std::vector<std::uint8_t>& out) {
    std::vector<std::uint8_t>& pg = map_page_;
    if (!read(ref >> 8, pg)) return false;
    const std::uint32_t count_at = jet3_ ? 8 : 12;
    const std::uint32_t rows = le16(pg.data() + count_at);
    // A ref holds the page in its upper 24 bits and the row in its low 8: ref 0x1203 is row 3 of
    // page 0x12.
    const std::uint32_t r = ref & 0xFF;
    const std::uint32_t slots_end = count_at + 2 + 2 * rows;
    if (r >= rows || slots_end > page_size_) return false;
    const std::uint32_t begin = le16(pg.data() + count_at + 2 + 2 * r) & kOffsetMask;
    const std::uint32_t end = r == 0 ? page_size_ : le16(pg.data() + count_at + 2 * r) & kOffsetMask;
    // A row must start past the slot table and end after it starts.
    if (begin < slots_end || begin >= end || end > page_size_) return false;
    out.assign(pg.begin() + begin, pg.begin() + end);
    return true;
}

// A map is its type, then either a first page and the bitmap of the pages
// from there (type 0), or the pages that hold the bitmaps (type 1).
bool JetPages::map_pages(const std::vector<std::uint8_t>& map, const std::function<bool(std::uint32_t)>& each) {
    // The bitmap's pages in order, after checking that all lie in the file.
    auto walk = [&](const std::uint8_t* bits, std::size_t n, std::uint64_t first) {
        // Finds the highest set bit first, so a page past the file's end fails the walk before
        // each is called for any page: first 100, byte 2, bit 5 gives page 121, which needs pages_
        // above 121.
        for (std::size_t i = n; i-- > 0;) {
            if (bits[i] == 0) continue;
            int top = 7;
            while (!(bits[i] & (1u << top))) --top;
            if (first + i * 8 + static_cast<std::uint64_t>(top) >= pages_) return false;
            break;
        }
        for (std::size_t i = 0; i < n; ++i)
            for (unsigned b = 0; b < 8; ++b)
                if ((bits[i] & (1u << b)) && !each(static_cast<std::uint32_t>(first + i * 8 + b))) return false;
        return true;
    };
    if (map.empty()) return false;
    if (map[0] == 0) return map.size() >= 5 && walk(map.data() + 5, map.size() - 5, le32(map.data() + 1));
    if (map[0] != 1) return false;
    // With 4096-byte pages each bitmap page covers 4092 * 8 = 32736 pages, so entry k starts at
    // page k * 32736.
    const std::uint64_t per_page = static_cast<std::uint64_t>(page_size_ - 4) * 8;
    std::vector<std::uint8_t> bitmap;
    for (std::size_t k = 0; 1 + 4 * k + 4 <= map.size(); ++k) {
        const std::uint32_t pg = le32(map.data() + 1 + 4 * k);
        // A zero entry is a bitmap page that was never made; its range has no pages.
        if (pg == 0) continue;
        if (!read(pg, bitmap) || bitmap[0] != kMapPage) return false;
        if (!walk(bitmap.data() + 4, page_size_ - 4, k * per_page)) return false;
    }
    return true;
}

std::string not_rows_of(const std::vector<std::uint8_t>& page, std::uint32_t number, std::uint32_t tdef_page,
                        const std::string& table) {
    // A data page names the definition page of its table at offset 4.
    if (page.size() >= 8 && page[0] == kDataPage && le32(page.data() + 4) == tdef_page) return "";
    const bool blank = std::all_of(page.begin(), page.end(), [](std::uint8_t b) { return b == 0; });
    const char* what = blank                  ? "is blank"
                       : page[0] != kDataPage ? "is not a page of rows"
                                              : "holds rows that are not the table's";
    return "it is damaged or incomplete: table " + table + "'s page " + std::to_string(number) + " " + what +
           "; was its copy interrupted?";
}

std::string JetPages::table(std::uint32_t tdef_page, const std::string& name) {
    std::vector<std::uint8_t>& pg = page_;
    // The definition may run over several pages, each naming the next.
    std::uint32_t p = tdef_page;
    std::uint32_t used = 0, free = 0;
    // More hops than the file has pages means the chain loops.
    for (std::uint32_t hops = 0; p != 0; ++hops) {
        if (hops >= pages_ || !read(p, pg) || pg[0] != kTablePage) return kJetDamaged;
        if (p == tdef_page) {
            used = le32(pg.data() + (jet3_ ? 35 : 55));
            free = le32(pg.data() + (jet3_ ? 39 : 59));
        }
        p = le32(pg.data() + 4);
    }
    std::vector<std::uint8_t> map;
    // The free map is read only to check that its row exists; the used map then replaces it and is
    // the one walked.
    if (!row(free, map) || !row(used, map)) return kJetDamaged;
    // Every page the map gives the table must hold its rows: libmdb passes
    // over any other, and the table would read as if it had no rows there.
    std::string wrong;
    const bool walked = map_pages(map, [&](std::uint32_t page) {
        std::uint8_t head[8];
        // Reads only the 8-byte header first; the whole page is read just to say how it is wrong.
        if (::pread(fd_, head, sizeof head, static_cast<off_t>(page) * page_size_) == sizeof head &&
            head[0] == kDataPage && le32(head + 4) == tdef_page)
            return true;
        if (!read(page, data_page_)) return false;
        wrong = not_rows_of(data_page_, page, tdef_page, name);
        return wrong.empty();
    });
    if (!wrong.empty()) return wrong;
    // The walk stops without a reason when a map or a page cannot be read.
    return walked ? "" : kJetDamaged;
}

}  // namespace db::detail
